// The write-up/write-down report: per client how far its fees and costs were billed
// above or below their standard values, split into fees, expenses and advances,
// with the net; optionally per working timekeeper (fees only).
#include <algorithm>
#include <optional>

#include "amounts.h"
#include "editor.h"
#include "filed_amounts.h"
#include "operations.h"
#include "report_common.h"
#include "text.h"

namespace korva::receipts {

namespace {

constexpr const char* kWudTitle = "KORVA WRITE-UP/WRITE-DOWN REPORT";

class WriteUpDownReport {
 public:
  WriteUpDownReport(Frame& frame, ReceiptsState& state, FileSet& files, OrderFile* order,
                    FiledAmounts* filed)
      : frame_(frame),
        out_(state.output),
        a_(state.selection),
        files_(files),
        order_(order),
        filed_(filed),
        feed_(files, clientFilter(state.selection), order),
        wide_(a_.wideColumns == "Y"),
        width_(wide_ ? 123 : 71),
        o_(wide_ ? 52 : 0),
        pageLength_(out_.pageLength()),
        decimals_(frame.context().clientNumberDecimals()),
        totalsOnly_(a_.totalsOnly == "Y"),
        subtotalsOnly_(a_.subtotalsOnly == "Y"),
        byClient_(a_.subtotalByClient == "Y"),
        inOrder_(a_.timekeeperOrder == "Y"),
        kind_(a_.timekeeperKind.empty() ? 'P' : a_.timekeeperKind[0]),
        working_(kind_ == 'W') {
    filter_.billedChoice = state.billedChoice.empty() ? 'A' : state.billedChoice[0];
    filter_.useCutOff = a_.useEndDate == "Y";
    filter_.cutOffKey = a_.endDate.key();
    filter_.costs = !working_;
  }

  bool run() {
    flags_.clear();
    flags_.set(a_.firstTimekeeper);
    bool escaped = false;
    for (int t = a_.firstTimekeeper; t <= a_.lastTimekeeper; ++t) {
      subtotal_ = {};
      total_ = {};
      group_ = {};
      if (!working_ && !flags_.test(t)) continue;
      escaped = !section(t);
      out_.endSection();
      if (!inOrder_ || escaped) break;
    }
    flags_.clear();
    return !escaped;
  }

 private:
  bool section(int t) {
    section_ = t;
    sectionName_ = timekeeperOrBlank(files_, t).name;
    out_.pageCount = 0;
    out_.lineCount = pageLength_ + 1;
    first_ = t == a_.firstTimekeeper;
    if (first_)
      feed_.position();
    else if (working_)
      feed_.restartWalk();
    else
      feed_.startFiledSection(t);
    if (!first_ && !working_ && filed_ != nullptr) filed_->startSection(t);
    if (working_) filter_.workingTimekeeper = t;
    for (;;) {
      ClientRecord client;
      Differences d;
      int timekeeper = 0;
      const Next n = nextEntry(client, d, timekeeper);
      if (n == Next::Escape) return false;
      if (n == Next::End) break;
      if (!totalsOnly_ && !subtotalsOnly_ && !detail(client, d, timekeeper)) return false;
    }
    if (byClient_ && !printLevel(false)) return false;
    return printLevel(true);
  }

  enum class Next { Client, End, Escape };

  Next nextEntry(ClientRecord& client, Differences& d, int& timekeeper) {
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
      if (!first_ && feed_.readingFiled() && filed_ != nullptr) kept = filed_->next(*record);
      if (kept)
        d = Differences{(*kept)[0], (*kept)[1], (*kept)[2], (*kept)[3], (*kept)[4], (*kept)[5]};
      else
        d = clientDifferences(files_, client, filter_);
      if (d.none()) continue;
      timekeeper = clientTimekeeper(client, kind_);
      if (!working_ && first_) {
        flags_.set(timekeeper);
        if (inOrder_ && timekeeper != section_) {
          if (order_ != nullptr) order_->append(*record, timekeeper);
          if (filed_ != nullptr)
            filed_->append(*record, timekeeper,
                           {d.upFees, d.upExpenses, d.upAdvances, d.downFees, d.downExpenses,
                            d.downAdvances});
          continue;
        }
      }
      subtotal_ += d;
      total_ += d;
      if (byClient_) ++group_.counted;
      return Next::Client;
    }
  }

  static long long power10(int d) {
    long long m = 1;
    for (int i = 0; i < d; ++i) m *= 10;
    return m;
  }

  bool detail(const ClientRecord& client, const Differences& d, int timekeeper) {
    if (out_.needsNewPage(1, pageLength_) && !pageStart()) return false;
    if (out_.destination == "P") frame_.writeHighlightAt(1830, "...READY TO PRINT...");
    if (!poll()) return false;
    std::string text = clientNumberText(client.clientNumber(), decimals_);
    text += frequencyShown(client);
    if (wide_) {
      text += " " + padRight(client.clientName(), 16) + " " + padRight(client.reDescription(), 20);
      out_.printAt(text, 1);
    } else {
      text +=
          " " + padRight(client.clientName(), 25) + " RE: " + padRight(client.reDescription(), 36);
      out_.printAt(text, 1);
      out_.endLine();
      if (out_.needsNewPage(2, pageLength_) && !pageStart()) return false;
      if (!poll()) return false;
    }
    amounts(d);
    if (!inOrder_) {
      out_.printAt(padLeft(std::to_string(timekeeper), 3, '0') + " " +
                       timekeeperOrBlank(files_, timekeeper).initials,
                   o_ + 73);
    }
    out_.endLine();
    if (!wide_) out_.endLine();
    return true;
  }

  void amounts(const Differences& d) {
    out_.printAmount(d.upFees, 10.2, o_ + 1);
    out_.printAmount(d.upExpenses, 10.2, o_ + 11);
    out_.printAmount(d.upAdvances, 10.2, o_ + 21);
    out_.printAmount(d.downFees, 10.2, o_ + 31);
    out_.printAmount(d.downExpenses, 10.2, o_ + 41);
    out_.printAmount(d.downAdvances, 10.2, o_ + 51);
    out_.printAmount(d.net(), 11.2, o_ + 61);
  }

  bool printLevel(bool total) {
    Differences& level = total ? total_ : subtotal_;
    const bool onlyLevel = total ? totalsOnly_ : subtotalsOnly_;
    if (out_.headings == "N" && !onlyLevel) return reset(level);
    if (total) {
      if (!totalsOnly_ && out_.pageCount == 0) return true;
    } else {
      if (group_.counted == 0) return reset(level);
      if (group_.counted < 2 && !subtotalsOnly_) return reset(level);
    }
    if (out_.needsNewPage(wide_ ? 1 : 2, pageLength_) && !pageStart()) return false;
    if (!poll()) return false;
    if (!onlyLevel) {
      const std::size_t length = std::max<std::size_t>(
          {numericForm(level.ups()).size(), numericForm(level.downs()).size(), 4});
      const std::string rule(length, total ? '=' : '-');
      for (int end : {10, 20, 30, 40, 50, 60, 71}) out_.printAt(rule, endingAt(o_ + end, length));
      out_.endLine();
    }
    if (!total) {
      const std::string name = wide_ ? group_.name.substr(0, 37) : group_.name;
      out_.printAt(padLeft(numericForm(group_.number), 12) + " " + name, 1);
      if (!wide_) out_.endLine();
    }
    amounts(level);
    out_.endLine();
    if (!total && !subtotalsOnly_) out_.endLine();
    return reset(level);
  }

  bool reset(Differences& level) {
    level = {};
    group_.counted = 0;
    return true;
  }

  bool poll() {
    frame_.pollEscape();
    return !frame_.escape;
  }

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

  Frame& frame_;
  ReportOutput& out_;
  const SelectionAnswers& a_;
  FileSet& files_;
  OrderFile* order_;
  FiledAmounts* filed_;
  ClientFeed feed_;
  TimekeeperFlags flags_;
  DifferenceFilter filter_;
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
  const bool working_;
  int section_ = 0;
  std::string sectionName_;
  bool first_ = true;
  ClientGroup group_;
  Differences subtotal_;
  Differences total_;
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
