// The list of the clients whose statement options were set, on the printer.
#include "base/amount.h"
#include "base/text.h"
#include "options.h"

namespace korva::options {

namespace {

// Tested before a client line is printed, so a new page starts once the line count has gone above
// 56.
constexpr int kPageLines = 56;
// Moves the option columns from 34 to 65 and the page number from 72 to 103, which leaves room for
// the full name.
constexpr int kWideShift = 31;

// The option codes spelt vertically over the values of a client line, and their rule.
constexpr const char* kCodesTop = "P C B A P F   P F S E P A F C B T B F S F F E A";
// Read downwards with the row above, so P over B is PB. Option i is printed 2 * i columns in, so
// the order here must follow the option order; the seventh column has no heading.
constexpr const char* kCodesBottom = "B S F T D C   I T I T A T D C N I T F F P R F F";
constexpr const char* kCodesRule = "- - - - - -   - - - - - - - - - - - - - - - - -";

// "063024" becomes "06/30/24"; text of any other length, empty included, is returned unchanged.
std::string mmddyy(const std::string& date) {
  if (date.size() != 6) return date;
  return date.substr(0, 2) + "/" + date.substr(2, 2) + "/" + date.substr(4, 2);
}

}  // namespace

// Every printing entry point can call this, since an open printer is left alone. The destination
// has to be set before open().
void openPrinter(ReportOutput& out) {
  if (out.isOpen()) return;
  out.destination = "P";
  out.displayToo = "N";
  out.open();
}

void beginPaperPage(ReportOutput& out, bool& pagePrinted, const std::string& codes, int topMargin) {
  if (pagePrinted) out.sendRaw("\f");
  pagePrinted = true;
  if (!codes.empty()) out.sendRaw(codes);
  out.lineCount = 0;
  for (int i = 0; i < topMargin; ++i) out.endLine();
}

ChangeList::ChangeList(Frame& frame) : frame_(frame), out_(frame) {}

ChangeList::~ChangeList() = default;

void ChangeList::legendPage() {
  if (legend_) return;
  openPrinter(out_);
  legend_ = true;
  const MenuContext& c = frame_.context();
  beginPaperPage(out_, pagePrinted_, c.normalPrintCodes, c.topMargin);
  for (int i = 0; i < 12; ++i) out_.endLine();
  out_.printAt("*** BILLING STATEMENT OPTIONS ***", 23);
  out_.endLine();
  out_.endLine();
  const std::pair<const char*, std::string> names[] = {
      {"PB - PROGRESS BILLING", "CS - COVER STATEMENT"},
      {"BF - BILLING FREQUENCY", "AT - ARCHIVE TRANSACTIONS"},
      {"PD - PRINT PAST DUE", "FC - FINANCE CHARGE"},
      {"PI - PRINT INITIALS", "FT - FEE SALES TAX"},
      {"SI - STATEMENT/INVOICE FORMAT", "ET - EXPENSE SALES TAX"},
      {"PA - PAYMENT ALLOCATION METHOD", "AT - ADVANCE SALES TAX"},
      {"FD - PRINT FEE DATE", "CC - COMBINE " + c.clientLabel + " FILES"},
      {"BN - BILLABLE/NON-BILLABLE", "TI - TRUST INTEGRATION"},
      {"BT - BILLTO", ""},
      {"FF - FEE FORMAT CODE", "SF - FEE SUBTOTAL FORMAT CODE"},
      {"FP - PARAGRAPH FORMAT", "FR - FEE RECAP CODE"},
      {"EF - EXPENSE FORMAT CODE", "AF - ADVANCE FORMAT CODE"}};
  for (const auto& [left, right] : names) {
    out_.printAt(left, 10);
    if (!right.empty()) out_.printAt(right, 43);
    out_.endLine();
  }
  out_.endLine();
  out_.printAt("*** FORMAT CODE VALUES (for FF,EF,AF,SF,FR,FP above) ***", 16);
  out_.endLine();
  out_.endLine();
  for (const std::string& l : formatCodeLegend(c.timekeeperLabel)) {
    out_.printAt(l, 1);
    out_.endLine();
  }
  out_.sendRaw("\f");
  pagePrinted_ = false;  // the legend page ended with its own form feed
  headingDue_ = true;    // and the next line starts a sheet of its own
}

// `wide` is read here and again for every line, so it must not change within a page or the values
// would no longer stand under their headings.
void ChangeList::heading() {
  const MenuContext& c = frame_.context();
  const int w = wide ? kWideShift : 0;
  beginPaperPage(out_, pagePrinted_, wide ? c.widePrintCodes : c.normalPrintCodes, c.topMargin);
  ++page_;
  out_.printAt("KORVA BILLING STATEMENT OPTIONS SELECTED - " + mmddyy(c.todayDate), 1);
  out_.printAt("PAGE:" + padLeft(std::to_string(page_), 4), w + 72);
  out_.endLine();
  out_.endLine();
  out_.printAt(kCodesTop, w + 34);
  out_.endLine();
  out_.printAt(padLeft(c.clientLabel, 12), 1);
  out_.printAt("NAME", 14);
  out_.printAt(kCodesBottom, w + 34);
  out_.endLine();
  // As many dashes as the label has characters, right-aligned like the label above.
  out_.printAt(padLeft(std::string(c.clientLabel.size(), '-'), 12), 1);
  out_.printAt("----", 14);
  out_.printAt(kCodesRule, w + 34);
  out_.endLine();
}

void ChangeList::line(const ClientRecord& client, Mode mode) {
  openPrinter(out_);
  if (!started_ || mode == Mode::Single) frame_.writeHighlightAt(2030, "...READY TO PRINT...");
  if (page_ == 0 || headingDue_ || out_.lineCount > kPageLines) heading();
  headingDue_ = false;
  started_ = true;
  const MenuContext& c = frame_.context();
  const int w = wide ? kWideShift : 0;
  out_.printAt(padLeft(amountFigure(client.clientNumber(), c.clientNumberDecimals()), 12), 1);
  const std::string name = client.clientName();
  out_.printAt(wide ? name : name.substr(0, 19), 14);
  std::string values;
  for (std::size_t i = 0; i < kOptionCount; ++i) {
    if (i > 0) values += ' ';
    values += client.option(i);
  }
  out_.printAt(values, w + 34);
  out_.endLine();
}

void ChangeList::finish() {
  if (!out_.isOpen()) return;
  if (page_ > 0 || legend_) {
    // With only the legend printed, the form feed is skipped because that page has already sent
    // its own; a second one would eject an empty sheet.
    if (page_ > 0) out_.sendRaw("\f");
    const std::string& codes = frame_.context().normalPrintCodes;
    if (!codes.empty()) out_.sendRaw(codes);
  }
  out_.close();
}

}  // namespace korva::options
