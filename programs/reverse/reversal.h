// Reversing one payment on the open files: the payment entry marked deleted, the
// amounts it paid given back to the client's bills category by category, and the
// receipt allocation totals lowered. No screen: the caller runs it inside its
// transaction and writes the outcome to the verification list.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/fileset.h"
#include "data/layouts.h"

namespace korva::reverse {

// Bill categories in the order in which they are given back to.
enum Category { kFees, kExpenses, kAdvances, kFinanceCharge, kFeeTax, kExpenseTax, kAdvanceTax };
inline constexpr int kCategoryCount = 7;

// Slots of the allocation table: timekeepers 1-999, then the letter codes.
inline constexpr int kSlotCount = 1008;
// The slot of an allocation code, 0 when the code has none.
int allocationSlot(std::string_view code);

// "REGULAR", "FEE", "EXPENSE" or "ADVANCE" for a payment entry.
std::string paymentTypeWord(const LedgerRecord& payment);
// paymentAmount - unappliedAmount.
long long appliedAmount(const LedgerRecord& payment);
// An applied payment without allocation records cannot be reversed.
inline bool reversible(const LedgerRecord& payment) {
  return appliedAmount(payment) <= 0 || payment.firstPaymentAllocation() != 0;
}

// What one bill received.
struct BillGiveBack {
  long record = 0;                                  // in "qzledger.dta"
  std::string statement;                            // statementNumber, 4 characters as stored
  std::array<long long, kCategoryCount> amounts{};  // due after - due before
  bool progress = false;                            // fees given back to a progress bill
  long long total = 0;
};

// The account of one reversal, for the verification list and the audit line.
struct ReversalOutcome {
  long long clientNumber = 0;
  long reference = 0;
  std::string typeWord;
  std::string date;       // ledgerDate MMDDYY
  std::string statement;  // the payment's statementNumber as stored
  std::string applyTo;    // applyToStatement as stored
  long long applied = 0;  // as re-read under the lock
  long long allocatedTotal = 0;
  long long givenBack = 0;
  long long receiptTotal = 0;
  long long progressFeesGivenBack = 0;
  std::vector<BillGiveBack> bills;
  std::vector<std::string> warnings;
};

// Reverses the payment at ledger record `paymentRecord` of the client at
// `clientRecord`, `reference` being its position in the client's ledger chain and
// `shownApplied` the applied amount shown before the confirmation. Re-reads the
// client and the payment first: when the entry is no longer a live, reversible
// payment of that client (another station got there first), nothing is written and
// the result is empty.
std::optional<ReversalOutcome> reversePayment(FileSet& files, long clientRecord, long paymentRecord,
                                              long reference, long long shownApplied);

}  // namespace korva::reverse
