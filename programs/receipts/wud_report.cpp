// The write-up/write-down report: per client how far its fees and costs were billed
// above or below their standard values, split into fees, expenses and advances,
// with the net; optionally per working timekeeper (fees only).
#include <algorithm>
#include <optional>

#include "amounts.h"
#include "runtime/editor.h"
#include "filed_amounts.h"
#include "data/operations.h"
#include "report_common.h"
#include "sections.h"
#include "base/text.h"

namespace korva::receipts {

namespace {

constexpr const char* kWudTitle = "KORVA WRITE-UP/WRITE-DOWN REPORT";

class WriteUpDownReport : public Sections<WriteUpDownReport, Differences> {
 public:
  WriteUpDownReport(Frame& frame, ReceiptsState& state, FileSet& files, OrderFile* order,
                    FiledAmounts* filed)
      : Sections(frame, state, files, order, filed, 71, 123) {
    filter_.billedChoice = state.billedChoice.empty() ? 'A' : state.billedChoice[0];
    filter_.useCutOff = a_.useEndDate == "Y";
    filter_.cutOffKey = a_.endDate.key();
    filter_.costs = !working_;
  }

 private:
  friend class Sections<WriteUpDownReport, Differences>;

  void beginSection(int t) {
    if (working_) filter_.workingTimekeeper = t;
  }

  Differences clientAmounts(const ClientRecord& client) {
    return clientDifferences(files_, client, filter_);
  }
  static Differences fromKept(const FiledAmounts::Amounts& k) {
    return {k[0], k[1], k[2], k[3], k[4], k[5]};
  }
  static FiledAmounts::Amounts toKept(const Differences& d) {
    return {d.upFees, d.upExpenses, d.upAdvances, d.downFees, d.downExpenses, d.downAdvances};
  }

  bool detail(const ClientRecord& client, const Differences& d, int timekeeper) {
    if (out_.needsNewPage(1, pageLength_) && !pageStart()) return false;
    if (out_.destination == "P") frame_.writeHighlightAt(1830, "...READY TO PRINT...");
    if (!poll()) return false;
    if (wide_) {
      out_.printAt(clientText(client) + " " + padRight(client.clientName(), 16) + " " +
                       padRight(client.reDescription(), 20),
                   1);
    } else {
      out_.printAt(clientText(client) + " " + padRight(client.clientName(), 25) +
                       " RE: " + padRight(client.reDescription(), 36),
                   1);
      out_.endLine();
      if (out_.needsNewPage(2, pageLength_) && !pageStart()) return false;
      if (!poll()) return false;
    }
    printFigures(d);
    printTimekeeper(timekeeper, o_ + 73);
    out_.endLine();
    if (!wide_) out_.endLine();
    return true;
  }

  void printFigures(const Differences& d) {
    out_.printAmount(d.upFees, 10.2, o_ + 1);
    out_.printAmount(d.upExpenses, 10.2, o_ + 11);
    out_.printAmount(d.upAdvances, 10.2, o_ + 21);
    out_.printAmount(d.downFees, 10.2, o_ + 31);
    out_.printAmount(d.downExpenses, 10.2, o_ + 41);
    out_.printAmount(d.downAdvances, 10.2, o_ + 51);
    out_.printAmount(d.net(), 11.2, o_ + 61);
  }

  int levelLines() const { return wide_ ? 1 : 2; }

  void printRule(const Differences& level, bool total) {
    const std::size_t length = std::max<std::size_t>(
        {numericForm(level.ups()).size(), numericForm(level.downs()).size(), 4});
    const std::string rule(length, total ? '=' : '-');
    for (int end : {10, 20, 30, 40, 50, 60, 71}) out_.printAt(rule, endingAt(o_ + end, length));
  }

  static const char* totalLabel() { return nullptr; }
  std::size_t groupNameWidth() const { return wide_ ? 37 : std::string::npos; }

  bool pageStart() {
    if (!out_.startPage(kWudTitle, width_)) return false;
    if (out_.headings == "N") return true;
    const std::string& label = frame_.context().clientLabel;
    if (filter_.useCutOff) {
      out_.printAt("ENTRIES THRU " + a_.endDate.shown(), 1);
      out_.endLine();
    }
    out_.printAt(selectionLine(a_, frame_.context().timekeeperLabel, section_, sectionName_), 1);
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
    out_.printAt("FEES", o_ + 7);
    out_.printAt("EXPENSES", o_ + 13);
    out_.printAt("ADVANCES", o_ + 23);
    out_.printAt("FEES", o_ + 37);
    out_.printAt("EXPENSES", o_ + 43);
    out_.printAt("ADVANCES", o_ + 53);
    out_.printAt("NET", o_ + 69);
    out_.endLine();
    if (wide_) {
      out_.printAt(std::string(label.size(), '-'), endingAt(12, label.size()));
      out_.printAt("----", 15);
      out_.printAt("-----------", 32);
    }
    out_.printAt("----", o_ + 7);
    out_.printAt("--------", o_ + 13);
    out_.printAt("--------", o_ + 23);
    out_.printAt("----", o_ + 37);
    out_.printAt("--------", o_ + 43);
    out_.printAt("--------", o_ + 53);
    out_.printAt("---", o_ + 69);
    out_.endLine();
    return true;
  }

  DifferenceFilter filter_;
};

}  // namespace

bool printWriteUpDown(Frame& frame, ReceiptsState& state) {
  frame.writeAt(1800, blanks(60));
  frame.writeHighlightAt(1830, "...SEARCHING FILE...");
  const bool alphabetical = state.selection.clientOrder == "A";
  const bool working = state.selection.timekeeperKind == "W";
  FileSet files = openFileSet(frame.context().dataPath,
                              {alphabetical ? FileId::NameKey : FileId::ClientKey, FileId::Client,
                               FileId::Timekeeper, FileId::Fee, FileId::Cost},
                              Access::ReadOnly, &frame);
  state.output.open();
  bool finished = false;
  {
    // The working-timekeeper report walks the chain for every section instead.
    std::optional<OrderFile> order;
    std::optional<FiledAmounts> filed;
    if (!working) order.emplace(files, frame.context().stationSuffix());
    if (!working && state.selection.timekeeperOrder == "Y")
      filed.emplace(filedAmountsPath(frame.context()), &frame);
    WriteUpDownReport report(frame, state, files, order ? &*order : nullptr,
                             filed ? &*filed : nullptr);
    finished = report.run();
  }
  state.output.close();
  files.closeAll();
  return finished;
}

}  // namespace korva::receipts
