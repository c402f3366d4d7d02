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
    if (pending_ != 0) file_.prefetch(pending_ + bias_);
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

}  // namespace korva
