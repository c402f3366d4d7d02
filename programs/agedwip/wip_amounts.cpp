#include "wip_amounts.h"

#include "data/operations.h"

namespace korva::agedwip {

namespace {

void addChecked(long long& into, long long v, const Record& where) {
  if (__builtin_add_overflow(into, v, &into))
    where.damaged("amounts add up beyond the largest figure a report can hold");
}

void addAged(Aged& into, const Aged& o, const Record& where) {
  for (int p = 0; p < kPeriods; ++p)
    addChecked(into.period[static_cast<std::size_t>(p)], o.period[static_cast<std::size_t>(p)],
               where);
  addChecked(into.total, o.total, where);
}

void addEntry(Aged& into, long long amount, int period, const Record& where) {
  addChecked(into.period[static_cast<std::size_t>(period)], amount, where);
  addChecked(into.total, amount, where);
}

bool notAfter(const std::string& mmddyy, const std::string& cutOffKey) {
  return sortableDateKey(mmddyy) <= cutOffKey;
}

}  // namespace

bool Aged::none() const {
  for (long long v : period)
    if (v != 0) return false;
  return total == 0;
}

bool WipAmounts::none() const {
  return fees.none() && expenses.none() && advances.none() && payments == 0 &&
         feeCredits == 0 && expenseCredits == 0 && advanceCredits == 0 &&
         billedProgress == 0 && progressFeeWip == 0;
}

void WipAmounts::add(const WipAmounts& o, const Record& where) {
  addAged(fees, o.fees, where);
  addAged(expenses, o.expenses, where);
  addAged(advances, o.advances, where);
  addChecked(payments, o.payments, where);
  addChecked(feeCredits, o.feeCredits, where);
  addChecked(expenseCredits, o.expenseCredits, where);
  addChecked(advanceCredits, o.advanceCredits, where);
  addChecked(billedProgress, o.billedProgress, where);
  addChecked(progressFeeWip, o.progressFeeWip, where);
}

WipAmounts clientWip(FileSet& files, const ClientRecord& client, const WipFilter& filter) {
  WipAmounts w;
  const bool working = filter.workingTimekeeper != 0;
  if (filter.fees) {
    ChainWalk walk = feeChain(files, client);
    FeeRecord fee;
    while (walk.next(fee)) {
      if (fee.entryStatus() == 'D' || fee.billCode() == '1' || fee.billCode() == '2') continue;
      if (fee.transferredFlag() == 'Y' || fee.feeKind() == '6') continue;
      if (!notAfter(fee.entryDate(), filter.cutOffKey)) continue;
      if (working) {
        const int t = fee.timekeeperNumber();
        if (t != filter.workingTimekeeper) {
          if (filter.pending != nullptr && t >= 1 && t < static_cast<int>(filter.pending->size()))
            filter.pending->set(static_cast<std::size_t>(t));
          continue;
        }
      }
      const long long amount = fee.amount();
      if (amount < 0)
        addChecked(w.feeCredits, amount, fee);
      else
        addEntry(w.fees, amount, agingPeriod(ageInDays(filter.reportDate, fee.entryDate())), fee);
    }
  }
  if (!working) {
    ChainWalk walk = costChain(files, client);
    CostRecord cost;
    while (walk.next(cost)) {
      if (cost.entryStatus() == 'D' || cost.billCode() == '1' || cost.billCode() == '2') continue;
      if (cost.transferredFlag() == 'Y') continue;
      if (!notAfter(cost.entryDate(), filter.cutOffKey)) continue;
      const bool expense = cost.costType() == 'E';
      if (filter.costTypes == 'E' && !expense) continue;
      if (filter.costTypes == 'A' && expense) continue;
      const long long amount = cost.amount();
      if (cost.isPayment()) {
        if (__builtin_sub_overflow(w.payments, amount, &w.payments))
          cost.damaged("amounts add up beyond the largest figure a report can hold");
        continue;
      }
      if (!filter.costs) continue;
      if (amount < 0)
        addChecked(expense ? w.expenseCredits : w.advanceCredits, amount, cost);
      else
        addEntry(expense ? w.expenses : w.advances, amount,
                 agingPeriod(ageInDays(filter.reportDate, cost.entryDate())), cost);
    }
  }
  if (filter.progressChoice != 'N' && client.optProgressBilling() == 'Y' && filter.fees &&
      (!working || w.fees.total > 0 || w.feeCredits < 0)) {
    ChainWalk walk = ledgerChain(files, client);
    LedgerRecord entry;
    while (walk.next(entry)) {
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
