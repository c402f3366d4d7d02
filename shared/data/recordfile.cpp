#include "data/recordfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "data/sysio.h"

namespace korva {

namespace {

[[noreturn]] void ioFailure(int err, const std::string& what) {
  throw IoError(errorCodeFromErrno(err, false), what + ": " + std::strerror(err));
}

int openFlags(Access access);

// Opens `path` for `access`, offering failures to `trap`.
int openFile(const std::string& path, Access access, ErrorTrap* trap) {
  return withRetry(trap, [&] {
    int fd;
    if (access == Access::Create) {
      fd = sysio::openOrCreate(path, O_RDWR, 0666);
    } else if (access == Access::Truncate) {
      fd = sysio::createFresh(path, O_RDWR, 0666);
    } else {
      do {
        fd = ::open(path.c_str(), openFlags(access) | O_CLOEXEC, 0666);
      } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) ioFailure(errno, path);
    return fd;
  });
}

int openFlags(Access access) {
  switch (access) {
    case Access::ReadOnly:
      return O_RDONLY;
    case Access::ReadWrite:
      return O_RDWR;
    case Access::Create:
    case Access::Truncate:
      return O_RDWR;
  }
  return O_RDONLY;
}

}  // namespace

RecordFile::RecordFile(const std::string& path, std::string name, std::size_t recordLength,
                       Access access, ErrorTrap* trap, std::shared_ptr<Integrity> integrity)
    : path_(path),
      length_(recordLength),
      access_(access),
      trap_(trap),
      integrity_(integrity ? std::move(integrity) : std::make_shared<Integrity>()) {
  if (length_ == 0) throw IoError(kErrInternal, name + ": a record file needs a record length");
  origin_ = std::make_shared<const RecordOrigin>(RecordOrigin{std::move(name), integrity_});
  fd_ = openFile(path_, access_, trap_);
  try {
    lookAtSize();
  } catch (...) {
    close();
    throw;
  }
}

RecordFile::~RecordFile() {
  if (guard_) guard_->moved(*this, nullptr);
  close();
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : path_(std::move(other.path_)),
      length_(other.length_),
      access_(other.access_),
      trap_(other.trap_),
      integrity_(std::move(other.integrity_)),
      origin_(std::move(other.origin_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      records_(other.records_),
      whole_(other.whole_),
      blocks_(std::move(other.blocks_)),
      cacheMemory_(std::move(other.cacheMemory_)),
      slotMask_(other.slotMask_),
      spill_(std::move(other.spill_)),
      fetch_(other.fetch_),
      writeFault_(std::move(other.writeFault_)),
      readFault_(std::move(other.readFault_)),
      guard_(std::exchange(other.guard_, nullptr)) {
  if (guard_) guard_->moved(other, this);
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    if (guard_) guard_->moved(*this, nullptr);
    close();
    path_ = std::move(other.path_);
    length_ = other.length_;
    access_ = other.access_;
    trap_ = other.trap_;
    integrity_ = std::move(other.integrity_);
    origin_ = std::move(other.origin_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    records_ = other.records_;
    whole_ = other.whole_;
    blocks_ = std::move(other.blocks_);
    cacheMemory_ = std::move(other.cacheMemory_);
    slotMask_ = other.slotMask_;
    spill_ = std::move(other.spill_);
    fetch_ = other.fetch_;
    writeFault_ = std::move(other.writeFault_);
    readFault_ = std::move(other.readFault_);
    guard_ = std::exchange(other.guard_, nullptr);
    if (guard_) guard_->moved(other, this);
  }
  return *this;
}

void RecordFile::Unmap::operator()(std::uint8_t* p) const noexcept {
  if (p != nullptr) ::munmap(p, bytes);
}

RecordFile::CacheMemory RecordFile::mapCache(std::size_t bytes) {
  // Pages are given memory as they are first written: a slot never used costs nothing.
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return CacheMemory(static_cast<std::uint8_t*>(p), Unmap{bytes});
}

void RecordFile::forgetBlocks() noexcept {
  for (Block& b : blocks_) {
    b.index = -1;
    b.pages = 0;
  }
}

void RecordFile::close() noexcept {
  forgetBlocks();
  blocks_.clear();
  cacheMemory_.reset();
  if (fd_ >= 0) ::close(fd_);  // nothing is buffered here: a failed close loses nothing
  fd_ = -1;
}

void RecordFile::lookAtSize() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ioFailure(errno, path_);
  setSize(static_cast<long long>(st.st_size));
}

void RecordFile::limitCache(std::size_t blocks) {
  std::size_t slots = 1;
  while (slots * 2 <= std::clamp<std::size_t>(blocks, 1, kCacheBlocks)) slots *= 2;
  if (slots == slotMask_ + 1) return;
  forgetBlocks();
  blocks_.clear();
  cacheMemory_.reset();
  slotMask_ = slots - 1;
}

void RecordFile::setSize(long long size) noexcept {
  size_ = size;
  if (guard_) size_ = std::max(size_, static_cast<long long>(guard_->heldEnd(*this)));
  const auto len = static_cast<long long>(length_);
  records_ = static_cast<long>((size_ + len - 1) / len);
  whole_ = static_cast<long>(size_ / len);
}

void RecordFile::setGuard(WriteGuard* guard) noexcept {
  guard_ = guard;
  if (guard_) setSize(size_);
}

void RecordFile::refresh() {
  withRetry(trap_, [&] { lookAtSize(); });
}

void RecordFile::dropCache() {
  forgetBlocks();
  refresh();
}

void RecordFile::reopen() {
  const Access again =
      access_ == Access::Truncate || access_ == Access::Create ? Access::ReadWrite : access_;
  const int fd = openFile(path_, again, trap_);
  forgetBlocks();
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  refresh();
}

void RecordFile::sync() {
  withRetry(trap_, [&] {
    if (int err = sysio::fsyncFile(fd_)) ioFailure(err, path_);
  });
}

std::size_t RecordFile::cacheBytes() const {
  std::size_t bytes = 0;
  for (const Block& b : blocks_)
    if (b.data) bytes += kCacheBlockSize;
  return bytes;
}

bool RecordFile::holdsAfterLooking(long n) {
  if (n < 1) return false;
  refresh();
  return n <= wholeRecords();
}

Record RecordFile::read(long n) {
  Record r;
  readInto(n, r);
  return r;
}

void RecordFile::readInto(long n, Record& out) {
  const std::uint8_t* p = view(n);
  out.dropView();
  auto& bytes = out.bytes();
  bytes.resize(length_);
  if (out.origin().get() == origin_.get())
    out.setNumber(n);
  else
    out.setOrigin(origin_, n);
  std::memcpy(bytes.data(), p, length_);
}

namespace {

std::uint64_t pageBit(std::size_t at) {
  return std::uint64_t{1} << (at / RecordFile::kPage);
}

}  // namespace

void RecordFile::fill(Block& slot, std::size_t from, std::size_t to, long n) {
  const auto start = static_cast<unsigned long long>(slot.index) * kCacheBlockSize;
  std::size_t got = withRetry(trap_, [&] {
    if (readFault_)
      if (int err = readFault_(n)) ioFailure(err, recordLabel(name(), n));
    // Past the end on disk only held writes can lie (the transaction's files).
    const unsigned long long disk = guard_ ? guard_->diskEnd(*this) : ~0ULL;
    const std::size_t upto = static_cast<std::size_t>(
        std::clamp<unsigned long long>(disk > start ? disk - start : 0, from, to));
    std::size_t done = from;
    while (done < upto) {
      ssize_t r = ::pread(fd_, slot.data + done, upto - done, static_cast<off_t>(start + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) ioFailure(errno, recordLabel(name(), n));
      if (r == 0) break;  // the end of the file
      done += static_cast<std::size_t>(r);
    }
    return done;
  });
  ++slot.reads;
  if (guard_)
    got = from + guard_->readHeld(*this, start + from, slot.data + from, to - from, got - from);
  if (got < to) {
    // The end of the file: the page it lies in holds what there is; the pages after
    // it stay unread, for the file may grow.
    slot.have = got;
    if (got > from) slot.pages |= pageBits(from, got);
    slot.pages |= pageBit(got);  // the page of the end (zeros after it are not served)
    if (got % kPage == 0) slot.pages &= ~pageBit(got);
  } else {
    slot.pages |= pageBits(from, to);
  }
}

// Reads come in two kinds: walks through neighbouring records (a whole file, or the
// chains of clients whose entries lie in the same stretch), where large reads cost
// least, and scattered look-ups (one client of a later section, a name-order walk),
// where a large read would mostly be thrown away. The read size follows what the
// evicted blocks show (adaptFetch). Pages already cached are not read again.
RecordFile::Block& RecordFile::block(long long b, std::size_t from, std::size_t to, long n) {
  if (blocks_.empty()) {
    cacheMemory_ = mapCache((slotMask_ + 1) * kCacheBlockSize);
    blocks_.resize(slotMask_ + 1);
  }
  const std::size_t slotIndex = static_cast<std::size_t>(b) & slotMask_;
  Block& slot = blocks_[slotIndex];
  const auto start = static_cast<long long>(static_cast<unsigned long long>(b) * kCacheBlockSize);
  const auto fileHas = static_cast<std::size_t>(
      std::clamp<long long>(size_ - start, 0, static_cast<long long>(kCacheBlockSize)));
  if (slot.index == b) {
    if (slot.have < fileHas) {
      // Read at an earlier end of the file, which has grown since.
      slot.pages &= pageBit(slot.have) - 1;
      slot.have = kCacheBlockSize;
    }
  } else {
    if (slot.index >= 0) adaptFetch(slot);
    // Not zeroed: only bytes read into it are ever served.
    if (!slot.data) slot.data = cacheMemory_.get() + slotIndex * kCacheBlockSize;
    slot.index = b;
    slot.pages = 0;
    slot.have = kCacheBlockSize;
    slot.used = 0;
    slot.reads = 0;
  }
  if (to > from) slot.used |= pageBits(from, to);
  const std::size_t want = std::min(to, fileHas);
  if (want <= from) return slot;  // nothing of it is in the file
  const std::uint64_t needed = pageBits(from, want);
  if ((slot.pages & needed) == needed) return slot;
  std::size_t lo = from / fetch_ * fetch_;
  std::size_t hi = std::min(kCacheBlockSize, (want + fetch_ - 1) / fetch_ * fetch_);
  while (slot.pages & pageBit(lo)) lo += kPage;      // a needed page is missing,
  while (slot.pages & pageBit(hi - 1)) hi -= kPage;  // so lo < hi stays
  try {
    fill(slot, lo, hi, n);
  } catch (...) {
    slot.index = -1;
    throw;
  }
  return slot;
}

// A read costs about as much as copying kReadCost pages. What an evicted block cost
// (its reads and the pages they copied) is set against what it would have cost read
// whole at once, or page by page as its pages were used: the read size is doubled
// when reading whole blocks costs less, halved when reading single pages does, so a
// walk that uses a few records of every page (entries of some clients among many)
// is read in large reads, and one that uses a page here and there in small ones.
void RecordFile::adaptFetch(const Block& slot) {
  constexpr long kReadCost = 8;
  const long pages = std::popcount(slot.pages);
  const long used = std::popcount(slot.used & slot.pages);
  const long cost = static_cast<long>(slot.reads) * kReadCost + pages;
  if (kReadCost + static_cast<long>(kCacheBlockSize / kPage) < cost)
    fetch_ = std::min(fetch_ * 2, kCacheBlockSize);
  else if (used * (kReadCost + 1) < cost)
    fetch_ = std::max(fetch_ / 2, kMinFetch);
}

void RecordFile::copyOut(unsigned long long offset, std::size_t count, std::uint8_t* out, long n) {
  while (count > 0) {
    if (static_cast<long long>(offset) >= size_) {
      std::memset(out, 0, count);
      return;
    }
    const auto b = static_cast<long long>(offset / kCacheBlockSize);
    const auto in = static_cast<std::size_t>(offset % kCacheBlockSize);
    const std::size_t take = std::min(count, kCacheBlockSize - in);
    const Block& slot = block(b, in, in + take, n);
    // Only bytes the file had at the last read and has by the size last seen: the
    // file may have been cut short meanwhile.
    const auto sizeLeft = static_cast<unsigned long long>(size_) - offset;
    std::size_t have = slot.have > in ? std::min(take, slot.have - in) : 0;
    have = static_cast<std::size_t>(std::min<unsigned long long>(have, sizeLeft));
    if (have > 0) std::memcpy(out, slot.data + in, have);
    std::memset(out + have, 0, take - have);
    offset += take;
    out += take;
    count -= take;
  }
}

const std::uint8_t* RecordFile::viewUncached(long n) {
  if (n < 1) throw IoError(kErrInternal, recordLabel(name(), n) + " does not exist");
  const auto offset = static_cast<unsigned long long>(n - 1) * length_;
  const auto end = offset + length_;
  // Past the size known so far: the file may have grown (our writes or another
  // station's), so look again.
  if (static_cast<long long>(end) > size_) refresh();
  const auto in = static_cast<std::size_t>(offset % kCacheBlockSize);
  if (in + length_ <= kCacheBlockSize && static_cast<long long>(end) <= size_) {
    Block& slot = block(static_cast<long long>(offset / kCacheBlockSize), in, in + length_, n);
    if (slot.have >= in + length_) return slot.data + in;
  }
  spill_.resize(length_);
  copyOut(offset, length_, spill_.data(), n);
  return spill_.data();
}

void RecordFile::truncate() {
  if (integrity_->damaged())
    throw DataError(name() + " not emptied: the data files were found damaged (" +
                    integrity_->firstFault() + ")");
  if (access_ == Access::ReadOnly)
    throw IoError(kErrPermission, name() + " not emptied: file opened read-only");
  refresh();
  if (guard_ && size_ > 0) guard_->beforeWrite(*this, 0, static_cast<std::size_t>(size_));
  forgetBlocks();
  withRetry(trap_, [&] {
    if (int err = sysio::truncateFile(fd_, 0)) ioFailure(err, path_);
  });
  refresh();
}

void RecordFile::write(long n, const Record& record) {
  if (integrity_->damaged())
    throw DataError(recordLabel(name(), n) + " not written: the data files were found damaged (" +
                    integrity_->firstFault() + ")");
  if (access_ == Access::ReadOnly)
    throw IoError(kErrPermission, recordLabel(name(), n) + " not written: file opened read-only");
  if (n < 1 || n > kMaxRecordNumber)
    throw IoError(kErrInternal, recordLabel(name(), n) + " cannot be written");
  const std::size_t total = record.size();
  if (total == 0 || total % length_ != 0)
    throw IoError(kErrInternal, recordLabel(name(), n) + ": record of " + std::to_string(total) +
                                    " bytes, file holds " + std::to_string(length_));
  auto offset = static_cast<std::size_t>(n - 1) * length_;
  if (guard_)
    guard_->hold(*this, offset, record.data(), total);
  else
    withRetry(trap_, [&] {
      if (writeFault_)
        if (int err = writeFault_(n)) ioFailure(err, recordLabel(name(), n));
      if (int err = sysio::pwriteAll(fd_, record.data(), total, static_cast<off_t>(offset)))
        ioFailure(err, recordLabel(name(), n));
    });
  updateCached(offset, record.data(), total);
  auto end = static_cast<long long>(offset + total);
  if (end > size_) setSize(end);
}

void RecordFile::updateCached(unsigned long long offset, const std::uint8_t* bytes,
                              std::size_t count) noexcept {
  if (blocks_.empty()) return;
  while (count > 0) {
    const auto b = static_cast<long long>(offset / kCacheBlockSize);
    const auto in = static_cast<std::size_t>(offset % kCacheBlockSize);
    const std::size_t take = std::min(count, kCacheBlockSize - in);
    Block& slot = blocks_[static_cast<std::size_t>(b) & slotMask_];
    if (slot.index == b) {
      std::memcpy(slot.data + in, bytes, take);
      if (in + take > slot.have) {
        // Past the end the block was read to: what lies between is read afresh.
        slot.pages &= pageBit(slot.have) - 1;
        slot.have = kCacheBlockSize;
      }
      // Pages the write covers whole are now known.
      const std::size_t first = (in + kPage - 1) / kPage * kPage;
      const std::size_t last = (in + take) / kPage * kPage;
      if (first < last) slot.pages |= pageBits(first, last);
    }
    offset += take;
    bytes += take;
    count -= take;
  }
}

}  // namespace korva
