// The simulation of one client of the sample firm over its two years.
#include <algorithm>

#include "calendar.h"
#include "codes.h"
#include "data/layouts.h"
#include "model.h"
#include "names.h"

namespace korva::mkdata {

namespace {

// Builds one client's history in memory: work is drawn first, then the billing cycles are walked
// in date order, turning open work into bills and queued payments into ledger payments, and
// finally the ledger is totalled. A PendingPayment links a bill to its later payment:
// schedulePayment queues it, processPayments takes it when its day has come, and receive records
// it and applies it to the bills so far. The steps share the AccountWork, one sequence counter and
// one random generator, so an added or reordered draw shifts the values drawn after it.
struct PendingPayment {
  int day;
  char type, subtype;
  long applyTo;
  long long amount;
  int seq;
};

class Simulation {
 public:
  Simulation(const Firm& firm, Account& account, Prng& rng, AccountWork& work)
      : firm_(firm), a_(account), rng_(rng), w_(work) {}

  void run() {
    // A late client opens 3 to 45 days before today. For the others the smaller of two draws is
    // used, which favours openings early in the window.
    const int open =
        a_.late ? firm_.today - rng_.betweenInt(3, 45)
                : firm_.windowStart + std::min(rng_.betweenInt(0, 640), rng_.betweenInt(0, 640));
    int end = firm_.today;
    // Work of an inactive client stops at least 200 days before today, unless it opened later than
    // that: opened 150 days ago, its end becomes the opening day itself. The outer max keeps end
    // from falling before open, as makeWork draws days between the two.
    if (a_.inactive)
      end = std::max(open, std::min(firm_.today - 200, open + rng_.betweenInt(90, 360)));
    open_ = open;
    makeWork(open, end);
    bill();
    settleReceipts();
  }

 private:
  // One counter serves fees, costs, bills and payments alike, so the numbers give a single order
  // of entry across the kinds; processPayments also uses them to break ties within a day.
  int seq() { return ++seq_; }

  // A rate agreed with the client wins over the timekeeper's own. tk is a zero-based index into
  // the firm's timekeepers.
  long long rateFor(int tk) const {
    for (const auto& [t, r] : a_.rates)
      if (t == tk) return r;
    return firm_.timekeepers[static_cast<std::size_t>(tk)].rate;
  }

  // Index 0 counts as "none" for primary and secondary. The bands fall through: a draw of 40
  // without a primary goes to the secondary, and without either to pickActive. The final check
  // replaces the deleted timekeeper on days after the departure.
  int workingTimekeeper(int day) {
    const int r = rng_.betweenInt(1, 100);
    int tk = 0;
    if (r <= 60 && a_.primary > 0)
      tk = a_.primary;
    else if (r <= 80 && a_.secondary > 0)
      tk = a_.secondary;
    else
      tk = pickActive(firm_, rng_);
    if (tk == firm_.deletedTimekeeper && day > firm_.departure) tk = pickActive(firm_, rng_);
    return tk;
  }

  void makeWork(int open, int end) {
    const int nFees = a_.empty ? 0 : a_.late ? rng_.betweenInt(0, 4) : rng_.betweenInt(4, 28);
    for (int i = 0; i < nFees; ++i) {
      FeeItem f;
      f.day = rng_.betweenInt(open, end);
      // The entry day, not the day of the work, decides which bill takes an item, so late entry
      // can move work into the next cycle.
      f.entered = std::min(firm_.today, f.day + rng_.betweenInt(0, 3));
      f.seq = seq();
      f.timekeeper = workingTimekeeper(f.day);
      // Hours are held in hundredths, in quarter-hour steps from 25 (0.25) to 800 (8.00).
      f.hours = 25 * rng_.between(1, 32);
      f.rate = rateFor(f.timekeeper);
      f.kind = rng_.chance(15) ? '5' : '0';
      // Drawn again while the code is reserved for progress fees, or is the deleted code on a day
      // after the departure.
      do {
        f.transCode = rng_.betweenInt(1, 20);
      } while (f.transCode == kProgressCode ||
               (f.transCode == kDeletedCode && f.day > firm_.departure));
      f.category = rng_.betweenInt(1, kCategories);
      // Dividing by 100 undoes the hundredths of the hours, and 50 rounds to the nearest unit:
      // rate 15000 for 150 gives 22500. Write-ups and write-downs change only the amount, so bill
      // can still work out the standard value from rate and hours.
      const long long standard = (f.rate * f.hours + 50) / 100;
      const int v = rng_.betweenInt(1, 100);
      if (v <= 78)
        f.amount = standard;
      else if (v <= 88)
        f.amount = standard + standard * rng_.between(5, 20) / 100;  // write-up
      else if (v <= 97)
        f.amount = standard - standard * rng_.between(5, 30) / 100;  // write-down
      else {  // a courtesy credit: no hours, a negative amount
        f.hours = 0;
        f.rate = 0;
        f.amount = -100 * rng_.between(25, 400);
      }
      const int b = rng_.betweenInt(1, 100);
      // Codes '1' and '2' keep an item off the bills in bill; blank and '0' let it through.
      f.billCode = b <= 92 ? ' ' : b <= 95 ? '0' : b <= 98 ? '1' : '2';
      f.rcCode = static_cast<char>('0' + rng_.between(0, 3));
      f.tCode = rng_.chance(85) ? '0' : '1';
      f.held = rng_.chance(4);
      if (f.entered > firm_.lastUpdate && rng_.chance(20)) f.status = 'U';
      if (rng_.chance(12)) {
        const int lines = rng_.betweenInt(1, 3);
        for (int k = 0; k < lines; ++k) f.desc.push_back(pickWord(rng_, words::kNarratives));
      }
      w_.fees.push_back(std::move(f));
    }
    const int nCosts = a_.empty ? 0 : a_.late ? rng_.betweenInt(0, 2) : rng_.betweenInt(0, 12);
    for (int i = 0; i < nCosts; ++i) {
      CostItem c;
      c.day = rng_.betweenInt(open, end);
      c.entered = std::min(firm_.today, c.day + rng_.betweenInt(0, 5));
      c.seq = seq();
      c.transCode = rng_.betweenInt(21, 37);
      // Transaction codes count from 1, rows of kCodes from 0.
      const CodeDef& code = kCodes[static_cast<std::size_t>(c.transCode - 1)];
      c.costType = code.kind == CodeKind::Expense ? 'E' : 'A';
      c.base = rng_.between(code.low, code.high);
      const int v = rng_.betweenInt(1, 100);
      // A base of 1000 is charged as 1000, as 1100 in one case of ten, or as 800 in one of twenty.
      c.amount = v <= 85 ? c.base : v <= 95 ? c.base + c.base / 10 : c.base - c.base / 5;
      if (rng_.chance(2)) {  // a refund credited to the client
        c.amount = -c.amount;
        c.base = c.amount;
      }
      const int b = rng_.betweenInt(1, 100);
      c.billCode = b <= 94 ? ' ' : b <= 97 ? '1' : '2';
      c.rcCode = static_cast<char>('0' + rng_.between(0, 3));
      c.tCode = rng_.chance(85) ? '0' : '1';
      c.held = rng_.chance(4);
      if (rng_.chance(10)) c.desc.push_back(pickWord(rng_, words::kCostNarratives));
      w_.costs.push_back(std::move(c));
    }
  }

  // Cycle ends of the client's billing frequency between its opening and the last
  // statement update.
  std::vector<int> cycleEnds() const {
    std::vector<int> ends;
    const CivilDate from = civilFromDays(open_);
    const CivilDate to = civilFromDays(firm_.lastUpdate);
    for (int y = from.year, m = from.month; y < to.year || (y == to.year && m <= to.month);) {
      // 'Q' takes months 3, 6, 9 and 12, 'A' takes 6 and 12, and other frequencies take each
      // month. 'B' adds the 15th, pushed before the month's end so that the list stays in
      // ascending order, which bill relies on.
      const bool take = a_.frequency == 'Q' ? m % 3 == 0 : a_.frequency == 'A' ? m % 6 == 0 : true;
      if (a_.frequency == 'B') {
        const int mid = daysFromCivil(y, m, 15);
        if (mid >= open_ && mid <= firm_.lastUpdate) ends.push_back(mid);
      }
      const int last = daysFromCivil(y, m, lastDayOfMonth(y, m));
      if (take && last >= open_ && last <= firm_.lastUpdate) ends.push_back(last);
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
    return ends;
  }

  // Rounds half up from basis points: 12350 at 500 gives 618. Zero and negative amounts carry no
  // tax, so a net credit produces no negative tax.
  static long long taxOf(long long amount, int code) {
    const long long bp = kTaxBasisPoints[static_cast<std::size_t>(code)];
    if (amount <= 0 || bp == 0) return 0;
    return (amount * bp + 5000) / 10000;
  }

  void bill() {
    std::vector<PendingPayment> pending;
    statement_ = rng_.betweenInt(1, 300);
    const std::vector<int> ends = cycleEnds();
    for (int e : ends) {
      // Payments up to the day before the bill are applied first, so that the previous balance and
      // the overdue amount below already reflect them.
      processPayments(pending, e - 1);
      // Entered a day before the cycle end, the fee is picked up by this cycle's own bill. If the
      // cycle is skipped below, it keeps its blank status and goes on the next bill together with
      // that period's fee.
      if (a_.progress) {  // the agreed progress fee of the period
        FeeItem f;
        f.day = e - 1;
        f.entered = e - 1;
        f.seq = seq();
        f.timekeeper = a_.primary > 0 && a_.primary != firm_.deletedTimekeeper
                           ? a_.primary
                           : firm_.active.front();
        f.kind = '6';
        f.transCode = kProgressCode;
        f.amount = 100 * 250 * rng_.between(4, 20);
        f.category = 1;
        w_.fees.push_back(std::move(f));
      }
      if (!a_.inactive && rng_.chance(15)) continue;  // this cycle was not billed
      LedgerItem b;
      b.day = e;
      b.seq = seq();
      b.progress = a_.progress;
      std::map<int, FeeShare> shares;
      for (FeeItem& f : w_.fees) {
        if (f.entered > e || f.status != ' ' || f.billCode == '1' || f.billCode == '2' || f.held)
          continue;
        // A progress client is billed for kind '6' alone; its hourly fees stay open. For other
        // clients kind '6' is the one left out.
        if (a_.progress ? f.kind != '6' : f.kind == '6') continue;
        f.status = 'D';
        b.billed[kFees] += f.amount;
        b.hoursBilled += f.hours;
        b.feeStandard += (f.rate * f.hours + 50) / 100;
        // Keyed by timekeeper, so several fees of one person merge into a single share, which
        // allocateFees later uses as a weight.
        FeeShare& s = shares.try_emplace(f.timekeeper, FeeShare{f.timekeeper, 0, 0}).first->second;
        s.amount += f.amount;
        s.hours += f.hours;
      }
      for (CostItem& c : w_.costs) {
        // Payments sit in the same cost list, but receive gives them a status other than blank,
        // and this test is what keeps them from being billed as costs.
        if (c.entered > e || c.status != ' ' || c.billCode == '1' || c.billCode == '2' || c.held)
          continue;
        c.status = 'D';
        if (c.costType == 'E') {
          b.billed[kExpenses] += c.amount;
          b.expenseBase += c.base;
          ++b.expenseEntries;
        } else {
          b.billed[kAdvances] += c.amount;
          b.advanceBase += c.base;
          ++b.advanceEntries;
        }
      }
      for (auto& [tk, s] : shares) b.shares.push_back(s);
      b.billed[kFeeTax] = taxOf(b.billed[kFees], a_.feeTax);
      b.billed[kExpenseTax] = taxOf(b.billed[kExpenses], a_.expenseTax);
      b.billed[kAdvanceTax] = taxOf(b.billed[kAdvances], a_.advanceTax);
      // open nets the negative balances of credit memos against the rest, while overdue adds up
      // just the positive balances of bills at least 30 days old.
      long long overdue = 0, open = 0;
      for (const LedgerItem& old : w_.ledger) {
        if (old.payment) continue;
        for (long long d : old.due) {
          open += d;
          if (old.day <= e - 30 && d > 0) overdue += d;
        }
      }
      // One and a half percent, rounded half up: 10000 overdue is charged 150.
      if (a_.financeCharge && overdue > 0) b.billed[kFinance] = (overdue * 15 + 500) / 1000;
      b.previousBalance = std::max(0LL, open);
      bool any = false;
      for (long long v : b.billed) any = any || v != 0;
      // A cycle whose categories all come to zero makes no bill and uses up no statement number.
      if (!any) continue;
      // due starts as a copy and is reduced by apply; billed keeps the original figures for
      // settleReceipts.
      b.due = b.billed;
      b.statement = ++statement_;
      w_.ledger.push_back(b);
      ++w_.bills;
      // Called before a credit memo can be appended, while back() is still this bill.
      schedulePayment(pending, w_.ledger.back());
      if (rng_.chance(1)) {  // a credit memo on fees, not yet used up
        LedgerItem c;
        c.day = std::min(e + rng_.betweenInt(1, 5), firm_.lastUpdate);
        c.seq = seq();
        c.billed[kFees] = -100 * rng_.between(50, 300);
        // The negative due is passed over by apply, which treats balances below zero as nothing to
        // pay, so the credit stays open.
        c.due = c.billed;
        c.statement = ++statement_;
        w_.ledger.push_back(c);
        ++w_.bills;
      }
    }
    // A retainer received this month, before any bill takes it.
    if (!a_.empty && rng_.chance(2)) {
      // Values in a braced list are evaluated left to right, so the order of the random draws here
      // is fixed.
      pending.push_back(PendingPayment{firm_.today - rng_.betweenInt(0, 4), 'R', ' ', 0,
                                       100 * 500 * rng_.between(1, 6), seq()});
    }
    processPayments(pending, firm_.today);
    // Progress work in process of this month.
    if (a_.progress) {
      // Added after the last cycle, so it stays unbilled.
      FeeItem f;
      f.day = firm_.today - 2;
      f.entered = f.day;
      f.seq = seq();
      f.timekeeper = a_.primary > 0 && a_.primary != firm_.deletedTimekeeper ? a_.primary
                                                                             : firm_.active.front();
      f.kind = '6';
      f.transCode = kProgressCode;
      f.amount = 100 * 250 * rng_.between(4, 20);
      w_.fees.push_back(std::move(f));
    }
  }

  // Queues at most one payment for a bill. Nothing is queued when no balance is positive, when the
  // drawn day lies after today or when the draw falls in the last band; the bill then stays open.
  // An inactive client is given draw 1 and so pays in full.
  void schedulePayment(std::vector<PendingPayment>& pending, const LedgerItem& b) {
    long long total = 0;
    for (long long d : b.due) total += std::max(0LL, d);
    if (total <= 0) return;
    const int day = b.day + rng_.betweenInt(8, 75);
    if (day > firm_.today) return;
    const int r = a_.inactive ? 1 : rng_.betweenInt(1, 100);
    // Starts as full payment of all positive balances, which is also what remains when a band
    // below finds no fees or no costs to pay.
    PendingPayment p{day, 'R', ' ', 0, total, seq()};
    if (r <= 62) {
      if (rng_.chance(50)) p.applyTo = b.statement;
    } else if (r <= 77) {
      // Between 30 and 80 percent, cut down to a multiple of 100 but at least 100: half of 12345
      // is 6172 and becomes 6100.
      p.amount = std::max(100LL, total * rng_.between(30, 80) / 100 / 100 * 100);
    } else if (r <= 81) {
      p.amount = total + 100 * 50 * rng_.between(1, 5);  // overpaid: part stays unapplied
    } else if (r <= 88) {
      const long long fees = b.due[kFees] + b.due[kFeeTax];
      if (fees > 0) {
        p.type = 'F';
        p.amount = fees;
        p.applyTo = b.statement;
      }
    } else if (r <= 94) {
      const long long exp = b.due[kExpenses] + b.due[kExpenseTax];
      const long long adv = b.due[kAdvances] + b.due[kAdvanceTax];
      if (exp > 0 || adv > 0) {
        p.type = 'C';
        // Expenses are preferred over advances. applyTo stays 0, so the payment goes to the oldest
        // bills first.
        p.subtype = exp > 0 ? 'E' : 'A';
        p.amount = exp > 0 ? exp : adv;
      }
    } else {
      return;  // not paid yet
    }
    pending.push_back(p);
  }

  // Takes the payments received up to `until`, oldest first.
  void processPayments(std::vector<PendingPayment>& pending, int until) {
    for (;;) {
      // Searched afresh on each pass, because receive may queue a repayment that itself falls due
      // by `until`.
      auto it = std::min_element(pending.begin(), pending.end(), [](const auto& x, const auto& y) {
        return x.day != y.day ? x.day < y.day : x.seq < y.seq;
      });
      if (it == pending.end() || it->day > until) return;
      // Copied and erased before receive runs, since receive can append to pending and so
      // invalidate iterators and references into it.
      const PendingPayment p = *it;
      pending.erase(it);
      receive(p, pending);
    }
  }

  // A payment leaves two traces: a transaction in the cost list and, once posted, a ledger entry
  // with its allocations. One dated after the last update gets only the first, so the bills it is
  // meant for keep their full due amounts.
  void receive(const PendingPayment& p, std::vector<PendingPayment>& pending) {
    CostItem c;
    c.day = p.day;
    c.entered = p.day;
    c.seq = seq();
    c.kind = p.type == 'R' ? '1' : p.type == 'F' ? '2' : '3';
    c.transCode = p.type == 'R'   ? kRegularPaymentCode
                  : p.type == 'F' ? kFeePaymentCode
                                  : kCostPaymentCode;
    c.costType = p.type == 'C' ? p.subtype : ' ';
    c.amount = p.amount;
    c.base = p.amount;
    c.applyTo = p.applyTo;
    if (p.day > firm_.lastUpdate) {  // not yet posted to the ledger
      c.status = rng_.chance(70) ? 'P' : 'U';
      w_.costs.push_back(std::move(c));
      ++w_.unposted;
      return;
    }
    c.status = 'D';
    w_.costs.push_back(std::move(c));
    LedgerItem pay;
    pay.payment = true;
    pay.day = p.day;
    pay.seq = seq();
    pay.type = p.type;
    pay.subtype = p.subtype;
    pay.applyTo = p.applyTo;
    pay.amount = p.amount;
    // A reversed payment (a returned check): marked deleted, its application
    // already given back; the client pays again a little later.
    const bool reversed = !a_.inactive && rng_.chance(2);
    // For a reversed payment apply still works out allocations and the unapplied rest, but leaves
    // the bills as they were, so the repayment finds the same balances open.
    apply(pay, !reversed);
    if (reversed) {
      pay.status = 'D';
      ++w_.deletedPayments;
      if (p.day + 10 <= firm_.today)
        pending.push_back(PendingPayment{p.day + rng_.betweenInt(3, 10), p.type, p.subtype,
                                         p.applyTo, p.amount, seq()});
    }
    w_.ledger.push_back(std::move(pay));
    ++w_.payments;
  }

  // Credits the fee part of a payment to those who earned it. Progress bills collect it in
  // progressApplied and role-code clients under the primary code; otherwise it is split in
  // proportion to the bill's shares. Without a positive share it goes to the primary, or failing
  // that to the first active timekeeper.
  void allocateFees(LedgerItem& pay, const LedgerItem& bill, long long part) {
    if (part <= 0) return;
    if (bill.progress) {
      pay.progressApplied += part;
      return;
    }
    if (a_.roleCodes) {
      pay.allocations[kAllocationPrimary] += part;
      return;
    }
    long long total = 0;
    for (const FeeShare& s : bill.shares) total += std::max(0LL, s.amount);
    if (total <= 0) {
      const int tk = a_.primary > 0 ? a_.primary : firm_.active.front();
      pay.allocations[timekeeperAllocationCode(tk)] += part;
      return;
    }
    long long given = 0;
    const FeeShare* largest = nullptr;
    for (const FeeShare& s : bill.shares) {
      if (s.amount <= 0) continue;
      // Division truncates, and the rest goes to the largest share, the first one on a tie: 100
      // over three shares of 50 gives 33 each, and the remaining 1 makes the first 34. The
      // allocations thus add up to exactly part.
      const long long x = part * s.amount / total;
      if (x > 0) pay.allocations[timekeeperAllocationCode(s.timekeeper)] += x;
      given += x;
      if (largest == nullptr || s.amount > largest->amount) largest = &s;
    }
    if (part > given)
      pay.allocations[timekeeperAllocationCode(largest->timekeeper)] += part - given;
  }

  // Applies payment `pay` to the bills on file, statement-directed bill first, then
  // oldest first; with commit false only the allocations are worked out.
  void apply(LedgerItem& pay, bool commit) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < w_.ledger.size(); ++i)
      if (!w_.ledger[i].payment && w_.ledger[i].statement == pay.applyTo && pay.applyTo > 0)
        order.push_back(i);
    for (std::size_t i = 0; i < w_.ledger.size(); ++i)
      if (!w_.ledger[i].payment && (order.empty() || order.front() != i)) order.push_back(i);
    long long left = pay.amount;
    for (std::size_t i : order) {
      if (left < 1) break;
      LedgerItem& bill = w_.ledger[i];
      // Worked on as a copy, so that without commit the bill stays untouched.
      std::array<long long, kBalances> due = bill.due;
      long long applied = 0;
      auto finance = [&] {
        if (due[kFinance] < 1 || left < 1) return;
        const long long x = std::min(due[kFinance], left);
        due[kFinance] -= x;
        left -= x;
        applied += x;
        pay.allocations[kAllocationFinanceCharge] += x;
      };
      auto category = [&](Balance bal, Balance tax, int taxCode, const char* code,
                          const char* taxName) {
        const long long b = std::max(0LL, due[bal]);
        const long long t = std::max(0LL, due[tax]);
        if (b + t < 1 || left < 1) return;
        long long balPart = b, taxPart = t;
        if (b + t > left) {
          const long long bp = kTaxBasisPoints[static_cast<std::size_t>(taxCode)];
          // When the money covers less than balance plus tax, it is split as a gross amount: 1000
          // at 500 basis points gives net 952 and tax 48. The two min calls keep either part
          // within what is still due, so with only 10 of tax left, 990 goes to the balance.
          const long long net = (2 * left * 10000 + (10000 + bp)) / (2 * (10000 + bp));
          taxPart = std::min(left - net, t);
          balPart = std::min(left - taxPart, b);
        }
        due[bal] -= balPart;
        due[tax] -= taxPart;
        left -= balPart + taxPart;
        applied += balPart + taxPart;
        if (taxPart > 0) pay.allocations[taxName] += taxPart;
        if (bal == kFees)
          allocateFees(pay, bill, balPart);
        else if (balPart > 0)
          pay.allocations[code] += balPart;
      };
      auto fees = [&] { category(kFees, kFeeTax, a_.feeTax, nullptr, kAllocationFeeTax); };
      auto expenses = [&] {
        category(kExpenses, kExpenseTax, a_.expenseTax, kAllocationExpenses, kAllocationExpenseTax);
      };
      auto advances = [&] {
        category(kAdvances, kAdvanceTax, a_.advanceTax, kAllocationAdvances, kAllocationAdvanceTax);
      };
      // Finance charges are settled first for every payment type. A regular payment then covers
      // advances, expenses and fees in that order, while the other types touch just their own
      // category and carry what is left to the next bill.
      finance();
      if (pay.type == 'R') {
        advances();
        expenses();
        fees();
      } else if (pay.type == 'F') {
        fees();
      } else if (pay.subtype == 'E') {
        expenses();
      } else {
        advances();
      }
      if (commit && applied > 0) {
        bill.due = due;
        // Several payments on one day add up to one last-payment amount; a new day starts it
        // again.
        if (bill.lastPayDay == pay.day)
          bill.lastPayAmount += applied;
        else {
          bill.lastPayDay = pay.day;
          bill.lastPayAmount = applied;
        }
      }
    }
    pay.unapplied = left;
  }

  // Receipt allocation totals: billed per timekeeper and category, and what the
  // live ledger payments allocated to each code.
  void settleReceipts() {
    std::map<std::string, ReceiptItem> items;
    // Creates the row on first use, so a code appears only if something was billed or paid under
    // it.
    auto item = [&](const std::string& code) -> ReceiptItem& {
      ReceiptItem& r = items[code];
      r.code = code;
      return r;
    };
    auto addBilled = [&](const std::string& code, long long hours, long long amount, int day) {
      if (hours == 0 && amount == 0) return;
      ReceiptItem& r = item(code);
      r.tdHours += hours;
      r.tdAmount += amount;
      // The day passed in is the bill's, so work done in December but billed in January counts
      // towards the new year.
      if (day >= firm_.yearStart) {
        r.ytdHours += hours;
        r.ytdAmount += amount;
      }
      if (day >= firm_.monthStart) {
        r.mtdHours += hours;
        r.mtdAmount += amount;
      }
    };
    for (const LedgerItem& l : w_.ledger) {
      if (l.payment) {
        // Leaves out reversed payments, which receive marked 'D' but which still carry
        // allocations.
        if (l.status != 'P') continue;
        for (const auto& [code, amount] : l.allocations) {
          ReceiptItem& r = item(code);
          r.paid += amount;
          if (l.day >= firm_.yearStart) r.paidThisYear += amount;
          if (l.day >= firm_.monthStart) r.paidThisMonth += amount;
        }
        continue;
      }
      for (const FeeShare& s : l.shares)
        addBilled(
            a_.roleCodes ? std::string(kAllocationPrimary) : timekeeperAllocationCode(s.timekeeper),
            s.hours, s.amount, l.day);
      addBilled(kAllocationExpenses, 0, l.billed[kExpenses], l.day);
      addBilled(kAllocationAdvances, 0, l.billed[kAdvances], l.day);
      addBilled(kAllocationFinanceCharge, 0, l.billed[kFinance], l.day);
      addBilled(kAllocationFeeTax, 0, l.billed[kFeeTax], l.day);
      addBilled(kAllocationExpenseTax, 0, l.billed[kExpenseTax], l.day);
      addBilled(kAllocationAdvanceTax, 0, l.billed[kAdvanceTax], l.day);
    }
    // The map hands the rows over in ascending order of code.
    for (auto& [code, r] : items) w_.receipts.push_back(r);
  }

  const Firm& firm_;
  Account& a_;
  Prng& rng_;
  AccountWork& w_;
  int open_ = 0;
  int seq_ = 0;
  long statement_ = 0;
};

}  // namespace

// work should arrive empty: bill and apply go through everything already in it, and numbering
// starts from 1 again on each call.
void simulateAccount(const Firm& firm, Account& account, Prng& rng, AccountWork& work) {
  Simulation(firm, account, rng, work).run();
}

// Marks the first fee that is still unbilled, carries no bill code, is neither progress work nor
// held and has no target yet. It belongs after simulateAccount, when billed fees have lost their
// blank status. A target of 0 means "not transferred", so toAccount needs its record number
// beforehand. False means nothing was changed.
bool chooseTransfer(AccountWork& from, const Account& toAccount) {
  if (toAccount.options[14] == 'N') return false;  // a non-billable client takes no work
  for (FeeItem& f : from.fees) {
    if (f.status != ' ' || f.billCode != ' ' || f.kind == '6' || f.held || f.transferTo != 0)
      continue;
    f.transferTo = toAccount.record;
    return true;
  }
  return false;
}

}  // namespace korva::mkdata
