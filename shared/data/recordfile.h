// A random-access file of fixed-length records on one open descriptor.
//
// Record n (from 1) lies at byte (n - 1) x length. Reading a record past the end of
// the file gives `length` zero bytes (pointers 0, so chains end); a partial last
// record is completed with zeros. Writing past the end extends the file.
//
// Reads come from a read-only shared mapping of the file, so a report walking
// millions of records makes no system call per record. The mapping is renewed when
// a read asks for a record beyond it and the file has grown meanwhile (another
// station appended). Our own writes go through pwrite into the same page cache, so
// the mapping always sees them. dropCache() forgets the mapping and the known size;
// the updating programs call it after taking the network lock so they re-read what
// other stations wrote.
//
// Every record write of every program goes through write(): it is the one place
// where the damaged-data refusal, retries through the error trap, and (later) the
// network lock check and crash safety live.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "error.h"
#include "record.h"

namespace korva {

enum class Access {
  ReadOnly,   // must exist; writes are refused
  ReadWrite,  // must exist
  Create,     // read-write, created empty when missing
  Truncate,   // read-write, created or emptied (work files)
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

  // Number of records the file holds (a partial last record counts), as of the
  // last look at the file's size.
  long recordCount() const { return records_; }
  // File length in bytes, as of the last look.
  long long byteLength() const { return size_; }
  // True when record n (>= 1) exists; looks at the file again when n lies beyond
  // the size known so far, so records appended by others are found.
  bool holds(long n) { return (n >= 1 && n <= records_) || holdsAfterLooking(n); }
  // Looks at the file's size again (fstat) and renews the mapping if it grew.
  void refresh();
  // Forgets the mapping; the next read maps the file afresh.
  void dropCache();

  // Record n (>= 1); zeros past the end. n < 1 is a DataError.
  Record read(long n);
  // The same into an existing record, reusing its buffer (for long walks).
  void readInto(long n, Record& out);

  // Empties the file (a work file reused within a run). The mapping is dropped
  // first: a mapping must never outlive the bytes it shows.
  void truncate();

  // The one write path. Writes exactly recordLength bytes of `record` as record n.
  // Refused (DataError) once the file set has seen damaged data, and (IoError
  // kErrPermission) on a read-only file.
  void write(long n, const Record& record);

  const std::shared_ptr<const RecordOrigin>& origin() const { return origin_; }
  const std::shared_ptr<Integrity>& integrity() const { return integrity_; }

  // Fault injection for tests: before each attempt to write record n the hook is
  // asked; a non-zero errno makes the attempt fail as if the system call had.
  void setWriteFaultForTesting(std::function<int(long n)> hook) { writeFault_ = std::move(hook); }

 private:
  bool holdsAfterLooking(long n);
  void close() noexcept;
  void unmap() noexcept;
  void lookAtSize();

  std::string path_;
  std::size_t length_ = 0;
  Access access_ = Access::ReadOnly;
  ErrorTrap* trap_ = nullptr;
  std::shared_ptr<Integrity> integrity_;
  std::shared_ptr<const RecordOrigin> origin_;
  int fd_ = -1;
  long long size_ = 0;
  long records_ = 0;
  const std::uint8_t* map_ = nullptr;
  std::size_t mapSize_ = 0;
  std::function<int(long)> writeFault_;
};

}  // namespace korva
