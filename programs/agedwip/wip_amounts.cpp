#include "wip_amounts.h"

#include <optional>
#include <string_view>

#include "base/checked_sum.h"
#include "data/operations.h"

namespace korva::agedwip {

namespace {

constexpr const char* kTooBig = "amounts add up beyond the largest figure a report can hold";

void addChecked(long long& into, long long v, const Record& where) {
  if (addOverflows(into, v)) where.damaged(kTooBig);
}

// Nothing checks period here: it must lie within 0 to kPeriods - 1.
void addEntry(Aged& into, long long amount, int period, const Record& where) {
  addChecked(into.period[static_cast<std::size_t>(period)], amount, where);
  addChecked(into.total, amount, where);
}

// Every figure of `w` in one order: the fee, expense and advance periods with their
// totals, then the payments, credits and progress figures.
template <class W, class F>
void eachFigure(W& w, F&& f) {
  // Three kinds of six periods plus a total make 21, and the six single figures make 27, which is
  // kKept - 1. A figure added here without raising kKept would overrun the array in operator+=.
  for (auto* aged : {&w.fees, &w.expenses, &w.advances}) {
    for (auto& p : aged->period) f(p);
    f(aged->total);
  }
  for (auto* v : {&w.payments, &w.feeCredits, &w.expenseCredits, &w.advanceCredits,
                  &w.billedProgress, &w.progressFeeWip})
    f(*v);
}

}  // namespace

bool Aged::none() const {
  for (long long v : period)
    if (v != 0) return false;
  return total == 0;
}

bool WipFigures::none() const {
  bool zero = true;
  eachFigure(*this, [&](long long v) { zero = zero && v == 0; });
  return zero;
}

WipFigures& WipFigures::operator+=(const WipFigures& o) {
  std::array<long long, kKept - 1> add{};
  std::size_t i = 0;
  eachFigure(o, [&](long long v) { add[i++] = v; });
  // Set before the sums are checked, so that the error names the client being added.
  if (o.client != 0) client = o.client;
  i = 0;
  bool overflow = false;
  // The |= does not short-circuit, so i stays in step after an overflow.
  eachFigure(*this, [&](long long& v) { overflow |= addOverflows(v, add[i++]); });
  if (overflow) throw DataError(recordLabel("qzclient.dta", client) + ": " + kTooBig);
  return *this;
}

void WipFigures::keep(std::span<Money> out) const {
  std::size_t i = 0;
  eachFigure(*this, [&](long long v) { out[i++] = Money(v); });
  // The client takes the last place, index 27, so the span needs kKept places.
  out[i] = Money(client);
}

void WipFigures::restore(std::span<const Money> in) {
  std::size_t i = 0;
  eachFigure(*this, [&](long long& v) { v = in[i++].hundredths(); });
  client = static_cast<long>(in[i].hundredths());
}

WipFigures clientWip(FileSet& files, const ClientRecord& client, const WipFilter& filter) {
  WipFigures w;
  std::optional<Ager> own;
  if (filter.ager == nullptr) own.emplace(filter.reportDate);
  Ager& ager = filter.ager != nullptr ? *filter.ager : *own;
  w.client = client.number();
  const bool working = filter.workingTimekeeper != 0;
  if (filter.fees) {
    ChainWalk walk = feeChain(files, client);
    FeeRecord fee{Record()};  // shown in place: no buffer of its own
    while (walk.nextInPlace(fee)) {
      if (fee.entryStatus() == 'D' || fee.billCode() == '1' || fee.billCode() == '2') continue;
      if (fee.transferredFlag() == 'Y' || fee.feeKind() == '6') continue;
      const std::string_view date = fee.textView(fee::kEntryDate.offset, fee::kEntryDate.width);
      if (!filter.cutOff.admits(date)) continue;
      if (working) {
        const int t = fee.timekeeperNumber();
        if (t != filter.workingTimekeeper) {
          if (filter.pending != nullptr) filter.pending->set(t);
          continue;
        }
      }
      const long long amount = fee.amount();
      if (amount < 0)
        addChecked(w.feeCredits, amount, fee);
      else
        addEntry(w.fees, amount, ager.period(date), fee);
    }
  }
  if (!working) {
    ChainWalk walk = costChain(files, client);
    CostRecord cost{Record()};  // shown in place: no buffer of its own
    while (walk.nextInPlace(cost)) {
      if (cost.entryStatus() == 'D' || cost.billCode() == '1' || cost.billCode() == '2') continue;
      if (cost.transferredFlag() == 'Y') continue;
      const std::string_view date = cost.textView(cost::kEntryDate.offset, cost::kEntryDate.width);
      if (!filter.cutOff.admits(date)) continue;
      const bool expense = cost.costType() == 'E';
      if (filter.costTypes == 'E' && !expense) continue;
      if (filter.costTypes == 'A' && expense) continue;
      const long long amount = cost.amount();
      if (cost.isPayment()) {
        // Stored amounts are below 2^53: the negation cannot overflow.
        addChecked(w.payments, -amount, cost);
        continue;
      }
      if (!filter.costs) continue;
      if (amount < 0)
        addChecked(expense ? w.expenseCredits : w.advanceCredits, amount, cost);
      else
        addEntry(expense ? w.expenses : w.advances, amount, ager.period(date), cost);
    }
  }
  if (filter.progressChoice != 'N' && client.optProgressBilling() == 'Y' && filter.fees &&
      (!working || w.fees.total > 0 || w.feeCredits < 0)) {
    ChainWalk walk = ledgerChain(files, client);
    LedgerRecord entry{Record()};  // shown in place: no buffer of its own
    while (walk.nextInPlace(entry)) {
      if (entry.ledgerStatus() == 'D' || !entry.isBill() || entry.progressBill() != 'P') continue;
      addChecked(w.billedProgress, entry.feesBilled(), entry);
    }
    if (w.billedProgress != 0) {
      addChecked(w.progressFeeWip, w.fees.total, client);
      addChecked(w.progressFeeWip, w.feeCredits, client);
    }
  }
  return w;
}

}  // namespace korva::agedwip
