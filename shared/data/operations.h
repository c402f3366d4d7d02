// Operations on the transaction files and small tables: chain walks, the work in
// process and unposted payment tests, timekeepers, descriptions, transaction codes,
// payment and receipt allocations, and appending records at the high-water marks.
//
// Every walk is a ChainWalk (chain.h): bounded, loop-checked, damaged data reported
// with file and record. Writes go through RecordFile::write.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/chain.h"
#include "data/fileset.h"
#include "data/layouts.h"

namespace korva {

// --- Chains of a client ------------------------------------------------------------
// Fee chain from client.firstFee() in "qzfee.dta".
ChainWalk feeChain(FileSet& files, const ClientRecord& client);
// Cost/payment chain from client.firstCost() in "qzexp.dta".
ChainWalk costChain(FileSet& files, const ClientRecord& client);
// Ledger chain from client.firstLedger() in "qzledger.dta".
ChainWalk ledgerChain(FileSet& files, const ClientRecord& client);
// Ledger chain backwards along prevLedger, from ledger record `from`.
ChainWalk ledgerChainBackward(FileSet& files, long from);
// A payment's allocations from its firstPaymentAllocation in "qzpymalc.dta".
ChainWalk paymentAllocationChain(FileSet& files, const LedgerRecord& payment);
// A client's receipt allocations in "qzpymt.dta"; recordNumber() is pointer + 1.
ChainWalk receiptAllocationChain(FileSet& files, const ClientRecord& client);
// Walks over any file whose records chain at `nextOffset`, for work copies.
inline ChainWalk chainOf(RecordFile& file, long first, std::size_t nextOffset) {
  return ChainWalk(file, first, nextOffset);
}

// --- Tests ---------------------------------------------------------------------------
// Entries transferred away (transferredFlag "Y") pass none of these: the reports
// skip them, their copies count in the other client's chain.
// Not "D", billCode neither "1" nor "2" (progress fees included: feeKind "6").
bool isWorkInProcess(const FeeRecord& fee);
// As for fees, and not a payment (entryKind "1", "2", "3").
bool isWorkInProcess(const CostRecord& cost);
// A payment (kind 1-3), status "P" or "U", amount not 0, entryDate key not after
// `reportDateKey` (the sortable key C+YYMMDD of the report date).
bool isUnpostedPayment(const CostRecord& cost, std::string_view reportDateKey);
// Sortable key of a stored MMDDYY date: C + YYMMDD, C "1" for years below 70
// (the runtime's storedDateKey).
std::string sortableDateKey(std::string_view mmddyy);

// --- Timekeepers --------------------------------------------------------------------
struct Timekeeper {
  std::string name;      // timekeeperName, 20 characters
  std::string initials;  // timekeeperInitials, 3 characters
};
// Record n of "qzempl.dta" (callers pass 1 <= n <= highestTimekeeper).
Timekeeper readTimekeeper(FileSet& files, int n);
// 1 <= n <= highestTimekeeper and the name does not begin with "*".
bool timekeeperOnFile(FileSet& files, int n, int highestTimekeeper);
// Binary search of "qzempl.key"; the timekeeper number, or nothing.
std::optional<int> findTimekeeperByInitials(FileSet& files, std::string_view typed);

// --- Descriptions and transaction codes ---------------------------------------------
// The 50-character lines of the chain from `first` in a description file
// (FileId::FeeDesc, CostDesc or TransCodeDesc).
std::vector<std::string> readDescriptionChain(FileSet& files, FileId file, long first);
struct TransactionCode {
  std::string description;  // tcodeDescription
  long firstDesc = 0;       // tcodeFirstDesc
};
// Code 0, a code past the end of "qztcode.dta" and a deleted code are not found.
std::optional<TransactionCode> findTransactionCode(FileSet& files, int code);
// Own description chain when its pointer is not 0, else its code's lines (first line
// and the chain in "qztcdesc.dta"), else none.
std::vector<std::string> transactionDescription(FileSet& files, const FeeRecord& fee);
std::vector<std::string> transactionDescription(FileSet& files, const CostRecord& cost);
struct DescriptionCopy {
  long first = 0;    // first record of the copy, 0 when the source was empty
  long written = 0;  // records written: the caller raises the high-water mark by it
};
// Copies the chain from `first` in FeeDesc or CostDesc to records highWater+1...,
// linked in the same order; the source is untouched. The header is NOT written.
DescriptionCopy copyDescriptionChain(FileSet& files, FileId file, long first, long highWater);

// --- Receipt allocations ("qzpymt.dta") --------------------------------------------
// Header count (0 for an empty file).
long allocationRecordCount(FileSet& files);
// Pointer of the client's record for `code` (last match wins), or nothing.
struct FoundAllocation {
  long pointer = 0;
  ReceiptAllocationRecord record;
};
std::optional<FoundAllocation> findReceiptAllocation(FileSet& files, const ClientRecord& client,
                                                     std::string_view code);
// Appends `record` for the client at clientRecord (record number in "qzclient.dta"):
// new pointer = header count + 1, written back; the old last record is linked to it;
// the client's links are set and the client written. Returns the new pointer.
// `client` is updated in place to what was written.
long appendReceiptAllocation(FileSet& files, long clientRecord, ClientRecord& client,
                             ReceiptAllocationRecord record);
// Re-reads pointer p, replaces bytes 0-90 and 99-122 with `values`' and keeps the
// nextAllocationRecord just read; writes it back.
void updateReceiptAllocation(FileSet& files, long pointer, const ReceiptAllocationRecord& values);

// --- Transferring an entry to another client ----------------------------------------
enum class EntryKind { Fee, Cost };
struct TransferredEntry {
  long newRecord = 0;         // the copy's record number in qzfee.dta / qzexp.dta
  long newCount = 0;          // the new client's feeCount / costCount afterwards
  long descriptionLines = 0;  // lines of the description copied
};
// The bill code an entry keeps after it was transferred away: the last digit of its
// numeric value + 4 (blank or "0" gives "4", "1" gives "5", "2" gives "6").
char transferredBillCode(char billCode);
// Moves entry `oldRecord` to the client at record `newClientRecord`, writing in this
// order: its description copied at the description high-water mark; the copy at the
// record high-water mark + 1 (the new client's number and record, its own description,
// next pointer 0), linked at the new client's tail; the new client's tail and count;
// the old entry marked deleted and transferred (status "D", flag "Y", bill code
// raised by 4, the new client's record), left in its chain; the header's two marks.
// Everything is re-read from the files, so it belongs inside the update's transaction.
TransferredEntry transferEntry(FileSet& files, EntryKind kind, long oldRecord,
                               long newClientRecord);

// --- Appending transactions (data-set builders; the transfer keeps its own order) ---
// New record at the header's count + 1, linked at the tail of the client's chain;
// the client's last/first pointers and count raised, client and header written.
// Return the new record number; `client` is updated to what was written.
long appendFee(FileSet& files, long clientRecord, ClientRecord& client, FeeRecord fee);
long appendCost(FileSet& files, long clientRecord, ClientRecord& client, CostRecord cost);
// New ledger record after the file's last record, linked at the chain's tail
// (prevLedger set); the client written when it was the first entry.
long appendLedger(FileSet& files, long clientRecord, ClientRecord& client, LedgerRecord entry);
// Appends a payment allocation chain (in order) after the last record of
// "qzpymalc.dta" and sets `payment`'s firstPaymentAllocation (the caller writes it).
long appendPaymentAllocations(FileSet& files, LedgerRecord& payment,
                              const std::vector<PaymentAllocationRecord>& allocations);
// Appends a description chain to FeeDesc or CostDesc at the header's high-water
// mark, raising it and writing the header; returns the first record (0 for none).
long appendDescription(FileSet& files, FileId file, const std::vector<std::string>& lines);
// Appends a client at clientRecordCount + 1 (chain pointers as given: use
// rebuildClientOrder afterwards) and raises the header count. Returns its record.
long appendClient(FileSet& files, const ClientRecord& client);

}  // namespace korva
