#include "reversal.h"

#include <algorithm>
#include <cmath>

#include "base/checked_sum.h"
#include "data/operations.h"

namespace korva::reverse {

namespace {

// Category amounts held while a payment is reversed: the seven bill categories and
// the progress-fee amount, which pays the fees of progress bills.
struct Amounts {
  std::array<long long, kCategoryCount> category{};
  long long progress = 0;
  // Sum of the progress amount and all categories still to be given back; it must fall together
  // with them, since the bill walks stop on it.
  long long remaining = 0;
};

// One bill category: where its billed and due amounts lie.
struct BillCategory {
  std::size_t billed;
  std::size_t due;
  bool single;  // the tax amounts are MBF singles
};
// Indexed by Category, so the rows must stay in the order of that enum.
constexpr std::array<BillCategory, kCategoryCount> kBillCategories{{
    {ledger::kFeesBilled, ledger::kFeesDue, false},
    {ledger::kExpensesBilled, ledger::kExpensesDue, false},
    {ledger::kAdvancesBilled, ledger::kAdvancesDue, false},
    {ledger::kFinanceChargeBilled, ledger::kFinanceChargeDue, false},
    {ledger::kFeeTaxBilled, ledger::kFeeTaxDue, true},
    {ledger::kExpenseTaxBilled, ledger::kExpenseTaxDue, true},
    {ledger::kAdvanceTaxBilled, ledger::kAdvanceTaxDue, true},
}};

struct LetterSlot {
  const char* code;
  int slot;
  Category category;
};
// The slots follow on from timekeeper 999, and the last must not exceed kSlotCount, which sizes
// the slot table. Three codes share the fees category but keep separate slots.
constexpr std::array<LetterSlot, 9> kLetterSlots{{
    {"PR", 1000, kFees},
    {"SE", 1001, kFees},
    {"OR", 1002, kFees},
    {"CE", 1003, kExpenses},
    {"CA", 1004, kAdvances},
    {"FC", 1005, kFinanceCharge},
    {"FT", 1006, kFeeTax},
    {"ET", 1007, kExpenseTax},
    {"AT", 1008, kAdvanceTax},
}};

Category slotCategory(int slot) {
  for (const LetterSlot& l : kLetterSlots)
    if (l.slot == slot) return l.category;
  return kFees;  // a timekeeper
}

// Sums of stored figures; a sum beyond what the files can hold is damaged data.
long long sum(long long a, long long b, const Record& source) {
  long long out = a;
  if (addOverflows(out, b)) source.damaged("amounts add up beyond any stored figure");
  return out;
}

// The integer part of allocatedAmount + 0.05.
long long allocationAmount(const PaymentAllocationRecord& r) {
  // The 0.05 absorbs small binary errors before rounding down: 1999.96 gives 2000, while 1999.90
  // gives 1999. The limit is 2^53, up to which a double holds every whole number; the negated test
  // also catches a NaN.
  const double v = r.mbfDouble(pymalc::kAllocatedAmount);
  if (!(std::fabs(v) < 9007199254740992.0))
    r.damaged("allocated amount " + std::to_string(v) + " is out of range");
  return static_cast<long long>(std::floor(v + 0.05));
}

// Only status 'P' counts, so bills in any other state are passed over and never receive money.
bool isLiveBill(const LedgerRecord& r) {
  return r.ledgerStatus() == 'P' && r.isBill();
}

// Control bytes become blanks, so that a stored field cannot break up a printed line.
std::string storedText(const Record& r, std::size_t offset, std::size_t width) {
  std::string s = r.text(offset, width);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return s;
}

// Works for one payment: loadAllocations must run first, as giveBack uses up the category amounts
// and lowerReceiptTotals reads the slots it fills.
class Reversal {
 public:
  Reversal(FileSet& files, ReversalOutcome& out) : files_(files), out_(out) {}

  void loadAllocations(const LedgerRecord& payment) {
    ChainWalk walk = paymentAllocationChain(files_, payment);
    PaymentAllocationRecord r;
    while (walk.next(r)) {
      const int slot = allocationSlot(r.allocationCode());
      // An amount under an unknown code enters neither table nor the total, so it can surface
      // later as a difference from the applied amount.
      if (slot == 0) continue;
      const long long amount = allocationAmount(r);
      slots_[static_cast<std::size_t>(slot)] = amount;
      long long& c = amounts_.category[slotCategory(slot)];
      c = sum(c, amount, r);
    }
    amounts_.progress = payment.progressFeesApplied();
    long long total = amounts_.progress;
    for (long long c : amounts_.category) total = sum(total, c, payment);
    out_.allocatedTotal = total;
    amounts_.remaining = total;
  }

  long long remaining() const { return amounts_.remaining; }

  // Gives back to the bill at ledger record n what the payment had paid of it.
  void giveBack(LedgerRecord& bill, long n) {
    BillGiveBack line;
    line.record = n;
    line.statement = storedText(bill, ledger::kStatementNumber, 4);
    const bool progressBill = bill.progressBill() == 'P';
    for (int i = 0; i < kCategoryCount; ++i) {
      const BillCategory& c = kBillCategories[static_cast<std::size_t>(i)];
      // A reference, so what one bill takes is no longer there for the next. On a progress bill
      // the fees draw on the progress amount and leave the ordinary fee allocation for other
      // bills.
      long long& a = (i == kFees && progressBill) ? amounts_.progress
                                                  : amounts_.category[static_cast<std::size_t>(i)];
      const long long billed = c.single ? bill.wholeSingle(c.billed) : bill.wholeDouble(c.billed);
      const long long due = c.single ? bill.wholeSingle(c.due) : bill.wholeDouble(c.due);
      const long long paid = billed - due;
      if (a <= 0 || paid <= 0 || billed <= 0) continue;
      // The due amount never rises above the billed one. With 5000 of fees to return and a bill of
      // 8000 with 6000 due, 2000 goes back, due becomes 8000 and 3000 is left for other bills.
      const long long r = std::min(a, paid);
      if (c.single)
        bill.setWholeSingle(c.due, due + r);
      else
        bill.setWholeDouble(c.due, due + r);
      a -= r;
      amounts_.remaining -= r;
      line.amounts[static_cast<std::size_t>(i)] = r;
      line.total += r;
      if (i == kFees && progressBill) {
        line.progress = true;
        out_.progressFeesGivenBack += r;
      }
    }
    // A bill that took nothing is neither rewritten nor listed.
    if (line.total == 0) return;
    out_.givenBack += line.total;
    files_.file(FileId::Ledger).write(n, bill);
    out_.bills.push_back(std::move(line));
  }

  // Lowers processedPayments of each receipt allocation record by its slot amount.
  void lowerReceiptTotals(const ClientRecord& client) {
    ChainWalk walk = receiptAllocationChain(files_, client);
    ReceiptAllocationRecord r;
    while (walk.next(r)) {
      const int slot = allocationSlot(r.allocationCode());
      const long long processed = r.processedPayments();
      long long a = 0;
      if (slot != 0) {
        long long& s = slots_[static_cast<std::size_t>(slot)];
        // Capped so that processed payments do not drop below zero: a slot of 2500 against 1000
        // processed leaves 0, and only 1000 counts towards the receipt total.
        s = std::min(s, processed);
        a = s;
      }
      r.setProcessedPayments(processed - a);
      files_.file(FileId::Allocation).write(walk.recordNumber(), r);
      out_.receiptTotal = sum(out_.receiptTotal, a, r);
    }
  }

 private:
  FileSet& files_;
  ReversalOutcome& out_;
  // Slots are numbered from 1; the extra element lets them serve directly as indexes.
  std::array<long long, kSlotCount + 1> slots_{};
  Amounts amounts_;
};

}  // namespace

// A timekeeper number is tried before the letters, of which only the first two count: "5  " gives
// 5 and "ATX" gives 1008.
int allocationSlot(std::string_view code) {
  const int tk = allocationTimekeeper(code);
  if (tk >= 1 && tk <= 999) return tk;
  const std::string_view two = code.substr(0, std::min<std::size_t>(2, code.size()));
  for (const LetterSlot& l : kLetterSlots)
    if (two == l.code) return l.slot;
  return 0;
}

std::string paymentTypeWord(const LedgerRecord& payment) {
  switch (payment.ledgerEntryType()) {
    case 'R':
      return "REGULAR";
    case 'F':
      return "FEE";
    default:
      // Types other than 'R' and 'F' are told apart by the subtype alone.
      return payment.character(ledger::kLedgerSubtype) == 'E' ? "EXPENSE" : "ADVANCE";
  }
}

long long appliedAmount(const LedgerRecord& payment) {
  return payment.paymentAmount() - payment.unappliedAmount();
}

std::optional<ReversalOutcome> reversePayment(FileSet& files, long clientRecord, long paymentRecord,
                                              long reference, long long shownApplied) {
  RecordFile& ledgerFile = files.file(FileId::Ledger);
  const ClientRecord client = files.readClient(clientRecord);
  LedgerRecord payment(ledgerFile.read(paymentRecord));
  if (payment.ledgerStatus() == 'D' || !payment.isPaymentEntry() ||
      payment.clientNumber() != client.clientNumber() || !reversible(payment))
    return std::nullopt;

  // Everything the reversal reads to decide what to write lies in the client's own
  // chains: the ledger chain with its back links, the payment in it, the receipt
  // allocation records.
  RecordFile& clients = files.file(FileId::Client);
  const ChainOwner owner{clients, clientRecord, client};
  const std::vector<long> chain = guardChain(ledgerFile, kLedgerChainRule, owner);
  if (std::find(chain.begin(), chain.end(), paymentRecord) == chain.end())
    refuseUpdate(
        ledgerFile, paymentRecord,
        "the payment is not in the ledger chain of client record " + std::to_string(clientRecord));
  guardChain(files.file(FileId::Allocation), kReceiptChainRule, owner, false);
  guardChain(files.file(FileId::PaymentAlloc), kPaymentAllocationChainRule,
             {ledgerFile, paymentRecord, payment});

  ReversalOutcome out;
  out.clientNumber = client.clientNumber();
  out.reference = reference;
  out.typeWord = paymentTypeWord(payment);
  out.date = storedText(payment, ledger::kLedgerDate, 6);
  out.statement = storedText(payment, ledger::kStatementNumber, 4);
  out.applyTo = storedText(payment, ledger::kApplyToStatement, 4);
  out.applied = appliedAmount(payment);

  payment.setLedgerStatus('D');
  ledgerFile.write(paymentRecord, payment);

  Reversal reversal(files, out);
  reversal.loadAllocations(payment);

  LedgerRecord entry;
  if (const long statement = payment.applyToStatement(); statement > 0) {
    ChainWalk walk = ledgerChain(files, client);
    while (walk.next(entry)) {
      if (entry.statementNumber() == statement && isLiveBill(entry)) {
        reversal.giveBack(entry, walk.recordNumber());
        break;
      }
    }
  }
  payment = LedgerRecord(ledgerFile.read(paymentRecord));
  ChainWalk back = ledgerChainBackward(files, payment.prevLedger());
  while (reversal.remaining() > 0 && back.next(entry))
    if (isLiveBill(entry)) reversal.giveBack(entry, back.recordNumber());
  payment = LedgerRecord(ledgerFile.read(paymentRecord));
  ChainWalk forward(ledgerFile, payment.nextLedger(), ledger::kNextLedger);
  while (reversal.remaining() > 0 && forward.next(entry))
    if (isLiveBill(entry)) reversal.giveBack(entry, forward.recordNumber());

  reversal.lowerReceiptTotals(client);

  const bool paymentEdited = shownApplied != out.allocatedTotal;
  const bool ledgerEdited = out.givenBack != out.allocatedTotal;
  const bool receiptsEdited = out.receiptTotal + out.progressFeesGivenBack != out.allocatedTotal;
  if (paymentEdited) out.warnings.emplace_back("THE PAYMENT RECORD WAS PREVIOUSLY EDITED.");
  if (ledgerEdited) out.warnings.emplace_back("A/R (LEDGER RECORDS) WAS PREVIOUSLY EDITED.");
  if (receiptsEdited)
    out.warnings.emplace_back("RECEIPT ALLOCATION INFORMATION WAS PREVIOUSLY EDITED.");
  if (paymentEdited || ledgerEdited || receiptsEdited)
    out.warnings.emplace_back("MANUAL ADJUSTMENTS MAY BE NECESSARY.");
  return out;
}

}  // namespace korva::reverse
