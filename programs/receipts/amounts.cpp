#include "amounts.h"

#include "data/operations.h"

namespace korva::receipts {

Payments clientPayments(FileSet& files, const ClientRecord& client, const DateLimits& dates) {
  Payments p;
  ChainWalk costs = costChain(files, client);
  CostRecord cost{Record()};  // shown in place: no buffer of its own
  while (costs.nextInPlace(cost)) {
    if (cost.entryStatus() == 'D' || cost.transferredFlag() == 'Y' || !cost.isPayment()) continue;
    if (!dates.keeps(cost.textView(cost::kEntryDate.offset, cost::kEntryDate.width))) continue;
    switch (cost.entryKind()) {
      case '1':
        p.regular += Money(cost.amount());
        break;
      case '2':
        p.fee += Money(cost.amount());
        break;
      default:
        (cost.costType() == 'E' ? p.expense : p.advance) += Money(cost.amount());
        break;
    }
  }
  ChainWalk entries = ledgerChain(files, client);
  LedgerRecord entry{Record()};  // shown in place: no buffer of its own
  while (entries.nextInPlace(entry)) {
    if (entry.ledgerStatus() == 'D' || !entry.isPaymentEntry()) continue;
    if (!dates.keeps(entry.textView(ledger::kLedgerDate.offset, ledger::kLedgerDate.width)))
      continue;
    switch (entry.ledgerEntryType()) {
      case 'R':
        p.regular += Money(entry.paymentAmount());
        break;
      case 'F':
        p.fee += Money(entry.paymentAmount());
        break;
      default:
        (entry.ledgerSubtype()[0] == 'E' ? p.expense : p.advance) += Money(entry.paymentAmount());
        break;
    }
  }
  return p;
}

namespace {
// A choice other than 'U' or 'B' keeps every entry.
bool billedKept(char choice, char status) {
  if (choice == 'U') return status != 'D';
  if (choice == 'B') return status == 'D';
  return true;
}
}  // namespace

Differences clientDifferences(FileSet& files, const ClientRecord& client,
                              const DifferenceFilter& filter) {
  Differences d;
  if (filter.costs) {
    ChainWalk costs = costChain(files, client);
    CostRecord cost{Record()};  // shown in place: no buffer of its own
    while (costs.nextInPlace(cost)) {
      if (cost.transferredFlag() == 'Y' || cost.billCode() == '1' || cost.billCode() == '2')
        continue;
      if (cost.isPayment() || !billedKept(filter.billedChoice, cost.entryStatus())) continue;
      if (!filter.cutOff.keeps(cost.textView(cost::kEntryDate.offset, cost::kEntryDate.width)))
        continue;
      const Money diff = Money(cost.amount()) - Money(cost.baseAmount());
      const bool expense = cost.costType() == 'E';
      if (diff > Money())
        (expense ? d.upExpenses : d.upAdvances) += diff;
      else
        (expense ? d.downExpenses : d.downAdvances) -= diff;
    }
  }
  ChainWalk fees = feeChain(files, client);
  FeeRecord fee{Record()};  // shown in place: no buffer of its own
  while (fees.nextInPlace(fee)) {
    if (fee.transferredFlag() == 'Y' || fee.billCode() == '1' || fee.billCode() == '2') continue;
    if (fee.feeKind() != '0' && fee.feeKind() != '5') continue;
    if (!billedKept(filter.billedChoice, fee.entryStatus())) continue;
    if (!filter.cutOff.keeps(fee.textView(fee::kEntryDate.offset, fee::kEntryDate.width))) continue;
    if (filter.workingTimekeeper != 0 && fee.timekeeperNumber() != filter.workingTimekeeper)
      continue;
    const Money diff = Money(fee.amount()) - Money(fee.standardValue());
    if (diff > Money())
      d.upFees += diff;
    else
      d.downFees -= diff;
  }
  return d;
}

}  // namespace korva::receipts
