// The cash receipts report: per client the payments of the date range by kind,
// subtotals per client group and section totals, optionally one section per
// timekeeper.
#include <optional>

#include "amounts.h"
#include "editor.h"
#include "filed_amounts.h"
#include "operations.h"
#include "report_common.h"
#include "text.h"

namespace korva::receipts {

namespace {

constexpr const char* kCashTitle = "KORVA CASH RECEIPTS REPORT";

class CashReport {
 public:
  CashReport(Frame& frame, ReceiptsState& state, FileSet& files, OrderFile& order,
             FiledAmounts* filed)
      : frame_(frame),
        out_(state.output),
        a_(state.selection),
        files_(files),
        order_(order),
        filed_(filed),
        feed_(files, clientFilter(state.selection), &order),
        wide_(a_.wideColumns == "Y"),
        width_(wide_ ? 122 : 72),
        o_(wide_ ? 52 : 0),
        pageLength_(out_.pageLength()),
        decimals_(frame.context().clientNumberDecimals()),
        totalsOnly_(a_.totalsOnly == "Y"),
        subtotalsOnly_(a_.subtotalsOnly == "Y"),
        byClient_(a_.subtotalByClient == "Y"),
        inOrder_(a_.timekeeperOrder == "Y"),
        kind_(a_.timekeeperKind.empty() ? 'P' : a_.timekeeperKind[0]) {
    dates_.useBegin = a_.useBeginDate == "Y";
    dates_.beginKey = a_.beginDate.key();
    dates_.useEnd = a_.useEndDate == "Y";
    dates_.endKey = a_.endDate.key();
  }

  // All sections; false when abandoned by escape.
  bool run() {
    flags_.clear();
    flags_.set(a_.firstTimekeeper);
    bool escaped = false;
    for (int t = a_.firstTimekeeper; t <= a_.lastTimekeeper; ++t) {
      subtotal_ = {};
      total_ = {};
      group_ = {};
      if (!flags_.test(t)) continue;
      escaped = !section(t);
      out_.endSection();
      if (!inOrder_ || escaped) break;
    }
    flags_.clear();
    return !escaped;
  }

 private:
  // One section; false on escape.
  bool section(int t) {
    section_ = t;
    sectionName_ = timekeeperOrBlank(files_, t).name;
    out_.pageCount = 0;
    out_.lineCount = pageLength_ + 1;
    first_ = t == a_.firstTimekeeper;
    if (first_) {
      feed_.position();
    } else {
      feed_.startFiledSection(t);
      if (filed_ != nullptr) filed_->startSection(t);
    }
    for (;;) {
      ClientRecord client;
      Payments p;
      int timekeeper = 0;
      const Next n = nextEntry(client, p, timekeeper);
      if (n == Next::Escape) return false;
      if (n == Next::End) break;
      if (!totalsOnly_ && !subtotalsOnly_ && !detail(client, p, timekeeper)) return false;
    }
    if (byClient_ && !printLevel(false)) return false;
    return printLevel(true);
  }

  enum class Next { Client, End, Escape };

  Next nextEntry(ClientRecord& client, Payments& p, int& timekeeper) {
    for (;;) {
      frame_.pollEscape();
      if (frame_.escape) return Next::Escape;
      if (out_.destination == "P") frame_.writeHighlightAt(1830, "...SEARCHING FILE...");
      const std::optional<long> record = feed_.next(client);
      if (!record) return Next::End;
      if (byClient_) {
        const long long g = client.clientNumber() / power10(decimals_);
        if (g != group_.number) {
          if (group_.number != -1 && !printLevel(false)) return Next::Escape;
          group_.number = g;
          group_.name = client.clientName();
          group_.counted = 0;
        }
      }
      std::optional<FiledAmounts::Amounts> kept;
      if (!first_ && filed_ != nullptr) kept = filed_->next(*record);
      if (kept)
        p = Payments{(*kept)[0], (*kept)[1], (*kept)[2], (*kept)[3]};
      else
        p = clientPayments(files_, client, dates_);
      if (p.none()) continue;
      timekeeper = clientTimekeeper(client, kind_);
      if (first_) {
        flags_.set(timekeeper);
        if (inOrder_ && timekeeper != section_) {
          order_.append(*record, timekeeper);
          if (filed_ != nullptr)
            filed_->append(*record, timekeeper, {p.regular, p.fee, p.expense, p.advance, 0, 0});
          continue;
        }
      }
      subtotal_ += p;
      total_ += p;
      if (byClient_) ++group_.counted;
      return Next::Client;
    }
  }

  static long long power10(int d) {
    long long m = 1;
    for (int i = 0; i < d; ++i) m *= 10;
    return m;
  }

  bool detail(const ClientRecord& client, const Payments& p, int timekeeper) {
    if (out_.needsNewPage(wide_ ? 1 : 2, pageLength_) && !pageStart()) return false;
    if (!poll()) return false;
    if (out_.destination == "P") frame_.writeHighlightAt(1830, "...READY TO PRINT...");
    std::string text = clientNumberText(client.clientNumber(), decimals_);
    text += frequencyShown(client);
    text += " " + padRight(client.clientName(), 25) + " " + padRight(client.reDescription(), 34);
    out_.printAt(text, 1);
    if (!wide_) out_.endLine();
    if (!poll()) return false;
    amounts(p);
    if (!inOrder_) {
      const std::string number = std::to_string(timekeeper);
      out_.printAt(padLeft(number, 3, '0') + " " + timekeeperOrBlank(files_, timekeeper).initials,
                   o_ + 74);
    }
    out_.endLine();
    return true;
  }

  void amounts(const Payments& p) {
    out_.printAmount(p.regular, 10.2, o_ + 23);
    out_.printAmount(p.fee, 10.2, o_ + 33);
    out_.printAmount(p.expense, 10.2, o_ + 43);
    out_.printAmount(p.advance, 10.2, o_ + 53);
    out_.printAmount(p.sum(), 10.2, o_ + 63);
  }

  // The subtotal of the group (false) or the section total (true); false on escape.
  bool printLevel(bool total) {
    Payments& level = total ? total_ : subtotal_;
    const bool onlyLevel = total ? totalsOnly_ : subtotalsOnly_;
    if (out_.headings == "N" && !onlyLevel) return reset(level);
    if (total) {
      if (!totalsOnly_ && out_.pageCount == 0) return true;
    } else {
      if (group_.counted == 0) return reset(level);
      if (group_.counted < 2 && !subtotalsOnly_) return reset(level);
    }
    if (out_.needsNewPage(wide_ ? 2 : 3, pageLength_) && !pageStart()) return false;
    if (!poll()) return false;
    if (!onlyLevel) {
      const std::size_t length = std::max<std::size_t>(numericForm(level.sum()).size() + 1, 4);
      const std::string rule(length, total ? '=' : '-');
      for (int end : {32, 42, 52, 62, 72}) out_.printAt(rule, endingAt(o_ + end, length));
      out_.endLine();
    }
    if (total) {
      out_.printAt("TOTAL PAYMENTS:", 1);
    } else {
      out_.printAt(padLeft(numericForm(group_.number), 12) + " " + group_.name, 1);
      if (!wide_) out_.endLine();
    }
    amounts(level);
    out_.endLine();
    if (!total && !subtotalsOnly_) out_.endLine();
    return reset(level);
  }

  bool reset(Payments& level) {
    level = {};
    group_.counted = 0;
    return true;
  }

  bool poll() {
    frame_.pollEscape();
    return !frame_.escape;
  }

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

  Frame& frame_;
  ReportOutput& out_;
  const SelectionAnswers& a_;
  FileSet& files_;
  OrderFile& order_;
  FiledAmounts* filed_;
  ClientFeed feed_;
  TimekeeperFlags flags_;
  DateLimits dates_;
  const bool wide_;
  const int width_;
  const int o_;
  const int pageLength_;
  const int decimals_;
  const bool totalsOnly_;
  const bool subtotalsOnly_;
  const bool byClient_;
  const bool inOrder_;
  const char kind_;
  int section_ = 0;
  std::string sectionName_;
  bool first_ = true;
  ClientGroup group_;
  Payments subtotal_;
  Payments total_;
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
