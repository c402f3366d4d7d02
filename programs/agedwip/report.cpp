// The aged work-in-process report: per client its unbilled fees, expenses and
// advances up to the cut-off date, aged into six periods, with unposted payments and
// credits and, for progress-billed clients, the fees billed on progress bills; per
// timekeeper or per working timekeeper, with subtotals per client number and totals.
#include <filesystem>
#include <optional>

#include "agedwip.h"
#include "base/text.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "data/operations.h"
#include "wip_amounts.h"

namespace korva::agedwip {

namespace {

constexpr const char* kTitle = "KORVA AGED WORK-IN-PROCESS REPORT";
constexpr int kWidth = 79;

std::string clientNumberText(long long number, int decimals) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  if (decimals > 0) {
    const std::size_t d = static_cast<std::size_t>(decimals);
    if (digits.size() < d + 1) digits.insert(0, d + 1 - digits.size(), '0');
    digits.insert(digits.size() - d, ".");
  }
  if (number < 0) digits.insert(0, "-");
  return padLeft(digits, 12);
}

char frequencyShown(const ClientRecord& client) {
  const char c = client.optBillingFrequency();
  return c == 'N' || static_cast<unsigned char>(c) < 32 ? ' ' : c;
}

}  // namespace

// The lines of the report: page headings, client blocks, subtotal blocks and section
// totals, each with its own page-break rule.
class WipPrinter {
 public:
  WipPrinter(Frame& frame, WipState& state)
      : frame_(frame),
        state_(state),
        out_(state.output),
        a_(state.selection),
        pageLength_(out_.pageLength(23)),
        decimals_(frame.context().clientNumberDecimals()),
        fees_(state.feesIncluded()),
        costs_(state.costsIncluded()),
        expenses_(costs_ && state.costTypes != "A"),
        advances_(costs_ && state.costTypes != "E") {}

  int pageLength() const { return pageLength_; }

  // The section's timekeeper for the page headings.
  void setSection(int timekeeper, const std::string& name) {
    section_ = timekeeper;
    sectionName_ = name;
  }

  bool pageStart() {
    if (!out_.startPage(kTitle, kWidth)) return false;
    if (out_.headings == "N") return true;
    const MenuContext& ctx = frame_.context();
    std::string selection = a_.kindWord + ctx.timekeeperLabel + ":";
    if (a_.timekeeperOrder == "Y")
      selection += numericForm(section_) + " " + sectionName_;
    else
      selection += " " + padLeft(std::to_string(a_.firstTimekeeper), 3) + " TO" +
                   numericForm(a_.lastTimekeeper);
    out_.printAt(selection, 1);
    const std::string category = "CATEGORY:" + numericForm(state_.firstCategory) + " TO" +
                                 numericForm(state_.lastCategory);
    out_.printAt(category, kWidth - static_cast<int>(category.size()) + 1);
    out_.endLine();
    out_.printAt("THRU: " + state_.cutOffDate.shown(), 1);
    out_.endLine();
    out_.endLine();
    for (const PeriodHeading& h : kPeriodHeadings) out_.printAt(h.text, h.column);
    out_.printAt("TOTAL", 75);
    out_.endLine();
    for (const PeriodHeading& h : kPeriodHeadings) out_.printAt(h.rule, h.column);
    out_.printAt("-----", 75);
    out_.endLine();
    return true;
  }

  // The client block; false on escape.
  bool clientBlock(const ClientRecord& client, const WipAmounts& w) {
    if (!pageBreak(1)) return false;
    out_.printAt(clientNumberText(client.clientNumber(), decimals_) + frequencyShown(client) +
                     " " + padRight(client.clientName(), 25) + " RE: " +
                     padRight(client.reDescription(), 35),
                 1);
    out_.endLine();
    if (!agedLines(w, true)) return false;
    if (!pageBreak(2)) return false;
    paymentsLine(w);
    if (client.optProgressBilling() == 'Y' && w.billedProgress != 0 && fees_)
      progressLine(w.fees.total + w.feeCredits, w.billedProgress,
                   w.fees.total - w.billedProgress + w.feeCredits);
    out_.endLine();
    return true;
  }

  // The subtotal block of a group of client numbers; false on escape.
  bool subtotalBlock(long long number, const std::string& name, int clients,
                     const WipAmounts& w) {
    const bool only = a_.subtotalsOnly == "Y";
    if (out_.headings != "Y" && !only) return true;
    if (clients < 2 && !only) return true;
    if (!pageBreak(8)) return false;
    out_.printAt(padLeft(std::to_string(number), 12) + "  " + name, 1);
    out_.endLine();
    if (!agedLines(w, false)) return false;
    paymentsLine(w);
    out_.endLine();
    return true;
  }

  // The section totals; false on escape.
  bool sectionTotals(const WipAmounts& w) {
    const bool totalsOnly = a_.totalsOnly == "Y";
    if (!totalsOnly && (out_.pageCount == 0 || out_.headings == "N")) return true;
    if (!pageBreak(8)) return false;
    if (out_.headings == "Y") {
      out_.printAt("GRAND TOTALS", 1);
      out_.endLine();
    }
    if (!agedLines(w, false)) return false;
    paymentsLine(w);
    if (w.billedProgress != 0 && fees_)
      progressLine(w.progressFeeWip, w.billedProgress, w.progressFeeWip - w.billedProgress);
    return true;
  }

 private:
  // A new page first when the entry's next `lines` lines would not fit.
  bool pageBreak(int lines) {
    return !out_.needsNewPage(lines, pageLength_) || pageStart();
  }

  // FEES:, EXPENSES: and ADVANCES: lines as the choices include them; a page break
  // may come before each (client blocks only).
  bool agedLines(const WipAmounts& w, bool breaks) {
    if (fees_ && !agedLine("FEES:", w.fees, breaks)) return false;
    if (expenses_ && !agedLine("EXPENSES:", w.expenses, breaks)) return false;
    if (advances_ && !agedLine("ADVANCES:", w.advances, breaks)) return false;
    return true;
  }

  bool agedLine(const char* label, const Aged& aged, bool breaks) {
    if (breaks && !pageBreak(1)) return false;
    out_.printAt(label, 1);
    for (int p = 0; p < kPeriods; ++p)
      out_.printAmount(aged.period[static_cast<std::size_t>(p)], 10.2, 10 + 10 * p);
    out_.printAmount(aged.total, 10.2, 70);
    out_.endLine();
    return true;
  }

  // Payments and credits, each only when not zero; ended only when something was written.
  void paymentsLine(const WipAmounts& w) {
    bool written = false;
    auto item = [&](bool shown, long long value, const char* label, int column, int amountAt) {
      if (!shown || value == 0) return;
      out_.printAt(label, column);
      out_.printAmount(value, 10.2, amountAt);
      written = true;
    };
    item(true, w.payments, "PYMTS:", 1, 7);
    item(fees_, w.feeCredits, "FEE CREDS:", 18, 28);
    item(expenses_, w.expenseCredits, "EXP CREDS:", 39, 49);
    item(advances_, w.advanceCredits, "ADV CREDS:", 60, 70);
    if (written) out_.endLine();
  }

  void progressLine(long long wip, long long billed, long long difference) {
    out_.printAt("FEE WIP:", 1);
    out_.printAmount(wip, 10.2, 10);
    out_.printAt("BILLED WIP:", 23);
    out_.printAmount(billed, 10.2, 35);
    out_.printAt("DIFF IN WIP:", 46);
    out_.printAmount(difference, 10.2, 59);
    out_.endLine();
  }

  Frame& frame_;
  WipState& state_;
  ReportOutput& out_;
  const SelectionAnswers& a_;
  const int pageLength_;
  const int decimals_;
  const bool fees_;
  const bool costs_;
  const bool expenses_;
  const bool advances_;
  int section_ = 0;
  std::string sectionName_;
};

namespace {

// The sections of one report: one per timekeeper with clients (or a single one), the
// client walk with the per-station order file, the groups and the totals.
class WipSections {
 public:
  WipSections(Frame& frame, WipState& state, FileSet& files)
      : frame_(frame),
        state_(state),
        a_(state.selection),
        files_(files),
        printer_(frame, state),
        order_(files.openWorkFile(frame.context().stationSuffix(), WorkFileId::Order,
                                  Access::Truncate)),
        alphabetical_(a_.clientOrder == "A"),
        lastNameZ_(zPaddedName(a_.lastName)),
        kind_(a_.timekeeperKind.empty() ? 'P' : a_.timekeeperKind[0]),
        working_(kind_ == 'W'),
        perTimekeeper_(a_.timekeeperOrder == "Y" || working_),
        byClient_(a_.subtotalByClient == "Y"),
        decimals_(frame.context().clientNumberDecimals()) {
    filter_.reportDate = state.reportDate;
    filter_.cutOffKey = state.cutOffDate.key();
    filter_.fees = state.feesIncluded();
    filter_.costs = state.costsIncluded();
    filter_.costTypes = state.costTypes.empty() ? 'B' : state.costTypes[0];
    filter_.progressChoice = state.progressChoice.empty() ? 'N' : state.progressChoice[0];
    filter_.pending = &pending_;
  }

  ~WipSections() {
    std::error_code ec;
    std::filesystem::remove(order_.path(), ec);
  }

  // Every section; false when abandoned with escape.
  bool run() {
    start_ = alphabetical_ ? positionByName(files_, padRight(a_.firstName, 8))
                           : positionByNumber(files_, a_.firstClient);
    pending_.reset();
    pending_.set(static_cast<std::size_t>(a_.firstTimekeeper));
    for (int t = a_.firstTimekeeper; t <= a_.lastTimekeeper; ++t) {
      if (!pending_.test(static_cast<std::size_t>(t))) continue;
      const bool finished = section(t);
      state_.output.endSection();
      if (!finished) return false;
      if (!perTimekeeper_) break;
    }
    return true;
  }

 private:
  bool section(int t) {
    ReportOutput& out = state_.output;
    out.pageCount = 0;
    out.lineCount = printer_.pageLength() + 1;
    const bool first = t == a_.firstTimekeeper;
    printer_.setSection(t, timekeeperName(t));
    filter_.workingTimekeeper = working_ ? t : 0;
    WipAmounts total;
    WipAmounts group;
    long long groupNumber = -1;
    std::string groupName;
    int groupClients = 0;
    std::optional<ClientWalk> walk;
    const bool fromOrder = !first && !working_;
    if (!fromOrder)
      walk.emplace(files_, alphabetical_ ? ChainOrder::Name : ChainOrder::Number, start_);
    long orderPos = 0;
    ClientRecord client;
    Record entry(11);
    for (;;) {
      frame_.pollEscape();
      if (frame_.escape) return false;
      long record = 0;
      if (fromOrder) {
        bool found = false;
        while (orderPos < written_) {
          order_.readInto(++orderPos, entry);
          if (static_cast<int>(entry.count(8, 3)) != t) continue;
          record = entry.pointer(0);
          files_.file(FileId::Client).readInto(record, client);
          found = true;
          break;
        }
        if (!found) break;
      } else {
        if (!walk->next(client)) break;
        record = walk->recordNumber();
        const long long number = client.clientNumber();
        if (alphabetical_) {
          const std::string name = client.sortName();
          if (name < padRight(a_.firstName, 8)) continue;
          if (name > lastNameZ_) break;
        } else if (number > a_.lastClient) {
          break;
        }
      }
      if (!selected(client)) continue;
      const WipAmounts w = clientWip(files_, client, filter_);
      if (w.none()) continue;
      if (first && perTimekeeper_ && !working_) {
        const int tk = timekeeperOfKind(a_, client.primaryTimekeeper(),
                                        client.secondaryTimekeeper(),
                                        client.originatingTimekeeper());
        pending_.set(static_cast<std::size_t>(tk));
        if (tk != t) {
          Record r(11);
          r.setPointer(0, record);
          r.setText(8, 3, std::to_string(tk));
          order_.write(++written_, r);
          continue;
        }
      }
      total.add(w, client);
      if (byClient_) {
        long long m = 1;
        for (int i = 0; i < decimals_; ++i) m *= 10;
        const long long whole = client.clientNumber() / m;
        if (whole != groupNumber) {
          if (groupNumber != -1 && !printer_.subtotalBlock(groupNumber, groupName, groupClients, group))
            return false;
          groupNumber = whole;
          groupName = client.clientName();
          group = {};
          groupClients = 0;
        }
        group.add(w, client);
        ++groupClients;
      }
      if (a_.totalsOnly == "N" && a_.subtotalsOnly != "Y" && !printer_.clientBlock(client, w))
        return false;
    }
    if (byClient_ && groupNumber != -1 &&
        !printer_.subtotalBlock(groupNumber, groupName, groupClients, group))
      return false;
    return printer_.sectionTotals(total);
  }

  bool selected(const ClientRecord& client) const {
    if (!numberSelected(a_, client.clientNumber())) return false;
    if (client.primaryTimekeeper() == 0) return false;
    if (client.firstFee() == 0 && client.firstCost() == 0) return false;
    const bool progress = client.optProgressBilling() == 'Y';
    if (state_.progressChoice == "P" && !progress) return false;
    if (state_.progressChoice == "N" && progress) return false;
    if (!working_ &&
        !timekeeperSelected(a_, timekeeperOfKind(a_, client.primaryTimekeeper(),
                                                 client.secondaryTimekeeper(),
                                                 client.originatingTimekeeper())))
      return false;
    if (!frequencySelected(a_, std::string(1, client.optBillingFrequency()))) return false;
    const int category = client.clientCategory();
    return category >= state_.firstCategory && category <= state_.lastCategory;
  }

  std::string timekeeperName(int t) {
    if (t < 1 || !files_.file(FileId::Timekeeper).holds(t)) return blanks(20);
    return readTimekeeper(files_, t).name;
  }

  Frame& frame_;
  WipState& state_;
  const SelectionAnswers& a_;
  FileSet& files_;
  WipPrinter printer_;
  RecordFile order_;
  long written_ = 0;
  const bool alphabetical_;
  const std::string lastNameZ_;
  const char kind_;
  const bool working_;
  const bool perTimekeeper_;
  const bool byClient_;
  const int decimals_;
  long start_ = 0;
  PendingTimekeepers pending_;
  WipFilter filter_;
};

}  // namespace

bool printAgedWip(Frame& frame, WipState& state) {
  frame.writeAt(1800, blanks(60));
  frame.writeHighlightAt(1830, "...SEARCHING FILE...");
  const bool alphabetical = state.selection.clientOrder == "A";
  FileSet files = openFileSet(frame.context().dataPath,
                              {alphabetical ? FileId::NameKey : FileId::ClientKey, FileId::Client,
                               FileId::Timekeeper, FileId::Fee, FileId::Cost, FileId::Ledger},
                              Access::ReadOnly, &frame);
  state.output.open();
  bool finished = false;
  {
    WipSections sections(frame, state, files);
    finished = sections.run();
  }
  state.output.close();
  files.closeAll();
  return finished;
}

}  // namespace korva::agedwip
