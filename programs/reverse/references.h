// Choosing a payment by its reference number: its position in the client's ledger
// chain, counted from 1 at firstLedger. Every entry counts (bills, payments, other
// entries, deleted ones); browsing passes over deleted entries and entries that are
// not payments in the direction of travel.
#pragma once

#include <vector>

#include "data/fileset.h"
#include "data/layouts.h"

namespace korva::reverse {

// One entry of a client's ledger chain, as far as choosing a payment needs it.
struct LedgerEntry {
  long record = 0;
  bool deleted = false;
  bool payment = false;
};
// The client's ledger chain in order (a bounded, loop-checked walk).
std::vector<LedgerEntry> ledgerEntries(FileSet& files, const ClientRecord& client);

enum class Browse { None, Forward, Backward };
enum class ReferenceStatus { NotOnFile, Deleted, NotAPayment, Payment };

// What the reference field keeps for the client being worked on.
struct ReferenceState {
  long current = 0;            // the number in the field
  long confirmed = 0;          // the reference that last reached the confirmation
  bool lastWasPayment = true;  // the last look-up found a payment (true before any)
  bool pastEnd = false;        // the last look-up ran past the end of the chain
};

struct Resolved {
  ReferenceStatus status = ReferenceStatus::NotOnFile;
  long reference = 0;  // the number to show
  long record = 0;     // ledger record of the entry, 0 when none
};

// Resolves the typed number (Browse::None) or steps from state.current, and leaves
// the outcome in `state`. A number beyond the last entry settles one past it, so
// that browsing backward from there reaches the last entry.
Resolved resolveReference(const std::vector<LedgerEntry>& entries, ReferenceState& state,
                          long typed, Browse browse);

}  // namespace korva::reverse
