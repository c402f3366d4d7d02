#include "recordfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace korva {

namespace {

[[noreturn]] void ioFailure(int err, const std::string& what) {
  throw IoError(errorCodeFromErrno(err, false), what + ": " + std::strerror(err));
}

int openFlags(Access access) {
  switch (access) {
    case Access::ReadOnly:
      return O_RDONLY;
    case Access::ReadWrite:
      return O_RDWR;
    case Access::Create:
      return O_RDWR | O_CREAT;
    case Access::Truncate:
      return O_RDWR | O_CREAT | O_TRUNC;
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
  fd_ = withRetry(trap_, [&] {
    int fd;
    do {
      fd = ::open(path_.c_str(), openFlags(access_) | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ioFailure(errno, path_);
    return fd;
  });
  try {
    lookAtSize();
  } catch (...) {
    close();
    throw;
  }
}

RecordFile::~RecordFile() { close(); }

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
      map_(std::exchange(other.map_, nullptr)),
      mapSize_(std::exchange(other.mapSize_, 0)),
      writeFault_(std::move(other.writeFault_)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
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
    map_ = std::exchange(other.map_, nullptr);
    mapSize_ = std::exchange(other.mapSize_, 0);
    writeFault_ = std::move(other.writeFault_);
  }
  return *this;
}

void RecordFile::unmap() noexcept {
  if (map_ != nullptr) ::munmap(const_cast<std::uint8_t*>(map_), mapSize_);
  map_ = nullptr;
  mapSize_ = 0;
}

void RecordFile::close() noexcept {
  unmap();
  if (fd_ >= 0) ::close(fd_);  // nothing is buffered here: a failed close loses nothing
  fd_ = -1;
}

void RecordFile::lookAtSize() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ioFailure(errno, path_);
  size_ = static_cast<long long>(st.st_size);
  auto len = static_cast<long long>(length_);
  records_ = static_cast<long>((size_ + len - 1) / len);
  if (static_cast<std::size_t>(size_) > mapSize_) {
    // Grown (or never mapped): map it all afresh. Without a mapping (a file that
    // cannot be mapped) reads fall back to pread.
    unmap();
    void* p = ::mmap(nullptr, static_cast<std::size_t>(size_), PROT_READ, MAP_SHARED, fd_, 0);
    if (p != MAP_FAILED) {
      map_ = static_cast<const std::uint8_t*>(p);
      mapSize_ = static_cast<std::size_t>(size_);
    }
  }
}

void RecordFile::refresh() {
  withRetry(trap_, [&] { lookAtSize(); });
}

void RecordFile::dropCache() {
  unmap();
  refresh();
}

bool RecordFile::holdsAfterLooking(long n) {
  if (n < 1) return false;
  refresh();
  return n <= records_;
}

Record RecordFile::read(long n) {
  Record r;
  readInto(n, r);
  return r;
}

void RecordFile::readInto(long n, Record& out) {
  if (n < 1) throw IoError(kErrInternal, recordLabel(name(), n) + " does not exist");
  auto& bytes = out.bytes();
  bytes.resize(length_);
  if (out.origin().get() == origin_.get())
    out.setNumber(n);
  else
    out.setOrigin(origin_, n);
  auto offset = static_cast<std::size_t>(n - 1) * length_;
  if (map_ == nullptr || offset + length_ > mapSize_) {
    // Beyond the mapping: the file may have grown since (our writes or another
    // station's), so look again.
    if (static_cast<long long>(offset + length_) > size_ || size_ > static_cast<long long>(mapSize_))
      refresh();
  }
  if (map_ != nullptr) {
    std::size_t have = offset < mapSize_ ? std::min(length_, mapSize_ - offset) : 0;
    if (have > 0) std::memcpy(bytes.data(), map_ + offset, have);
    std::memset(bytes.data() + have, 0, length_ - have);
    return;
  }
  withRetry(trap_, [&] {
    std::size_t done = 0;
    while (done < length_) {
      ssize_t got = ::pread(fd_, bytes.data() + done, length_ - done,
                            static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ioFailure(errno, recordLabel(name(), n));
      if (got == 0) break;  // past the end: the rest reads as zeros
      done += static_cast<std::size_t>(got);
    }
    std::memset(bytes.data() + done, 0, length_ - done);
  });
}

void RecordFile::truncate() {
  if (integrity_->damaged())
    throw DataError(name() + " not emptied: the data files were found damaged (" +
                    integrity_->firstFault() + ")");
  if (access_ == Access::ReadOnly)
    throw IoError(kErrPermission, name() + " not emptied: file opened read-only");
  unmap();
  withRetry(trap_, [&] {
    int rc;
    do {
      rc = ::ftruncate(fd_, 0);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) ioFailure(errno, path_);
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
  if (record.size() != length_)
    throw IoError(kErrInternal, recordLabel(name(), n) + ": record of " +
                                    std::to_string(record.size()) + " bytes, file holds " +
                                    std::to_string(length_));
  auto offset = static_cast<std::size_t>(n - 1) * length_;
  withRetry(trap_, [&] {
    if (writeFault_)
      if (int err = writeFault_(n)) ioFailure(err, recordLabel(name(), n));
    std::size_t done = 0;
    while (done < length_) {
      ssize_t put = ::pwrite(fd_, record.data() + done, length_ - done,
                             static_cast<off_t>(offset + done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) ioFailure(errno, recordLabel(name(), n));
      done += static_cast<std::size_t>(put);
    }
  });
  // The mapping shares the page cache, so it already sees these bytes; a record
  // beyond it is picked up by the next read that asks for it.
  auto end = static_cast<long long>(offset + length_);
  if (end > size_) {
    size_ = end;
    auto len = static_cast<long long>(length_);
    records_ = static_cast<long>((size_ + len - 1) / len);
  }
}

}  // namespace korva
