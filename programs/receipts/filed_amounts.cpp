/*
 * Keeps the filed clients' amounts in a file without a name, 128 entries to a record. append()
 * fills batch_ and flush() writes it out, while next() reads through the separate buffer_, so
 * reading back does not disturb a batch being filled. startSection() must come before next(),
 * because it flushes a part-filled batch and rewinds.
 */
#include "filed_amounts.h"

#include <filesystem>

#include "data/fileset.h"

namespace korva::receipts {

std::string filedAmountsPath(const MenuContext& context) {
  std::filesystem::path p(workFileName(context.dataPath, context.stationSuffix(), WorkFileId::Order));
  return p.replace_extension(".amt").string();
}

namespace {
constexpr long kPerRecord = static_cast<long>(FiledAmounts::kPerRecord);
}

FiledAmounts::FiledAmounts(const std::string& path, ErrorTrap* trap)
    : file_(path, std::filesystem::path(path).filename().string(), kEntry * kPerRecord,
            Access::Truncate, trap) {
  // The open descriptor keeps the file; without a name it cannot be left behind.
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

void FiledAmounts::append(long clientRecord, int timekeeper, const Amounts& amounts) {
  // With 130 entries already filed, the next goes to slot 130 % 128 = 2, at byte 2 * 59 = 118.
  const std::size_t at = static_cast<std::size_t>(written_ % kPerRecord) * kEntry;
  batch_.setPointer(at, clientRecord);
  batch_.setCount(at + 8, 3, timekeeper);
  for (std::size_t i = 0; i < kAmounts; ++i) batch_.setWholeDouble(at + 11 + 8 * i, amounts[i]);
  ++written_;
  if (written_ % kPerRecord == 0) flush();
}

void FiledAmounts::flush() {
  if (flushed_ == written_) return;
  // With 133 entries filed and 128 written, this gives record 2; later entries rewrite that same
  // record until it is full.
  const long record = flushed_ / kPerRecord + 1;
  file_.write(record, batch_);
  // The copy in buffer_ is out of date once its record is rewritten.
  if (batchRecord_ == record) batchRecord_ = 0;
  flushed_ = written_;
}

void FiledAmounts::startSection(int t) {
  flush();
  timekeeper_ = t;
  position_ = 0;
}

std::optional<FiledAmounts::Amounts> FiledAmounts::next(long clientRecord) {
  while (position_ < flushed_) {
    const long record = position_ / kPerRecord + 1;
    if (batchRecord_ != record) {
      file_.readInto(record, buffer_);
      batchRecord_ = record;
    }
    const std::size_t at = static_cast<std::size_t>(position_ % kPerRecord) * kEntry;
    ++position_;
    if (buffer_.count(at + 8, 3) != timekeeper_) continue;
    if (buffer_.pointer(at) != clientRecord) return std::nullopt;
    Amounts a{};
    for (std::size_t i = 0; i < kAmounts; ++i) a[i] = buffer_.wholeDouble(at + 11 + 8 * i);
    return a;
  }
  return std::nullopt;
}

}  // namespace korva::receipts
