// A random-access file of fixed-length records on one open descriptor.
//
// Record n (from 1) lies at byte (n - 1) x length. Reading a record past the end of
// the file gives `length` zero bytes (pointers 0, so chains end); a partial last
// record is completed with zeros. Writing past the end extends the file.
//
// Reads go through a small cache of aligned blocks filled with pread, so a report
// walking millions of records makes about one system call per block, and memory
// stays the same whatever the size of the file (at most kCacheBlocks blocks of
// kCacheBlockSize bytes per file). The file is never mapped: a file cut short by
// another process reads as zeros past its new end instead of faulting the reader.
//
// Blocks are placed by their number modulo the slot count, so any window of the
// file up to the cache size (a chain walk through the entries of neighbouring
// clients) stays resident while it is walked.
//
// The cache keeps what it read: records another station rewrites are seen after
// dropCache(), which the updating programs call after taking the network lock.
// Records beyond the known end are looked for again (fstat), so growth by other
// stations is seen at once. Our own writes go through write(), which updates the
// cached copy of the bytes it writes.
//
// Every record write of every program goes through write(): it is the one place
// where the damaged-data refusal, retries through the error trap and crash safety
// live. A file enlisted in a Transaction (data/transaction.h) has a WriteGuard that
// takes its writes: it journals the before-image of each record before the record
// is first changed and holds the write back until that journal is durable. Reads see
// the held writes (the guard lays them over what is read from the file, and counts
// them in the file's size), so an update reads what it wrote.
// The system calls that change the disk go through the seam of data/sysio.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "data/record.h"

namespace korva {

enum class Access {
  ReadOnly,   // must exist; writes are refused
  ReadWrite,  // must exist
  Create,     // read-write, created empty when missing
  Truncate,   // read-write, created or emptied (work files)
};

class RecordFile;

// What the write path asks before it changes a file: the journal of the transaction
// the file is enlisted in.
class WriteGuard {
 public:
  virtual ~WriteGuard() = default;
  // Bytes [offset, offset + count) of `file` are about to change on disk at once (a
  // truncation); throwing stops the change.
  virtual void beforeWrite(RecordFile& file, unsigned long long offset, std::size_t count) = 0;
  // Takes the write of `count` bytes at `offset` of `file`: the guard writes them to
  // the file once their before-images are durable. Throwing refuses the write.
  virtual void hold(RecordFile& file, unsigned long long offset, const std::uint8_t* bytes,
                    std::size_t count) = 0;
  // Lays the held bytes of [offset, offset + count) of `file` over `out`, whose first
  // `have` bytes were read from the file: the number of bytes of `out` the file
  // holds now (held writes past the end extend it, with zeros in between).
  virtual std::size_t readHeld(const RecordFile& file, unsigned long long offset, std::uint8_t* out,
                               std::size_t count, std::size_t have) = 0;
  // The end of the held writes of `file` (0 when none).
  virtual unsigned long long heldEnd(const RecordFile& file) noexcept = 0;
  // No less than the length of `file` on disk: reads from there on need not ask the file
  // (they find only held writes).
  virtual unsigned long long diskEnd(const RecordFile& file) noexcept = 0;
  // `file` closes (nullptr `to`) or moves to `to`; the guard forgets or follows it.
  virtual void moved(RecordFile& from, RecordFile* to) noexcept = 0;
};

class RecordFile {
 public:
  // Opens `path`; `name` is the file name used in messages (e.g. "qzexp.dta").
  // Failures are IoError with errorCodeFromErrno's code, offered to `trap` (may be null).
  RecordFile(const std::string& path, std::string name, std::size_t recordLength, Access access,
             ErrorTrap* trap = nullptr, std::shared_ptr<Integrity> integrity = nullptr);
  ~RecordFile();
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const std::string& name() const { return origin_->name; }
  const std::string& path() const { return path_; }
  std::size_t recordLength() const { return length_; }
  bool writable() const { return access_ != Access::ReadOnly; }
  Access access() const { return access_; }
  // The open descriptor (for the transaction's own copy of it).
  int descriptor() const { return fd_; }

  // Number of records the file holds (a partial last record counts), as of the
  // last look at the file's size.
  long recordCount() const { return records_; }
  // File length in bytes, as of the last look.
  long long byteLength() const { return size_; }
  // Whole records the file holds, as of the last look (a partial last record does not
  // count: it was cut short).
  long wholeRecords() const { return whole_; }
  // True when record n (>= 1) exists whole; looks at the file again when n lies
  // beyond the size known so far, so records appended by others are found. A record
  // a pointer, an index or a counter names that is not held is damage to the caller.
  bool holds(long n) { return (n >= 1 && n <= wholeRecords()) || holdsAfterLooking(n); }
  // Looks at the file's size again (fstat).
  void refresh();
  // Empties the read cache and looks at the size again: the next reads see what
  // other stations wrote.
  void dropCache();
  // Closes the file and opens it again (read caches dropped). Over NFS this is what
  // makes the client look at the server again (close-to-open consistency).
  void reopen();
  // Makes what was written durable (fsync).
  void sync();

  // Every later write and truncate asks `guard` first (nullptr: none); the size
  // counts the writes it holds.
  void setGuard(WriteGuard* guard) noexcept;
  WriteGuard* guard() const { return guard_; }

  // Record n (>= 1); zeros past the end. n < 1 is an IoError (kErrInternal).
  Record read(long n);
  // The same into an existing record, reusing its buffer (for long walks).
  void readInto(long n, Record& out);
  // Record n shown in place (Record::setView): no copy; the record's bytes stay valid
  // until the next read, write, truncate or dropCache of this file. For walks whose
  // loop reads nothing else of the file.
  void readInPlace(long n, Record& out) { out.setView(view(n), length_, origin_, n); }
  // The recordLength bytes of record n without a copy. The bytes stay valid until
  // the next read, write, truncate or dropCache of this file.
  const std::uint8_t* view(long n) {
    if (const Block* slot = cachedWhole(n)) {
      const auto in = static_cast<std::size_t>((static_cast<unsigned long long>(n - 1) * length_) %
                                               kCacheBlockSize);
      slot->used |= pageBits(in, in + length_);
      return slot->data + in;
    }
    return viewUncached(n);
  }
  // Asks the processor to fetch record n when its block is already cached whole (a
  // hint for a walk that reads it next; nothing is read from the file).
  void prefetch(long n) const {
    if (const Block* slot = cachedWhole(n)) {
      const std::uint8_t* p =
          slot->data + (static_cast<unsigned long long>(n - 1) * length_) % kCacheBlockSize;
      for (std::size_t at = 0; at < length_; at += 64) __builtin_prefetch(p + at);
      __builtin_prefetch(p + length_ - 1);
    }
  }

  // Empties the file (a work file reused within a run) and the cache.
  void truncate();

  // The one write path. Writes exactly recordLength bytes of `record` as record n, or,
  // when `record` holds k times recordLength bytes, records n to n + k - 1 at once.
  // Refused (DataError) once the file set has seen damaged data, and (IoError
  // kErrPermission) on a read-only file.
  void write(long n, const Record& record);

  const std::shared_ptr<const RecordOrigin>& origin() const { return origin_; }
  const std::shared_ptr<Integrity>& integrity() const { return integrity_; }

  // Fault injection for tests: before each attempt to write record n of a file in
  // no transaction the hook is asked; a non-zero errno makes the attempt fail as if
  // the system call had. (A transaction writes through the seam of data/sysio.h.)
  void setWriteFaultForTesting(std::function<int(long n)> hook) { writeFault_ = std::move(hook); }
  // The same for the reads that fill the cache (n: the record being read).
  void setReadFaultForTesting(std::function<int(long n)> hook) { readFault_ = std::move(hook); }

  static constexpr std::size_t kCacheBlockSize = 32 * 1024;
  static constexpr std::size_t kCacheBlocks = 128;
  static constexpr std::size_t kPage = 1024;
  static constexpr std::size_t kMinFetch = kPage;
  static_assert(kCacheBlockSize % kPage == 0 && kCacheBlockSize / kPage <= 64);
  static constexpr std::uint64_t kAllPages =
      kCacheBlockSize / kPage >= 64 ? ~std::uint64_t{0}
                                    : (std::uint64_t{1} << (kCacheBlockSize / kPage)) - 1;
  static_assert((kCacheBlocks & (kCacheBlocks - 1)) == 0);
  // Bytes of cache buffers this file holds now (at most kCacheBlocks x kCacheBlockSize).
  std::size_t cacheBytes() const;
  // Keeps at most `blocks` blocks (rounded down to a power of two, 1 to kCacheBlocks)
  // from now on; what is cached is forgotten.
  void limitCache(std::size_t blocks);
  // Blocks enough for an update's walk that reads its records in order, each once or a
  // few times over (a small cache serves it as well as a large one, and the update's
  // memory stays the same whatever the number of records it walks).
  static constexpr std::size_t kWalkCacheBlocks = 8;

 private:
  // One slot of the read cache: block `index` (file bytes index x kCacheBlockSize
  // ...) in pages of kPage bytes, of which those with their bit in `pages` were read.
  // `have`: bytes of the block the file had when a read last reached its end
  // (kCacheBlockSize when none did). `used` marks the pages of which bytes were handed
  // out and `reads` counts the reads that filled it while the block is cached: they
  // tell what another read size would have cost.
  struct Block {
    long long index = -1;
    std::uint64_t pages = 0;
    std::size_t have = 0;
    mutable std::uint64_t used = 0;
    unsigned reads = 0;
    std::uint8_t* data = nullptr;  // its place in cacheMemory_, once used
  };
  // Bits of the pages of a block that bytes [from, to) touch (from < to).
  static std::uint64_t pageBits(std::size_t from, std::size_t to) {
    const std::size_t first = from / kPage;
    const std::size_t last = (to - 1) / kPage;
    const std::uint64_t upto =
        last >= 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last + 1)) - 1;
    return upto & ~((std::uint64_t{1} << first) - 1);
  }
  // Adapts the read size to what block `slot`, about to be evicted, cost.
  void adaptFetch(const Block& slot);

  // The memory of all cache slots, mapped in one piece when the cache is first used:
  // slots taken one by one from the heap made every thread of a report grow its heap
  // in small steps, each of which stops the others' page faults.
  struct Unmap {
    std::size_t bytes;  // value-initialized (0) in an empty CacheMemory
    void operator()(std::uint8_t* p) const noexcept;
  };
  using CacheMemory = std::unique_ptr<std::uint8_t[], Unmap>;
  static CacheMemory mapCache(std::size_t bytes);

  bool holdsAfterLooking(long n);
  const std::uint8_t* viewUncached(long n);
  // The slot of record n when it lies whole within a block that is cached whole and
  // within the size last seen: the common case of every walk, served without a read.
  const Block* cachedWhole(long n) const {
    const auto offset = static_cast<unsigned long long>(n - 1) * length_;
    const auto end = offset + length_;
    if (n < 1 || blocks_.empty() || end > static_cast<unsigned long long>(size_) ||
        offset % kCacheBlockSize + length_ > kCacheBlockSize)
      return nullptr;
    const auto b = static_cast<long long>(offset / kCacheBlockSize);
    const Block& slot = blocks_[static_cast<std::size_t>(b) & slotMask_];
    if (slot.index != b || slot.pages != kAllPages || slot.have != kCacheBlockSize) return nullptr;
    return &slot;
  }
  void close() noexcept;
  void forgetBlocks() noexcept;
  void lookAtSize();
  void setSize(long long size) noexcept;
  // The slot of block b holding bytes [from, to) of it as far as the file has them.
  Block& block(long long b, std::size_t from, std::size_t to, long n);
  void fill(Block& slot, std::size_t from, std::size_t to, long n);
  // Copies bytes [offset, offset + count) of the file to `out`, zeros past the end.
  void copyOut(unsigned long long offset, std::size_t count, std::uint8_t* out, long n);
  void updateCached(unsigned long long offset, const std::uint8_t* bytes,
                    std::size_t count) noexcept;

  std::string path_;
  std::size_t length_ = 0;
  Access access_ = Access::ReadOnly;
  ErrorTrap* trap_ = nullptr;
  std::shared_ptr<Integrity> integrity_;
  std::shared_ptr<const RecordOrigin> origin_;
  int fd_ = -1;
  long long size_ = 0;
  long records_ = 0;
  long whole_ = 0;  // size_ / length_
  std::vector<Block> blocks_;
  CacheMemory cacheMemory_;
  std::size_t slotMask_ = kCacheBlocks - 1;  // blocks_ has slotMask_ + 1 slots once used
  std::vector<std::uint8_t> spill_;          // a record that spans two blocks or the end
  std::size_t fetch_ = kMinFetch;  // bytes read at a time, adapted to how reads are spread
  std::function<int(long)> writeFault_;
  std::function<int(long)> readFault_;
  WriteGuard* guard_ = nullptr;
};

}  // namespace korva
