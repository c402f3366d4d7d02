// The status report: the client scan that totals work in process and A/R per
// timekeeper, and the printing of one block per timekeeper and the grand totals.
//
// The per-timekeeper totals are a table in memory: no other program reads them, and
// the table needs no clean-up however the run ends.
#include <array>
#include <optional>
#include <vector>

#include "ar.h"
#include "base/text.h"
#include "data/operations.h"
#include "report/client_feed.h"
#include "report/csv_rows.h"
#include "report/figures_ahead.h"
#include "runtime/selection.h"
#include "status.h"

namespace korva::status {

namespace {

// The figures of one timekeeper (or of the grand totals), whole hundredths.
struct StatusFigures {
  // Hours are held in hundredths like the amounts: 1.50 h is 150.
  long long wipHours = 0;
  long long wipFees = 0;
  long long wipExpenses = 0;
  long long wipAdvances = 0;
  // The first index is the category, in the order of the row labels in block(): fees, expenses,
  // advances, finance charges. The second is the aging period, the most recent first.
  std::array<std::array<long long, kPeriods>, kCategories> arAmount{};
  long long excessPayments = 0;
  // Unbilled fees of kind '6'. They stay out of wipFees and wipHours, and so out of the WIP
  // totals.
  long long progressWip = 0;
  long long billedWip = 0;
  long long billedWipPaid = 0;

  // Adds field by field, both for a client into the table and for a timekeeper into the grand
  // totals. A new figure has to be added here too, or it stays zero in both.
  void add(const StatusFigures& o) {
    addAmount(wipHours, o.wipHours);
    addAmount(wipFees, o.wipFees);
    addAmount(wipExpenses, o.wipExpenses);
    addAmount(wipAdvances, o.wipAdvances);
    for (std::size_t c = 0; c < kCategories; ++c)
      for (std::size_t p = 0; p < kPeriods; ++p) addAmount(arAmount[c][p], o.arAmount[c][p]);
    addAmount(excessPayments, o.excessPayments);
    addAmount(progressWip, o.progressWip);
    addAmount(billedWip, o.billedWip);
    addAmount(billedWipPaid, o.billedWipPaid);
  }
};

// The part of the progress billing counted as paid: what was billed less what is
// still due of the client's fees (at most the billed amount, at least 0).
long long billedPaid(const ClientAR& ar) {
  long long billed = ar.progressFeesBilled;
  addAmount(billed, ar.progressFeeTaxBilled);
  // The fees due may include ordinary bills, so they are capped at the progress billing. With
  // 500.00 billed, 200.00 due gives 300.00 paid; 700.00 due is cut to 500.00 and gives 0.
  long long due = std::min(ar.feesDueTotal, billed);
  if (due < 0) due = 0;
  return std::max(0LL, billed - due);
}

class StatusReport {
 public:
  // The last timekeeper must not be below the first, since the difference sizes the table: 3 to 7
  // gives five slots, with timekeeper 3 in slot 0.
  StatusReport(Frame& frame, StatusState& state, FileSet& files)
      : frame_(frame),
        out_(state.output),
        a_(state.answers),
        files_(files),
        ctx_(frame.context()),
        periods_(agingPeriodCount(ctx_.agingDays)),
        width_(reportWidth(ctx_)),
        detail_(a_.form == "D"),
        pageLength_(out_.pageLength(22)),
        table_(static_cast<std::size_t>(a_.lastTimekeeper - a_.firstTimekeeper + 1)),
        ar_(ArSettings::of(ctx_)) {}

  // The CSV header row (nothing for a text report): per row the section, its kind
  // ("timekeeper", "grand total") and the line; then the WIP, the A/R periods, the
  // totals, and the figures of the lines below the total.
  void csvHeader() const {
    if (!out_.csv()) return;
    std::vector<std::string> figures{"WIP HOURS", "WIP AMOUNT"};
    for (int p = 1; p <= periods_ + 1; ++p) figures.push_back("ACCOUNTS RECEIVABLE " + heading(p));
    for (const char* name : {"BALANCE", "TOTAL WIP + A/R", "EXCESS PAYMENTS", "BALANCE DUE",
                             "PROG WIP", "BILLED WIP", "BILLED WIP PAID"})
      figures.push_back(name);
    out_.csvHeader({ctx_.timekeeperLabel, "KIND", "LINE"}, figures);
  }

  bool run() {
    if (!scan()) return false;
    StatusFigures grand;
    bool started = false;
    for (int t = a_.firstTimekeeper; t <= a_.lastTimekeeper; ++t) {
      const Timekeeper tk = readTimekeeper(files_, t);
      if (!tk.name.empty() && tk.name[0] == '*') continue;
      const StatusFigures& f = table_[static_cast<std::size_t>(t - a_.firstTimekeeper)];
      if (!started || out_.lineCount + 4 + (detail_ ? 8 : 0) > pageLength_) {
        if (!pageStart()) return false;
        started = true;
      }
      frame_.pollEscape();
      if (frame_.escape) return false;
      out_.printAt(padLeft(std::to_string(t), 3, '0') + " " + std::string(rtrim(tk.name)), 1);
      out_.endLine();
      csvSection_ = csvSection(t, tk.name);
      block(f);
      out_.endLine();
      grand.add(f);
    }
    if (out_.headings == "Y") {
      if (!started || out_.lineCount + 2 + (detail_ ? 4 : 0) > pageLength_) {
        if (!pageStart()) return false;
      }
      out_.printAt("GRAND TOTALS:", 1);
      csvSection_.clear();
      block(grand);
    }
    out_.endSection();
    return true;
  }

 private:
  // Totals the clients of the selected timekeepers, in record order. The clients'
  // figures are added up ahead on other threads where there are any (figures_ahead.h);
  // the table is added to here, in record order, either way.
  bool scan() {
    ClientRecords clients(files_);
    ClientStatus own{ar_, a_};
    using Ahead = FiguresAhead<ClientStatus, StatusFigures, ClientRecordOrder>;
    static constexpr std::array kFigureFiles{FileId::Fee, FileId::Cost, FileId::Ledger};
    std::optional<Ahead> ahead;
    const int workers = Ahead::workersFor(aheadWorkerCount(), kFigureFiles.size());
    if (workers > 0) {
      ahead.emplace(
          clients, files_.dataPath(), kFigureFiles, own, workers, ClientRecordOrder{},
          files_.file(FileId::Client).origin(),
          [this] {
            frame_.pollEscape();
            return frame_.escape;
          },
          AheadTuning{.leaveWhenCrowded = aheadWorkersSized()});
      // This thread adds up only the clients the workers have not reached.
      for (FileId id : kFigureFiles) files_.file(id).limitCache(Ahead::kWorkerCacheBlocks);
    }
    bool ownCache = !ahead;
    ClientRecord client;
    for (;;) {
      frame_.pollEscape();
      if (frame_.escape) return false;
      StatusFigures add;
      bool added = false;
      if (ahead) {
        const auto entry = ahead->next(client, add);
        if (!entry) return !ahead->escaped();
        added = entry->added;
        // Every worker left, kept waiting for a processor: this thread's whole cache again.
        if (!added && !ownCache && ahead->workersGone()) {
          for (FileId id : kFigureFiles) files_.file(id).limitCache(RecordFile::kCacheBlocks);
          ownCache = true;
        }
      } else if (!clients.next(client)) {
        return true;
      }
      const int t = own.timekeeperOf(client);
      if (t == 0) continue;
      if (!added) add = own(files_, client);
      table_[static_cast<std::size_t>(t - a_.firstTimekeeper)].add(add);
    }
  }

  // Adds up one client's figures; each thread uses its own copy.
  struct ClientStatus {
    // Carries one client's state from start() to finish(), which is why threads can't share it.
    ArCalculator ar;
    const StatusAnswers& a;

    // The client's timekeeper of the chosen role; 0 when the client is not reported.
    int timekeeperOf(const ClientRecord& client) const {
      // A client without a primary timekeeper is left out whatever role was chosen, even if its
      // secondary timekeeper is in the range.
      if (client.primaryTimekeeper() == 0) return 0;
      const int t = clientTimekeeper(client, a.role.empty() ? 'P' : a.role[0]);
      return t < a.firstTimekeeper || t > a.lastTimekeeper ? 0 : t;
    }

    StatusFigures operator()(FileSet& files, const ClientRecord& client) {
      StatusFigures add;
      if (timekeeperOf(client) == 0) return add;
      FeeRecord fee{Record()};       // shown in place: no buffer of its own
      CostRecord cost{Record()};     // shown in place: no buffer of its own
      LedgerRecord entry{Record()};  // shown in place: no buffer of its own
      ar.start(client, a.reportDate);
      ChainWalk ledger = ledgerChain(files, client);
      while (ledger.nextInPlace(entry)) ar.addLedgerEntry(entry);
      ChainWalk fees = feeChain(files, client);
      while (fees.nextInPlace(fee)) {
        if (!isWorkInProcess(fee)) continue;
        if (fee.feeKind() == '6') {
          addAmount(add.progressWip, fee.amount());
        } else {
          addAmount(add.wipFees, fee.amount());
          addAmount(add.wipHours, fee.hours());
        }
      }
      ChainWalk costs = costChain(files, client);
      while (costs.nextInPlace(cost)) {
        ar.addCostEntry(cost);
        if (isWorkInProcess(cost))
          addAmount(cost.costType() == 'E' ? add.wipExpenses : add.wipAdvances, cost.amount());
      }
      const ClientAR result = ar.finish();
      add.arAmount = result.arAging;
      add.excessPayments = result.excessReceipts;
      add.billedWip = result.progressFeesBilled;
      add.billedWipPaid = billedPaid(result);
      return add;
    }
  };

  // Periods count from 1, agingDays from 0. Boundaries 30, 60, 90 give "0-30", "31-60", "61-90"
  // and, for period 4, "91+".
  std::string heading(int period) const {
    const auto b = [&](int i) { return ctx_.agingDays[static_cast<std::size_t>(i - 1)]; };
    if (periods_ == 0) return "0+";
    if (period == 1) return "0-" + std::to_string(b(1));
    if (period <= periods_)
      return std::to_string(b(period - 1) + 1) + "-" + std::to_string(b(period));
    return std::to_string(b(periods_) + 1) + "+";
  }

  int periodColumn(int period) const { return 43 + 11 * (period - 1); }
  // CSV figure fields: hours, WIP amount, the periods, then the balance and the rest.
  std::size_t periodField(int period) const { return 1 + static_cast<std::size_t>(period); }
  std::size_t balanceField() const { return periodField(periods_ + 2); }

  // Starts the CSV row of a line of a block: the section (none for the grand totals),
  // its kind and the line's label.
  void csvLine(std::string_view label) {
    if (!out_.csv()) return;
    out_.csvRow();
    out_.csvText(0, csvSection_);
    out_.csvText(1, csvSection_.empty() ? "grand total" : "timekeeper");
    if (label.ends_with(':')) label.remove_suffix(1);
    out_.csvText(2, label);
  }
  int balanceColumn() const { return 54 + 11 * periods_; }

  bool pageStart() {
    const std::string title = std::string("KORVA ") + (detail_ ? "DETAIL " : "SUMMARY ") +
                              ctx_.timekeeperLabel + " STATUS REPORT";
    if (!out_.startPage(title, width_)) return false;
    if (out_.headings == "N") return true;
    const std::string& label = ctx_.timekeeperLabel;
    const int n = periods_;
    out_.endLine();

    const std::string h = heading(1);
    // The dashes that stretch the banner from the start of the first period heading to the end of
    // the balance column. One boundary at 45 days gives 11 + 4 - 11 = 4, two on each side; an odd
    // count puts the extra one on the right. Without boundaries the result is negative and becomes
    // 0.
    const int k = std::max(0, 11 * n + static_cast<int>(h.size()) - 11);
    out_.printAt(kindWordOf(a_.role), 1);
    out_.printAt("----- WIP ------", 27);
    out_.printAt(std::string(static_cast<std::size_t>(k / 2), '-') + "- ACCOUNTS RECEIVABLE -" +
                     std::string(static_cast<std::size_t>(k / 2 + k % 2), '-'),
                 54 - static_cast<int>(h.size()));
    out_.printAt("TOTAL", width_ - 4);
    out_.endLine();

    out_.printAt(label, 1);
    out_.printAt("HOURS", 27);
    out_.printAt("AMOUNT", 37);
    for (int p = 1; p <= n + 1; ++p) {
      const std::string text = heading(p);
      // Right-aligned over the 11-wide amounts: "0-45" starts at 43 + 11 - 4 = 50 and ends at 53,
      // under which the amounts end.
      out_.printAt(text, periodColumn(p) + 11 - static_cast<int>(text.size()));
    }
    out_.printAt("BALANCE", 59 + 11 * n);
    out_.printAt("WIP + A/R", 69 + 11 * n);
    out_.endLine();

    // The underlines repeat the columns and lengths of the headings above, so the two must change
    // together.
    out_.printAt(std::string(label.size(), '-'), 1);
    out_.printAt("-----", 27);
    out_.printAt("------", 37);
    for (int p = 1; p <= n + 1; ++p) {
      const std::size_t size = heading(p).size();
      out_.printAt(std::string(size, '-'), periodColumn(p) + 11 - static_cast<int>(size));
    }
    out_.printAt("-------", 59 + 11 * n);
    out_.printAt("---------", 69 + 11 * n);
    out_.endLine();
    return true;
  }

  // The periods of one row, its A/R total and the total with its WIP amount.
  void periodsAndTotals(const std::array<long long, kPeriods>& amounts, long long wip) {
    long long total = 0;
    for (int p = 1; p <= periods_ + 1; ++p) {
      const long long v = amounts[static_cast<std::size_t>(p - 1)];
      out_.printUnits(v, AmountFormat{11, 2}, periodColumn(p), periodField(p));
      addAmount(total, v);
    }
    out_.printUnits(total, AmountFormat{12, 2}, balanceColumn(), balanceField());
    addAmount(total, wip);
    out_.printUnits(total, AmountFormat{12, 2}, balanceColumn() + 12, balanceField() + 1);
  }

  void block(const StatusFigures& f) {
    static constexpr const char* kLabels[] = {"    FEES:", "EXPENSES:", "ADVANCES:", "FIN CHRG:"};
    const long long wip[] = {f.wipFees, f.wipExpenses, f.wipAdvances, 0};
    if (detail_) {
      for (std::size_t c = 0; c < kCategories; ++c) {
        csvLine(kLabels[c]);
        out_.printAt(kLabels[c], 14);
        if (c == 0) out_.printUnits(f.wipHours, AmountFormat{9, 2}, 23, 0);
        if (c < 3) out_.printUnits(wip[c], AmountFormat{11, 2}, 32, 1);
        periodsAndTotals(f.arAmount[c], wip[c]);
        out_.endLine();
      }
    }
    std::array<long long, kPeriods> columns{};
    long long arTotal = 0;
    for (std::size_t p = 0; p < kPeriods; ++p) {
      for (std::size_t c = 0; c < kCategories; ++c) addAmount(columns[p], f.arAmount[c][p]);
      addAmount(arTotal, columns[p]);
    }
    long long wipTotal = f.wipFees;
    addAmount(wipTotal, f.wipExpenses);
    addAmount(wipTotal, f.wipAdvances);
    csvLine("TOTAL:");
    out_.printAt("TOTAL:", 17);
    if (!detail_) out_.printUnits(f.wipHours, AmountFormat{9, 2}, 23, 0);
    out_.printUnits(wipTotal, AmountFormat{11, 2}, 32, 1);
    periodsAndTotals(columns, wipTotal);
    out_.endLine();

    if (f.excessPayments != 0) {
      const int c = balanceColumn();
      long long due = arTotal;
      addAmount(due, -f.excessPayments);
      out_.printAt("EXCESS PAYMENTS:", c - 43);
      out_.printUnits(f.excessPayments, AmountFormat{11, 2}, c - 27, balanceField() + 2);
      out_.printAt("BALANCE DUE:", c - 12);
      out_.printUnits(due, AmountFormat{12, 2}, c, balanceField() + 3);
      out_.endLine();
    }
    if (f.progressWip != 0 || f.billedWip != 0) {
      if (f.progressWip != 0) {
        out_.printAt("PROG WIP:", 1);
        out_.printUnits(f.progressWip, AmountFormat{11, 2}, 10, balanceField() + 4);
      }
      if (f.billedWip != 0) {
        out_.printAt("BILLED WIP:", 26);
        out_.printUnits(f.billedWip, AmountFormat{11, 2}, 37, balanceField() + 5);
        if (f.billedWipPaid > 0) {
          out_.printAt("BILLED WIP PAID:", 53);
          out_.printUnits(f.billedWipPaid, AmountFormat{11, 2}, 69, balanceField() + 6);
        }
      }
      out_.endLine();
    }
  }

  Frame& frame_;
  ReportOutput& out_;
  const StatusAnswers& a_;
  FileSet& files_;
  const MenuContext& ctx_;
  const int periods_;
  const int width_;
  const bool detail_;
  const int pageLength_;
  std::vector<StatusFigures> table_;
  ArCalculator ar_;
  std::string csvSection_;  // the block's section in CSV, empty for the grand totals
};

}  // namespace

bool printStatusReport(Frame& frame, StatusState& state) {
  frame.writeHighlightAt(1830, "...SEARCHING FILE...");
  FileSet files = openFileSet(frame.context().dataPath,
                              {FileId::ClientKey, FileId::Client, FileId::Timekeeper, FileId::Fee,
                               FileId::Cost, FileId::Ledger},
                              Access::ReadOnly, &frame);
  state.output.open();
  bool finished = false;
  {
    StatusReport report(frame, state, files);
    report.csvHeader();
    finished = report.run();
  }
  state.output.close();
  files.closeAll();
  return finished;
}

}  // namespace korva::status
