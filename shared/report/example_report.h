// A complete small report on the section engine, as a pattern for new reports: the
// hours and amounts of every client's fees, one line per client, with the subtotals,
// totals and sections the selection answers ask for.
//
// What a report writes is only what differs between reports: its figures (with +=,
// none(), keep and restore), how a client's figures are added up, its detail line,
// its headings and its subtotal and total lines. The engine (sections.h) chooses the
// clients, runs the sections and decides when each level is printed.
#pragma once

#include <array>
#include <span>
#include <string>

#include "base/money.h"
#include "base/text.h"
#include "data/operations.h"
#include "report/columns.h"
#include "report/report_job.h"
#include "report/sections.h"

namespace korva::example {

struct FeeFigures {
  static constexpr std::size_t kKept = 2;
  Money hours;  // hundredths of an hour
  Money amount;

  bool none() const { return hours.isZero() && amount.isZero(); }
  FeeFigures& operator+=(const FeeFigures& o) {
    hours += o.hours;
    amount += o.amount;
    return *this;
  }
  void keep(std::span<Money> out) const {
    out[0] = hours;
    out[1] = amount;
  }
  void restore(std::span<const Money> in) { *this = {in[0], in[1]}; }
};

// The report's one column table: headings, underlines and figures come from it.
inline constexpr std::array<FigureColumn, 2> kFeeColumns{{
    {"HOURS", 41, 36, {10, 2}},
    {"AMOUNT", 55, 47, {14, 2}},
}};

class FeeSummary : public ReportBase {
 public:
  using Figures = FeeFigures;
  static constexpr std::array kPrintedClientFields{client::kOptBillingFrequency};

  FeeSummary(Frame& frame, ReportState& state, FileSet& files) : ReportBase(frame, state, files) {}
  // A copy for a later section printed on another thread (SectionCopyReport).
  FeeSummary(const FeeSummary& other, ReportOutput& out, FileSet& files)
      : ReportBase(other, out, files) {}

  void beginSection(const SectionState&) {}

  FeeFigures clientFigures(const ClientRecord& client, SectionState&) {
    FeeFigures f;
    ChainWalk fees = feeChain(files_, client);
    FeeRecord fee;
    while (fees.next(fee)) {
      f.hours += Money(fee.hours());
      f.amount += Money(fee.amount());
    }
    return f;
  }

  bool detail(const ClientRecord& client, const FeeFigures& f, const SectionState& s) {
    if (out_.needsNewPage(1, pageLength_) && !pageStart(s)) return false;
    printClientStart(out_, client, decimals_);
    out_.printAt(clientField<client::kClientName>(client, 20), 15);
    printLine(f);
    out_.endLine();
    return true;
  }

  int levelLines(Level) const { return 1; }

  bool printLevel(Level level, bool, const FeeFigures& f, const SectionState& s) {
    if (level == Level::Total)
      out_.printAt("TOTAL:", 1);
    else
      out_.printAt(padLeft(std::to_string(s.group.number), 12) + " " + padRight(s.group.name, 20),
                   1);
    printLine(f);
    out_.endLine();
    return true;
  }

  bool pageStart(const SectionState& s) {
    if (!out_.startPage("KORVA FEE SUMMARY REPORT", 72)) return false;
    if (out_.headings == "N") return true;
    out_.printAt(
        selectionLine(a_, frame_.context().timekeeperLabel, s.timekeeper, s.timekeeperName), 1);
    out_.endLine();
    out_.endLine();
    const std::string& label = frame_.context().clientLabel;
    out_.printAt(label, endingAt(12, label.size()));
    printColumnHeadings(out_, kFeeColumns);
    out_.endLine();
    out_.printAt(std::string(label.size(), '-'), endingAt(12, label.size()));
    printHeadingRules(out_, kFeeColumns);
    out_.endLine();
    return true;
  }

 private:
  void printLine(const FeeFigures& f) {
    const std::array<Money, 2> figures{f.hours, f.amount};
    printFigures(out_, kFeeColumns, figures);
  }
};

static_assert(SectionReport<FeeSummary> && SectionCopyReport<FeeSummary>);

// The report with the answers already in `state`: opens the files and the output,
// runs every section; false when abandoned.
// `printedAhead`, when given, receives the number of later sections printed on other
// threads.
inline bool printFeeSummary(Frame& frame, ReportState& state, SectionOptions options = {},
                            int* printedAhead = nullptr) {
  FileSet files =
      openFileSet(frame.context().dataPath,
                  {state.selection.clientOrder == "A" ? FileId::NameKey : FileId::ClientKey,
                   FileId::Client, FileId::Timekeeper, FileId::Fee},
                  Access::ReadOnly, &frame);
  state.output.open();
  FeeSummary report(frame, state, files);
  options.pageLength = report.pageLength();
  Sections sections(report, frame, state.output, state.selection, files, options);
  const bool finished = sections.run();
  if (printedAhead != nullptr) *printedAhead = sections.printedAhead();
  state.output.close();
  return finished;
}

}  // namespace korva::example
