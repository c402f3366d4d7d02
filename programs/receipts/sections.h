// The section mechanics both reports of this program share: one section per
// timekeeper (or a single one), the client walk with its order file, the client groups
// with their subtotals and the section totals.
//
// `Report` derives from Sections<Report, Amounts> and supplies what differs:
//   Amounts clientAmounts(const ClientRecord&)      the client's figures, added up
//   Amounts fromKept(const FiledAmounts::Amounts&)  and to/from the filed form
//   FiledAmounts::Amounts toKept(const Amounts&)
//   bool detail(const ClientRecord&, const Amounts&, int timekeeper)   false on escape
//   void printFigures(const Amounts&)               the figures of a line
//   bool pageStart()                                page start with its headings
//   int levelLines() const                          lines a subtotal or total needs
//   void printRule(const Amounts&, bool total)      the rule above a level's figures
//   const char* totalLabel() const                  text before the total, or nullptr
//   std::size_t groupNameWidth() const              characters of a group name shown
//   void beginSection(int t)                        (optional) per-section set-up
// Amounts has none() and operator+=.
#pragma once

#include <optional>
#include <string>

#include "feed.h"
#include "filed_amounts.h"
#include "report_common.h"
#include "base/text.h"

namespace korva::receipts {

template <class Report, class Amounts>
class Sections {
 public:
  // All sections; false when abandoned by escape.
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

 protected:
  // `order` and `filed` may be null: the working-timekeeper report walks the chain in
  // every section and files nothing.
  Sections(Frame& frame, ReceiptsState& state, FileSet& files, OrderFile* order,
           FiledAmounts* filed, int narrowWidth, int wideWidth)
      : frame_(frame),
        out_(state.output),
        a_(state.selection),
        files_(files),
        order_(order),
        filed_(filed),
        feed_(files, clientFilter(state.selection), order),
        wide_(a_.wideColumns == "Y"),
        width_(wide_ ? wideWidth : narrowWidth),
        o_(wide_ ? 52 : 0),
        pageLength_(out_.pageLength()),
        decimals_(frame.context().clientNumberDecimals()),
        totalsOnly_(a_.totalsOnly == "Y"),
        subtotalsOnly_(a_.subtotalsOnly == "Y"),
        byClient_(a_.subtotalByClient == "Y"),
        inOrder_(a_.timekeeperOrder == "Y"),
        kind_(a_.timekeeperKind.empty() ? 'P' : a_.timekeeperKind[0]),
        working_(kind_ == 'W') {}

  void beginSection(int) {}

  // The start of a detail line: client number text, frequency and the client's texts.
  std::string clientText(const ClientRecord& client) const {
    std::string text = clientNumberText(client.clientNumber(), decimals_);
    text += frequencyShown(client);
    return text;
  }

  // The client's timekeeper as "005 ABC" where the detail line shows it.
  void printTimekeeper(int timekeeper, int column) {
    if (inOrder_) return;
    out_.printAt(padLeft(std::to_string(timekeeper), 3, '0') + " " +
                     timekeeperOrBlank(files_, timekeeper).initials,
                 column);
  }

  bool poll() {
    frame_.pollEscape();
    return !frame_.escape;
  }

  Frame& frame_;
  ReportOutput& out_;
  const SelectionAnswers& a_;
  FileSet& files_;

 private:
  OrderFile* order_;
  FiledAmounts* filed_;

 protected:
  ClientFeed feed_;
  TimekeeperFlags flags_;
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

 private:
  bool first_ = true;
  ClientGroup group_;
  Amounts subtotal_;
  Amounts total_;

  Report& report() { return static_cast<Report&>(*this); }

  // One section; false on escape.
  bool section(int t) {
    section_ = t;
    sectionName_ = timekeeperOrBlank(files_, t).name;
    out_.pageCount = 0;
    out_.lineCount = pageLength_ + 1;  // the first entry starts a page
    first_ = t == a_.firstTimekeeper;
    if (first_) {
      feed_.position();
    } else if (working_) {
      feed_.restartWalk();
    } else {
      feed_.startFiledSection(t);
      if (filed_ != nullptr) filed_->startSection(t);
    }
    report().beginSection(t);
    for (;;) {
      ClientRecord client;
      Amounts amounts;
      int timekeeper = 0;
      const Next n = nextEntry(client, amounts, timekeeper);
      if (n == Next::Escape) return false;
      if (n == Next::End) break;
      if (!totalsOnly_ && !subtotalsOnly_ && !report().detail(client, amounts, timekeeper))
        return false;
    }
    if (byClient_ && !printLevel(false)) return false;
    return printLevel(true);
  }

  enum class Next { Client, End, Escape };

  // The next client with figures to report in this section.
  Next nextEntry(ClientRecord& client, Amounts& amounts, int& timekeeper) {
    for (;;) {
      if (!poll()) return Next::Escape;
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
      amounts = kept ? report().fromKept(*kept) : report().clientAmounts(client);
      if (amounts.none()) continue;
      timekeeper = clientTimekeeper(client, kind_);
      if (!working_ && first_) {
        flags_.set(timekeeper);
        if (inOrder_ && timekeeper != section_) {
          // Reported in its own timekeeper's section.
          if (order_ != nullptr) order_->append(*record, timekeeper);
          if (filed_ != nullptr) filed_->append(*record, timekeeper, report().toKept(amounts));
          continue;
        }
      }
      subtotal_ += amounts;
      total_ += amounts;
      if (byClient_) ++group_.counted;
      return Next::Client;
    }
  }

  // The subtotal of the group (false) or the section total (true); false on escape.
  bool printLevel(bool total) {
    Amounts& level = total ? total_ : subtotal_;
    const bool onlyLevel = total ? totalsOnly_ : subtotalsOnly_;
    if (out_.headings == "N" && !onlyLevel) return reset(level);
    if (total) {
      if (!totalsOnly_ && out_.pageCount == 0) return true;
    } else {
      if (group_.counted == 0) return reset(level);
      if (group_.counted < 2 && !subtotalsOnly_) return reset(level);
    }
    if (out_.needsNewPage(report().levelLines(), pageLength_) && !report().pageStart())
      return false;
    if (!poll()) return false;
    if (!onlyLevel) {
      report().printRule(level, total);
      out_.endLine();
    }
    if (total) {
      if (const char* label = report().totalLabel()) out_.printAt(label, 1);
    } else {
      out_.printAt(padLeft(numericForm(group_.number), 12) + " " +
                       group_.name.substr(0, report().groupNameWidth()),
                   1);
      if (!wide_) out_.endLine();
    }
    report().printFigures(level);
    out_.endLine();
    if (!total && !subtotalsOnly_) out_.endLine();
    return reset(level);
  }

  bool reset(Amounts& level) {
    level = {};
    group_.counted = 0;
    return true;
  }

  static long long power10(int d) {
    long long m = 1;
    for (int i = 0; i < d; ++i) m *= 10;
    return m;
  }
};

}  // namespace korva::receipts
