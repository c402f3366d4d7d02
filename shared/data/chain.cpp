/*
 * Reads linked chains record by record and stops at pointers that cannot be right. step() tests
 * each pointer with the inline check() and calls checkFurther() when a limit is reached;
 * checkChainStep() does the same for one step taken without a walk. A fault marks the file's
 * integrity state before it throws.
 */
#include "data/chain.h"

#include <string>

namespace korva {

namespace {

[[noreturn]] void chainDamaged(RecordFile& file, long record, const std::string& what) {
  std::string message = recordLabel(file.name(), record) + ": " + what;
  file.integrity()->markDamaged(message);
  throw DataError(message);
}

}  // namespace

ChainWalk::ChainWalk(RecordFile& file, long first, std::size_t nextOffset, long pointerBias)
    : file_(file), nextOffset_(nextOffset), bias_(pointerBias), pending_(first) {}

// A call here need not mean a fault: check() also comes when the saved pointer is due to move, so
// each test is made again.
void ChainWalk::checkFurther(long p) {
  const long record = p + bias_;
  const long fromRecord = current_ == 0 ? 0 : current_ + bias_;
  if (!file_.holds(record)) {
    if (fromRecord == 0)
      chainDamaged(file_, record,
                   "chain starts past the end of the file (" + std::to_string(file_.recordCount()) +
                       " records)");
    chainDamaged(file_, fromRecord,
                 "chain points past the end of the file (record " + std::to_string(record) +
                     " of " + std::to_string(file_.recordCount()) + ")");
  }
  if (saved_ != 0 && p == saved_)
    chainDamaged(file_, fromRecord, "chain loops (back to record " + std::to_string(record) + ")");
  // Pointers 1, 3, 7, 15 ... of the walk get saved, as power_ doubles and lambda_ restarts at 0
  // each time.
  if (++lambda_ >= power_) {
    saved_ = p;
    power_ *= 2;
    lambda_ = 0;
  }
  // A chain cannot hold more records than its file.
  if (steps_ >= file_.recordCount())
    chainDamaged(file_, fromRecord, "chain loops (longer than its file)");
}

bool ChainWalk::next(Record& out) {
  return step(out, false);
}

bool ChainWalk::nextInPlace(Record& out) {
  return step(out, true);
}

void checkChainStep(RecordFile& file, long from, long p, long pointerBias) {
  if (p == 0) return;
  long record = p + pointerBias;
  long fromRecord = from + pointerBias;
  // One step keeps no history, so the loop it can see is a record pointing to itself.
  if (p == from) chainDamaged(file, fromRecord, "chain loops (points to itself)");
  if (!file.holds(record))
    chainDamaged(file, fromRecord,
                 "chain points past the end of the file (record " + std::to_string(record) +
                     " of " + std::to_string(file.recordCount()) + ")");
}

}  // namespace korva
