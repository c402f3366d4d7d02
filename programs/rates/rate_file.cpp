// Finding a client's rate record, and organizing the rate file.
//
// The organize sorts (client number, record number) pairs in memory, 16 bytes a
// record, and writes the kept records in that order into "qzclrate.new", started
// empty, in chunks: for each chunk the records it needs are read in ascending record
// order (sequential for the sorted part a file mostly is), gathered in a buffer and
// written at once. The new file is fsynced and takes the place of "qzclrate.dta"
// through the organize's transaction, which keeps the old file until the commit: a
// crash or an error anywhere leaves the old file or the new one, whole. The whole
// organize holds the network lock, so no station appends meanwhile.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "base/text.h"
#include "data/fileset.h"
#include "data/sysio.h"
#include "data/transaction.h"
#include "rates.h"
#include "runtime/editor.h"

namespace korva::rates {

namespace {

constexpr double kHighestClient = 999'999'999'999.0;
constexpr std::size_t kLength = clientrate::kLength;
// Records gathered per write of the new file (about 28 MiB). Once sorted, the keys
// shrink to 4-byte record numbers, so with a million records the organize stays well
// under 64 MiB; a file in random order is read once per chunk, a sorted one once.
constexpr std::size_t kChunkRecords = 163840;
// Records read at once while gathering a chunk (about 4 MiB).
constexpr long kReadRecords = 23831;

double clientOf(RecordFile& rates, long n) {
  return ClientRateRecord(rates.read(n)).rateClientNumber();
}

void requireSortedPart(RecordFile& rates, long sortedRateCount) {
  if (sortedRateCount + 1 > rates.recordCount() && sortedRateCount > 0)
    throw DataError(rates.name() + " record 1: sortedRateCount " + std::to_string(sortedRateCount) +
                    " lies past the end of the file (" + std::to_string(rates.recordCount()) +
                    " records)");
}

// The new file of an organize: written from empty in large pieces, through the
// write-path seam like every other change on disk.
class NewRateFile {
 public:
  NewRateFile(std::string path, ErrorTrap* trap) : path_(std::move(path)), trap_(trap) {
    withRetry(trap_, [&] {
      const bool leftover = ::access(path_.c_str(), F_OK) == 0;
      if (leftover)
        if (int err = sysio::unlinkPath(path_); err != 0 && err != ENOENT)
          fail(err, "cannot be replaced");
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0) fail(errno, "cannot be created");
      sysio::noteCreated(path_);
    });
  }
  ~NewRateFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  NewRateFile(const NewRateFile&) = delete;
  NewRateFile& operator=(const NewRateFile&) = delete;

  void write(long firstRecord, const std::uint8_t* data, std::size_t bytes) {
    const auto offset = static_cast<off_t>(firstRecord - 1) * static_cast<off_t>(kLength);
    withRetry(trap_, [&] {
      if (int err = sysio::pwriteAll(fd_, data, bytes, offset)) fail(err, "cannot be written");
    });
  }
  void sync() {
    withRetry(trap_, [&] {
      if (int err = sysio::fsyncFile(fd_)) fail(err, "cannot be made durable");
    });
  }
  void close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) fail(errno, "cannot be closed");
  }

 private:
  [[noreturn]] void fail(int err, const char* what) const {
    throw IoError(errorCodeFromErrno(err, false),
                  "qzclrate.new " + std::string(what) + " (" + std::strerror(err) + ")");
  }
  std::string path_;
  ErrorTrap* trap_;
  int fd_ = -1;
};

// The old file read in large pieces while the chunks are gathered: the records a
// chunk needs are asked for in ascending order, so every piece is read once a chunk.
class OldRateFile {
 public:
  OldRateFile(const std::string& path, ErrorTrap* trap) : trap_(trap) {
    withRetry(trap_, [&] {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) fail(errno);
    });
    piece_.resize(static_cast<std::size_t>(kReadRecords) * kLength);
  }
  ~OldRateFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OldRateFile(const OldRateFile&) = delete;
  OldRateFile& operator=(const OldRateFile&) = delete;

  const std::uint8_t* record(long n) {
    if (n < first_ || n >= first_ + held_) load(n);
    return piece_.data() + static_cast<std::size_t>(n - first_) * kLength;
  }

 private:
  void load(long n) {
    withRetry(trap_, [&] {
      std::size_t done = 0;
      const auto offset = static_cast<off_t>(n - 1) * static_cast<off_t>(kLength);
      while (done < piece_.size()) {
        const ssize_t got = ::pread(fd_, piece_.data() + done, piece_.size() - done,
                                    offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(errno);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
      }
      if (done < kLength)
        throw DataError("qzclrate.dta record " + std::to_string(n) +
                        " lies past the end of the file");
      first_ = n;
      held_ = static_cast<long>(done / kLength);
    });
  }
  [[noreturn]] void fail(int err) const {
    throw IoError(errorCodeFromErrno(err, false),
                  "qzclrate.dta cannot be read (" + std::string(std::strerror(err)) + ")");
  }
  ErrorTrap* trap_;
  int fd_ = -1;
  std::vector<std::uint8_t> piece_;
  long first_ = 0;
  long held_ = 0;
};

std::string count7(long n) {
  return padLeft(std::to_string(n), 7);
}

}  // namespace

bool noRates(const ClientRateRecord& r) {
  for (int i = 1; i <= clientrate::kSlots; ++i)
    if (!r.slotEmpty(i)) return false;
  return true;
}

bool validRateClient(const ClientRateRecord& r) {
  const double v = r.rateClientNumber();
  return v == std::floor(v) && v >= 1 && v <= kHighestClient;
}

long findRateRecord(RecordFile& rates, long sortedRateCount, long long target) {
  requireSortedPart(rates, sortedRateCount);
  const auto t = static_cast<double>(target);
  long low = 1, high = sortedRateCount;
  for (;;) {
    const long mid = (low + high) / 2;
    if (mid < 1) break;
    const double v = clientOf(rates, mid + 1);
    if (v > t) {
      high = mid - 1;
    } else if (v < t) {
      low = mid + 1;
    } else {
      return mid + 1;
    }
    if (low < high) continue;
    if (low == high && clientOf(rates, low + 1) == t) return low + 1;
    break;
  }
  for (long r = sortedRateCount + 2; r <= rates.recordCount(); ++r)
    if (clientOf(rates, r) == t) return r;
  return 0;
}

long firstSortedEntryFrom(RecordFile& rates, long sortedRateCount, long long beginning) {
  requireSortedPart(rates, sortedRateCount);
  if (beginning <= 0) return 1;
  const auto t = static_cast<double>(beginning);
  long low = 1, high = sortedRateCount + 1;  // the answer lies in [low, high]
  while (low < high) {
    const long mid = low + (high - low) / 2;
    if (clientOf(rates, mid + 1) >= t)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

std::vector<SortKey> organizeOrder(RecordFile& rates) {
  std::vector<SortKey> keys;
  const long n = static_cast<long>(rates.byteLength() / static_cast<long long>(kLength));
  ClientRateRecord r;
  for (long i = 2; i <= n; ++i) {
    rates.readInto(i, r);
    if (noRates(r) || !validRateClient(r)) continue;
    keys.emplace_back(static_cast<long long>(r.rateClientNumber()), i);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

OrganizeResult organizeRateFile(Frame& frame) {
  const MenuContext& ctx = frame.context();
  const std::string oldPath = dataFileName(ctx.dataPath, FileId::ClientRate);
  const std::string newPath = dataFileName(ctx.dataPath, FileId::ClientRateNew);
  frame.clearScreen();
  drawTitleBox(frame, "< ORGANIZING CLIENT RATE FILE >");
  frame.setNormal();

  FileSet lockOnly(ctx.dataPath, &frame);
  Transaction tx(lockOnly, "vxclrate", "organize client rate file");
  OrganizeResult result;
  std::error_code ec;
  const bool present = std::filesystem::exists(oldPath, ec);
  std::optional<RecordFile> rates;
  if (present) rates.emplace(oldPath, "qzclrate.dta", kLength, Access::ReadOnly, &frame);
  if (!rates || rates->byteLength() < static_cast<long long>(2 * kLength)) {
    frame.writeAt(500, "NO RECORDS IN CLIENT RATE FILE...");
    tx.commit();
    result.empty = true;
    return result;
  }

  frame.writeAt(500, "FILE NAME");
  frame.writeAt(521, "READING");
  frame.writeAt(531, "WRITING");
  frame.writeAt(600, "---------");
  frame.writeAt(621, "-------");
  frame.writeAt(631, "-------");
  frame.writeAt(700, "CLIENT RATE");

  std::vector<SortKey> keys = organizeOrder(*rates);
  result.read = static_cast<long>(rates->byteLength() / static_cast<long long>(kLength)) - 1;
  frame.writeAt(720, count7(result.read));

  // The order as record numbers only; the keys are no longer needed.
  std::vector<std::uint32_t> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    order[i] = static_cast<std::uint32_t>(keys[i].second);
  std::vector<SortKey>().swap(keys);

  NewRateFile out(newPath, &frame);
  OldRateFile in(oldPath, &frame);
  std::vector<std::uint8_t> buffer;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> wanted;  // record number, slot in the chunk
  for (std::size_t start = 0; start < order.size(); start += kChunkRecords) {
    const std::size_t count = std::min(kChunkRecords, order.size() - start);
    wanted.clear();
    for (std::size_t i = 0; i < count; ++i)
      wanted.emplace_back(order[start + i], static_cast<std::uint32_t>(i));
    std::sort(wanted.begin(), wanted.end());
    buffer.resize(count * kLength);
    for (const auto& [record, slot] : wanted)
      std::memcpy(buffer.data() + std::size_t{slot} * kLength, in.record(record), kLength);
    out.write(static_cast<long>(start) + 2, buffer.data(), buffer.size());
    result.written += static_cast<long>(count);
    frame.writeAt(730, count7(result.written));
    frame.terminal().showProgress(frame.screen());
  }
  ClientRateRecord header;
  header.setSortedRateCount(result.written);
  out.write(1, header.data(), kLength);
  out.sync();
  out.close();
  rates.reset();
  tx.replaceFile("qzclrate.new", "qzclrate.dta");
  tx.fact("records read", std::to_string(result.read));
  tx.fact("records written", std::to_string(result.written));
  tx.commit();
  return result;
}

}  // namespace korva::rates
