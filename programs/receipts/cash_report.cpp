// The cash receipts report: per client the payments of the date range by kind,
// subtotals per client group and section totals, optionally one section per
// timekeeper.
#include <algorithm>
#include <array>

#include "amounts.h"
#include "base/text.h"
#include "data/operations.h"
#include "receipts.h"
#include "report/columns.h"
#include "report/csv_rows.h"
#include "report/sections.h"
#include "report_common.h"

namespace korva::receipts {

namespace {

constexpr const char* kCashTitle = "KORVA CASH RECEIPTS REPORT";

// The figure columns; the 132-column layout adds 52.
constexpr std::array<FigureColumn, 5> kColumns{{
    {"REG PYMTS", 24, 23, {10, 2}},
    {"FEE PYMTS", 34, 33, {10, 2}},
    {"EXP PYMTS", 44, 43, {10, 2}},
    {"ADV PYMTS", 54, 53, {10, 2}},
    {"TOTAL", 68, 63, {10, 2}},
}};
constexpr int kWideOffset = 52;
constexpr int kTimekeeperAt = 74;

class CashReport : public ReportBase {
 public:
  // The CSV header row (nothing for a text report).
  void csvHeader() const { csvLeads_.header(out_, csvHeadings(kColumns)); }

  using Figures = Payments;
  static constexpr std::array kPrintedClientFields{client::kReDescription,
                                                   client::kOptBillingFrequency};

  CashReport(Frame& frame, ReceiptsState& state, FileSet& files)
      : ReportBase(frame, state, files), wide_(a_.wideColumns == "Y"), o_(wide_ ? kWideOffset : 0) {
    dates_ = DateLimits::of(a_);
  }

  CashReport(const CashReport& other, ReportOutput& out, FileSet& files)
      : ReportBase(other, out, files), wide_(other.wide_), o_(other.o_), dates_(other.dates_) {}

  void beginSection(const SectionState&) {}

  // Must name the files that clientPayments walks, as the function from figureMaker reads them.
  static constexpr std::array kFigureFiles{FileId::Cost, FileId::Ledger};
  // Captures the dates by value and not the report itself, so the function can run on another
  // thread with the FileSet it is handed.
  auto figureMaker() const {
    return [dates = dates_](FileSet& files, const ClientRecord& client) {
      return clientPayments(files, client, dates);
    };
  }

  // Goes through figureMaker so that figures added up here and ahead of time follow the same rule.
  Payments clientFigures(const ClientRecord& client, SectionState&) {
    return figureMaker()(files_, client);
  }

  bool detail(const ClientRecord& client, const Payments& p, const SectionState& s) {
    if (out_.needsNewPage(wide_ ? 1 : 2, pageLength_) && !pageStart(s)) return false;
    if (!poll()) return false;
    if (out_.destination == "P") frame_.writeHighlightAt(1830, "...READY TO PRINT...");
    csvLeads_.clientRow(out_, s.timekeeper, s.timekeeperName, client);
    printClientStart(out_, client, decimals_);
    out_.printAt(clientField<client::kClientName>(client, 25), 15);
    out_.printAt(clientField<client::kReDescription>(client, 34), 41);
    if (!wide_) out_.endLine();
    if (!poll()) return false;
    printLine(p);
    printTimekeeper(out_, timekeepers_, a_, s.clientTimekeeper, o_ + kTimekeeperAt);
    out_.endLine();
    return true;
  }

  // A narrow subtotal takes a rule, a label and a figure line; wide output puts label and figures
  // together. The blank line after a subtotal is not counted.
  int levelLines(Level) const { return wide_ ? 2 : 3; }

  bool printLevel(Level level, bool only, const Payments& p, const SectionState& s) {
    const bool total = level == Level::Total;
    if (!only) {
      const std::size_t length =
          std::max<std::size_t>(numericForm(p.sum().hundredths()).size() + 1, 4);
      printFigureRules(out_, kColumns, length, total ? '=' : '-', o_);
      out_.endLine();
    }
    csvLevelRow(csvLeads_, out_, level, s);
    if (total)
      out_.printAt("TOTAL PAYMENTS:", 1);
    else
      printGroupLabel(out_, s.group, std::string::npos, wide_);
    printLine(p);
    out_.endLine();
    if (!total && !only) out_.endLine();
    return true;
  }

  bool pageStart(const SectionState& s) {
    if (!out_.startPage(kCashTitle, wide_ ? 122 : 72)) return false;
    if (out_.headings == "N") return true;
    const std::string& label = frame_.context().clientLabel;
    if (dates_.useBegin || dates_.useEnd) {
      if (dates_.useBegin) out_.printAt("FROM: " + a_.beginDate.shown(), 1);
      if (dates_.useEnd) out_.printAt("THRU: " + a_.endDate.shown(), dates_.useBegin ? 16 : 1);
      out_.endLine();
    }
    out_.printAt(sectionSelection(s.timekeeper, s.timekeeperName), 1);
    out_.endLine();
    out_.endLine();
    out_.printAt(label, endingAt(12, label.size()));
    if (wide_) {
      out_.printAt("NAME", 15);
      out_.printAt("DESCRIPTION", 41);
    }
    printColumnHeadings(out_, kColumns, o_);
    out_.endLine();
    out_.printAt(std::string(label.size(), '-'), endingAt(12, label.size()));
    if (wide_) {
      out_.printAt("----", 15);
      out_.printAt("-----------", 41);
    }
    printHeadingRules(out_, kColumns, o_);
    out_.endLine();
    return true;
  }

 private:
  // The order here must match kColumns, since figures and columns are paired by position.
  void printLine(const Payments& p) {
    const std::array<Money, 5> figures{p.regular, p.fee, p.expense, p.advance, p.sum()};
    printFigures(out_, kColumns, figures, o_);
  }

  const bool wide_;
  const int o_;
  const CsvLeads csvLeads_{a_, frame_.context()};
  DateLimits dates_;
};

// Makes a member that no longer fits what the section code expects fail here, at compile time.
static_assert(SectionReport<CashReport> && FiguresAheadReport<CashReport> &&
              SectionCopyReport<CashReport>);

}  // namespace

bool printCashReceipts(Frame& frame, ReceiptsState& state) {
  frame.writeAt(1800, blanks(60));
  frame.writeHighlightAt(1830, "...SEARCHING FILE...");
  const bool alphabetical = state.selection.clientOrder == "A";
  FileSet files = openFileSet(frame.context().dataPath,
                              {alphabetical ? FileId::NameKey : FileId::ClientKey, FileId::Client,
                               FileId::Timekeeper, FileId::Cost, FileId::Ledger},
                              Access::ReadOnly, &frame);
  state.output.open();
  bool finished = false;
  {
    CashReport report(frame, state, files);
    report.csvHeader();
    Sections sections(report, frame, state.output, state.selection, files,
                      {.pageLength = report.pageLength()});
    finished = sections.run();
  }
  state.output.close();
  files.closeAll();
  return finished;
}

}  // namespace korva::receipts
