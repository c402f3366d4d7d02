// The write-up/write-down report: per client how far its fees and costs were billed
// above or below their standard values, split into fees, expenses and advances,
// with the net; optionally per working timekeeper (fees only).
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

constexpr const char* kWudTitle = "KORVA WRITE-UP/WRITE-DOWN REPORT";

// The figure columns; the 132-column layout adds 52.
constexpr std::array<FigureColumn, 7> kColumns{{
    {"FEES", 7, 1, {10, 2}, "WRITE-UP"},
    {"EXPENSES", 13, 11, {10, 2}, "WRITE-UP"},
    {"ADVANCES", 23, 21, {10, 2}, "WRITE-UP"},
    {"FEES", 37, 31, {10, 2}, "WRITE-DOWN"},
    {"EXPENSES", 43, 41, {10, 2}, "WRITE-DOWN"},
    {"ADVANCES", 53, 51, {10, 2}, "WRITE-DOWN"},
    {"NET", 69, 61, {11, 2}},
}};
// Moves the net from columns 61-71 to 113-123, which leaves room for name and description on the
// same line.
constexpr int kWideOffset = 52;
// One blank column after the net, which ends in 71; the wide offset is added to this too.
constexpr int kTimekeeperAt = 73;

class WriteUpDownReport : public ReportBase {
 public:
  // The CSV header row (nothing for a text report).
  void csvHeader() const { csvLeads_.header(out_, csvHeadings(kColumns)); }

  using Figures = Differences;
  static constexpr std::array kPrintedClientFields{client::kReDescription,
                                                   client::kOptBillingFrequency};

  WriteUpDownReport(Frame& frame, ReceiptsState& state, FileSet& files)
      : ReportBase(frame, state, files),
        wide_(a_.wideColumns == "Y"),
        o_(wide_ ? kWideOffset : 0),
        working_(a_.timekeeperKind == "W") {
    // An empty answer counts as 'A'; otherwise only the first character matters.
    filter_.billedChoice = state.billedChoice.empty() ? 'A' : state.billedChoice[0];
    filter_.cutOff = DateLimits::until(a_.useEndDate == "Y", a_.endDate);
    // By working timekeeper only fees are compared, so the expense and advance columns stay at
    // zero.
    filter_.costs = !working_;
  }

  // Makes a copy that prints to another output from its own file set. Layout and filter are taken
  // over from the other report instead of being worked out again; beginSection() then replaces the
  // copied working timekeeper.
  WriteUpDownReport(const WriteUpDownReport& other, ReportOutput& out, FileSet& files)
      : ReportBase(other, out, files),
        wide_(other.wide_),
        o_(other.o_),
        working_(other.working_),
        filter_(other.filter_) {}

  // Has to run before the section's figures are made, because figureMaker() copies the filter. A
  // fee then counts for whoever did the work, even when another timekeeper is the client's primary
  // one.
  void beginSection(const SectionState& s) {
    if (working_) filter_.workingTimekeeper = s.timekeeper;
  }

  static constexpr std::array kFigureFiles{FileId::Fee, FileId::Cost};
  // The function holds its own copy of the filter and no pointer to the report, and gets its files
  // as an argument. It can therefore run on another thread, and a later beginSection() does not
  // change it.
  auto figureMaker() const {
    return [filter = filter_](FileSet& files, const ClientRecord& client) {
      return clientDifferences(files, client, filter);
    };
  }

  // Goes through the same function as figures made ahead, so both ways give equal results.
  Differences clientFigures(const ClientRecord& client, SectionState&) {
    return figureMaker()(files_, client);
  }

  bool detail(const ClientRecord& client, const Differences& d, const SectionState& s) {
    if (out_.needsNewPage(1, pageLength_) && !pageStart(s)) return false;
    if (out_.destination == "P") frame_.writeHighlightAt(1830, "...READY TO PRINT...");
    if (!poll()) return false;
    csvLeads_.clientRow(out_, s.timekeeper, s.timekeeperName, client);
    if (wide_) {
      printClientStart(out_, client, decimals_);
      out_.printAt(clientField<client::kClientName>(client, 16), 15);
      out_.printAt(clientField<client::kReDescription>(client, 20), 32);
    } else {
      printClientStart(out_, client, decimals_);
      out_.printAt(clientField<client::kClientName>(client, 25), 15);
      out_.printAt("RE:", 41);
      out_.printAt(clientField<client::kReDescription>(client, 36), 45);
      out_.endLine();
      if (out_.needsNewPage(2, pageLength_) && !pageStart(s)) return false;
      if (!poll()) return false;
    }
    printLine(d);
    printTimekeeper(out_, timekeepers_, a_, s.clientTimekeeper, o_ + kTimekeeperAt);
    out_.endLine();
    if (!wide_) out_.endLine();
    return true;
  }

  int levelLines(Level) const { return wide_ ? 1 : 2; }

  bool printLevel(Level level, bool only, const Differences& d, const SectionState& s) {
    const bool total = level == Level::Total;
    if (!only) {
      const std::size_t length =
          std::max<std::size_t>({numericForm(d.ups().hundredths()).size(),
                                 numericForm(d.downs().hundredths()).size(), 4});
      printFigureRules(out_, kColumns, length, total ? '=' : '-', o_);
      out_.endLine();
    }
    csvLevelRow(csvLeads_, out_, level, s);
    if (!total) printGroupLabel(out_, s.group, wide_ ? 37 : std::string::npos, wide_);
    printLine(d);
    out_.endLine();
    if (!total && !only) out_.endLine();
    return true;
  }

  bool pageStart(const SectionState& s) {
    if (!out_.startPage(kWudTitle, wide_ ? 123 : 71)) return false;
    if (out_.headings == "N") return true;
    const std::string& label = frame_.context().clientLabel;
    if (filter_.cutOff.useEnd) {
      out_.printAt("ENTRIES THRU " + a_.endDate.shown(), 1);
      out_.endLine();
    }
    out_.printAt(sectionSelection(s.timekeeper, s.timekeeperName), 1);
    out_.endLine();
    out_.endLine();
    out_.printAt("------- WRITE-UP -------", o_ + 7);
    out_.printAt("------ WRITE-DOWN ------", o_ + 37);
    out_.endLine();
    if (wide_) {
      out_.printAt(label, endingAt(12, label.size()));
      out_.printAt("NAME", 15);
      out_.printAt("DESCRIPTION", 32);
    }
    printColumnHeadings(out_, kColumns, o_);
    out_.endLine();
    if (wide_) {
      out_.printAt(std::string(label.size(), '-'), endingAt(12, label.size()));
      out_.printAt("----", 15);
      out_.printAt("-----------", 32);
    }
    printHeadingRules(out_, kColumns, o_);
    out_.endLine();
    return true;
  }

 private:
  // Figures are matched to kColumns by position alone, so a change of order has to be made in
  // both.
  void printLine(const Differences& d) {
    const std::array<Money, 7> figures{d.upFees,       d.upExpenses,   d.upAdvances, d.downFees,
                                       d.downExpenses, d.downAdvances, d.net()};
    printFigures(out_, kColumns, figures, o_);
  }

  const bool wide_;
  const int o_;
  const CsvLeads csvLeads_{a_, frame_.context()};
  const bool working_;
  DifferenceFilter filter_;
};

// Checks at compile time that the report offers what the section run, the figures made ahead and
// the copies call for.
static_assert(SectionReport<WriteUpDownReport> && FiguresAheadReport<WriteUpDownReport> &&
              SectionCopyReport<WriteUpDownReport>);

}  // namespace

bool printWriteUpDown(Frame& frame, ReceiptsState& state) {
  frame.writeAt(1800, blanks(60));
  frame.writeHighlightAt(1830, "...SEARCHING FILE...");
  const bool alphabetical = state.selection.clientOrder == "A";
  FileSet files = openFileSet(frame.context().dataPath,
                              {alphabetical ? FileId::NameKey : FileId::ClientKey, FileId::Client,
                               FileId::Timekeeper, FileId::Fee, FileId::Cost},
                              Access::ReadOnly, &frame);
  state.output.open();
  bool finished = false;
  {
    WriteUpDownReport report(frame, state, files);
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
