/*
 * Keeps the figures of all timekeepers in one list, in filing order, packed into fixed-length
 * records of a scratch file. append collects entries in batch_ and flush writes them; startSection
 * goes back to the first entry, and next scans forward past other timekeepers' entries. Within a
 * section, clients must therefore be asked for in the order they were filed.
 */
#include "report/filed_figures.h"

#include <filesystem>

#include "base/amount.h"
#include "data/fileset.h"

namespace korva {

std::string filedFiguresPath(const MenuContext& context) {
  std::filesystem::path p(
      workFileName(context.dataPath, context.stationSuffix(), WorkFileId::Order));
  return p.replace_extension(".amt").string();
}

namespace {
constexpr long kPerRecord = static_cast<long>(FiledFigures::kPerRecord);
}

// The 11 bytes before the figures are the client's record number (8) and the timekeeper (3), so
// six figures make an entry of 59 bytes.
FiledFigures::FiledFigures(const std::string& path, std::size_t count, ErrorTrap* trap)
    : count_(count),
      entry_(11 + 8 * count),
      file_(path, std::filesystem::path(path).filename().string(), entry_ * kPerRecord,
            Access::Truncate, trap),
      batch_(entry_ * kPerRecord),
      buffer_(entry_ * kPerRecord) {
  // The open descriptor keeps the file; without a name it cannot be left behind.
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

void FiledFigures::append(long clientRecord, int timekeeper, std::span<const Money> figures) {
  // Stored amounts stay below 2^53; a client's figure past it comes from damaged ones.
  constexpr long long kExact = 1LL << 53;
  // Checking every kept figure before batch_ is touched means a throw leaves no half-written
  // entry.
  for (std::size_t i = 0; i < count_ && i < figures.size(); ++i) {
    const long long v = figures[i].hundredths();
    if (v > kExact || v < -kExact)
      throw DataError(recordLabel("qzclient.dta", clientRecord) + ": figure " +
                      std::to_string(i + 1) + " of the client, " + amountFigure(v, 2) +
                      ", is beyond what an 8-byte number holds exactly");
  }
  const std::size_t at = static_cast<std::size_t>(written_ % kPerRecord) * entry_;
  batch_.setPointer(at, clientRecord);
  batch_.setCount(at + 8, 3, timekeeper);
  for (std::size_t i = 0; i < count_; ++i)
    batch_.setWholeDouble(at + 11 + 8 * i, i < figures.size() ? figures[i].hundredths() : 0);
  ++written_;
  if (written_ % kPerRecord == 0) flush();
}

void FiledFigures::flush() {
  if (flushed_ == written_) return;
  // A partly filled record is written again under the same number once more entries join it, since
  // batch_ still holds the earlier ones. The copy in buffer_ is then out of date, so clearing
  // batchRecord_ makes next read it again.
  const long record = flushed_ / kPerRecord + 1;
  file_.write(record, batch_);
  if (batchRecord_ == record) batchRecord_ = 0;
  flushed_ = written_;
}

void FiledFigures::startSection(int t) {
  flush();
  timekeeper_ = t;
  position_ = 0;
}

bool FiledFigures::next(long clientRecord, std::span<Money> out) {
  while (position_ < flushed_) {
    const long record = position_ / kPerRecord + 1;
    if (batchRecord_ != record) {
      file_.readInto(record, buffer_);
      batchRecord_ = record;
    }
    const std::size_t at = static_cast<std::size_t>(position_ % kPerRecord) * entry_;
    ++position_;
    if (buffer_.count(at + 8, 3) != timekeeper_) continue;
    // The entry has already been passed, so a client that does not match uses it up and leaves out
    // untouched.
    if (buffer_.pointer(at) != clientRecord) return false;
    for (std::size_t i = 0; i < count_ && i < out.size(); ++i)
      out[i] = Money(buffer_.wholeDouble(at + 11 + 8 * i));
    return true;
  }
  return false;
}

}  // namespace korva
