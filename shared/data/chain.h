// The one walker of every linked chain in the data files (client number and name
// chains, fee, cost/payment and ledger chains, description lines, payment and receipt
// allocations).
//
// A chain of a damaged file may loop or point past the end of its file. The walker
// bounds every walk: a chain cannot hold more records than its file, and a loop is
// caught early (Brent's method: one comparison per step, no memory). Either fault,
// and a pointer past the end, is a DataError "<file> record <n>: <what>" that marks
// the file set damaged, so nothing is written afterwards.
//
// Usage:
//   ChainWalk walk(fees, client.firstFee(), fee::kNextFee);
//   FeeRecord fee;
//   while (walk.next(fee)) { ... walk.recordNumber() ... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/layouts.h"
#include "data/record.h"
#include "data/recordfile.h"

namespace korva {

class ChainWalk {
 public:
  // Walks `file` from pointer `first` (0 = empty chain), taking each record's next
  // pointer at `nextOffset`. `pointerBias` maps a pointer p to record p + bias (1 in
  // the receipt allocation file, whose record 1 is a header; 0 elsewhere).
  ChainWalk(RecordFile& file, long first, std::size_t nextOffset, long pointerBias = 0);

  // Reads the next record of the chain into `out`; false at the end of the chain.
  bool next(Record& out);
  // The same, showing the record in place (RecordFile::readInPlace): for a loop that
  // reads nothing else of this file while it uses `out`.
  bool nextInPlace(Record& out);

  // Pointer / record number of the record last read by next() (0 before the first).
  long pointer() const { return current_; }
  long recordNumber() const { return current_ == 0 ? 0 : current_ + bias_; }
  // Records read so far.
  long steps() const { return steps_; }

 private:
  bool step(Record& out, bool inPlace) {
    const long p = pending_;
    if (p == 0) return false;
    check(p);
    if (inPlace)
      file_.readInPlace(p + bias_, out);
    else
      file_.readInto(p + bias_, out);
    current_ = p;
    ++steps_;
    pending_ = 0;  // a damaged pointer below must not be followed on a later call
    pending_ = out.pointer(nextOffset_);
    return true;
  }
  // Throws if pointer p cannot be followed from the current record (the chain head
  // before the first).
  void check(long p) {
    const long record = p + bias_;
    // Brent's cycle test: compare with the pointer saved at the last power of two.
    if (record < 1 || record > file_.wholeRecords() || p == saved_ ||
        steps_ >= file_.recordCount() || lambda_ + 1 >= power_)
      checkFurther(p);
    else
      ++lambda_;
  }
  void checkFurther(long p);

  RecordFile& file_;
  std::size_t nextOffset_;
  long bias_;
  long pending_;  // pointer the next call reads
  long current_ = 0;
  long steps_ = 0;
  long saved_ = 0;  // Brent: the pointer remembered at the last power of two
  long power_ = 1;
  long lambda_ = 0;
};

// Checks one step of a chain taken outside a ChainWalk (nextClient/previousClient):
// pointer `p` read from record `from` of `file` must be 0 or a record of the file,
// and not `from` itself. Throws DataError otherwise.
void checkChainStep(RecordFile& file, long from, long p, long pointerBias = 0);

// --- The guard of the updates ----------------------------------------------------------
// What an update reads to decide what to write, and what it writes, belongs to the
// chain it is reached through; what it appends is free. Every updating program checks
// both with the functions below, under the lock and before its first write, so damaged
// data refuses the whole update and spreads nowhere. A refusal is a DataError
// "<file> record <n>: <field> ... (<expected>); the update was refused, nothing was
// written: run vxcheck", which marks the file set damaged. The integrity check
// (vxcheck) words the same faults through the chainFault functions.

// A fault of a chain: the record where it lies, what is wrong and what was expected.
struct ChainFault {
  long record = 0;
  std::string what;
  std::string expected;
};
// Record `record` of a client's chain carries another client number than the owner's
// (`ownerNumber`: the 8 bytes of the owner's clientNumber, client record `ownerRecord`).
std::optional<ChainFault> ownerFault(const Record& r, long record, const std::uint8_t* ownerNumber,
                                     long ownerRecord);
// Back pointer `field` of `record` reads `stored`; the record before it in the chain is
// `before` (0: it is the first).
std::optional<ChainFault> backFault(const char* field, long record, long stored, long before);
// Tail pointer `field` of client record `ownerRecord` reads `stored`; its `chain` ends at
// `last` (record numbers, or pointers when `pointers`).
std::optional<ChainFault> tailFault(const char* field, long ownerRecord, long stored, long last,
                                    const char* chain, bool pointers);

// One kind of chain a client record starts. A field with a null name is not there.
struct ChainRule {
  const char* chain;  // "fee chain", for messages
  RecordField head;   // in the client record
  RecordField tail;   // in the client record
  RecordField next;   // in each record of the chain
  RecordField back;   // in each record: the one before it
  long bias = 0;      // pointer p is record p + bias
  bool owned = true;  // each record carries its client's number at offset 0
};
inline constexpr RecordField kNoField{nullptr, 0, 0, FieldKind::NotUsed};
inline constexpr ChainRule kFeeChainRule{"fee chain", client::kFirstFee, client::kLastFee,
                                         fee::kNextFee, kNoField};
inline constexpr ChainRule kCostChainRule{"cost/payment chain", client::kFirstCost,
                                          client::kLastCost, cost::kNextCost, kNoField};
inline constexpr ChainRule kLedgerChainRule{"ledger chain", client::kFirstLedger, kNoField,
                                            ledger::kNextLedger, ledger::kPrevLedger};
inline constexpr ChainRule kReceiptChainRule{"receipt allocation chain",
                                             client::kFirstAllocationRecord,
                                             client::kLastAllocationRecord,
                                             pymt::kNext,
                                             kNoField,
                                             pymt::kPointerBias};
// A payment's allocations hang off its ledger entry.
inline constexpr ChainRule kPaymentAllocationChainRule{"payment allocation chain",
                                                       ledger::kFirstPaymentAllocation,
                                                       kNoField,
                                                       pymalc::kNext,
                                                       kNoField,
                                                       0,
                                                       false};
// A description chain hangs off an entry (`head` of the fee or cost record).
inline constexpr ChainRule kFeeDescChainRule{
    "description chain", fee::kFirstFeeDesc, kNoField, desc::kLineNext, kNoField, 0, false};
inline constexpr ChainRule kCostDescChainRule{
    "description chain", cost::kFirstCostDesc, kNoField, desc::kLineNext, kNoField, 0, false};

// The owner of a chain: record `record` of `file` (a client, or an entry for its
// description).
struct ChainOwner {
  RecordFile& file;
  long record;
  const Record& bytes;
};

// Walks the chain `rule` of `owner` in `file` and returns its record numbers in order.
// Refuses (see above) a record outside the file, a walk that loops, a record beyond
// `mark` (when above 0: records above a high-water mark are free space), one that
// carries another client number, a back pointer that disagrees, and, when `withTail`,
// a tail pointer that is not the chain's last record.
std::vector<long> guardChain(RecordFile& file, const ChainRule& rule, const ChainOwner& owner,
                             bool withTail = true, long mark = 0);

// The header count `field` of record `at` of `header` reads `count`, and claims records
// 1 + bias .. count + bias of `file`: refused when the file lacks any of them.
void guardClaimed(RecordFile& file, long bias, long count, RecordFile& header, long at,
                  const RecordField& field);
// `added` records are appended at mark + 1 ... of `file` (pointers, record p + bias),
// the mark being header count `field` of record `at` of `header`: refused unless they
// are free, past the end of the file, and the raised count fits its field.
void guardAppend(RecordFile& file, long bias, long mark, long added, RecordFile& header, long at,
                 const RecordField& field);

// Count text `field` of record `at` of `file` reads `count` and is raised by `added`:
// refused when the raised count does not fit the field.
void guardRoom(RecordFile& file, long at, const RecordField& field, long count, long added);

// Refuses the update for a fault found at record `record` of `file`.
[[noreturn]] void refuseUpdate(RecordFile& file, long record, const std::string& what,
                               const std::string& expected = "");

}  // namespace korva
