// The questions of one pass. A small state machine: an answered step moves on, a step
// backed out of goes to the step the user actually came from.
#include <algorithm>

#include "base/text.h"
#include "runtime/date_entry.h"
#include "runtime/editor.h"
#include "transfer.h"

namespace korva::transfer {

// Puts the questions of one pass and turns the replies into the Selection that the transfer works
// from. askPass runs a Pass, whose loop hands a Step to ask; ask shows one question and returns
// the Step to go to next. Replies are kept in the Answers inside State, so a second pass offers
// those of the first. The Selection gets each client's record as soon as that client is accepted
// and everything else in fillSelection, after OK is answered Y. Screen places are codes of row
// times 100 plus column, so 1022 is row 10, column 22.
Answers::Answers(const MenuContext& context) {
  // Without a six-character date both cut-off dates keep their initial values. With 031524 the end
  // date becomes 03/15/24 and the begin date the first of the same month, 03/01/24.
  if (context.todayDate.size() == 6) {
    endDate = splitDate(context.todayDate);
    beginDate = endDate;
    beginDate.day = "01";
  }
  // The upper ends start at the highest numbers in use, so a user who just presses Enter through
  // these ranges leaves nothing out at the top.
  lastCode = context.highestTransCode;
  lastTimekeeper = context.highestTimekeeper;
  lastCategory = context.highestCategory;
  wideColumns = context.widePrintCodes.empty() ? "N" : "Y";
}

namespace {

int length(const std::string& s) {
  return static_cast<int>(s.size());
}

// Text at `code`, cut at the end of its row.
void writeInRow(Frame& frame, int code, const std::string& text) {
  // The max matters: a negative room cast to size_t would become a huge length, and the text would
  // run on past the end of the row.
  const int room = kScreenCols - (code % 100);
  frame.writeAt(code, text.substr(0, static_cast<std::size_t>(std::max(room, 0))));
}

void clearRow(Frame& frame, int row) {
  frame.writeAt(row * 100, blanks(kScreenCols));
}

// A refusal of a client: bell, the message highlighted with 35 blanks, the row
// below cleared.
void clientMessage(Frame& frame, int code, const std::string& text) {
  frame.bell();
  frame.setHighlight();
  writeInRow(frame, code, text + blanks(35));
  frame.setNormal();
  // For code 333 this is row 4, where showNames puts its second line; a refusal after an accepted
  // client would otherwise leave the former client's subject standing.
  clearRow(frame, code / 100 + 1);
}

// The client's name and, as its second line, the subject of the engagement; in the
// highlight colour like the other programs' client names.
void showNames(Frame& frame, int code, const ClientRecord& c) {
  frame.setHighlight();
  writeInRow(frame, code, padRight(c.clientName(), 45));
  writeInRow(frame, code + 100, padRight(c.reDescription(), 45));
  frame.setNormal();
}

struct FoundClient {
  long record = 0;
  ClientRecord client;
};

// On file: the client found has exactly that number and a primary timekeeper.
std::optional<FoundClient> findClient(FileSet& files, long long number) {
  const long record = positionByNumber(files, number);
  if (record == 0) return std::nullopt;
  ClientRecord c = files.readClient(record);
  // The number is compared again after the read, so a record with another number counts as not
  // found, just like one without a primary timekeeper.
  if (c.clientNumber() != number || c.primaryTimekeeper() == 0) return std::nullopt;
  return FoundClient{record, std::move(c)};
}

// Listed in the order a fee pass asks them. Done and Leave are not questions; they end the loop in
// run.
enum class Step {
  OldClient,
  NewClient,
  Kind,
  FirstCode,
  LastCode,
  FirstTimekeeper,
  LastTimekeeper,
  FirstCategory,
  LastCategory,
  UseBeginDate,
  BeginDate,
  UseEndDate,
  EndDate,
  FirstReference,
  LastReference,
  Ok,
  Done,
  Leave,
};

class Pass {
 public:
  Pass(Frame& frame, State& state, FileSet& clients, Selection& selection)
      : frame_(frame), a_(state.answers), files_(clients), s_(selection), ctx_(frame.context()) {}

  // False means the user left, and the Selection may then be half filled: the client records are
  // set during the questions, the other fields only after Done.
  bool run() {
    drawScreen();
    Step step = Step::OldClient;
    while (step != Step::Done && step != Step::Leave) step = ask(step);
    if (step == Step::Leave) return false;
    fillSelection();
    return true;
  }

 private:
  void drawScreen() {
    frame_.clearScreen();
    drawTitleBox(frame_, "< TRANSFER TRANSACTIONS BETWEEN " + ctx_.clientLabel + "S >", 100);
  }

  bool fees() const { return a_.kind == "F"; }
  std::string word() const { return fees() ? "FEES" : "COSTS/PAYMENTS"; }

  Step ask(Step step) {
    switch (step) {
      case Step::OldClient:
        return askOldClient();
      case Step::NewClient:
        return askNewClient();
      case Step::Kind:
        return askKind();
      case Step::FirstCode:
        return range(1000, "BEGINNING TRANS CODE:", 1022, 3, a_.firstCode, 1, ctx_.highestTransCode)
                   ? Step::LastCode
                   : Step::Kind;
      case Step::LastCode:
        return range(1040, "ENDING TRANS CODE:", 1059, 3, a_.lastCode, 1, ctx_.highestTransCode)
                   ? (fees() ? Step::FirstTimekeeper : Step::UseBeginDate)
                   : Step::FirstCode;
      case Step::FirstTimekeeper:
        // The field starts one blank after the prompt, whatever the label's length. ATTORNEY has 8
        // letters: the prompt fills columns 0 to 18 and the field stands at 1112 + 8 = 1120.
        return range(1100, "BEGINNING " + ctx_.timekeeperLabel + ":",
                     1112 + length(ctx_.timekeeperLabel), 3, a_.firstTimekeeper, 1,
                     ctx_.highestTimekeeper)
                   ? Step::LastTimekeeper
                   : Step::LastCode;
      case Step::LastTimekeeper:
        return range(1140, "ENDING " + ctx_.timekeeperLabel + ":",
                     1149 + length(ctx_.timekeeperLabel), 3, a_.lastTimekeeper, 1,
                     ctx_.highestTimekeeper)
                   ? Step::FirstCategory
                   : Step::FirstTimekeeper;
      case Step::FirstCategory:
        return range(1200, "BEGINNING CATEGORY:", 1220, 3, a_.firstCategory, 1,
                     ctx_.highestCategory)
                   ? Step::LastCategory
                   : Step::LastTimekeeper;
      case Step::LastCategory:
        return range(1240, "ENDING CATEGORY:", 1257, 3, a_.lastCategory, 1, ctx_.highestCategory)
                   ? Step::UseBeginDate
                   : Step::FirstCategory;
      case Step::UseBeginDate:
        // Costs skip the timekeeper and category steps, so the way back from here depends on the
        // kind, as does the way on from LastCode.
        if (askLetter(frame_, 1300, "BEGINNING CUT-OFF DATE? (Y/N):", 1, a_.useBeginDate, "YN",
                      false, 1331) == Flow::Back)
          return fees() ? Step::LastCategory : Step::LastCode;
        return a_.useBeginDate == "Y" ? Step::BeginDate : Step::UseEndDate;
      case Step::BeginDate:
        frame_.writeAt(1300, "BEGINNING CUT-OFF DATE: ");
        return enterDate(frame_, 1324, a_.beginDate) == Flow::Back ? Step::UseBeginDate
                                                                   : Step::UseEndDate;
      case Step::UseEndDate:
        if (askLetter(frame_, 1340, "ENDING CUT-OFF DATE? (Y/N):", 1, a_.useEndDate, "YN", false,
                      1368) == Flow::Back)
          return a_.useBeginDate == "Y" ? Step::BeginDate : Step::UseBeginDate;
        return a_.useEndDate == "Y" ? Step::EndDate : Step::FirstReference;
      case Step::EndDate:
        return askEndDate();
      case Step::FirstReference: {
        const Step back = a_.useEndDate == "Y" ? Step::EndDate : Step::UseEndDate;
        long v = a_.firstReference;
        if (!range(1400, "BEGINNING REF #:", 1417, 7, v, 1, 9999999)) return back;
        a_.firstReference = v;
        return Step::LastReference;
      }
      case Step::LastReference: {
        long v = a_.lastReference;
        // The first reference is the lower bound here. After a first reference of 500, a last one
        // of 300 is asked again.
        if (!range(1440, "ENDING REF #:", 1454, 7, v, a_.firstReference, 9999999))
          return Step::FirstReference;
        a_.lastReference = v;
        return Step::Ok;
      }
      case Step::Ok: {
        // Local, so the confirmation is not remembered from an earlier pass. N goes back to the
        // first question with all the other replies kept.
        std::string answer;
        if (askLetter(frame_, 1600, "OK? (Y/N):", 0, answer, "YN", false, 1612) == Flow::Back)
          return Step::LastReference;
        return answer == "Y" ? Step::Done : Step::OldClient;
      }
      default:
        return Step::Done;
    }
  }

  Step askOldClient() {
    for (;;) {
      frame_.writeAt(300, "OLD " + ctx_.clientLabel + ":");
      Field f = clientField(317, a_.oldClient);
      f.allowEscape = true;
      editField(frame_, f);
      if (frame_.escape) return Step::Leave;
      // There is no earlier question to go to, so backing up just redraws the screen, which also
      // wipes what later steps have left on it.
      if (f.backUp) {
        drawScreen();
        continue;
      }
      if (f.fieldNumber == 0) continue;
      // Stored before the lookup, so a number that is refused comes up again in the field for
      // correction.
      a_.oldClient = f.fieldNumber;
      auto found = findClient(files_, f.fieldNumber);
      if (!found) {
        clientMessage(frame_, 333, "NOT ON FILE");
        continue;
      }
      s_.oldClientRecord = found->record;
      showNames(frame_, 333, found->client);
      return Step::NewClient;
    }
  }

  Step askNewClient() {
    for (;;) {
      frame_.writeAt(600, "NEW " + ctx_.clientLabel + ":");
      Field f = clientField(617, a_.newClient);
      editField(frame_, f);
      if (f.backUp) {
        clearRow(frame_, 6);
        clearRow(frame_, 7);
        return Step::OldClient;
      }
      a_.newClient = f.fieldNumber;
      if (f.fieldNumber == a_.oldClient) {
        clientMessage(frame_, 633, "NEW " + ctx_.clientLabel + " SAME AS OLD " + ctx_.clientLabel);
        continue;
      }
      auto found = findClient(files_, f.fieldNumber);
      if (!found) {
        clientMessage(frame_, 633, "NOT ON FILE");
        continue;
      }
      // Tested for the receiving client only; entries can still be moved away from a client with
      // this frequency.
      if (found->client.optBillingFrequency() == 'I') {
        clientMessage(frame_, 633, "INACTIVE   ");
        continue;
      }
      s_.newClientRecord = found->record;
      showNames(frame_, 633, found->client);
      return Step::Kind;
    }
  }

  Step askKind() {
    for (;;) {
      if (askLetter(frame_, 900, "FEES OR COSTS/PAYMENTS? (F/C):", 0, a_.kind, "FC", false, 931) ==
          Flow::Back)
        return Step::NewClient;
      // Read here from the record chosen in askOldClient, so the counts are those after any
      // transfer made by an earlier pass.
      const ClientRecord old = files_.readClient(s_.oldClientRecord);
      const long count = fees() ? old.feeCount() : old.costCount();
      if (count > 0) break;
      frame_.bell();
      frame_.setHighlight();
      writeInRow(frame_, 939, "THE " + ctx_.clientLabel + " HAS NO " + word() + blanks(40));
      frame_.setNormal();
    }
    writeInRow(frame_, 939, blanks(41));
    // Rows 11 and 12 hold the timekeeper and category questions. They may still show from a fee
    // pass, or from a change of kind after backing up, and costs never overwrite them.
    if (!fees()) {
      clearRow(frame_, 11);
      clearRow(frame_, 12);
    }
    return Step::FirstCode;
  }

  Step askEndDate() {
    DateParts date = a_.endDate;
    for (;;) {
      frame_.writeAt(1340, "ENDING CUT-OFF DATE: ");
      if (enterDate(frame_, 1361, date) == Flow::Back) return Step::UseEndDate;
      // Equal dates pass, giving a range of one day. An earlier end date rings the bell and is
      // asked again with the entry kept in date; a_.endDate changes only on acceptance, so backing
      // out leaves the old one.
      if (a_.useBeginDate == "Y" && date.key() < a_.beginDate.key()) {
        frame_.bell();
        continue;
      }
      a_.endDate = date;
      return Step::FirstReference;
    }
  }

  Field clientField(int pos, long long value) const {
    Field f;
    f.fieldPos = pos;
    f.fieldType = "AD";
    f.fieldFormat = ctx_.clientNumberFormat;
    // Zero stands for no client chosen yet and gives an empty field instead of a 0.
    f.fieldValue = value == 0 ? "" : std::to_string(value);
    return f;
  }

  // A range value in a D field; out of its bounds the editor asks again. False when
  // the user backed out.
  template <class T>
  bool range(int code, const std::string& prompt, int fieldCode, int width, T& value, long low,
             long high) {
    high = std::max(high, low);  // a context without codes still lets the user go on
    frame_.writeAt(code, prompt);
    Field f;
    f.fieldPos = fieldCode;
    f.fieldType = "D";
    f.fieldFormat = width;
    f.fieldValue = std::to_string(value);
    for (;;) {
      f.minValue = static_cast<double>(low);
      f.maxValue = static_cast<double>(high);
      editField(frame_, f);
      if (f.backUp) return false;
      // Checked here as well as through minValue and maxValue, so the cast to T below only ever
      // sees a number within low and high. A refused number is put back into the field.
      if (f.fieldNumber >= low && f.fieldNumber <= high) break;
      f.fieldValue = std::to_string(f.fieldNumber);
    }
    value = static_cast<T>(f.fieldNumber);
    return true;
  }

  void fillSelection() {
    s_.kind = fees() ? EntryKind::Fee : EntryKind::Cost;
    s_.firstCode = a_.firstCode;
    s_.lastCode = a_.lastCode;
    s_.firstTimekeeper = a_.firstTimekeeper;
    s_.lastTimekeeper = a_.lastTimekeeper;
    s_.firstCategory = a_.firstCategory;
    s_.lastCategory = a_.lastCategory;
    // The caller uses one Selection for all passes, so a date limit of the last pass must be
    // dropped before this pass's Y or N decides. An unset key means no limit on that side.
    s_.beginKey.reset();
    s_.endKey.reset();
    if (a_.useBeginDate == "Y") s_.beginKey = a_.beginDate.key();
    if (a_.useEndDate == "Y") s_.endKey = a_.endDate.key();
    s_.firstReference = a_.firstReference;
    s_.lastReference = a_.lastReference;
  }

  Frame& frame_;
  // A reference into State, which outlives the Pass; this is how replies carry over to the next
  // pass.
  Answers& a_;
  FileSet& files_;
  Selection& s_;
  const MenuContext& ctx_;
};

}  // namespace

bool askPass(Frame& frame, State& state, FileSet& clients, Selection& selection) {
  return Pass(frame, state, clients, selection).run();
}

}  // namespace korva::transfer
