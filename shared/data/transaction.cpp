#include "data/transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "data/audit.h"
#include "data/journal.h"
#include "data/netlock.h"
#include "data/signal_cleanup.h"
#include "data/sysio.h"

namespace korva {

namespace {

int auditStation = 0;
thread_local bool transactionRunning = false;
std::size_t writeBatchLimit = kDefaultWriteBatchLimit;
// The most bytes of neighbouring records written with one call.
constexpr std::size_t kRunBytes = 256 << 10;
// The most original bytes read at once for before-images.
constexpr std::size_t kAheadBytes = 64 << 10;

// The error number comes in as a parameter, so building the message cannot overwrite it before
// strerror reads it.
[[noreturn]] void failure(int err, const std::string& path, const std::string& what) {
  throw IoError(errorCodeFromErrno(err, false), path + ": " + what + ": " + std::strerror(err));
}

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads bytes [offset, offset + count) of the file on `fd` into `out`, as far as it has
// them.
void readAt(int fd, unsigned long long offset, std::size_t count, const std::string& path,
            std::vector<std::uint8_t>& out) {
  out.resize(count);
  std::size_t done = 0;
  while (done < count) {
    ssize_t r = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) failure(errno, path, "cannot be read");
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  out.resize(done);
}

// Bytes of one file read ahead, up to kAheadBytes at once, so that neighbouring
// records cost one read.
struct ReadAhead {
  std::vector<std::uint8_t> bytes;
  unsigned long long at = 0;
  bool read = false;

  // Bytes [offset, offset + count) of the file on `fd` as far as it has them before
  // `end`; `got` tells how many there are.
  const std::uint8_t* get(int fd, const std::string& path, unsigned long long offset,
                          std::size_t count, unsigned long long end, std::size_t& got) {
    if (!read || offset < at || offset + count > at + bytes.size()) {
      const unsigned long long want =
          offset >= end ? 0
                        : std::min<unsigned long long>(end - offset, std::max(count, kAheadBytes));
      readAt(fd, offset, static_cast<std::size_t>(want), path, bytes);
      at = offset;
      read = true;
    }
    const auto from = static_cast<std::size_t>(offset - at);
    got = from >= bytes.size() ? 0 : std::min(count, bytes.size() - from);
    return bytes.data() + std::min(from, bytes.size());
  }
};

// Asks the descriptor, not the name, so the answer still belongs to the same file after
// replaceFile() has renamed it; `path` serves the message only.
long long sizeOf(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) failure(errno, path, "cannot be read");
  return static_cast<long long>(st.st_size);
}

// Sole owner of a descriptor, with -1 for none. A move leaves -1 behind, so each descriptor is
// closed once; declaring the moves also rules out copies.
struct FileDescriptor {
  int fd = -1;
  FileDescriptor() = default;
  explicit FileDescriptor(int f) : fd(f) {}
  FileDescriptor(FileDescriptor&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) ::close(fd);
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Rolls back the journal in `dataPath`; the lock is held. What it undid; nothing when
// there was no journal or it never became durable. `program` is the program rolling
// back (of the update itself when `reason` is "abandoned").
std::optional<UndoneUpdate> rollBack(const std::string& dataPath, NetworkLock& lock,
                                     ErrorTrap* trap, const std::string& program,
                                     const std::string& reason) {
  const std::string path = dataPath + kJournalFileName;
  if (::access(path.c_str(), F_OK) != 0) {
    if (errno == ENOENT) return std::nullopt;
    failure(errno, path, "the journal cannot be read");
  }
  JournalContents journal = readJournal(path);
  std::optional<UndoneUpdate> undone;
  if (journal.durable) {
    const DirectoryIdentity ours = lock.directoryIdentity();
    if (ours != DirectoryIdentity{} && ours != journal.directory)
      throw DataError(path +
                      ": the journal belongs to another data directory; no data file was "
                      "changed. Check the data files and move the journal away");
    // Replacements first, last one first, so every file is back under the name its
    // images were taken by. Each step looks at what is there, so a rollback that was
    // itself interrupted carries on where it stopped.
    std::vector<std::string> order;
    for (auto e = journal.entries.rbegin(); e != journal.entries.rend(); ++e) {
      if (e->kind != kJournalReplace) continue;
      const Replacement r = replacementOf(*e);
      const std::string kept = dataPath + r.keptAs, by = dataPath + r.by,
                        replaced = dataPath + r.replaced;
      withRetry(trap, [&] {
        bool renamed = false;
        if (::access(by.c_str(), F_OK) != 0 && ::access(replaced.c_str(), F_OK) == 0) {
          if (int err = sysio::renamePath(replaced, by))
            failure(err, replaced, "cannot be renamed back");
          renamed = true;
        }
        if (::access(kept.c_str(), F_OK) == 0) {
          if (int err = sysio::renamePath(kept, replaced))
            failure(err, kept, "cannot be renamed back");
          renamed = true;
        }
        if (renamed)
          if (int err = sysio::syncDirectory(sysio::directoryOf(replaced)))
            failure(err, sysio::directoryOf(replaced), "the directory cannot be synced");
      });
      order.push_back(r.replaced);
    }
    // Every file the journal names, opened before anything is written.
    std::map<std::string, std::pair<FileDescriptor, std::uint64_t>> files;
    for (const JournalImage& e : journal.entries) {
      if (e.kind == kJournalReplace) continue;
      auto it = files.find(e.file);
      if (it == files.end()) {
        const std::string filePath = dataPath + e.file;
        int fd;
        do {
          fd = ::open(filePath.c_str(), O_RDWR | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == ENOENT)
          throw DataError(path + ": the journal names " + e.file +
                          ", which is not in the data directory; no data file was changed. "
                          "Check the data files and move the journal away");
        if (fd < 0) failure(errno, filePath, "cannot be opened to roll the update back");
        files.emplace(e.file, std::make_pair(FileDescriptor(fd), e.originalLength));
        if (std::find(order.begin(), order.end(), e.file) == order.end()) order.push_back(e.file);
      } else if (it->second.second != e.originalLength) {
        throw DataError(path + ": damaged (two lengths of " + e.file +
                        "); no data file was changed. Check the data files and move the journal "
                        "away");
      }
    }
    // Last entry first, so a range journaled twice ends with its oldest image.
    for (auto e = journal.entries.rbegin(); e != journal.entries.rend(); ++e) {
      if (e->kind == kJournalReplace || e->image.empty()) continue;
      const int fd = files.at(e->file).first.fd;
      withRetry(trap, [&] {
        if (int err = sysio::pwriteAll(fd, e->image.data(), e->image.size(),
                                       static_cast<off_t>(e->offset)))
          failure(err, dataPath + e->file, "cannot be rolled back");
      });
    }
    for (const auto& [name, file] : files) {
      auto& [fd, length] = file;
      const std::string filePath = dataPath + name;
      withRetry(trap, [&] {
        if (static_cast<unsigned long long>(sizeOf(fd.fd, filePath)) != length)
          if (int err = sysio::truncateFile(fd.fd, static_cast<off_t>(length)))
            failure(err, filePath, "cannot be cut back");
        if (int err = sysio::fsyncFile(fd.fd)) failure(err, filePath, "cannot be synced");
      });
    }
    undone = UndoneUpdate{journal.update.program, journal.update.action, journal.update.station,
                          journal.transaction};
    // A recovery that stopped before removing the journal wrote the line already.
    if (!auditEndsWithRollback(dataPath, journal.transaction)) {
      AuditRollback line;
      line.time = std::time(nullptr);
      line.station = auditStation;
      line.program = program;
      line.transaction = journal.transaction;
      line.reason = reason;
      line.files = order;
      if (!journal.update.program.empty()) {
        line.station = journal.update.station;
        line.program = journal.update.program;
        line.action = journal.update.action;
        if (reason == "recovery") line.recoveredBy.emplace(auditStation, program);
      }
      appendAuditLine(dataPath, auditRollbackLine(line), trap);
    }
  }
  withRetry(trap, [&] {
    if (int err = sysio::unlinkPath(path))
      if (err != ENOENT) failure(err, path, "the journal cannot be removed");
  });
  withRetry(trap, [&] {
    if (int err = sysio::syncDirectory(sysio::directoryOf(path)))
      failure(err, sysio::directoryOf(path), "the directory cannot be synced");
  });
  return undone;
}

}  // namespace

void setAuditStation(int station) {
  auditStation = station;
}

void setWriteBatchLimit(std::size_t bytes) {
  writeBatchLimit = bytes;
}

// --- Transaction ------------------------------------------------------------------

struct Transaction::State : WriteGuard {
  // A file the update changed, on its own descriptor (the program's may close first).
  struct Touched {
    std::string name;
    std::string path;
    std::size_t recordLength = 0;
    std::uint64_t originalLength = 0;
    FileDescriptor fd;
    // The records journaled, a bit per record index (those appended too).
    std::vector<std::uint64_t> journaled;
    // Where the before-images lie in the journal: records first, first + 1 ... in
    // `bytes` bytes from journal byte `at`.
    struct Image {
      long first;
      std::uint64_t bytes, at;
    };
    std::vector<Image> images;
    bool lengthJournaled = false;  // the journal holds originalLength
    // Writes held back until the journal holding their before-images is durable: runs
    // of neighbouring whole records by the index of their first, and the end of the
    // last of them.
    std::map<long, std::vector<std::uint8_t>> held;
    unsigned long long heldEnd = 0;
    // No less than the file's length on disk: under the lock only this update changes
    // it, by the writes it lets go (a truncation leaves it shorter still).
    unsigned long long diskEnd = 0;
    // Original bytes read ahead for the before-images: a record not journaled yet has
    // not been written by the update, so its bytes here are still the original ones.
    ReadAhead ahead;

    bool isJournaled(long index) const {
      const auto word = static_cast<std::size_t>(index) / 64;
      return word < journaled.size() && (journaled[word] >> (index % 64) & 1);
    }
    void markJournaled(long index) {
      const auto word = static_cast<std::size_t>(index) / 64;
      if (word >= journaled.size()) journaled.resize(std::max(word + 1, journaled.size() * 2));
      journaled[word] |= std::uint64_t{1} << (index % 64);
    }
    // The original bytes [at, at + count) of a record, as far as the file has them.
    const std::uint8_t* original(unsigned long long at, std::size_t count, std::size_t& got) {
      return ahead.get(fd.fd, path, at, count, originalLength, got);
    }
    void noteImage(long index, std::size_t count, std::uint64_t at) {
      if (!images.empty()) {
        Image& last = images.back();
        if (last.bytes % recordLength == 0 &&
            last.first + static_cast<long>(last.bytes / recordLength) == index &&
            last.at + last.bytes == at) {
          last.bytes += count;
          return;
        }
      }
      images.push_back({index, count, at});
    }
  };

  FileSet* files = nullptr;
  std::string program;
  std::string action;
  std::vector<std::pair<std::string, std::string>> facts;
  AuditItems items;
  std::unique_ptr<NetworkLock> lock;
  std::optional<SignalHold> signals;  // from the lock to the end of the commit or rollback
  NetworkLock::Stamp stamp;           // taken when the journal is first written
  std::unique_ptr<JournalWriter> journal;
  std::vector<std::unique_ptr<Touched>> touched;
  std::vector<RecordFile*> live;  // files carrying this guard
  std::vector<Replacement> replaced;
  std::size_t heldBytes = 0;      // of every file's held writes
  std::vector<std::uint8_t> run;  // neighbouring held records gathered for one write
  // Set only once the journal is removed, whereas `ended` is also set when an update is abandoned.
  bool committed = false;
  bool ended = false;

  ErrorTrap* trap() const { return files->trap(); }

  // Matches by path, so two RecordFile objects open on the same file share one entry and see each
  // other's held writes.
  Touched* touchedOf(const RecordFile& file) noexcept {
    for (auto& t : touched)
      if (t->path == file.path()) return t.get();
    return nullptr;
  }

  Touched& touch(RecordFile& file) {
    if (Touched* t = touchedOf(file)) return *t;
    if (file.path() != files->dataPath() + baseName(file.path()))
      throw IoError(kErrInternal, file.path() + ": not a file of the data directory " +
                                      files->dataPath() + "; it cannot be journaled");
    auto t = std::make_unique<Touched>();
    t->name = baseName(file.path());
    t->path = file.path();
    t->recordLength = file.recordLength();
    int fd = ::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) failure(errno, file.path(), "cannot be journaled");
    t->fd = FileDescriptor(fd);
    t->originalLength = static_cast<std::uint64_t>(sizeOf(fd, t->path));
    t->diskEnd = t->originalLength;
    touched.push_back(std::move(t));
    return *touched.back();
  }

  // A truncation: the images of what it cuts are made durable, and the writes held
  // so far reach the file, before the file changes.
  void beforeWrite(RecordFile& file, unsigned long long offset, std::size_t count) override {
    journalRange(file, offset, count);
    flush();
  }

  void hold(RecordFile& file, unsigned long long offset, const std::uint8_t* bytes,
            std::size_t count) override {
    journalRange(file, offset, count);
    Touched& t = touch(file);
    const std::size_t len = t.recordLength;
    if (file.recordLength() != len || offset % len != 0 || count % len != 0)
      throw IoError(kErrInternal, file.name() + ": written in records of another length");
    // Memory stays bounded: a batch that would grow past the limit goes to the
    // files first (one journal fsync per batch).
    if (heldBytes + journal->queuedBytes() + count > writeBatchLimit) flush();
    for (std::size_t at = 0; at < count; at += len)
      holdRecord(t, static_cast<long>((offset + at) / len), bytes + at);
    t.heldEnd = std::max<unsigned long long>(t.heldEnd, offset + count);
  }

  // Holds one record: in the run that has it, at the end of the run it follows, or as
  // a run of its own.
  void holdRecord(Touched& t, long index, const std::uint8_t* bytes) {
    const std::size_t len = t.recordLength;
    auto next = t.held.upper_bound(index);
    if (next != t.held.begin()) {
      std::vector<std::uint8_t>& before = std::prev(next)->second;
      const long first = std::prev(next)->first;
      const auto end = first + static_cast<long>(before.size() / len);
      if (index < end) {
        std::memcpy(before.data() + static_cast<std::size_t>(index - first) * len, bytes, len);
        return;
      }
      if (index == end && before.size() < kRunBytes) {
        if (before.size() + len > before.capacity())
          before.reserve(std::min(std::max(2 * before.capacity(), len), kRunBytes + len));
        before.insert(before.end(), bytes, bytes + len);
        heldBytes += len;
        return;
      }
    }
    std::vector<std::uint8_t> alone;
    alone.reserve(len);
    alone.assign(bytes, bytes + len);
    t.held.emplace_hint(next, index, std::move(alone));
    heldBytes += len;
  }

  std::size_t readHeld(const RecordFile& file, unsigned long long offset, std::uint8_t* out,
                       std::size_t count, std::size_t have) override {
    const Touched* t = touchedOf(file);
    if (t == nullptr || t->held.empty()) return have;
    std::size_t valid = have;
    if (t->heldEnd > offset + have) {
      valid = static_cast<std::size_t>(std::min<unsigned long long>(count, t->heldEnd - offset));
      std::memset(out + have, 0, valid - have);
    }
    const unsigned long long len = t->recordLength, end = offset + count;
    auto it = t->held.upper_bound(static_cast<long>(offset / len));
    if (it != t->held.begin()) --it;
    for (; it != t->held.end() && static_cast<unsigned long long>(it->first) * len < end; ++it) {
      const unsigned long long at = static_cast<unsigned long long>(it->first) * len;
      const unsigned long long from = std::max(at, offset),
                               to = std::min(at + it->second.size(), end);
      if (from < to) std::memcpy(out + (from - offset), it->second.data() + (from - at), to - from);
    }
    return valid;
  }

  unsigned long long heldEnd(const RecordFile& file) noexcept override {
    const Touched* t = touchedOf(file);
    return t ? t->heldEnd : 0;
  }

  unsigned long long diskEnd(const RecordFile& file) noexcept override {
    const Touched* t = touchedOf(file);
    // A name another file was renamed onto is not the file touched.
    for (const Replacement& r : replaced)
      if (file.path() == files->dataPath() + r.replaced || file.path() == files->dataPath() + r.by)
        return ~0ULL;
    return t ? t->diskEnd : ~0ULL;
  }

  // Makes the journal durable, then writes what was held back (runs of neighbouring
  // records with one write each). A failure leaves what was not written held.
  void flush() {
    // The first write of the journal numbers the transaction: an update that writes
    // nothing uses no number.
    if (!journal->numbered() && journal->queuedBytes() > 0) {
      stamp = lock->nextTransaction();
      journal->number(stamp.directory, stamp.transaction);
    }
    journal->sync();
    for (auto& t : touched) {
      const std::size_t len = t->recordLength;
      while (!t->held.empty()) {
        auto first = t->held.begin(), last = first;
        std::size_t size = first->second.size();
        for (auto next = std::next(last);
             next != t->held.end() &&
             next->first == last->first + static_cast<long>(last->second.size() / len) &&
             size + next->second.size() <= kRunBytes;
             last = next++)
          size += next->second.size();
        // A run alone is written from where it is held; neighbouring runs are gathered.
        const std::uint8_t* bytes = first->second.data();
        if (first != last) {
          if (run.capacity() < kRunBytes) run.reserve(kRunBytes);
          run.clear();
          for (auto it = first; it != std::next(last); ++it)
            run.insert(run.end(), it->second.begin(), it->second.end());
          bytes = run.data();
        }
        const auto offset = static_cast<off_t>(static_cast<unsigned long long>(first->first) * len);
        t->diskEnd = std::max(t->diskEnd, static_cast<unsigned long long>(offset) + size);
        withRetry(trap(), [&] {
          if (int err = sysio::pwriteAll(t->fd.fd, bytes, size, offset))
            failure(err, t->path, "cannot be written");
        });
        heldBytes -= size;
        t->held.erase(first, std::next(last));
      }
      t->heldEnd = 0;
    }
  }

  // Journals every record of bytes [offset, offset + count) not journaled yet.
  void journalRange(RecordFile& file, unsigned long long offset, std::size_t count) {
    if (ended) throw IoError(kErrInternal, file.name() + ": written after its transaction ended");
    if (files->damaged())
      throw DataError(file.name() + " not written: the data files were found damaged (" +
                      files->integrity()->firstFault() + ")");
    for (const Replacement& r : replaced)
      if (file.path() == files->dataPath() + r.replaced || file.path() == files->dataPath() + r.by)
        throw IoError(kErrInternal, file.name() + ": written after it was replaced in this update");
    Touched& t = touch(file);
    const auto len = static_cast<unsigned long long>(t.recordLength);
    bool imaged = false;
    for (unsigned long long r = offset / len; r * len < offset + count; ++r) {
      const long index = static_cast<long>(r);
      if (t.isJournaled(index)) continue;
      const unsigned long long at = r * len;
      // Records past the original end need no image: the length restores them.
      if (at < t.originalLength) {
        std::size_t got = 0;
        const std::uint8_t* bytes =
            t.original(at, static_cast<std::size_t>(std::min(len, t.originalLength - at)), got);
        t.noteImage(index, got,
                    journal->addImage(t.name, static_cast<std::uint32_t>(len), at, t.originalLength,
                                      bytes, got));
        imaged = true;
      }
      t.markJournaled(index);
    }
    // A file the update only appends to still needs its original length journaled.
    if (!t.lengthJournaled && !imaged) {
      JournalImage image;
      image.file = t.name;
      image.recordLength = static_cast<std::uint32_t>(t.recordLength);
      image.offset = t.originalLength;
      image.originalLength = t.originalLength;
      journal->add(image);
    }
    t.lengthJournaled = true;
  }

  // Whether every held write gives its record the bytes it has, and nothing else was
  // written: the update then changes nothing.
  bool changesNothing() {
    if (journal->created() || !replaced.empty()) return false;
    // Nothing reached a file yet, so the files hold the original bytes.
    for (const auto& t : touched)
      for (const auto& [index, bytes] : t->held) {
        const unsigned long long at = static_cast<unsigned long long>(index) * t->recordLength;
        for (std::size_t from = 0; from < bytes.size(); from += t->recordLength) {
          std::size_t got = 0;
          const std::uint8_t* was = at + from < t->originalLength
                                        ? t->original(at + from, t->recordLength, got)
                                        : nullptr;
          if (got != t->recordLength || std::memcmp(was, bytes.data() + from, t->recordLength) != 0)
            return false;
        }
      }
    return true;
  }

  // Follows a RecordFile object to its new address; a null `to` takes it off the list. Otherwise
  // end() would reach for an object that is gone.
  void moved(RecordFile& from, RecordFile* to) noexcept override {
    for (auto& f : live)
      if (f == &from) f = to;
    std::erase(live, nullptr);
  }

  // Every record the update journaled, by file name and record, to `each`: its
  // before-image read back from the journal, the bytes it has now from its file, both
  // read ahead in runs, so memory stays the same whatever the number of records.
  void auditRecords(const std::function<void(const AuditRecord&)>& each) {
    std::vector<Touched*> byName;
    for (auto& t : touched) byName.push_back(t.get());
    std::sort(byName.begin(), byName.end(),
              [](const Touched* a, const Touched* b) { return a->name < b->name; });
    ReadAhead back;
    const int journalFd = journal->descriptor();
    const std::uint64_t journalEnd = journal->writtenBytes();
    AuditRecord r;
    for (Touched* t : byName) {
      const auto now = static_cast<unsigned long long>(sizeOf(t->fd.fd, t->path));
      const unsigned long long len = t->recordLength;
      std::sort(t->images.begin(), t->images.end(),
                [](const Touched::Image& a, const Touched::Image& b) { return a.first < b.first; });
      ReadAhead after;
      std::size_t image = 0;
      // The records an image covers end here (its first at least: a record the file no
      // longer had whole is shorter).
      auto covered = [len](const Touched::Image& im) {
        return im.first + static_cast<long>(std::max<std::uint64_t>(1, (im.bytes + len - 1) / len));
      };
      r.file = t->name;
      for (std::size_t word = 0; word < t->journaled.size(); ++word)
        for (std::uint64_t bits = t->journaled[word]; bits != 0; bits &= bits - 1) {
          const auto index =
              static_cast<long>(word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
          const unsigned long long at = static_cast<unsigned long long>(index) * len;
          r.record = index + 1;
          std::size_t got = 0;
          if (at < t->originalLength) {
            while (image + 1 < t->images.size() && covered(t->images[image]) <= index) ++image;
            const Touched::Image& im = t->images[image];
            const std::uint64_t from =
                index >= im.first ? static_cast<std::uint64_t>(index - im.first) * len : im.bytes;
            const std::uint8_t* p = back.get(journalFd, journal->path(), im.at + from,
                                             static_cast<std::size_t>(std::min<std::uint64_t>(
                                                 len, im.bytes - std::min(from, im.bytes))),
                                             journalEnd, got);
            if (!r.before) r.before.emplace();
            r.before->assign(p, p + got);
          } else {
            r.before.reset();
          }
          if (at < now) {
            const std::uint8_t* p =
                after.get(t->fd.fd, t->path, at, static_cast<std::size_t>(len), now, got);
            if (!r.after) r.after.emplace();
            r.after->assign(p, p + got);
          } else {
            r.after.reset();
          }
          if (r.before && r.before->size() < len && r.after)
            r.before->resize(len, 0);  // a partial last record reads as zeros past the end
          each(r);
        }
    }
  }

  // Takes the guard off every file and gives the lock back.
  void end() noexcept {
    // Set first, so any later use of the transaction is refused. The journal is closed before the
    // lock goes, so another station cannot start while it is open here.
    ended = true;
    files->setGuard(nullptr);
    for (RecordFile* f : live) f->setGuard(nullptr);
    live.clear();
    touched.clear();
    journal.reset();
    lock.reset();
    transactionRunning = false;
  }
};

Transaction::Transaction(FileSet& files, std::string program, std::string action)
    : state_(std::make_unique<State>()) {
  if (transactionRunning)
    throw IoError(kErrInternal, "a transaction is already running in this program");
  State& s = *state_;
  s.files = &files;
  s.program = auditProgramName(program);
  s.action = std::move(action);
  s.lock = std::make_unique<NetworkLock>(files.dataPath(), 1, files.trap());
  s.signals.emplace();
  transactionRunning = true;
  try {
    rollBack(files.dataPath(), *s.lock, files.trap(), s.program, "recovery");
    files.reopenAll();
    s.journal = std::make_unique<JournalWriter>(files.dataPath() + kJournalFileName,
                                                JournalUpdate{s.program, s.action, auditStation},
                                                files.trap());
    s.journal->reserve(writeBatchLimit);
  } catch (...) {
    s.lock.reset();
    transactionRunning = false;
    s.signals.reset();
    throw;
  }
  files.setGuard(&s);
}

Transaction::~Transaction() {
  State& s = *state_;
  if (s.ended) return;
  // Writes still held never reached a file; the caches that show them are dropped.
  const bool created = s.journal && s.journal->created();
  const bool wrote = created || !s.touched.empty();
  s.touched.clear();
  std::string notice = "THE UPDATE WAS UNDONE";
  if (created) {
    s.journal.reset();  // closes it; the rollback reads what reached it
    try {
      rollBack(s.files->dataPath(), *s.lock, s.files->trap(), s.program, "abandoned");
    } catch (const std::exception& e) {
      s.files->integrity()->markDamaged(std::string("the update could not be rolled back (") +
                                        e.what() + "); start the program again to recover");
      notice = "THE UPDATE WILL BE UNDONE WHEN A PROGRAM STARTS AGAIN";
    }
  }
  if (wrote) {
    std::vector<RecordFile*> stale = s.live;
    try {
      s.files->dropCaches();
      for (RecordFile* f : stale) f->dropCache();
    } catch (...) {
    }
  }
  s.end();
  s.signals->release(notice);
}

void Transaction::enlist(RecordFile& file) {
  State& s = *state_;
  if (s.ended) throw IoError(kErrInternal, file.name() + ": enlisted after its transaction ended");
  if (file.guard() == &s) return;
  // Read from now on through a descriptor opened under the lock, as the set's files.
  file.reopen();
  file.setGuard(&s);
  s.live.push_back(&file);
}

void Transaction::replaceFile(const std::string& by, const std::string& replaced) {
  State& s = *state_;
  if (s.ended) throw IoError(kErrInternal, replaced + ": replaced after its transaction ended");
  // Bare names only: the journal stores them as given and the data path is put in front, so a
  // slash or ".." could lead out of the data directory.
  auto plain = [](const std::string& n) {
    return !n.empty() && n.find('/') == std::string::npos && n != "." && n != "..";
  };
  if (!plain(by) || !plain(replaced) || by == replaced)
    throw IoError(kErrInternal, "cannot replace \"" + replaced + "\" by \"" + by + "\"");
  const std::string dataPath = s.files->dataPath();
  const Replacement r{replaced, by, replaced + ".before"};
  ErrorTrap* trap = s.trap();
  if (::access((dataPath + by).c_str(), F_OK) != 0)
    failure(errno, dataPath + by, "cannot take the place of " + replaced);
  // A kept file left by an earlier commit that stopped short of removing it.
  if (::access((dataPath + r.keptAs).c_str(), F_OK) == 0)
    withRetry(trap, [&] {
      // Has to happen before the replacement is journaled: rollBack() takes a kept file for this
      // update's original and would rename the stale one over `replaced`.
      if (int err = sysio::unlinkPath(dataPath + r.keptAs))
        failure(err, dataPath + r.keptAs, "cannot be removed");
    });
  // The replacement is durable, and `by` written, before either name changes.
  s.journal->add(replacementEntry(r.replaced, r.by, r.keptAs));
  s.flush();
  // From here on journalRange() refuses writes to either name.
  s.replaced.push_back(r);
  // The old file moves aside instead of being overwritten, so a rollback can bring it back. If
  // there was none, nothing is kept and a rollback only moves the new file back to `by`.
  withRetry(trap, [&] {
    if (::access((dataPath + replaced).c_str(), F_OK) == 0)
      if (int err = sysio::renamePath(dataPath + replaced, dataPath + r.keptAs))
        failure(err, dataPath + replaced, "cannot be renamed");
  });
  withRetry(trap, [&] {
    if (int err = sysio::renamePath(dataPath + by, dataPath + replaced))
      failure(err, dataPath + by, "cannot be renamed to " + replaced);
  });
}

// Collected in call order and written with the commit's audit line; an abandoned update drops
// them.
void Transaction::fact(const std::string& name, const std::string& value) {
  state_->facts.emplace_back(name, value);
}

void Transaction::item(const std::string& name, const std::string& value) {
  state_->items.add(name, value);
}

void Transaction::items(const std::string& name, std::size_t count,
                        std::function<std::string(std::size_t)> value) {
  state_->items.add(name, count, std::move(value));
}

void Transaction::commit() {
  State& s = *state_;
  if (s.ended) throw IoError(kErrInternal, "the transaction has already ended");
  ErrorTrap* trap = s.trap();
  if (s.changesNothing()) {
    // No number, no audit line: the files are as they were.
    s.committed = true;
    s.end();
    s.signals->release("THE UPDATE WAS COMPLETED");
    return;
  }
  s.flush();
  for (auto& t : s.touched)
    withRetry(trap, [&] {
      if (int err = sysio::fsyncFile(t->fd.fd)) failure(err, t->path, "cannot be synced");
    });
  s.lock->syncState();
  AuditEvent event;
  event.time = std::time(nullptr);
  event.station = auditStation;
  event.program = s.program;
  event.action = s.action;
  event.transaction = s.stamp.transaction;
  event.facts = s.facts;
  event.items = std::move(s.items);
  for (const Replacement& r : s.replaced)
    event.facts.emplace_back("replaced", r.replaced + " by " + r.by);
  const std::string directory = sysio::directoryOf(s.files->dataPath() + kJournalFileName);
  if (!s.replaced.empty())
    withRetry(trap, [&] {
      if (int err = sysio::syncDirectory(directory))
        failure(err, directory, "the directory cannot be synced");
    });
  appendAuditText(
      s.files->dataPath(),
      [&](std::string& out, const std::function<void()>& drain) {
        writeAuditCommit(
            event,
            [&](const std::function<void(const AuditRecord&)>& each) { s.auditRecords(each); }, out,
            drain);
      },
      trap);
  s.journal->remove();
  s.committed = true;
  const std::vector<Replacement> replaced = s.replaced;
  const std::string dataPath = s.files->dataPath();
  s.end();
  // The replaced files were kept for a rollback only. A failure here leaves a file
  // behind, which the next replacement of the same file removes.
  for (const Replacement& r : replaced) sysio::unlinkPath(dataPath + r.keptAs);
  if (!replaced.empty()) sysio::syncDirectory(directory);
  s.signals->release("THE UPDATE WAS COMPLETED");
}

long Transaction::number() const {
  return static_cast<long>(state_->stamp.transaction);
}

bool Transaction::committed() const {
  return state_->committed;
}

std::optional<UndoneUpdate> recoverJournal(const std::string& dataPath, ErrorTrap* trap,
                                           const std::string& program) {
  const std::string path = dataPath + kJournalFileName;
  if (::access(path.c_str(), F_OK) != 0) {
    if (errno == ENOENT) return std::nullopt;
    failure(errno, path, "the journal cannot be looked at");
  }
  // A journal seen without the lock may belong to an update running on another
  // station: only one still there under the lock was left by a crash.
  if (transactionRunning)
    throw IoError(kErrInternal, "recovery asked for while a transaction is running");
  NetworkLock lock(dataPath, 1, trap);
  SignalHold hold;
  std::optional<UndoneUpdate> undone = rollBack(dataPath, lock, trap, program, "recovery");
  hold.release(undone ? undoneNotice(*undone) : "");
  return undone;
}

void startNewAuditTrail(const std::string& dataPath, ErrorTrap* trap) {
  if (transactionRunning)
    throw IoError(kErrInternal, "a new audit trail asked for while a transaction is running");
  NetworkLock lock(dataPath, 1, trap);
  SignalHold hold;
  rollBack(dataPath, lock, trap, "", "recovery");
  const std::string path = dataPath + kAuditFileName;
  withRetry(trap, [&] {
    if (int err = sysio::unlinkPath(path))
      if (err != ENOENT) failure(err, path, "cannot be removed");
    if (int err = sysio::syncDirectory(sysio::directoryOf(path)))
      failure(err, sysio::directoryOf(path), "the directory cannot be synced");
  });
  lock.restartState();
}

std::string undoneNotice(const UndoneUpdate& update) {
  std::string program = update.program;
  for (char& c : program) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return program.empty() ? "AN INTERRUPTED UPDATE WAS UNDONE"
                         : "AN INTERRUPTED UPDATE OF " + program + " WAS UNDONE";
}

}  // namespace korva
