// The transfer verification list: offered when the user leaves, two lines per entry
// moved (the copy as it stands in the new client's chain, and the old side) followed
// by the rest of its description.
#include "base/amount.h"
#include "base/dates.h"
#include "base/text.h"
#include "runtime/editor.h"
#include "transfer.h"

namespace korva::transfer {

// The heading over the timekeeper column.
std::string timekeeperHeading(const std::string& label) {
  // The column has room for four characters, at 19 to 22, before CAT at 24. Any other label is
  // cut, so CONSULTANT becomes CONS.
  if (label == "ATTORNEY") return "ATTY";
  if (label == "ACCOUNTANT") return "ACCT";
  if (label == "TIMEKEEPER") return "TMKR";
  return label.substr(0, 4);
}

namespace {

constexpr const char* kListTitle = "KORVA TRANSFER TRANSACTIONS VERIFICATION LIST:   ";

// Stored text printed as it stands; control bytes (a field never written) as blanks.
std::string stored(std::string text) {
  // The cast keeps bytes from 128 up as they are; where char is signed they would be negative and
  // turn into blanks.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return text;
}

// A number right-aligned in 4, or whole when it is longer.
std::string reference(long n) {
  return padLeft(std::to_string(n), 4);
}

// Any character but a digit gives 0, so the callers print a code only when it is 1 to 9 and leave
// out blanks, letters and '0'.
int digitValue(char c) {
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

class ListPrinter {
 public:
  ListPrinter(Frame& frame, State& state, FileSet& files, bool wide)
      : frame_(frame),
        out_(state.output),
        list_(state.list),
        files_(files),
        wide_(wide),
        ctx_(frame.context()),
        clientFormat_{12, ctx_.clientNumberDecimals()},
        pageLength_(out_.onPaper() ? 54 : 20),
        width_(wide ? 130 : 79) {}

  // False when the user interrupted.
  bool run() {
    csvHeader();
    for (long i = 1; i <= list_.count(); ++i) {
      if ((i == 1 || out_.lineCount + 2 > pageLength_) && !newPage()) return false;
      frame_.pollEscape();
      if (frame_.escape) return false;
      if (!block(TransferListRecord(list_.file().read(i)))) return false;
    }
    out_.endSection();
    return true;
  }

 private:
  bool newPage() {
    if (!out_.beginPage(width_)) return false;
    if (out_.headings == "N") return true;
    const std::string& label = ctx_.clientLabel;
    out_.printAt(kListTitle + out_.reportDate, 1);
    out_.printAt("PAGE:" + padLeft(std::to_string(out_.pageCount), 3), 72);
    out_.endLine();
    if (ctx_.terminalCount > 1) {
      out_.printAt("TERMINAL #: " + ctx_.stationSuffix(), 53);
      out_.endLine();
    }
    out_.endLine();
    // Upper half of three two-line headings: H, B and R stand in columns 38, 40 and 42, right
    // above P, C and C of the next line, where block prints the status and the two codes.
    out_.printAt("H B R", 38);
    out_.endLine();
    out_.printAt("REF#", 1);
    // Ten characters from column 8 end in column 17, the same as the client number, which block
    // prints 12 wide from column 6.
    out_.printAt(padLeft(label, 10), 8);
    out_.printAt(timekeeperHeading(ctx_.timekeeperLabel), 19);
    out_.printAt("CAT    DATE   P C C", 24);
    out_.printAt("TCODE    RATE    HOURS      AMOUNT T", 44);
    out_.endLine();
    out_.printAt("----", 1);
    out_.printAt(padLeft(std::string(label.size(), '-'), 10), 8);
    out_.printAt("----", 19);
    out_.printAt("---    ----   - - -", 24);
    out_.printAt("-----    ----    -----      ------ -", 44);
    out_.endLine();
    return true;
  }

  // In CSV one row per entry: its kind, the new and the old reference and client, the
  // entry's codes and date, its description lines joined by blanks; then the figures.
  enum CsvField : std::size_t {
    kCsvKind,
    kCsvReference,
    kCsvClient,
    kCsvOldReference,
    kCsvOldClient,
    kCsvTimekeeper,
    kCsvCategory,
    kCsvDate,
    kCsvStatus,
    kCsvBillCode,
    kCsvRcCode,
    kCsvTransCode,
    kCsvTCode,
    kCsvDescription,
    kCsvLeading
  };
  enum CsvFigure : std::size_t { kCsvRate, kCsvHours, kCsvAmount };

  void csvHeader() {
    const std::string& label = ctx_.clientLabel;
    out_.csvHeader(
        {"KIND", "REF#", label, "OLD REF#", "OLD " + label, timekeeperHeading(ctx_.timekeeperLabel),
         "CAT", "DATE", "H P", "B C", "R C", "TCODE", "T", "DESCRIPTION"},
        {"RATE", "HOURS", "AMOUNT"});
  }

  void csvLeading(const TransferListRecord& r, const Record& entry, bool fee,
                  const std::vector<std::string>& lines) {
    if (!out_.csv()) return;
    const auto& o = fee ? kFeeColumns : kCostColumns;
    const int decimals = ctx_.clientNumberDecimals();
    out_.csvRow();
    out_.csvText(kCsvKind, fee ? "fee" : "cost");
    out_.csvText(kCsvReference, std::to_string(r.listNewReference()));
    out_.csvText(kCsvClient, amountFigure(entry.wholeDouble(0), decimals));
    out_.csvText(kCsvOldReference, std::to_string(r.listOldReference()));
    out_.csvText(kCsvOldClient, amountFigure(r.listOldClient(), decimals));
    if (fee) {
      out_.csvText(kCsvTimekeeper,
                   padLeft(std::to_string(entry.count(fee::kTimekeeperNumber, 3)), 3, '0'));
      out_.csvText(kCsvCategory, stored(entry.text(fee::kFeeCategory, 3)));
    }
    out_.csvText(kCsvDate, splitDate(entry.date(o.date)).iso());
    out_.csvText(kCsvStatus, stored(std::string(1, entry.character(o.status))));
    if (const char b = entry.character(o.billCode); digitValue(b) > 0)
      out_.csvText(kCsvBillCode, std::string(1, b));
    if (const char rc = entry.character(o.rcCode); digitValue(rc) > 0)
      out_.csvText(kCsvRcCode, std::string(1, rc));
    out_.csvText(kCsvTransCode, stored(entry.text(o.transCode, 3)));
    if (const char t = entry.character(o.tCode); t != '0' && static_cast<unsigned char>(t) > 32)
      out_.csvText(kCsvTCode, std::string(1, t));
    std::string description;
    for (const std::string& line : lines) {
      const std::string shown = stored(line);
      const std::string_view text = rtrim(shown);
      if (text.empty()) continue;
      if (!description.empty()) description += ' ';
      description += text;
    }
    out_.csvText(kCsvDescription, description);
  }

  // Ends a line of a block; a page full starts the next one.
  bool lineDone() {
    out_.endLine();
    return out_.lineCount <= pageLength_ || newPage();
  }

  // An index past the last line prints nothing, so block needs no special case for an entry with
  // little or no description.
  void printDescription(const std::vector<std::string>& lines, std::size_t i, int col) {
    if (i < lines.size()) out_.printAt(rtrim(lines[i]), col);
  }

  bool block(const TransferListRecord& r) {
    const bool fee = r.listKind() == 'F';
    std::vector<std::string> lines;
    Record entry;
    if (fee) {
      FeeRecord f(files_.file(FileId::Fee).read(r.listNewRecord()));
      lines = transactionDescription(files_, f);
      entry = f;
    } else {
      CostRecord c(files_.file(FileId::Cost).read(r.listNewRecord()));
      lines = transactionDescription(files_, c);
      entry = c;
    }
    const auto& o = fee ? kFeeColumns : kCostColumns;
    csvLeading(r, entry, fee, lines);
    out_.printAt(reference(r.listNewReference()), 1);
    out_.printUnits(entry.wholeDouble(0), clientFormat_, 6);
    if (fee) {
      out_.printAt(padLeft(std::to_string(entry.count(fee::kTimekeeperNumber, 3)), 3, '0'), 20);
      out_.printAt(stored(entry.text(fee::kFeeCategory, 3)), 24);
    }
    out_.printAt(splitDate(entry.date(o.date)).shown(), 29);
    out_.printAt(stored(std::string(1, entry.character(o.status))), 38);
    if (const char b = entry.character(o.billCode); digitValue(b) > 0)
      out_.printAt(std::string(1, b), 40);
    if (const char rc = entry.character(o.rcCode); digitValue(rc) > 0)
      out_.printAt(std::string(1, rc), 42);
    out_.printAt(stored(entry.text(o.transCode, 3)), 45);
    if (fee) {
      out_.printUnits(entry.wholeDouble(fee::kRate), AmountFormat{8, 2}, 49, kCsvRate);
      out_.printUnits(entry.wholeDouble(fee::kHours), AmountFormat{9, 2}, 57, kCsvHours);
    } else {
      out_.printAt("COST/PAYMENT", 52);
    }
    out_.printUnits(entry.wholeDouble(o.amount), AmountFormat{12, 2}, 66, kCsvAmount);
    const char t = entry.character(o.tCode);
    if (t != '0' && static_cast<unsigned char>(t) > 32) out_.printAt(std::string(1, t), 79);
    if (wide_) printDescription(lines, 0, 81);
    if (!lineDone()) return false;

    out_.printAt(reference(r.listOldReference()), 1);
    out_.printUnits(r.listOldClient(), clientFormat_, 6);
    out_.printAt("OLD", 20);
    printDescription(lines, wide_ ? 1 : 0, wide_ ? 81 : 28);
    if (!lineDone()) return false;
    for (std::size_t i = wide_ ? 2 : 1; i < lines.size(); ++i) {
      printDescription(lines, i, wide_ ? 81 : 28);
      if (!lineDone()) return false;
    }
    return lineDone();
  }

  // All members have the same type, so the compiler won't notice a swap: the two tables below must
  // list their offsets in exactly this order.
  struct Columns {
    std::size_t date, status, billCode, rcCode, transCode, amount, tCode;
  };
  static constexpr Columns kFeeColumns{fee::kEntryDate, fee::kEntryStatus, fee::kBillCode,
                                       fee::kRcCode,    fee::kTransCode,   fee::kAmount,
                                       fee::kTCode};
  static constexpr Columns kCostColumns{cost::kEntryDate, cost::kEntryStatus, cost::kBillCode,
                                        cost::kRcCode,    cost::kTransCode,   cost::kAmount,
                                        cost::kTCode};

  Frame& frame_;
  ReportOutput& out_;
  TransferList& list_;
  FileSet& files_;
  bool wide_;
  const MenuContext& ctx_;
  AmountFormat clientFormat_;
  // Lines to a page, 54 on paper and 20 otherwise; run and lineDone both measure lineCount against
  // it.
  int pageLength_;
  int width_;
};

enum class Step { Destination, Wide, Ok, Print };

}  // namespace

// Does nothing when no entry was moved. Escape at the destination question leaves without
// printing.
void offerTransferList(Frame& frame, State& state) {
  if (state.list.count() == 0) return;
  ReportOutput& out = state.output;
  frame.clearScreen();
  drawTitleBox(frame, "< PRINT TRANSFER TRANSACTIONS VERIFICATION LIST >", 100);
  frame.writeHighlightAt(1000, "NOTE: ");
  frame.write("A verification list of transferred fees and cost/payments can be");
  frame.writeAt(1106, "printed if desired.  However, the transfer transactions verification");
  frame.writeAt(1206, "list is a temporary file and will be deleted if it is not printed at");
  frame.writeAt(1306, "this time.");

  Step step = Step::Destination;
  // Remembers whether the column question was put, so that backing out of OK returns to a question
  // the user really saw.
  bool wideAsked = false;
  while (step != Step::Print) {
    switch (step) {
      case Step::Destination:
        if (out.askDestination(400, true, false) == Flow::Escape) return;
        step = Step::Wide;
        break;
      case Step::Wide:
        wideAsked = !(out.destination == "D" || (out.destination == "S" && out.formFeed == "N"));
        if (!wideAsked) {
          // Removes the column question left by an earlier round with another destination.
          frame.writeAt(600, blanks(kScreenCols));
          step = Step::Ok;
          break;
        }
        step = askLetter(frame, 600, "PRINT 132 COLUMNS? (Y/N):", 0, state.answers.wideColumns,
                         "YN", false, 626) == Flow::Back
                   ? Step::Destination
                   : Step::Ok;
        break;
      case Step::Ok: {
        // Preset to Y, so Enter alone prints; N starts again at the destination.
        std::string ok = "Y";
        const Flow f = askLetter(frame, 800, "OK? (Y/N):", 0, ok, "YN", false, 811);
        if (f == Flow::Back)
          step = wideAsked ? Step::Wide : Step::Destination;
        else
          step = ok == "Y" ? Step::Print : Step::Destination;
        break;
      }
      case Step::Print:
        break;
    }
  }

  // wideColumns can be Y from the context or an earlier answer even when the question was skipped,
  // so it counts only together with wideAsked.
  const bool wide = wideAsked && state.answers.wideColumns == "Y";
  if (out.displayed()) frame.locateCode(1500);
  FileSet files = openFileSet(frame.context().dataPath,
                              {FileId::Fee, FileId::Cost, FileId::FeeDesc, FileId::CostDesc,
                               FileId::TransCode, FileId::TransCodeDesc},
                              Access::ReadOnly, &frame);
  out.open();
  const bool finished = ListPrinter(frame, state, files, wide).run();
  // Closed before finished is looked at, so an interrupted list also ends its output properly.
  out.close();
  files.closeAll();
  if (!finished) return;
  if (out.destination != "P" && out.displayed()) {
    frame.newLine();
    frame.setHighlight();
    frame.write("DEPRESS ANY KEY TO CONTINUE");
    frame.setNormal();
  }
  frame.waitAnyKey();
}

}  // namespace korva::transfer
