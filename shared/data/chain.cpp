#include "data/chain.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "data/mbf.h"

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

// --- The guard of the updates ----------------------------------------------------------

std::optional<ChainFault> ownerFault(const Record& r, long record, const std::uint8_t* ownerNumber,
                                     long ownerRecord) {
  if (std::memcmp(r.data(), ownerNumber, kMbfDoubleSize) == 0 ||
      r.mbfDouble(0) == decodeMbfDouble(ownerNumber))
    return std::nullopt;
  return ChainFault{record,
                    "clientNumber " + fieldText(r, RecordField{"", 0, 8, FieldKind::ClientNumber}) +
                        " in the chain of client record " + std::to_string(ownerRecord),
                    "the number of the client whose chain holds it"};
}

std::optional<ChainFault> backFault(const char* field, long record, long stored, long before) {
  if (stored == before) return std::nullopt;
  return ChainFault{record, std::string(field) + " " + std::to_string(stored),
                    before == 0 ? "0 (the first entry of the chain)"
                                : std::to_string(before) + " (the entry before it)"};
}

std::optional<ChainFault> tailFault(const char* field, long ownerRecord, long stored, long last,
                                    const char* chain, bool pointers) {
  if (stored == last) return std::nullopt;
  return ChainFault{ownerRecord,
                    std::string(field) + " " + std::to_string(stored) + " but its " + chain +
                        " ends at " + (pointers ? "pointer " : "record ") + std::to_string(last),
                    pointers ? "the last pointer of the chain" : "the last record of the chain"};
}

void refuseUpdate(RecordFile& file, long record, const std::string& what,
                  const std::string& expected) {
  std::string message =
      (record == 0 ? file.name() : recordLabel(file.name(), record)) + ": " + what;
  if (!expected.empty()) message += " (" + expected + ")";
  message += "; the update was refused, nothing was written: run vxcheck";
  file.integrity()->markDamaged(message);
  throw DataError(message);
}

namespace {

[[noreturn]] void refuse(RecordFile& file, const ChainFault& f) {
  refuseUpdate(file, f.record, f.what, f.expected);
}

}  // namespace

std::vector<long> guardChain(RecordFile& file, const ChainRule& rule, const ChainOwner& owner,
                             bool withTail, long mark) {
  std::vector<long> records;
  std::unordered_set<long> seen;
  const std::uint8_t* number = owner.bytes.data() + client::kClientNumber.offset;
  // Where the pointer being followed was read: the owner's head, then each record.
  RecordFile* from = &owner.file;
  long fromRecord = owner.record;
  const char* field = rule.head.name;
  Record r;
  for (long p = owner.bytes.pointer(rule.head); p != 0; p = r.pointer(rule.next)) {
    const long rec = p + rule.bias;
    if (rec < 1 || !file.holds(rec))
      refuseUpdate(*from, fromRecord,
                   std::string(field) + " " + std::to_string(p) + " points past the end of " +
                       file.name() + " (" + std::to_string(file.recordCount()) + " records)",
                   "a record of the file or 0");
    if (!seen.insert(rec).second)
      refuseUpdate(*from, fromRecord,
                   std::string(field) + " loops back to record " + std::to_string(rec),
                   "a chain without loops");
    file.readInto(rec, r);
    if (mark > 0 && p > mark)
      refuseUpdate(file, rec, "in use beyond the header mark " + std::to_string(mark),
                   "a mark at least as high as every record in use");
    if (rule.owned)
      if (auto f = ownerFault(r, rec, number, owner.record)) refuse(file, *f);
    if (rule.back.name != nullptr)
      if (auto f = backFault(rule.back.name, rec, r.pointer(rule.back),
                             records.empty() ? 0 : records.back()))
        refuse(file, *f);
    records.push_back(rec);
    from = &file;
    fromRecord = rec;
    field = rule.next.name;
  }
  if (withTail && rule.tail.name != nullptr) {
    const long last = records.empty() ? 0 : records.back() - rule.bias;
    if (auto f = tailFault(rule.tail.name, owner.record, owner.bytes.pointer(rule.tail), last,
                           rule.chain, rule.bias != 0))
      refuse(owner.file, *f);
  }
  return records;
}

void guardClaimed(RecordFile& file, long bias, long count, RecordFile& header, long at,
                  const RecordField& field) {
  file.refresh();
  const long held = std::max(0L, file.recordCount() - bias);
  if (count > held)
    refuseUpdate(header, at,
                 std::string(field.name) + " " + std::to_string(count) + " but " + file.name() +
                     " holds " + std::to_string(held) + " records",
                 "at most the records of the file");
}

void guardAppend(RecordFile& file, long bias, long mark, long added, RecordFile& header, long at,
                 const RecordField& field) {
  file.refresh();
  const long held = std::max(0L, file.recordCount() - bias);
  if (mark < held)
    refuseUpdate(header, at,
                 std::string(field.name) + " " + std::to_string(mark) + " but " + file.name() +
                     " holds " + std::to_string(held) +
                     " records: an append would overwrite record " +
                     std::to_string(mark + 1 + bias),
                 "a mark at least as high as every record of the file");
  guardRoom(header, at, field, mark, added);
}

void guardRoom(RecordFile& file, long at, const RecordField& field, long count, long added) {
  long long highest = 1;
  for (std::size_t i = 0; i < field.width; ++i) highest *= 10;
  if (static_cast<long long>(count) + added > highest - 1)
    refuseUpdate(file, at,
                 std::string(field.name) + " " + std::to_string(count) + " leaves no room for " +
                     std::to_string(added) + (added == 1 ? " more record" : " more records"),
                 "a count of at most " + std::to_string(field.width) + " digits");
}

}  // namespace korva
