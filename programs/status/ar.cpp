#include "ar.h"

#include <algorithm>
#include <cmath>

#include "base/checked_sum.h"
#include "base/error.h"
#include "data/operations.h"

namespace korva::status {

namespace {

// Indexes into Entry::due.
constexpr int kFees = 0, kFeeTax = 1, kExpenses = 2, kExpenseTax = 3, kAdvances = 4,
              kAdvanceTax = 5, kFinance = 6;
constexpr int kUnapplied = kExpenses;
// Categories of the aging.
constexpr int kCatFees = 0, kCatExpenses = 1, kCatAdvances = 2, kCatFinance = 3;

enum class Step { Finance, Advances, Expenses, Fees };

__extension__ typedef __int128 Wide;

int methodOf(char option) {
  return option >= '1' && option <= '5' ? option - '0' : 1;
}
int taxCodeOf(char option) {
  return option >= '0' && option <= '9' ? option - '0' : 0;
}

bool isPostedBill(const ArCalculator::Entry& e) {
  return !e.payment && e.status == 'P';
}

// The passes a payment goes through: 1 for fee and cost payments and method 1.
int passesOf(char type, int method) {
  if (type != 'R') return 1;
  static constexpr int kPasses[] = {0, 1, 2, 3, 3, 4};
  return kPasses[method];
}

// The steps a payment takes on a bill in pass `pass`.
std::vector<Step> stepsOf(char type, char subtype, int method, int pass) {
  using S = Step;
  if (type == 'F') return {S::Finance, S::Fees};
  if (type == 'C') {
    if (subtype == 'E')
      return method == 5 ? std::vector{S::Expenses, S::Finance}
                         : std::vector{S::Finance, S::Expenses};
    return method >= 4 ? std::vector{S::Advances, S::Finance}
                       : std::vector{S::Finance, S::Advances};
  }
  switch (method * 10 + pass) {
    case 11:
      return {S::Finance, S::Advances, S::Expenses, S::Fees};
    case 21:
      return {S::Finance, S::Advances, S::Expenses};
    case 31:
      return {S::Finance, S::Advances};
    case 41:
      return {S::Advances, S::Finance};
    case 51:
      return {S::Advances};
    case 32:
    case 42:
    case 52:
      return {S::Expenses};
    case 53:
      return {S::Finance};
    case 22:
    case 33:
    case 43:
    case 54:
      return {S::Fees};
    default:
      return {};
  }
}

// Takes one aged amount from `pool`: all of it, or as much as the pool holds. Credits
// are not taken: a receipt that finds no balance leaves the aging as it was.
void takeOne(long long& amount, long long& pool) {
  if (pool <= 0 || amount <= 0) return;
  if (amount > pool) {
    amount -= pool;
    pool = 0;
  } else {
    pool -= amount;
    amount = 0;
  }
}

// One category's periods, oldest first.
void takeFrom(std::array<long long, kPeriods>& periods, long long& pool) {
  for (int p = kPeriods - 1; p >= 0; --p) takeOne(periods[static_cast<std::size_t>(p)], pool);
}

void subtractAmount(long long& total, long long v) {
  if (subtractOverflows(total, v))
    throw DataError("an amount total is beyond the range of whole numbers");
}

}  // namespace

ArSettings ArSettings::of(const MenuContext& context) {
  ArSettings s;
  s.agingDays = context.agingDays;
  s.taxRates = context.taxRates;
  return s;
}

int agingPeriodCount(const std::array<int, 5>& agingDays) {
  int n = 0;
  for (int i = 0; i < 5; ++i)
    if (agingDays[static_cast<std::size_t>(i)] > 0) n = i + 1;
  return n;
}

int agingPeriod(const std::array<int, 5>& agingDays, long age) {
  const int n = agingPeriodCount(agingDays);
  for (int i = 0; i < n; ++i)
    if (age <= agingDays[static_cast<std::size_t>(i)]) return i + 1;
  return n + 1;
}

void addAmount(long long& total, long long v) {
  if (addOverflows(total, v))
    throw DataError("an amount total is beyond the range of whole numbers");
}

ArCalculator::ArCalculator(const ArSettings& settings) : settings_(settings) {
  // Rates are taken to the millionth, so the tax split is exact integer arithmetic;
  // a negative rate counts as 0.
  for (std::size_t i = 0; i < rateMillionths_.size(); ++i) {
    const double r = settings.taxRates[i];
    rateMillionths_[i] = r > 0 && r < 1e6 ? std::llround(r * 1e6) : 0;
  }
}

void ArCalculator::start(const ClientRecord& client, const DateParts& reportDate) {
  // Every client of a report has the same report date: worked out once.
  if (!haveDate_ || reportDate.month != reportDate_.month || reportDate.day != reportDate_.day ||
      reportDate.year != reportDate_.year) {
    reportDate_ = reportDate;
    reportDay_ = dayNumber(reportDate);
    reportKey_ = reportDate.key();
    haveDate_ = true;
  }
  method_ = methodOf(client.optPaymentAllocation());
  taxCode_ = {taxCodeOf(client.optFeeTaxCode()), taxCodeOf(client.optExpenseTaxCode()),
              taxCodeOf(client.optAdvanceTaxCode())};
  work_.clear();
  credits_ = pending_ = directed_ = 0;
  result_ = ClientAR{};
}

void ArCalculator::addLedgerEntry(const LedgerRecord& r) {
  if (r.ledgerStatus() == 'D' || r.isAdjustmentEntry()) return;
  if (r.progressBill() == 'P') {
    addAmount(result_.progressFeesBilled, r.feesBilled());
    addAmount(result_.progressFeeTaxBilled, r.feeTaxBilled());
  }
  Entry e;
  e.due = {r.feesDue(),     r.feeTaxDue(),     r.expensesDue(),     r.expenseTaxDue(),
           r.advancesDue(), r.advanceTaxDue(), r.financeChargeDue()};
  if (std::all_of(e.due.begin(), e.due.end(), [](long long v) { return v == 0; })) return;
  if (std::any_of(e.due.begin(), e.due.end(), [](long long v) { return v < 0; })) ++credits_;
  e.payment = r.isPaymentEntry();
  e.status = r.ledgerStatus();
  if (e.payment) {
    e.type = r.ledgerEntryType();
    e.subtype = r.ledgerSubtype()[0];
    e.statement = std::max(0L, r.applyToStatement());
    if (e.status == 'P') {
      ++pending_;
      if (e.statement > 0) ++directed_;
    }
  } else {
    e.day = storedDayNumber(r.ledgerDate());
    e.statement = r.statementNumber();
    addAmount(result_.feesDueTotal, e.due[kFees]);
    addAmount(result_.feesDueTotal, e.due[kFeeTax]);
  }
  work_.push_back(e);
}

void ArCalculator::addCostEntry(const CostRecord& c) {
  if (!isUnpostedPayment(c, reportKey_)) return;
  Entry e;
  e.payment = true;
  e.status = 'W';
  e.type = c.entryKind() == '1' ? 'R' : c.entryKind() == '2' ? 'F' : 'C';
  e.subtype = e.type == 'C' ? c.costType() : ' ';
  e.due[kUnapplied] = c.amount();
  if (c.applyToStatement() > 0) {
    e.statement = c.applyToStatement();
    ++directed_;
  }
  ++pending_;
  work_.push_back(e);
}

ClientAR ArCalculator::finish() {
  if (credits_ > 0) moveCredits();
  applyPayments();
  age(result_);
  return result_;
}

void ArCalculator::moveCredits() {
  const std::size_t m = work_.size();
  for (std::size_t i = 0; i < m; ++i) {
    Entry& bill = work_[i];
    if (!isPostedBill(bill)) continue;
    std::array<long long, 7> credit{};
    bool any = false;
    for (std::size_t k = 0; k < 7; ++k)
      if (bill.due[k] < 0) credit[k] = bill.due[k], any = true;
    if (!any) continue;
    auto left = [&] {
      return std::any_of(credit.begin(), credit.end(), [](long long v) { return v < 0; });
    };
    auto visit = [&](Entry& other) {
      for (std::size_t k = 0; k < 7; ++k) {
        if (credit[k] >= 0 || other.due[k] <= 0) continue;
        if (-credit[k] > other.due[k]) {
          credit[k] += other.due[k];
          other.due[k] = 0;
        } else {
          other.due[k] += credit[k];
          credit[k] = 0;
        }
      }
    };
    // The nearest earlier bills first, then the later ones.
    for (std::size_t j = i; j-- > 0 && left();)
      if (isPostedBill(work_[j])) visit(work_[j]);
    for (std::size_t j = i + 1; j < m && left(); ++j)
      if (isPostedBill(work_[j])) visit(work_[j]);
    for (std::size_t k = 0; k < 7; ++k)
      if (bill.due[k] < 0) bill.due[k] = credit[k];
  }
}

void ArCalculator::applyPayments() {
  // Scans run while payments are pending. A scan that applies nothing ends the
  // statement-directed phase, and after it the work: a payment counted but no longer
  // eligible cannot keep the scans going.
  while (pending_ > 0) {
    bool applied = false;
    for (Entry& e : work_) {
      if (!e.payment || (e.status != 'P' && e.status != 'W') || e.due[kUnapplied] == 0) continue;
      if (directed_ > 0 && e.statement <= 0) continue;
      applyPayment(e);
      applied = true;
      --pending_;
      if (directed_ > 0 && --directed_ == 0) break;  // again from the first record
    }
    if (applied) continue;
    if (directed_ == 0) break;
    directed_ = 0;
  }
}

void ArCalculator::applyPayment(Entry& payment) {
  long long a = payment.due[kUnapplied];
  long statement = payment.statement;
  const int passes = passesOf(payment.type, method_);

  auto rateOf = [&](int which) {
    return rateMillionths_[static_cast<std::size_t>(taxCode_[static_cast<std::size_t>(which)])];
  };
  auto taxed = [&](Entry& bill, int balance, int tax, long long rate) {
    const long long b = std::max(0LL, bill.due[static_cast<std::size_t>(balance)]);
    const long long t = std::max(0LL, bill.due[static_cast<std::size_t>(tax)]);
    if (b + t < 1 || a < 1) return;
    long long balancePart = b, taxPart = t;
    if (b + t > a) {
      // a - INT(a / (1 + rate) + 0.5) with the rate in millionths.
      const Wide d = 1000000 + rate;
      const Wide net = (Wide(2) * a * 1000000 + d) / (2 * d);
      taxPart = std::min<long long>(a - static_cast<long long>(net), t);
      balancePart = std::min(a - taxPart, b);
    }
    a -= balancePart + taxPart;
    bill.due[static_cast<std::size_t>(balance)] -= balancePart;
    bill.due[static_cast<std::size_t>(tax)] -= taxPart;
  };
  auto step = [&](Entry& bill, Step s) {
    switch (s) {
      case Step::Fees:
        taxed(bill, kFees, kFeeTax, rateOf(0));
        break;
      case Step::Expenses:
        taxed(bill, kExpenses, kExpenseTax, rateOf(1));
        break;
      case Step::Advances:
        taxed(bill, kAdvances, kAdvanceTax, rateOf(2));
        break;
      case Step::Finance: {
        long long& due = bill.due[kFinance];
        if (due < 1 || a < 1) return;
        const long long part = std::min(a, due);
        a -= part;
        due -= part;
        break;
      }
    }
  };

  int pass = 1;
  for (;;) {
    if (statement > 0) {
      auto bill = std::find_if(work_.begin(), work_.end(), [&](const Entry& e) {
        return isPostedBill(e) && e.statement == statement;
      });
      statement = 0;
      if (bill == work_.end()) {
        pass = 1;
        continue;
      }
      // All steps of the method at once on the named bill.
      for (int q = 1; q <= passes; ++q)
        for (Step s : stepsOf(payment.type, payment.subtype, method_, q)) step(*bill, s);
      if (a == 0) break;
      continue;  // the rest over all bills, in the same pass
    }
    const std::vector<Step> steps = stepsOf(payment.type, payment.subtype, method_, pass);
    for (Entry& bill : work_) {
      if (a == 0) break;
      if (!isPostedBill(bill)) continue;
      for (Step s : steps) step(bill, s);
    }
    if (a == 0 || pass >= passes) break;
    ++pass;
  }
  payment.due[kUnapplied] = a;
}

void ArCalculator::age(ClientAR& out) {
  auto& aging = out.arAging;
  for (auto& c : aging) c.fill(0);
  long long poolR = 0, poolF = 0, poolCE = 0, poolCA = 0;
  for (const Entry& e : work_) {
    if (e.payment) {
      long long& pool = e.type == 'R'      ? poolR
                        : e.type == 'F'    ? poolF
                        : e.subtype == 'E' ? poolCE
                                           : poolCA;
      addAmount(pool, e.due[kUnapplied]);
      continue;
    }
    const std::size_t p =
        static_cast<std::size_t>(agingPeriod(settings_.agingDays, reportDay_ - e.day) - 1);
    addAmount(aging[kCatFees][p], e.due[kFees]);
    addAmount(aging[kCatFees][p], e.due[kFeeTax]);
    addAmount(aging[kCatExpenses][p], e.due[kExpenses]);
    addAmount(aging[kCatExpenses][p], e.due[kExpenseTax]);
    addAmount(aging[kCatAdvances][p], e.due[kAdvances]);
    addAmount(aging[kCatAdvances][p], e.due[kAdvanceTax]);
    addAmount(aging[kCatFinance][p], e.due[kFinance]);
  }

  // Credits offset the next older balances; what is left of them shows as current.
  for (auto& periods : aging) {
    for (std::size_t p = 0; p < 5; ++p) {
      if (settings_.agingDays[p] > 0 && periods[p] < 0) {
        addAmount(periods[p + 1], periods[p]);
        periods[p] = 0;
      }
    }
    for (std::size_t p = kPeriods - 1; p >= 1; --p) {
      if (periods[p] < 0) {
        addAmount(periods[0], periods[p]);
        periods[p] = 0;
      }
    }
  }

  // Pools against the aged balances, oldest first.
  takeFrom(aging[kCatFinance], poolF);
  takeFrom(aging[kCatFees], poolF);
  subtractAmount(aging[kCatFees][0], poolF);

  auto costPool = [&](long long& pool, int category, bool categoryFirst) {
    const int last = categoryFirst ? kCatFinance : category;
    takeFrom(aging[static_cast<std::size_t>(categoryFirst ? category : kCatFinance)], pool);
    takeFrom(aging[static_cast<std::size_t>(last)], pool);
    subtractAmount(aging[static_cast<std::size_t>(last)][0], pool);
  };
  costPool(poolCE, kCatExpenses, method_ == 5);
  costPool(poolCA, kCatAdvances, method_ >= 4);

  auto periodByPeriod = [&](std::initializer_list<int> categories) {
    for (int p = kPeriods - 1; p >= 0; --p)
      for (int c : categories)
        takeOne(aging[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)], poolR);
  };
  auto oldestFirst = [&](int c) { takeFrom(aging[static_cast<std::size_t>(c)], poolR); };
  switch (method_) {
    case 1:
      periodByPeriod({kCatFinance, kCatAdvances, kCatExpenses, kCatFees});
      break;
    case 2:
      periodByPeriod({kCatFinance, kCatAdvances, kCatExpenses});
      oldestFirst(kCatFees);
      break;
    case 3:
      periodByPeriod({kCatFinance, kCatAdvances});
      oldestFirst(kCatExpenses);
      oldestFirst(kCatFees);
      break;
    case 4:
      periodByPeriod({kCatAdvances, kCatFinance});
      oldestFirst(kCatExpenses);
      oldestFirst(kCatFees);
      break;
    default:
      oldestFirst(kCatExpenses);
      oldestFirst(kCatAdvances);
      oldestFirst(kCatFinance);
      oldestFirst(kCatFees);
      break;
  }
  out.excessReceipts = poolR;
}

ClientAR calculateClientAR(FileSet& files, const ClientRecord& client, const DateParts& reportDate,
                           const ArSettings& settings) {
  ArCalculator ar(settings);
  ar.start(client, reportDate);
  ChainWalk ledger = ledgerChain(files, client);
  LedgerRecord entry;
  while (ledger.next(entry)) ar.addLedgerEntry(entry);
  ChainWalk costs = costChain(files, client);
  CostRecord cost;
  while (costs.next(cost)) ar.addCostEntry(cost);
  return ar.finish();
}

}  // namespace korva::status
