// The client file and the transaction chains of the sample firm.
#include "records.h"

#include <algorithm>

#include "calendar.h"

namespace korva::mkdata {

namespace {

// Turns planned accounts and their simulated work into file records. Each kind of transaction is
// first sorted and linked in memory, which fixes the record numbers and pointers, and then encoded
// and appended in that same order. Linking also fills the chain ends and counts in the accounts,
// so a client record can be encoded only after its transactions are written. Descriptions and
// payment allocations go to files of their own while their parent record is being encoded. The
// encoders share the record buffers in Output, so a returned record has to be appended before the
// next one of its kind is built.
long writeDescription(SequentialFile& file, DescriptionLine& line,
                      const std::vector<std::string>& lines) {
  // Records count from 1, so the first line lands at records() + 1; 0 stands for no description.
  const long first = lines.empty() ? 0 : file.records() + 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    clear(line);
    line.setDescText(lines[i]);
    // This line is not appended yet: it will be records() + 1 and its successor records() + 2.
    // With 10 records on file, three lines become 11, 12 and 13 with pointers 12, 13 and 0.
    // Nothing else may be appended to the file in between.
    line.setDescNext(i + 1 < lines.size() ? file.records() + 2 : 0);
    file.append(line);
  }
  return first;
}

// One kind of chain: the block's items of that kind, the day that orders them across
// the block, the account fields of the chain's ends and count (null when the client
// record keeps none) and the bias of its pointers (a stored pointer p is record p +
// bias).
template <class Item>
struct ChainKind {
  // Pointers to members let one linker serve fees, costs, ledger entries and receipts. The pointer
  // to the first record is used without a null check, so each kind must supply it.
  std::vector<Item> AccountWork::*items;
  int (*day)(const Item&);
  long Account::*first;
  long Account::*last;
  long Account::*count;
  long bias;
};

// Names an item by position, and stays usable as long as the block's vectors are not reordered or
// resized.
struct Linked {
  std::size_t account;  // index within the block
  std::size_t index;    // within the account's items
};

// The linker: numbers the block's items of one kind from record `firstRecord` on, in
// order of day, then client, then entry, and links each client's chain through them
// (next, and prev where the kind has it) and its account. Returns them in record order.
template <class Item>
std::vector<Linked> linkChains(std::vector<Account*>& accounts, std::vector<AccountWork>& block,
                               const ChainKind<Item>& kind, long firstRecord) {
  // The sort works on these small keys, so the items stay where they are in their vectors.
  struct Key {
    int day;
    std::size_t account;
    long order;
    std::size_t index;
  };
  std::vector<Key> keys;
  for (std::size_t k = 0; k < block.size(); ++k) {
    const auto& items = block[k].*kind.items;
    for (std::size_t i = 0; i < items.size(); ++i) {
      long order = static_cast<long>(i);
      // Kinds with an entry sequence use it to order a day's items; ReceiptItem has none and keeps
      // its vector position.
      if constexpr (requires { items[i].seq; }) order = items[i].seq;
      keys.push_back({kind.day(items[i]), k, order, i});
    }
  }
  // The sort is not stable, so items of one client and day need different order values to come out
  // the same way each time.
  std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
    if (x.day != y.day) return x.day < y.day;
    if (x.account != y.account) return x.account < y.account;
    return x.order < y.order;
  });
  // The last item linked so far for each client, as a pointer into the block; the item vectors
  // must not grow while the loop runs.
  std::vector<Item*> tail(block.size(), nullptr);
  std::vector<Linked> out;
  long record = firstRecord;
  for (const Key& key : keys) {
    Item& item = (block[key.account].*kind.items)[key.index];
    Account& a = *accounts[key.account];
    // Example from record 101: client A has items on days 5 and 9, client B on day 7. A gets 101
    // and 103, B gets 102; A's first item points to 103, and A's chain runs from 101 to 103 with a
    // count of 2.
    item.record = record++;
    const long pointer = item.record - kind.bias;
    Item*& last = tail[key.account];
    if (last == nullptr) {
      a.*kind.first = pointer;
    } else {
      // The successor is known only now, so the link is set on the previous item. The final item
      // of a chain keeps its initial 0, which ends it.
      last->next = pointer;
      if constexpr (requires { item.prev; }) item.prev = last->record - kind.bias;
    }
    last = &item;
    // Overwritten by each item, so it ends up at the client's last one. The count below is added
    // to, so it has to start at 0.
    if (kind.last != nullptr) a.*kind.last = pointer;
    if (kind.count != nullptr) ++(a.*kind.count);
    out.push_back({key.account, key.index});
  }
  return out;
}

// Links one kind of the block and appends its records, each built by `encode`.
template <class Item, class Encode>
long writeChains(std::vector<Account*>& accounts, std::vector<AccountWork>& block,
                 const ChainKind<Item>& kind, SequentialFile& file, Encode encode) {
  // Linking finishes before anything is encoded because a record holds the number of a later one.
  // The start number must be the file's next free record and the appends must follow the returned
  // order, or the stored pointers would name other records.
  const auto linked = linkChains(accounts, block, kind, file.records() + 1);
  for (const Linked& l : linked)
    file.append(encode((block[l.account].*kind.items)[l.index], *accounts[l.account]));
  return static_cast<long>(linked.size());
}

// Returns the shared fee buffer, whose content lasts until the next fee is encoded. The item must
// already be linked, since its next pointer is copied from there.
const Record& encodeFee(const FeeItem& f, const Account& a, Output& out) {
  FeeRecord& rec = out.fee;
  clear(rec);
  rec.setClientNumber(a.number);
  // These clients have the timekeeper written as its allocation code text instead of through the
  // number setter, so the field occurs in both forms.
  if (a.zeroPadTimekeeper)
    rec.setText(fee::kTimekeeperNumber, fee::kTimekeeperNumber.width,
                timekeeperAllocationCode(f.timekeeper));
  else
    rec.setTimekeeperNumber(f.timekeeper);
  rec.setEntryDate(mmddyy(f.day));
  rec.setBillCode(f.billCode);
  rec.setRcCode(f.rcCode);
  rec.setTransCode(f.transCode);
  rec.setFeeKind(f.kind);
  rec.setHours(f.hours);
  rec.setAmount(f.amount);
  rec.setEntryStatus(f.status);
  rec.setTCode(f.tCode);
  rec.setRate(f.rate);
  rec.setFeeCategory(f.category);
  rec.setNextFee(f.next);
  // Appends the description lines as a side effect. They use a separate line buffer, so the
  // half-built fee record is not disturbed.
  rec.setFirstFeeDesc(writeDescription(out.feeDescs, out.line, f.desc));
  rec.setTransferClientRecord(f.transferClient);
  rec.setTransferredFlag(f.transferred);
  rec.setText(fee::kNotUsed73, fee::kNotUsed73.width, "");
  return rec;
}

// Follows encodeFee with the cost files and buffer.
const Record& encodeCost(const CostItem& c, const Account& a, Output& out) {
  CostRecord& rec = out.cost;
  clear(rec);
  rec.setClientNumber(a.number);
  rec.setEntryDate(mmddyy(c.day));
  rec.setBillCode(c.billCode);
  rec.setRcCode(c.rcCode);
  rec.setTransCode(c.transCode);
  rec.setEntryKind(c.kind);
  rec.setAmount(c.amount);
  rec.setEntryStatus(c.status);
  rec.setTCode(c.tCode);
  rec.setNextCost(c.next);
  rec.setFirstCostDesc(writeDescription(out.costDescs, out.line, c.desc));
  rec.setTransferClientRecord(c.transferClient);
  rec.setTransferredFlag(c.transferred);
  // A cost not tied to a statement gets empty text here, not the number 0.
  if (c.applyTo > 0)
    rec.setApplyToStatement(c.applyTo);
  else
    rec.setText(cost::kApplyToStatement, cost::kApplyToStatement.width, "");
  rec.setCostType(c.costType);
  rec.setText(cost::kNotUsed56, cost::kNotUsed56.width, "");
  rec.setBaseAmount(c.base);
  return rec;
}

// A payment entry's allocations in qzpymalc.dta, chained in code order; the first
// record, 0 when every allocation is zero.
long writeAllocations(const LedgerItem& l, Output& out, FirmShape& shape) {
  // The map iterates in ascending code order, which gives the order of the chain. Example with 40
  // records on file and amounts 500, 0, 300, 0: the 500 becomes record 41 pointing to 42, the 300
  // becomes record 42 pointing to 0, and 41 is returned.
  long first = 0;
  for (auto it = l.allocations.begin(); it != l.allocations.end(); ++it) {
    // Zero amounts get no record; negative ones do.
    if (it->second == 0) continue;
    PaymentAllocationRecord& pa = out.allocation;
    clear(pa);
    pa.setAllocationCode(it->first);
    pa.setAllocatedAmount(it->second);
    const long at = out.paymentAllocations.records() + 1;
    if (first == 0) first = at;
    // Looks ahead for another nonzero amount. Testing just for the end of the map would leave a
    // pointer to a record that is never written when the remaining amounts are zero.
    const bool lastOne = std::none_of(std::next(it), l.allocations.end(),
                                      [](const auto& kv) { return kv.second != 0; });
    pa.setNextPaymentAllocation(lastOne ? 0 : at + 1);
    out.paymentAllocations.append(pa);
    ++shape.paymentAllocations;
  }
  return first;
}

// One layout serves payments and bills. Both share the client, status, date and chain pointers; a
// payment then fills its own fields and returns early, leaving the billed and due amounts as
// clear() set them.
const Record& encodeLedger(const LedgerItem& l, const Account& a, Output& out, FirmShape& shape) {
  LedgerRecord& rec = out.entry;
  clear(rec);
  rec.setClientNumber(a.number);
  rec.setLedgerStatus(l.status);
  rec.setLedgerDate(mmddyy(l.day));
  rec.setNextLedger(l.next);
  rec.setPrevLedger(l.prev);
  if (l.payment) {
    rec.setText(ledger::kStatementNumber, ledger::kStatementNumber.width, "");
    rec.setText(ledger::kLastPaymentDate, ledger::kLastPaymentDate.width, "");
    rec.setLedgerEntryType(l.type);
    rec.setLedgerSubtype(std::string(1, l.subtype));
    // An entry applied to no particular statement gets empty text instead of 0.
    if (l.applyTo > 0)
      rec.setApplyToStatement(l.applyTo);
    else
      rec.setText(ledger::kApplyToStatement, ledger::kApplyToStatement.width, "");
    rec.setProgressFeesApplied(l.progressApplied);
    rec.setPaymentAmount(l.amount);
    rec.setUnappliedAmount(l.unapplied);
    rec.setProgressBill(' ');
    // Writes the allocation records first and stores where their chain begins.
    rec.setFirstPaymentAllocation(writeAllocations(l, out, shape));
    return rec;
  }
  rec.setStatementNumber(l.statement);
  // -1 means the bill has had no payment; day 0 is a valid day, hence the comparison with >= 0.
  if (l.lastPayDay >= 0)
    rec.setLastPaymentDate(mmddyy(l.lastPayDay));
  else
    rec.setText(ledger::kLastPaymentDate, ledger::kLastPaymentDate.width, "");
  rec.setLastPaymentAmount(l.lastPayAmount);
  // Figures of the statement printing that this system only carries along.
  rec.setWholeDouble(ledger::kUnnamed33, l.previousBalance);
  rec.setWholeDouble(ledger::kUnnamed41, l.hoursBilled);
  // Each balance is stored as a pair: the amount billed and what is still due. The array index
  // comes from the Balance enum, whose order differs from the order of these calls, so match them
  // by name.
  rec.setFeesBilled(l.billed[kFees]);
  rec.setFeesDue(l.due[kFees]);
  // The same hours as in kUnnamed41 above; the record carries them twice.
  rec.setWholeDouble(ledger::kUnnamed65, l.hoursBilled);
  rec.setWholeDouble(ledger::kUnnamed73, l.feeStandard);
  rec.setExpensesBilled(l.billed[kExpenses]);
  rec.setExpensesDue(l.due[kExpenses]);
  rec.setWholeDouble(ledger::kUnnamed105, l.expenseBase);
  rec.setWholeDouble(ledger::kUnnamed113, l.expenseEntries);
  rec.setAdvancesBilled(l.billed[kAdvances]);
  rec.setAdvancesDue(l.due[kAdvances]);
  rec.setWholeDouble(ledger::kUnnamed145, l.advanceBase);
  rec.setWholeDouble(ledger::kUnnamed153, l.advanceEntries);
  rec.setFeeTaxBilled(l.billed[kFeeTax]);
  rec.setFeeTaxDue(l.due[kFeeTax]);
  rec.setExpenseTaxBilled(l.billed[kExpenseTax]);
  rec.setExpenseTaxDue(l.due[kExpenseTax]);
  rec.setAdvanceTaxBilled(l.billed[kAdvanceTax]);
  rec.setAdvanceTaxDue(l.due[kAdvanceTax]);
  rec.setFinanceChargeBilled(l.billed[kFinance]);
  rec.setFinanceChargeDue(l.due[kFinance]);
  rec.setProgressBill(l.progress ? 'P' : ' ');
  return rec;
}

const Record& encodeReceipt(const ReceiptItem& r, const Account& a, Output& out) {
  ReceiptAllocationRecord& rec = out.receipt;
  clear(rec);
  rec.setClientNumber(a.number);
  rec.setAllocationCode(r.code);
  rec.setMtdHours(r.mtdHours);
  rec.setMtdAmount(r.mtdAmount);
  // Stores the opening figure, not the month's receipts: 900 paid in total with 150 of it this
  // month gives 750. The year figure below works the same way.
  rec.setPaidAtMonthStart(r.paid - r.paidThisMonth);
  rec.setYtdHours(r.ytdHours);
  rec.setYtdAmount(r.ytdAmount);
  rec.setPaidAtYearStart(r.paid - r.paidThisYear);
  rec.setTdHours(r.tdHours);
  rec.setTdAmount(r.tdAmount);
  rec.setProcessedPayments(r.paid);
  // The total paid goes into two fields, which must stay equal.
  rec.setTdPaid(r.paid);
  // Already reduced by the pointer bias when the chain was linked, so it is written as it stands.
  rec.setNextAllocationRecord(r.next);
  return rec;
}

// Fees and costs are interleaved across the block in order of entry, ledger entries by
// their day; receipt allocation totals lie client by client (pointer p is record p + 1).
constexpr ChainKind<FeeItem> kFeeChain{
    &AccountWork::fees, [](const FeeItem& f) { return f.entered; },
    &Account::firstFee, &Account::lastFee,
    &Account::feeCount, 0};
constexpr ChainKind<CostItem> kCostChain{
    &AccountWork::costs, [](const CostItem& c) { return c.entered; },
    &Account::firstCost, &Account::lastCost,
    &Account::costCount, 0};
// The account has no field for the last ledger entry or their number, hence the two nulls. Its
// items are the ones with a prev member, so this chain is linked in both directions.
constexpr ChainKind<LedgerItem> kLedgerChain{&AccountWork::ledger,
                                             [](const LedgerItem& l) { return l.day; },
                                             &Account::firstLedger,
                                             nullptr,
                                             nullptr,
                                             0};
// A constant day makes the sort fall through to client and then vector position, which keeps each
// client's receipt records together.
constexpr ChainKind<ReceiptItem> kReceiptChain{&AccountWork::receipts,
                                               [](const ReceiptItem&) { return 0; },
                                               &Account::firstAllocation,
                                               &Account::lastAllocation,
                                               nullptr,
                                               pymt::kPointerBias};

}  // namespace

// Each file gets its record length from the layout constants. The client and rate files are opened
// here too, but writeBlock does not append to them.
Output::Output(const std::string& dir)
    : clients(dir, "qzclient.dta", client::kLength),
      fees(dir, "qzfee.dta", fee::kLength),
      feeDescs(dir, "qzfdesc1.dta", desc::kLineLength),
      costs(dir, "qzexp.dta", cost::kLength),
      costDescs(dir, "qzedesc1.dta", desc::kLineLength),
      ledger(dir, "qzledger.dta", ledger::kLength),
      paymentAllocations(dir, "qzpymalc.dta", pymalc::kLength),
      receipts(dir, "qzpymt.dta", pymt::kLength),
      rates(dir, "qzclrate.dta", clientrate::kLength) {}

// Writes all transactions of a group of clients. accounts[k] must belong to block[k], and a
// client's work must lie in a single block: the chains start afresh on each call, so a second
// block for the same client would overwrite its first pointers. Run it before encodeClient for
// these accounts.
void writeBlock(std::vector<Account*>& accounts, std::vector<AccountWork>& block, Output& out,
                FirmShape& shape) {
  shape.fees += writeChains(
      accounts, block, kFeeChain, out.fees,
      [&](const FeeItem& f, const Account& a) -> const Record& { return encodeFee(f, a, out); });
  shape.costs += writeChains(
      accounts, block, kCostChain, out.costs,
      [&](const CostItem& c, const Account& a) -> const Record& { return encodeCost(c, a, out); });
  // encodeLedger also receives the shape because it counts the payment allocations it writes along
  // the way.
  shape.ledger += writeChains(accounts, block, kLedgerChain, out.ledger,
                              [&](const LedgerItem& l, const Account& a) -> const Record& {
                                return encodeLedger(l, a, out, shape);
                              });
  shape.receiptAllocations +=
      writeChains(accounts, block, kReceiptChain, out.receipts,
                  [&](const ReceiptItem& r, const Account& a) -> const Record& {
                    return encodeReceipt(r, a, out);
                  });
  // These totals come from the simulation's own counters, not from the records just written.
  for (const AccountWork& w : block) {
    shape.bills += w.bills;
    shape.payments += w.payments;
    shape.deletedPayments += w.deletedPayments;
    shape.unpostedPayments += w.unposted;
  }
}

// Expects a finished account: the number and name links from planAccounts, and the chain ends and
// counts from writeBlock. A client without transactions keeps 0 in those.
void encodeClient(const Account& a, ClientRecord& rec) {
  clear(rec);
  rec.setClientNumber(a.number);
  rec.setClientName(a.name);
  rec.setSortName(a.sortName);
  // Address block of the client maintenance (outside this system): 5 lines of 35.
  const std::string address[] = {a.contact, a.name, a.street, a.city, ""};
  // Line i starts 35 * i bytes into the block, so the street, i = 2, is at offset 70. The fifth
  // line is written empty.
  for (std::size_t i = 0; i < 5; ++i) rec.setText(client::kNotUsed66 + 35 * i, 35, address[i]);
  rec.setReDescription(a.re);
  rec.setText(client::kNotUsed291, client::kNotUsed291.width, "");
  rec.setPrimaryTimekeeper(a.primary);
  // Keeps the two ways of saying no secondary timekeeper apart: empty text here, or the number 0
  // below.
  if (a.secondaryBlank)
    rec.setText(client::kSecondaryTimekeeper, client::kSecondaryTimekeeper.width, "");
  else
    rec.setSecondaryTimekeeper(a.secondary);
  rec.setOriginatingTimekeeper(a.originating);
  rec.setText(client::kNotUsed420, client::kNotUsed420.width, "");
  rec.setClientCategory(a.category);
  rec.setText(client::kNotUsed432, client::kNotUsed432.width, "");
  // The text was laid out by planOptions at its final positions and goes in as one piece.
  rec.setText(client::kStatementOptions, client::kStatementOptionsWidth, a.options);
  rec.setText(client::kNotUsed546, client::kNotUsed546.width, "");
  rec.setStatementUpdateMark(a.updateMark ? "UPDATE" : "");
  rec.setNumberNext(a.numberNext);
  rec.setNumberPrev(a.numberPrev);
  rec.setNameNext(a.nameNext);
  rec.setNamePrev(a.namePrev);
  rec.setFirstFee(a.firstFee);
  rec.setLastFee(a.lastFee);
  rec.setFirstCost(a.firstCost);
  rec.setLastCost(a.lastCost);
  rec.setFeeCount(a.feeCount);
  rec.setCostCount(a.costCount);
  rec.setFirstAllocationRecord(a.firstAllocation);
  rec.setLastAllocationRecord(a.lastAllocation);
  rec.setFirstLedger(a.firstLedger);
}

// Packs timekeeper and rate pairs into the record in the order given. Rate slots count from 1, so
// pair 0 goes to slot 1; pairs beyond clientrate::kSlots are dropped without an error.
void encodeRate(long long number, const std::vector<std::pair<int, long long>>& slots,
                ClientRateRecord& rec) {
  rec.clearAll();
  rec.setRateClientNumber(number);
  for (std::size_t i = 0; i < slots.size() && static_cast<int>(i) < clientrate::kSlots; ++i)
    rec.setSlot(static_cast<int>(i) + 1, slots[i].first, slots[i].second);
}

}  // namespace korva::mkdata
