// The billing statement options: the range form, the single-client prompt, the
// options form and the applying of the options.
#include <cmath>

#include "base/amount.h"
#include "base/text.h"
#include "data/chain.h"
#include "data/transaction.h"
#include "options.h"
#include "runtime/editor.h"

namespace korva::options {

namespace {

// Sets billing statement options either for a range of clients at once or for one client after
// another. run() returns to the range form after each range and ends when the user escapes from
// its first question or confirms END at the client prompt. Both modes fill the shared form_
// through optionsForm(), which checks an entry before storing it; range mode hands a padded copy
// to updateRange(), while single mode loads form_ from the chosen record and writes it back in
// applySingle(). Writes are made inside a transaction, and the optional list of changes is printed
// from the records after it.
constexpr const char* kTitle = "< SELECT BILLING STATEMENT OPTIONS >";
constexpr int kMessageCode = 2000;
constexpr int kHintCode = 2310;
constexpr const char* kHint = "(Enter '?' to display available FEE and COST Format Codes)";

// Screen positions of one option, as 100 times the row plus the column.
struct OptionRow {
  int promptAt;
  const char* prompt;  // nullptr: built from the client label (row 14)
  int entryAt;
};

// The index of a row is also the index of the option in form_, kStatementOptions and the client
// record, so the order here must match theirs. A missing row would compile and leave a null prompt
// at position 0.
constexpr std::array<OptionRow, kOptionCount> kOptionRows{{
    {700, "PROGRESS BILLING? (Y/N)", 730},
    {735, "COVER STATEMENT? (D,S,N)", 764},
    {800, "BILLING FREQUENCY (A-Z)", 830},
    {835, "ARCHIVE TRANS? (D,S,N)", 864},
    {900, "PRINT PAST DUE MSG? (D,S,N)", 930},
    {935, "FINANCE CHARGE? (0-999,N)", 964},
    {1000, "PRINT INITIALS? (Y/N)", 1030},
    {1035, "FEE SALES TAX (0-9)", 1064},
    {1100, "INVOICE/STATEMENT? (I/S)", 1130},
    {1135, "EXPENSE SALES TAX (0-9)", 1164},
    {1200, "PAYMENT ALLOC METHOD (1-5)", 1230},
    {1235, "ADVANCE SALES TAX (0-9)", 1264},
    {1300, "PRINT DATE ON FEES? (Y/N)", 1330},
    {1335, nullptr, 1364},
    {1400, "BILLABLE/NON-BILLABLE? (B/N)", 1430},
    {1435, "TRUST INTEGRATION? (D,S,N)", 1464},
    {1500, "BILL TO? (Y,D,N)", 1530},
    {1700, "FEE FORMAT CODE", 1721},
    {1735, "FEE SUBTOTAL FORMAT CODE", 1761},
    {1800, "PARAGRAPH FORMAT", 1821},
    {1835, "FEE RECAP CODE", 1861},
    {1900, "EXPENSE FORMAT CODE", 1921},
    {1935, "ADVANCE FORMAT CODE", 1961},
}};

// These rows show the rate belonging to the entered digit beside it, so they need a second write
// whenever the entry is drawn or refused.
bool isTaxRow(std::size_t row) {
  return row == kFeeTax || row == kExpenseTax || row == kAdvanceTax;
}

// The stored client number of the highest the format allows: all nines.
long long highestClientNumber(const MenuContext& c) {
  const int decimals = c.clientNumberDecimals();
  // The decimals cancel out, leaving the width less one place for the decimal point: width 8 with
  // 2 decimals gives 7 digits, 9999999, which stands for 99999.99.
  const int digits = c.clientNumberWidth() - decimals - (decimals > 0 ? 1 : 0) + decimals;
  long long n = 0;
  for (int i = 0; i < digits && i < 12; ++i) n = n * 10 + 9;
  return n;
}

// End leaves the job. run() treats the other value, when it comes from singleClients(), as a
// return to the range form.
enum class Next { Options, End };

class StatementOptionsJob {
 public:
  explicit StatementOptionsJob(Frame& frame)
      : frame_(frame),
        ctx_(frame.context()),
        list_(frame),
        files_(openFileSet(ctx_.dataPath, {FileId::ClientKey, FileId::Client}, Access::ReadWrite,
                           &frame)) {
    // Together with a beginning of 0 this makes the untouched form cover the numbers up to the
    // highest one.
    ending_ = highestClientNumber(ctx_);
    for (std::string& v : form_) v.clear();
  }

  void run() {
    for (;;) {
      if (rangeForm() == Next::End) break;
      if (choice_ == "Y") {
        rangeOptions();
      } else if (singleClients() == Next::End) {
        break;
      }
    }
    // The list and the files are closed before control goes back to the menu.
    list_.finish();
    files_.closeAll();
    frame_.returnToMenu();
  }

 private:
  // ---- the range form ------------------------------------------------------------

  void drawRangeForm() {
    frame_.clearScreen();
    drawTitleBox(frame_, kTitle);
    frame_.writeAt(300, "Do you want to select billing statement options for a range of " +
                            ctx_.clientLabel + "S?");
    frame_.writeAt(400, "(Y/N):");
    showText(407, choice_, 1);
    if (choice_ == "Y") drawRangeRows();
    frame_.writeAt(1200, "DO YOU WANT A LIST OF CHANGES PRINTED? (Y/N):");
    showText(1246, listWanted_, 1);
  }

  void drawRangeRows() {
    frame_.writeAt(700, "BEGINNING " + ctx_.clientLabel + ":");
    Field b = numberField(722, beginning_);
    showField(frame_, b, true);
    frame_.writeAt(744, "ENDING " + ctx_.clientLabel + ":");
    Field e = numberField(763, ending_);
    showField(frame_, e, true);
    frame_.setNormal();
    frame_.writeAt(900, "SELECT BILLING FREQUENCY (1=SPECIFIC, 2=ALL BUT SPECIFIC, 3=ALL):");
    showText(966, frequency_, 1);
    drawSpecificPrompt();
  }

  void drawSpecificPrompt() {
    if (frequency_ == "3") {
      // 33 blanks from column 38 reach column 70, so they remove the prompt and also the letter
      // shown after it.
      frame_.writeAt(1038, blanks(33));
    } else {
      frame_.writeAt(1038, "ENTER SPECIFIC FREQUENCY (A-Z):");
      showText(1070, specific_, 1);
    }
  }

  void clearRows(int from, int to) {
    for (int r = from; r <= to; ++r) frame_.writeAt(100 * r, blanks(80));
  }

  void showText(int code, const std::string& value, int width) {
    frame_.writeHighlightAt(code, padRight(value, static_cast<std::size_t>(width)));
  }

  Field numberField(int pos, long long value) const {
    Field f;
    f.fieldPos = pos;
    f.fieldType = "D";
    f.fieldFormat = ctx_.clientNumberFormat;
    f.fieldValue = std::to_string(value);
    return f;
  }

  // A one-character answer of the range form: refusals only ring the bell.
  Flow askOne(int code, std::string& value, std::string_view accepted, const char* type = "A") {
    // The caller's value changes only on an accepted answer. Backing up or escaping leaves the
    // previous one, which is also offered again after a refusal.
    for (;;) {
      Field f;
      f.fieldPos = code;
      f.fieldType = type;
      f.fieldFormat = 1;
      f.fieldValue = value;
      f.allowEscape = true;
      editField(frame_, f);
      if (f.backUp) return Flow::Back;
      if (frame_.escape) return Flow::Escape;
      const std::string v = upper(rtrim(f.fieldValue));
      f.fieldValue = v;
      showField(frame_, f, false);
      // The length test comes first, so an empty answer is refused without its first character
      // being read.
      if (v.size() == 1 && accepted.find(v[0]) != std::string_view::npos) {
        value = v;
        return Flow::Next;
      }
      frame_.bell();
    }
  }

  Flow askNumber(int code, long long& value, std::optional<long long> atLeast) {
    for (;;) {
      Field f = numberField(code, value);
      f.allowEscape = true;
      editField(frame_, f);
      if (f.backUp) return Flow::Back;
      if (frame_.escape) return Flow::Escape;
      // A number below the limit is not stored, so the next pass offers the earlier value again.
      if (atLeast && f.fieldNumber < *atLeast) {
        frame_.bell();
        continue;
      }
      value = f.fieldNumber;
      return Flow::Next;
    }
  }

  Next rangeForm() {
    drawRangeForm();
    bool asked132 = false;
    int step = 1;
    // Back-up: single mode goes from every row to row 1.
    const auto back = [&](int to) { return choice_ == "N" ? 1 : to; };
    for (;;) {
      Flow flow = Flow::Next;
      switch (step) {
        case 1:
          flow = askOne(407, choice_, "YN");
          if (flow == Flow::Escape) return Next::End;
          // Nothing comes before the first question; the step stays 1 and it is asked again.
          if (flow == Flow::Back) break;
          if (choice_ == "Y") {
            drawRangeRows();
            step = 2;
          } else {
            // Takes away the range rows, which may still stand there from an earlier "Y".
            clearRows(7, 10);
            step = 6;
          }
          break;
        case 2: {
          const long long before = beginning_;
          flow = askNumber(722, beginning_, std::nullopt);
          if (flow == Flow::Next) {
            // A new beginning pulls the ending along: entering 500 proposes 500 to 500, a single
            // client. Since step 3 refuses an ending below the beginning, the range cannot be left
            // upside down, even by escape.
            if (beginning_ != before) {
              ending_ = beginning_;
              Field e = numberField(763, ending_);
              showField(frame_, e, true);
            }
            step = 3;
          } else if (flow == Flow::Back) {
            step = back(1);
          }
          break;
        }
        case 3:
          flow = askNumber(763, ending_, beginning_);
          if (flow == Flow::Next) step = 4;
          if (flow == Flow::Back) step = back(2);
          break;
        case 4:
          flow = askOne(966, frequency_, "123", "N");
          if (flow == Flow::Next) {
            drawSpecificPrompt();
            step = frequency_ == "3" ? 6 : 5;
          }
          if (flow == Flow::Back) step = back(3);
          break;
        case 5:
          flow = askOne(1070, specific_, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
          if (flow == Flow::Next) step = 6;
          if (flow == Flow::Back) step = back(4);
          break;
        case 6:
          flow = askOne(1246, listWanted_, "YN");
          if (flow == Flow::Next) step = 7;
          // With frequency 3 the specific letter was not asked, so backing up skips its row.
          if (flow == Flow::Back) step = back(frequency_ == "3" ? 4 : 5);
          break;
        case 7:
          // The width is asked only until the list has started. The flag is kept outside the loop
          // because step 8 needs it to know which question to back up to.
          asked132 = listWanted_ == "Y" && !list_.started();
          if (!asked132) {
            frame_.writeAt(1254, blanks(23));
            frame_.writeAt(1300, blanks(27));
            step = 8;
            break;
          }
          frame_.writeHighlightAt(1254, "< PREPARE THE PRINTER >");
          frame_.bell();
          frame_.writeAt(1300, "PRINT 132 COLUMNS? (Y/N):");
          flow = askOne(1326, wideAnswer_, "YN");
          if (flow == Flow::Next) {
            list_.wide = wideAnswer_ == "Y";
            step = 8;
          }
          if (flow == Flow::Back) step = 6;
          if (flow == Flow::Escape) step = 8;
          // Goes round the escape rule below the switch. That rule would set the step to 7 again,
          // and an escape here would repeat this question without end.
          continue;
        case 8: {
          frame_.writeAt(1400, "OK? (Y/N):");
          std::string ok = "Y";
          flow = askOne(1411, ok, "YN");
          if (flow == Flow::Back) {
            step = asked132 ? 7 : back(6);
            break;
          }
          if (flow == Flow::Escape) break;
          if (ok == "N") {
            step = 1;
            break;
          }
          return Next::Options;
        }
      }
      // Escape on a later question accepts the remaining answers as they stand and moves on to the
      // printer question or "OK?". Only at step 1 does it leave the form.
      if (flow == Flow::Escape && step != 1) step = 7;
    }
  }

  // ---- the options form ------------------------------------------------------------

  std::string rowPrompt(std::size_t row) const {
    if (kOptionRows[row].prompt != nullptr) return kOptionRows[row].prompt;
    // The label is cut to six characters so that the prompt, starting in column 35, ends before
    // the entry in column 64.
    return "COMBINE " + ctx_.clientLabel.substr(0, 6) + " FILES? (Y/N)";
  }

  std::size_t rowWidth(std::size_t row) const { return kStatementOptions[row].width; }

  // Without values only the prompts are drawn, which is the state of the single-client form until
  // a client is chosen.
  void drawOptionsForm(bool values) {
    frame_.clearScreen();
    drawTitleBox(frame_, kTitle);
    if (mode_ == Mode::Single) {
      frame_.writeAt(300, ctx_.clientLabel + ":");
      frame_.writeAt(334, "NAME:");
      if (values) {
        Field f = clientField();
        showField(frame_, f, true);
        frame_.setNormal();
        frame_.writeHighlightAt(340, padRight(clientName_.substr(0, 39), 39));
      }
    }
    frame_.writeAt(521, "*** BILLING STATEMENT OPTIONS ***");
    for (std::size_t row = 0; row < kOptionCount; ++row) {
      frame_.writeAt(kOptionRows[row].promptAt, rowPrompt(row) + ":");
      if (values) showOption(row);
    }
  }

  void showOption(std::size_t row) {
    showText(kOptionRows[row].entryAt, form_[row], static_cast<int>(rowWidth(row)));
    if (isTaxRow(row)) frame_.writeAt(kOptionRows[row].entryAt + 2, taxRateText(ctx_, form_[row]));
  }

  void message(const std::string& text) {
    // Padding to 78 lets a short message cover a longer one, and an empty text clear the line.
    frame_.writeHighlightAt(kMessageCode, padRight(text, 78));
  }

  void showHelp() {
    frame_.clearScreen();
    drawTitleBox(frame_, kTitle);
    frame_.writeAt(524, "*** FORMAT CODE VALUES ***");
    int row = 6;
    for (const std::string& line : formatCodeLegend(ctx_.timekeeperLabel))
      frame_.writeAt(100 * row++, line);
    frame_.writeHighlightAt(2200, "DEPRESS ANY KEY TO CONTINUE");
    frame_.waitAnyKey();
    // An escape pressed to close the help must not be taken as an escape from the options form.
    // The caller has to redraw that form, as the help cleared it.
    frame_.escape = false;
  }

  // Rows 1 to 23 and the confirmation. Flow::Next: the options are to be applied;
  // Flow::Back: back before row 1.
  Flow optionsForm() {
    CheckContext check;
    check.mode = mode_;
    check.context = &ctx_;
    check.storedProgressBilling = storedProgressBilling_;
    check.updateMark = updateMark_;
    std::size_t row = 0;
    std::optional<std::string> refused;  // a refused entry, shown again in its row
    for (;;) {
      if (row == kOptionCount) {
        frame_.writeAt(kHintCode, blanks(60));
        message("");
        frame_.writeAt(kMessageCode, "OK? (Y/N):");
        std::string ok = "Y";
        Flow flow;
        for (;;) {
          Field f;
          f.fieldPos = kMessageCode + 11;
          f.fieldValue = ok;
          editField(frame_, f);
          if (f.backUp) {
            flow = Flow::Back;
            break;
          }
          const std::string v = upper(rtrim(f.fieldValue));
          f.fieldValue = v;
          showField(frame_, f, false);
          if (v == "Y" || v == "N") {
            ok = v;
            flow = Flow::Next;
            break;
          }
          frame_.bell();
        }
        message("");
        if (flow == Flow::Back) {
          row = kOptionCount - 1;
          continue;
        }
        if (ok == "N") {
          row = 0;
          continue;
        }
        return Flow::Next;
      }
      frame_.writeAt(kHintCode, row >= kFeeFormat ? kHint : blanks(60));
      Field f;
      f.fieldPos = kOptionRows[row].entryAt;
      f.fieldFormat = static_cast<double>(rowWidth(row));
      f.fieldValue = refused ? *refused : form_[row];
      refused.reset();
      f.allowEscape = true;
      editField(frame_, f);
      if (frame_.escape || f.backUp) {
        // Left without an answer: the row shows what is stored, a refusal is over.
        showOption(row);
        message("");
      }
      if (frame_.escape) {
        row = kOptionCount;
        continue;
      }
      if (f.backUp) {
        if (row == 0) {
          frame_.writeAt(kHintCode, blanks(60));
          return Flow::Back;
        }
        --row;
        continue;
      }
      std::string v = upper(f.fieldValue);
      f.fieldValue = v;
      showField(frame_, f, false);
      if (row >= kFeeFormat && rtrim(v) == "?") {
        showHelp();
        drawOptionsForm(true);
        continue;
      }
      refused = v;
      if (auto refusal = checkOption(row, v, form_, check)) {
        message(*refusal);
        frame_.bell();
        if (isTaxRow(row))
          frame_.writeAt(kOptionRows[row].entryAt + 2, taxRateText(ctx_, form_[row]));
        continue;
      }
      refused.reset();
      message("");
      form_[row] = rtrim(v).empty() ? "" : v;
      showOption(row);
      ++row;
    }
  }

  // ---- range mode --------------------------------------------------------------------

  void rangeOptions() {
    mode_ = Mode::Range;
    // Each range starts from an empty form; values left by an earlier range or a single client
    // would otherwise be applied to the new selection.
    for (std::string& v : form_) v.clear();
    drawOptionsForm(true);
    if (optionsForm() == Flow::Back) return;
    // Must come before the values are copied, or its changes to form_ would not reach the records.
    settleFeeDates(form_);
    OptionValues stored;
    // An entry is padded to the width of its option, so "5" in an option of width 3 becomes "5"
    // and two blanks; an empty one stays empty.
    for (std::size_t i = 0; i < kOptionCount; ++i)
      stored[i] = rtrim(form_[i]).empty() ? "" : padRight(form_[i], rowWidth(i));
    RangeSelection range;
    range.beginning = beginning_;
    range.ending = ending_;
    // askOne() let through one of the characters 1 to 3, so subtracting '0' gives the number.
    range.frequencySelection = frequency_[0] - '0';
    range.specificFrequency = specific_[0];
    frame_.clearScreen();
    drawTitleBox(frame_, kTitle);
    const std::vector<long> listed = updateRange(frame_, files_, range, stored);
    if (listWanted_ == "Y" && !listed.empty()) {
      list_.legendPage();
      // The records are read again here, after updateRange() has returned, so the list shows what
      // was written.
      for (long record : listed) list_.line(files_.readClient(record), Mode::Range);
    }
  }

  // ---- single mode -------------------------------------------------------------------

  Field clientField() const {
    Field f;
    f.fieldPos = 312;
    f.fieldType = "AD";
    f.fieldFormat = ctx_.clientNumberFormat;
    f.fieldValue = lastNumber_ ? std::to_string(*lastNumber_) : "";
    return f;
  }

  void notFound(const char* text) {
    frame_.writeHighlightAt(340, padRight(text, 39));
    frame_.bell();
  }

  // A client usable by this job: on file with a primary timekeeper.
  bool usable(long record) {
    // The test for 0 comes first, so readClient() is not called with the 0 that the index searches
    // give for no record.
    return record > 0 && files_.readClient(record).primaryTimekeeper() != 0;
  }

  // Follows the number index past clients that are not usable and gives 0 when it runs out in that
  // direction.
  long step(long from, bool forward) {
    long r = from;
    for (;;) {
      r = forward ? nextClient(files_, ChainOrder::Number, r)
                  : previousClient(files_, ChainOrder::Number, r);
      if (r == 0 || usable(r)) return r;
    }
  }

  // The client prompt: the record of the chosen client, 0 for back-up, -1 to end.
  long chooseClient() {
    for (;;) {
      Field f = clientField();
      f.allowEscape = true;
      f.allowPageKeys = true;
      frame_.setNormal();
      editField(frame_, f);
      if (frame_.escape) {
        // Escape does not end at once: END stands in the number field until Enter confirms it or
        // the back key withdraws it. Other keys are ignored.
        frame_.writeHighlightAt(
            312,
            padRight("END", static_cast<std::size_t>(splitFormat(ctx_.clientNumberFormat).width)));
        for (;;) {
          const Key k = frame_.readKey();
          if (k.code == kEnterCode) return -1;
          if (k.code == ctx_.keys.backKey) break;
        }
        lastNumber_.reset();
        frame_.writeAt(
            312, blanks(static_cast<std::size_t>(splitFormat(ctx_.clientNumberFormat).width)));
        continue;
      }
      if (f.backUp) return 0;
      if (f.pageKey != 0) {
        // From a position not shown yet, F4 shows the client there.
        const bool forward = f.pageKey == 1;
        long r = 0;
        if (browse_ != 0)
          r = forward && !browseShown_ && usable(browse_) ? browse_ : step(browse_, forward);
        if (r == 0) {
          notFound("END OF SEARCH");
          continue;
        }
        browse_ = r;
        browseShown_ = true;
        const ClientRecord c = files_.readClient(r);
        lastNumber_ = c.clientNumber();
        showClient(c);
        continue;
      }
      if (f.fieldNumber == 0) continue;
      // Stored before the lookup, so a number that is not on file is shown again for correction.
      lastNumber_ = f.fieldNumber;
      const long r = positionByNumber(files_, f.fieldNumber);
      // The search can give a record with another number, so the number is compared. Clients
      // without a primary timekeeper are also answered with "NOT ON FILE".
      if (r == 0 || files_.readClient(r).clientNumber() != f.fieldNumber || !usable(r)) {
        if (r != 0) browse_ = r;
        browseShown_ = false;
        notFound("NOT ON FILE");
        continue;
      }
      browse_ = r;
      browseShown_ = true;
      return r;
    }
  }

  void showClient(const ClientRecord& c) {
    clientName_ = c.clientName();
    frame_.writeHighlightAt(340, padRight(clientName_.substr(0, 39), 39));
    for (std::size_t i = 0; i < kOptionCount; ++i) {
      // Overwrites form_ with the stored options, so paging to another client discards the values
      // of the one before.
      form_[i] = c.option(i);
      showOption(i);
    }
  }

  void resetBrowsing() {
    browse_ = readIndexEntry(files_, IndexId::Number, 1).record;
    // With no keys there is no first entry to start from; 0 makes the page keys answer "END OF
    // SEARCH".
    if (indexKeyCount(files_, IndexId::Number) == 0) browse_ = 0;
    // Marks the first client as not yet seen, so the first page forward shows it rather than the
    // second.
    browseShown_ = false;
  }

  Next singleClients() {
    mode_ = Mode::Single;
    resetBrowsing();
    drawOptionsForm(false);
    for (;;) {
      const long record = chooseClient();
      if (record < 0) return Next::End;
      // Back-up at the client prompt returns to the range form, not to the menu.
      if (record == 0) return Next::Options;
      const ClientRecord c = files_.readClient(record);
      // checkOption() gets these two stored values through the context built in optionsForm(), so
      // they must be set before the form runs.
      storedProgressBilling_ = c.option(kProgressBilling);
      updateMark_ = c.statementUpdateMark();
      showClient(c);
      const Flow flow = optionsForm();
      // Nothing has been written yet, and the client prompt comes back with the same number.
      if (flow == Flow::Back) continue;
      settleFeeDates(form_);
      const ClientRecord written = applySingle(record);
      if (listWanted_ == "Y") list_.line(written, Mode::Single);
      drawOptionsForm(false);
    }
  }

  ClientRecord applySingle(long record) {
    Transaction tx(files_, "vxselpas", "statement options");
    // Read again inside the transaction: the options are set on the record as it is now, and its
    // other fields are written back unchanged.
    ClientRecord c = files_.readClient(record);
    for (std::size_t i = 0; i < kOptionCount; ++i) c.setOption(i, form_[i]);
    files_.writeClient(record, c);
    tx.fact("client", amountFigure(c.clientNumber(), ctx_.clientNumberDecimals()));
    tx.commit();
    return c;
  }

  Frame& frame_;
  const MenuContext& ctx_;
  // One list serves the whole job, so several ranges and single clients can follow each other in
  // the same printout.
  ChangeList list_;
  // Opened with the data path of ctx_, so it has to be declared after that member.
  FileSet files_;
  Mode mode_ = Mode::Single;

  // The range form's values, the defaults of their next ask.
  std::string choice_ = "N";
  long long beginning_ = 0;
  long long ending_ = 0;
  std::string frequency_ = "3";
  std::string specific_ = "N";
  std::string listWanted_ = "N";
  std::string wideAnswer_ = "Y";

  OptionValues form_;
  std::string storedProgressBilling_;
  std::string updateMark_;
  std::string clientName_;
  std::optional<long long> lastNumber_;
  // 0 means there is no place in the index to page from.
  long browse_ = 0;
  bool browseShown_ = false;
};

}  // namespace

std::vector<long> updateRange(Frame& frame, FileSet& files, const RangeSelection& range,
                              const OptionValues& form) {
  std::vector<long> listed;
  const MenuContext& ctx = frame.context();
  Transaction tx(files, "vxselpas", "statement options for a range");
  const KeyHeader header = files.readHeader();
  const long count = header.clientRecordCount();
  if (count <= 0 || header.keyCount() <= 0) return listed;
  // Every record the header claims is read, and may be written.
  guardClaimed(files.file(FileId::Client), 0, count, files.file(FileId::ClientKey), 1,
               keyfile::kClientRecordCount);
  frame.writeAt(314, "TOTAL RECORDS:");
  frame.writeHighlightAt(329, std::to_string(count));
  frame.writeAt(339, "PROCESSING RECORD:");
  long changed = 0;
  // The walk reads each record once, in order.
  RecordFile& clients = files.file(FileId::Client);
  clients.limitCache(RecordFile::kWalkCacheBlocks);
  for (long n = 1; n <= count; ++n) {
    frame.writeHighlightAt(357, padRight(std::to_string(n), 8));
    ClientRecord c = files.readClient(n);
    if (!rangeSelects(range, c)) continue;
    const ClientRecord before = c;
    applyRangeOptions(range, form, c);
    // An unchanged record is left as it is: the same bytes, nothing to journal.
    if (c.bytes() != before.bytes()) {
      files.writeClient(n, c);
      ++changed;
    }
    listed.push_back(n);
  }
  const int decimals = ctx.clientNumberDecimals();
  tx.fact("beginning", amountFigure(range.beginning, decimals));
  tx.fact("ending", amountFigure(range.ending, decimals));
  std::string options;
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    if (rtrim(form[i]).empty()) continue;
    if (!options.empty()) options += ' ';
    options += std::string(kStatementOptions[i].code) + "=" + std::string(rtrim(form[i]));
  }
  tx.fact("options", options);
  tx.fact("clients selected", std::to_string(listed.size()));
  tx.fact("clients changed", std::to_string(changed));
  tx.commit();
  clients.limitCache(RecordFile::kCacheBlocks);
  return listed;
}

void statementOptions(Frame& frame) {
  StatementOptionsJob job(frame);
  job.run();
}

}  // namespace korva::options
