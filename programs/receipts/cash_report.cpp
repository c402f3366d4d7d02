// The cash receipts report: per client the payments of the date range by kind,
// subtotals per client group and section totals, optionally one section per
// timekeeper.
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

constexpr const char* kCashTitle = "KORVA CASH RECEIPTS REPORT";

class CashReport : public Sections<CashReport, Payments> {
 public:
  CashReport(Frame& frame, ReceiptsState& state, FileSet& files, OrderFile& order,
             FiledAmounts* filed)
      : Sections(frame, state, files, &order, filed, 72, 122) {
    dates_.useBegin = a_.useBeginDate == "Y";
    dates_.beginKey = a_.beginDate.key();
    dates_.useEnd = a_.useEndDate == "Y";
    dates_.endKey = a_.endDate.key();
  }

 private:
  friend class Sections<CashReport, Payments>;

  Payments clientAmounts(const ClientRecord& client) {
    return clientPayments(files_, client, dates_);
  }
  static Payments fromKept(const FiledAmounts::Amounts& k) { return {k[0], k[1], k[2], k[3]}; }
  static FiledAmounts::Amounts toKept(const Payments& p) {
    return {p.regular, p.fee, p.expense, p.advance, 0, 0};
  }

  bool detail(const ClientRecord& client, const Payments& p, int timekeeper) {
    if (out_.needsNewPage(wide_ ? 1 : 2, pageLength_) && !pageStart()) return false;
    if (!poll()) return false;
    if (out_.destination == "P") frame_.writeHighlightAt(1830, "...READY TO PRINT...");
    out_.printAt(clientText(client) + " " + padRight(client.clientName(), 25) + " " +
                     padRight(client.reDescription(), 34),
                 1);
    if (!wide_) out_.endLine();
    if (!poll()) return false;
    printFigures(p);
    printTimekeeper(timekeeper, o_ + 74);
    out_.endLine();
    return true;
  }

  void printFigures(const Payments& p) {
    out_.printAmount(p.regular, 10.2, o_ + 23);
    out_.printAmount(p.fee, 10.2, o_ + 33);
    out_.printAmount(p.expense, 10.2, o_ + 43);
    out_.printAmount(p.advance, 10.2, o_ + 53);
    out_.printAmount(p.sum(), 10.2, o_ + 63);
  }

  int levelLines() const { return wide_ ? 2 : 3; }

  void printRule(const Payments& level, bool total) {
    const std::size_t length = std::max<std::size_t>(numericForm(level.sum()).size() + 1, 4);
    const std::string rule(length, total ? '=' : '-');
    for (int end : {32, 42, 52, 62, 72}) out_.printAt(rule, endingAt(o_ + end, length));
  }

  static const char* totalLabel() { return "TOTAL PAYMENTS:"; }
  static std::size_t groupNameWidth() { return std::string::npos; }

  bool pageStart() {
    if (!out_.startPage(kCashTitle, width_)) return false;
    if (out_.headings == "N") return true;
    const std::string& tkLabel = frame_.context().timekeeperLabel;
    const std::string& label = frame_.context().clientLabel;
    if (dates_.useBegin || dates_.useEnd) {
      if (dates_.useBegin) out_.printAt("FROM: " + a_.beginDate.shown(), 1);
      if (dates_.useEnd) out_.printAt("THRU: " + a_.endDate.shown(), dates_.useBegin ? 16 : 1);
      out_.endLine();
    }
    out_.printAt(selectionLine(a_, tkLabel, section_, sectionName_), 1);
    out_.endLine();
    out_.endLine();
    out_.printAt(label, endingAt(12, label.size()));
    if (wide_) {
      out_.printAt("NAME", 15);
      out_.printAt("DESCRIPTION", 41);
    }
    out_.printAt("REG PYMTS", o_ + 24);
    out_.printAt("FEE PYMTS", o_ + 34);
    out_.printAt("EXP PYMTS", o_ + 44);
    out_.printAt("ADV PYMTS", o_ + 54);
    out_.printAt("TOTAL", o_ + 68);
    out_.endLine();
    out_.printAt(std::string(label.size(), '-'), endingAt(12, label.size()));
    if (wide_) {
      out_.printAt("----", 15);
      out_.printAt("-----------", 41);
    }
    for (int c : {24, 34, 44, 54}) out_.printAt("---------", o_ + c);
    out_.printAt("-----", o_ + 68);
    out_.endLine();
    return true;
  }

  DateLimits dates_;
};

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
    OrderFile order(files, frame.context().stationSuffix());
    std::optional<FiledAmounts> filed;
    if (state.selection.timekeeperOrder == "Y")
      filed.emplace(filedAmountsPath(frame.context()), &frame);
    CashReport report(frame, state, files, order, filed ? &*filed : nullptr);
    finished = report.run();
  }
  state.output.close();
  files.closeAll();
  return finished;
}

}  // namespace korva::receipts
