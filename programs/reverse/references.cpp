/*
 * Flattens a client's ledger chain into a list, then finds a typed position in it or steps to the
 * nearest payment, carrying the outcome between calls in the caller's state.
 */
#include "references.h"

#include "data/operations.h"

namespace korva::reverse {

std::vector<LedgerEntry> ledgerEntries(FileSet& files, const ClientRecord& client) {
  std::vector<LedgerEntry> out;
  ChainWalk walk = ledgerChain(files, client);
  LedgerRecord r;
  while (walk.next(r))
    out.push_back({walk.recordNumber(), r.ledgerStatus() == 'D', r.isPaymentEntry()});
  return out;
}

Resolved resolveReference(const std::vector<LedgerEntry>& entries, ReferenceState& state,
                          long typed, Browse browse) {
  const long count = static_cast<long>(entries.size());
  long n = browse == Browse::None ? typed : state.current;
  Resolved out;
  for (;;) {
    // A field at 0 restarts browsing from the confirmed reference, provided the last look-up found
    // a payment.
    if (browse != Browse::None && n == 0 && state.lastWasPayment) n = state.confirmed;
    if (browse == Browse::Forward && !state.pastEnd) ++n;
    if (browse == Browse::Backward && n >= 1) --n;
    if (n <= 0 || n > count) {
      state.pastEnd = n > count;
      if (n > count) n = count + 1;
      out = {ReferenceStatus::NotOnFile, n < 0 ? 0 : n, 0};
      break;
    }
    // Cleared so that the loop can step past a skipped entry: with three entries, the last a bill,
    // Forward from 2 passes 3 and settles at 4, where a further Forward stays.
    state.pastEnd = false;
    const LedgerEntry& e = entries[static_cast<std::size_t>(n - 1)];
    if (browse != Browse::None && (e.deleted || !e.payment)) continue;
    out = {e.deleted   ? ReferenceStatus::Deleted
           : e.payment ? ReferenceStatus::Payment
                       : ReferenceStatus::NotAPayment,
           n, e.record};
    break;
  }
  state.current = out.reference;
  state.lastWasPayment = out.status == ReferenceStatus::Payment;
  return out;
}

}  // namespace korva::reverse
