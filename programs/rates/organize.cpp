// Organizing the rate file: an external merge sort of the records themselves, so that
// memory stays the same whatever the size of the file.
//
// The old file is read in file order, a run of records at a time. Each run is sorted
// in memory by client number (a stable radix sort of 8-byte keys: the client number
// and the record's place in the run) and written after the header's place in
// "qzclrate.new". A run that starts at or above the client number the previous one
// ended with continues it, so a sorted file, the usual state, is read once and written
// once. At the first run that does not, the file of runs becomes the sort work file,
// later runs go there packed (a slot left empty as the maintenance leaves it takes no
// room), and a new "qzclrate.new" is written by merging the runs: always the head of
// the run of the smallest client number and, on a tie, of the earlier run. Either way
// the order is client number, then record number.
//
// "qzclrate.new" is started empty and fsynced, and takes the place of "qzclrate.dta"
// through the organize's transaction, which keeps the old file until the commit: a
// crash or an error anywhere leaves the old file or the new one, whole. The whole
// organize holds the network lock, so no station appends meanwhile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/text.h"
#include "data/fileset.h"
#include "data/mbf.h"
#include "data/sysio.h"
#include "data/transaction.h"
#include "rates.h"
#include "runtime/editor.h"

namespace korva::rates {

namespace {

constexpr std::size_t kLength = clientrate::kLength;
// A sort key: the client number above the record's place in its run.
constexpr int kPlaceBits = 24;
constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << kPlaceBits) - 1;

// A record in a packed run: the client number, a bit for each slot that is empty as
// the maintenance leaves it (three blanks and a zero rate), then the other slots.
constexpr std::size_t kSlotsAt = clientrate::kClientNumber + kMbfDoubleSize;
constexpr std::size_t kPackedMost = kLength + 4;  // every slot kept, and the 4 bytes of bits
constexpr std::uint8_t kEmptySlot[clientrate::kSlotSize] = {' ', ' ', ' ', 0, 0, 0, 0};
static_assert(kSlotsAt == clientrate::slotTimekeeper(1));

std::size_t pack(const std::uint8_t* record, std::uint8_t* out) {
  std::memcpy(out, record, kSlotsAt);
  std::uint32_t empty = 0;
  std::uint8_t* to = out + kSlotsAt + 4;
  for (int i = 0; i < clientrate::kSlots; ++i) {
    const std::uint8_t* slot =
        record + kSlotsAt + clientrate::kSlotSize * static_cast<std::size_t>(i);
    if (std::memcmp(slot, kEmptySlot, clientrate::kSlotSize) == 0) {
      empty |= std::uint32_t{1} << i;
    } else {
      std::memcpy(to, slot, clientrate::kSlotSize);
      to += clientrate::kSlotSize;
    }
  }
  std::memcpy(out + kSlotsAt, &empty, 4);
  return static_cast<std::size_t>(to - out);
}

std::size_t unpack(const std::uint8_t* in, std::uint8_t* record) {
  std::memcpy(record, in, kSlotsAt);
  std::uint32_t empty = 0;
  std::memcpy(&empty, in + kSlotsAt, 4);
  const std::uint8_t* from = in + kSlotsAt + 4;
  for (int i = 0; i < clientrate::kSlots; ++i) {
    std::uint8_t* slot = record + kSlotsAt + clientrate::kSlotSize * static_cast<std::size_t>(i);
    if ((empty >> i & 1) != 0) {
      std::memcpy(slot, kEmptySlot, clientrate::kSlotSize);
    } else {
      std::memcpy(slot, from, clientrate::kSlotSize);
      from += clientrate::kSlotSize;
    }
  }
  return static_cast<std::size_t>(from - in);
}

[[noreturn]] void failOn(const std::string& name, int err, const std::string& what) {
  throw IoError(errorCodeFromErrno(err, false),
                name + " " + what + " (" + std::strerror(err) + ")");
}

// A file read in large pieces.
class InputFile {
 public:
  InputFile(std::string path, std::string name, ErrorTrap* trap)
      : name_(std::move(name)), trap_(trap) {
    withRetry(trap_, [&] {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) failOn(name_, errno, "cannot be opened");
    });
  }
  ~InputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  long records() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) failOn(name_, errno, "cannot be read");
    return static_cast<long>(st.st_size / static_cast<off_t>(kLength));
  }
  // Records first .. first + count - 1, all of which the file must hold.
  void read(long first, std::uint8_t* into, std::size_t count) {
    readBytes(static_cast<off_t>(first - 1) * static_cast<off_t>(kLength), into, count * kLength);
  }
  void readBytes(off_t offset, std::uint8_t* into, std::size_t bytes) {
    withRetry(trap_, [&] {
      std::size_t done = 0;
      while (done < bytes) {
        const ssize_t got =
            ::pread(fd_, into + done, bytes - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failOn(name_, errno, "cannot be read");
        if (got == 0)
          throw DataError(
              name_ + " record " +
              std::to_string((offset + static_cast<off_t>(done)) / static_cast<off_t>(kLength) +
                             1) +
              " lies past the end of the file");
        done += static_cast<std::size_t>(got);
      }
    });
  }

 private:
  std::string name_;
  ErrorTrap* trap_;
  int fd_ = -1;
};

// The new file of an organize: written from empty, through the write-path seam like
// every other change on disk.
class NewRateFile {
 public:
  NewRateFile(std::string path, ErrorTrap* trap) : path_(std::move(path)), trap_(trap) {
    withRetry(trap_, [&] {
      fd_ = sysio::createFresh(path_, O_WRONLY, 0666);
      if (fd_ < 0) failOn(name_, errno, "cannot be created");
    });
  }
  // Gives the open file the name `path` (shown as `name`): what is written from then
  // on is reported under that name.
  void renameTo(const std::string& path, std::string name) {
    withRetry(trap_, [&] {
      if (int err = sysio::renamePath(path_, path))
        failOn(name_, err, "cannot be renamed to " + name);
    });
    path_ = path;
    name_ = std::move(name);
  }
  ~NewRateFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  NewRateFile(const NewRateFile&) = delete;
  NewRateFile& operator=(const NewRateFile&) = delete;

  void write(off_t offset, const std::uint8_t* data, std::size_t bytes) {
    withRetry(trap_, [&] {
      if (int err = sysio::pwriteAll(fd_, data, bytes, offset))
        failOn(name_, err, "cannot be written");
    });
    // Starts the disk writes at once, so that they overlap the rest of the organize
    // and the fsync at the end finds little left; the fsync still makes it durable.
    if (writeEarly_)
      ::sync_file_range(fd_, offset, static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
  }
  // Off for runs that are going to be merged: they never need to reach the disk.
  void writeEarly(bool on) { writeEarly_ = on; }
  // Writes the header, makes the file durable and closes it.
  void finish(long sortedRateCount) {
    ClientRateRecord header;
    header.setSortedRateCount(sortedRateCount);
    write(0, header.data(), kLength);
    withRetry(trap_, [&] {
      if (int err = sysio::fsyncFile(fd_)) failOn(name_, err, "cannot be made durable");
    });
    close();
  }
  void close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) failOn(name_, errno, "cannot be closed");
  }

 private:
  std::string path_;
  std::string name_ = "qzclrate.new";
  ErrorTrap* trap_;
  int fd_ = -1;
  bool writeEarly_ = true;
};

// Bytes written one after another from `start` on, gathered into large pieces; a long
// stretch goes out as it is.
class PieceWriter {
 public:
  PieceWriter(NewRateFile& file, std::size_t bytes, off_t start)
      : file_(file),
        capacity_(std::max(bytes, kPackedMost)),
        buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_)),
        next_(start) {}

  void put(const std::uint8_t* data, std::size_t bytes) {
    if (used_ + bytes > capacity_) flush();
    if (bytes >= capacity_) {
      file_.write(next_, data, bytes);
      next_ += static_cast<off_t>(bytes);
      return;
    }
    std::memcpy(buffer_.get() + used_, data, bytes);
    used_ += bytes;
  }
  // Room for `bytes` (at most kPackedMost) at the end; advance() takes what was used.
  std::uint8_t* room(std::size_t bytes) {
    if (used_ + bytes > capacity_) flush();
    return buffer_.get() + used_;
  }
  void advance(std::size_t bytes) { used_ += bytes; }
  void flush() {
    if (used_ == 0) return;
    file_.write(next_, buffer_.get(), used_);
    next_ += static_cast<off_t>(used_);
    used_ = 0;
  }
  // Where the next byte goes.
  off_t end() const { return next_ + static_cast<off_t>(used_); }
  NewRateFile& file() { return file_; }

 private:
  NewRateFile& file_;
  std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  off_t next_;
  std::size_t used_ = 0;
};

// Sorts keys[0 .. count) by client number, one client's keys kept in their order:
// a stable least-significant-digit radix sort over the bits in which the client
// numbers, from `low` to `high`, differ. `spare` is as long as `keys`.
void sortByClient(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& spare,
                  std::size_t count, std::uint64_t low, std::uint64_t high) {
  const auto width = static_cast<int>(std::bit_width(high - low));
  if (width == 0) return;
  const int passes = (width + 15) / 16;
  const int digit = (width + passes - 1) / passes;
  const std::uint64_t mask = (std::uint64_t{1} << digit) - 1;
  std::vector<std::size_t> start(std::size_t{1} << digit);
  for (int p = 0; p < passes; ++p) {
    const int shift = p * digit;
    const auto digitOf = [&](std::uint64_t key) {
      return static_cast<std::size_t>((((key >> kPlaceBits) - low) >> shift) & mask);
    };
    std::fill(start.begin(), start.end(), 0);
    for (std::size_t i = 0; i < count; ++i) ++start[digitOf(keys[i])];
    std::size_t sum = 0;
    for (std::size_t& s : start) sum += std::exchange(s, sum);
    for (std::size_t i = 0; i < count; ++i) spare[start[digitOf(keys[i])]++] = keys[i];
    keys.swap(spare);
  }
}

// A stretch of sorted records in the file of runs: whole records, or packed.
struct Run {
  off_t offset;
  long count;
  bool packed;
};

// Reads the old file a run at a time and writes each run sorted, whole records as
// long as each run continues the one before, packed after `toWorkFile()` from the
// first that does not on; gives the stretches that came out sorted one after another.
std::vector<Run> writeRuns(InputFile& old, long records, const OrganizeLimits& limits,
                           PieceWriter& out, const std::function<void(long)>& progress,
                           const std::function<void()>& toWorkFile) {
  // Places and run numbers must fit in the sort keys' low bits.
  const long fewest = (records - 1) / static_cast<long>(kPlaceMask) + 1;
  const long size = std::clamp<long>(std::max(limits.runRecords, fewest), 1,
                                     std::min<long>(records - 1, kPlaceMask));
  const auto run =
      std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size) * kLength);
  std::vector<std::uint64_t> keys(static_cast<std::size_t>(size));
  std::vector<std::uint64_t> spare(keys.size());
  std::vector<Run> runs;
  std::uint64_t lastClient = 0;
  for (long first = 2; first <= records; first += size) {
    const auto count = static_cast<std::size_t>(std::min(size, records - first + 1));
    old.read(first, run.get(), count);
    std::size_t kept = 0;
    bool sorted = true;
    std::uint64_t low = UINT64_MAX, high = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t client = keptClient(run.get() + i * kLength);
      if (client == 0) continue;
      sorted = sorted && client >= high;
      low = std::min(low, client);
      high = std::max(high, client);
      keys[kept++] = client << kPlaceBits | i;
    }
    progress(first + static_cast<long>(count) - 2);
    if (kept == 0) continue;
    if (!sorted) sortByClient(keys, spare, kept, low, high);
    if (runs.empty() || low < lastClient) {
      if (runs.size() == 1) {
        out.flush();
        toWorkFile();
      }
      runs.push_back({out.end(), 0, !runs.empty()});
    }
    if (runs.back().packed) {
      for (std::size_t i = 0; i < kept; ++i)
        out.advance(pack(run.get() + (keys[i] & kPlaceMask) * kLength, out.room(kPackedMost)));
    } else {
      for (std::size_t i = 0; i < kept;) {
        const std::uint64_t place = keys[i] & kPlaceMask;
        std::size_t stretch = 1;
        while (i + stretch < kept && (keys[i + stretch] & kPlaceMask) == place + stretch) ++stretch;
        out.put(run.get() + place * kLength, stretch * kLength);
        i += stretch;
      }
    }
    runs.back().count += static_cast<long>(kept);
    lastClient = high;
  }
  out.flush();
  return runs;
}

std::uint64_t clientAt(const std::uint8_t* record) {
  return static_cast<std::uint64_t>(decodeMbfDouble(record + clientrate::kClientNumber));
}

// Merges the runs of `runs` into `out`: the head with the smallest client number
// first, of the earlier run on a tie. The read buffers share limits.mergeBytes.
constexpr std::size_t kMergePiece = std::size_t{64} << 10;
constexpr std::size_t kMergeMost = std::size_t{32} << 20;
void mergeRuns(InputFile& runFile, const std::vector<Run>& runs, off_t end,
               const OrganizeLimits& limits, PieceWriter& out,
               const std::function<void(long)>& progress) {
  struct Source {
    off_t next;  // the next byte to read
    off_t end;
    bool packed;
    std::uint8_t* buffer;
    std::size_t at = 0;
    std::size_t held = 0;
  };
  // Pieces of at least 64 KiB, as long as all of them stay within 32 MiB.
  const std::size_t least = std::min(kMergePiece, kMergeMost / runs.size());
  const std::size_t per =
      std::max(2 * kPackedMost, std::max(limits.mergeBytes / runs.size(), least));
  const auto buffers = std::make_unique_for_overwrite<std::uint8_t[]>(per * runs.size());
  std::vector<Source> sources;
  for (std::size_t j = 0; j < runs.size(); ++j)
    sources.push_back({runs[j].offset, j + 1 < runs.size() ? runs[j + 1].offset : end,
                       runs[j].packed, buffers.get() + j * per});
  // Keeps a whole record at the source's head unless the run is used up.
  const auto fill = [&](Source& s) {
    const std::size_t left = s.held - s.at;
    if (left >= kPackedMost || s.next == s.end) return;
    std::memmove(s.buffer, s.buffer + s.at, left);
    const auto more =
        static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(per - left), s.end - s.next));
    runFile.readBytes(s.next, s.buffer + left, more);
    s.next += static_cast<off_t>(more);
    s.at = 0;
    s.held = left + more;
  };
  // The heads as sort keys: the client number above the run, so that on a tie the
  // earlier run comes first.
  std::vector<std::uint64_t> heap;
  for (std::size_t j = 0; j < sources.size(); ++j) {
    fill(sources[j]);
    heap.push_back(clientAt(sources[j].buffer) << kPlaceBits | j);
  }
  const auto siftDown = [&heap](std::size_t i) {
    const std::uint64_t v = heap[i];
    for (;;) {
      std::size_t c = 2 * i + 1;
      if (c >= heap.size()) break;
      if (c + 1 < heap.size() && heap[c + 1] < heap[c]) ++c;
      if (heap[c] >= v) break;
      heap[i] = heap[c];
      i = c;
    }
    heap[i] = v;
  };
  for (std::size_t i = heap.size() / 2; i-- > 0;) siftDown(i);
  long written = 0;
  while (!heap.empty()) {
    const std::uint64_t j = heap.front() & kPlaceMask;
    Source& s = sources[j];
    const std::uint8_t* head = s.buffer + s.at;
    if (s.packed) {
      s.at += unpack(head, out.room(kLength));
      out.advance(kLength);
    } else {
      out.put(head, kLength);
      s.at += kLength;
    }
    if (++written % 65536 == 0) progress(written);
    fill(s);
    if (s.at == s.held) {
      heap.front() = heap.back();
      heap.pop_back();
      if (!heap.empty()) siftDown(0);
      continue;
    }
    heap.front() = clientAt(s.buffer + s.at) << kPlaceBits | j;
    siftDown(0);
  }
  out.flush();
  progress(written);
}

std::string count7(long n) {
  return padLeft(std::to_string(n), 7);
}

}  // namespace

OrganizeResult organizeRateFile(Frame& frame, const OrganizeLimits& limits) {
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
  std::optional<InputFile> old;
  if (std::filesystem::exists(oldPath, ec)) old.emplace(oldPath, "qzclrate.dta", &frame);
  const long records = old ? old->records() : 0;
  if (records < 2) {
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
  const auto show = [&frame](int at) {
    return [&frame, at](long n) {
      frame.writeAt(at, count7(n));
      frame.terminal().showProgress(frame.screen());
    };
  };

  const std::string workFile = workFileName(ctx.dataPath, ctx.stationSuffix(), WorkFileId::Sort);
  std::vector<Run> runs;
  off_t end = 0;
  {
    NewRateFile out(newPath, &frame);
    PieceWriter writer(out, limits.writeBytes, static_cast<off_t>(kLength));
    runs = writeRuns(*old, records, limits, writer, show(720), [&] {
      // The records go on to the sort work file; they never need to reach the disk.
      out.renameTo(workFile, workFileBaseName(ctx.stationSuffix(), WorkFileId::Sort));
      out.writeEarly(false);
    });
    result.read = records - 1;
    for (const Run& r : runs) result.written += r.count;
    end = writer.end();
    if (runs.size() <= 1) {
      show(730)(result.written);
      out.finish(result.written);
    } else {
      out.close();
    }
  }
  old.reset();
  if (runs.size() > 1) {
    InputFile runFile(workFile, workFileBaseName(ctx.stationSuffix(), WorkFileId::Sort), &frame);
    NewRateFile out(newPath, &frame);
    PieceWriter writer(out, limits.writeBytes, static_cast<off_t>(kLength));
    mergeRuns(runFile, runs, end, limits, writer, show(730));
    out.finish(result.written);
  }
  tx.replaceFile("qzclrate.new", "qzclrate.dta");
  tx.fact("records read", std::to_string(result.read));
  tx.fact("records written", std::to_string(result.written));
  tx.commit();
  // The sort work file only served this organize; one left behind by an error is
  // harmless and the next organize replaces it.
  if (runs.size() > 1) (void)sysio::unlinkPath(workFile);
  return result;
}

}  // namespace korva::rates
