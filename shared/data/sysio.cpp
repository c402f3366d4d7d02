#include "data/sysio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

namespace korva::sysio {

namespace {

using Op = fault::Operation;
constexpr std::size_t kOperationKinds = static_cast<std::size_t>(Op::DirectorySync) + 1;

#ifdef KORVA_FAULT_INJECTION

// --- What a power loss would lose ---------------------------------------------------
// Only kept while a power-loss plan is armed. Files are small in the tests that use
// it, so whole images are kept.

struct FileChange {
  bool truncate = false;
  off_t offset = 0;  // or the new length
  std::vector<std::uint8_t> bytes;
};
struct PendingFile {
  int fd = -1;                        // a descriptor of its own: the name may change
  std::vector<std::uint8_t> durable;  // the content as of the last fsync
  std::vector<FileChange> changes;    // since then, in order
};
// A change of a directory not yet made durable by an fsync of the directory.
struct NameChange {
  enum Kind { Created, Removed, Renamed } kind = Created;
  std::string path;  // the name created, removed, or renamed to
  std::string from;  // of a rename
  // The file a removal or a rename took from `path`, kept open: a name that comes
  // back gets that file's content as the power loss leaves it.
  int gone = -1;
  std::string directory;
};

struct Seam {
  bool envRead = false;
  fault::Plan plan;
  long count = 0;
  long counts[kOperationKinds] = {};
  bool tracking = false;
  std::map<std::pair<dev_t, ino_t>, PendingFile> files;
  std::vector<NameChange> names;
};

Seam& seam() {
  static Seam s;
  return s;
}

std::vector<std::uint8_t> readWhole(int fd) {
  std::vector<std::uint8_t> out;
  std::uint8_t buf[65536];
  off_t at = 0;
  for (;;) {
    ssize_t r = ::pread(fd, buf, sizeof buf, at);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.insert(out.end(), buf, buf + r);
    at += r;
  }
  return out;
}

// The file at `path`, opened to be kept (-1: none).
int keepOpen(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Forgets the name changes of `directory` (every one when empty).
void forgetNames(const std::string& directory) {
  auto& names = seam().names;
  std::erase_if(names, [&](const NameChange& c) {
    if (!directory.empty() && c.directory != directory) return false;
    if (c.gone >= 0) ::close(c.gone);
    return true;
  });
}

void writePath(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The same file rewritten in place, never one a link of that name points at (a plain
  // open: this is the simulation's own write, not an operation it counts or notes).
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  ::fsync(fd);
  ::close(fd);
}

PendingFile* pendingOf(int fd) {
  Seam& s = seam();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return nullptr;
  auto key = std::make_pair(st.st_dev, st.st_ino);
  auto it = s.files.find(key);
  if (it == s.files.end()) {
    PendingFile p;
    p.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    p.durable = readWhole(fd);
    it = s.files.emplace(key, std::move(p)).first;
  }
  return &it->second;
}

void forgetPending(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  auto& files = seam().files;
  auto it = files.find(std::make_pair(st.st_dev, st.st_ino));
  if (it == files.end()) return;
  ::close(it->second.fd);
  files.erase(it);
}

// What the disk holds after the power fails now: every change of a file's content
// not yet fsynced is kept, dropped or torn (a prefix of its bytes), each on its own;
// of the changes of names not yet made durable by a directory fsync, those after a
// point chosen at random are undone (a directory's changes reach the disk in order,
// a rename whole or not at all). Files are followed by their inode, whatever their
// name: a removed or replaced name that comes back holds what its file holds after
// the loss, not what it held when the name went.
[[noreturn]] void losePower() {
  Seam& s = seam();
  std::mt19937_64 rng(s.plan.seed);
  for (auto& [key, pending] : s.files) {
    std::vector<std::uint8_t> image = pending.durable;
    for (const FileChange& c : pending.changes) {
      const auto choice = rng() % 3;
      if (choice == 1) continue;  // dropped
      if (c.truncate) {
        image.resize(static_cast<std::size_t>(c.offset));
        continue;
      }
      std::size_t keep = c.bytes.size();
      if (choice == 2 && keep > 0) keep = static_cast<std::size_t>(rng() % keep);  // torn
      const auto end = static_cast<std::size_t>(c.offset) + keep;
      if (image.size() < end) image.resize(end);
      std::copy(c.bytes.begin(), c.bytes.begin() + static_cast<long>(keep),
                image.begin() + c.offset);
    }
    if (::ftruncate(pending.fd, 0) == 0 && !image.empty()) {
      std::size_t done = 0;
      while (done < image.size()) {
        ssize_t w = ::pwrite(pending.fd, image.data() + done, image.size() - done,
                             static_cast<off_t>(done));
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
      }
    }
  }
  const std::size_t durable = s.names.empty() ? 0 : rng() % (s.names.size() + 1);
  for (std::size_t i = s.names.size(); i-- > durable;) {
    const NameChange& c = s.names[i];
    switch (c.kind) {
      case NameChange::Created:
        ::unlink(c.path.c_str());
        break;
      case NameChange::Removed:
        if (c.gone >= 0) writePath(c.path, readWhole(c.gone));
        break;
      case NameChange::Renamed:
        ::rename(c.path.c_str(), c.from.c_str());
        if (c.gone >= 0) writePath(c.path, readWhole(c.gone));
        break;
    }
  }
  ::_exit(s.plan.exitStatus);
}

// Counts the operation and applies the plan: 0 to go ahead, or the errno to fail with.
int strike(Op op) {
  Seam& s = seam();
  if (!s.envRead) {
    s.envRead = true;
    if (s.plan.at == 0)
      if (const char* at = std::getenv("KORVA_CRASH_AT")) {
        char* end = nullptr;
        long n = std::strtol(at, &end, 10);
        if (end != at && *end == '\0' && n > 0) {
          s.plan = fault::Plan{};
          s.plan.at = n;
          s.plan.crash = true;
        }
      }
    if (s.plan.at == 0)
      if (const char* at = std::getenv("KORVA_SIGNAL_AT")) {
        char* end = nullptr;
        long n = std::strtol(at, &end, 10);
        if (end != at && *end == ',' && n > 0) {
          const char* sig = end + 1;
          long number = std::strtol(sig, &end, 10);
          if (end != sig && *end == '\0' && number > 0 && number < NSIG) {
            s.plan = fault::Plan{};
            s.plan.at = n;
            s.plan.signal = static_cast<int>(number);
          }
        }
      }
  }
  ++s.count;
  ++s.counts[static_cast<std::size_t>(op)];
  if (s.plan.at == 0) return 0;
  if (s.plan.crash) {
    if (s.count == s.plan.at) {
      if (s.plan.powerLoss) losePower();
      ::_exit(s.plan.exitStatus);
    }
    return 0;
  }
  if (s.plan.signal != 0) {
    if (s.count == s.plan.at) ::kill(::getpid(), s.plan.signal);
    return 0;
  }
  if (s.count == s.plan.at || (s.plan.persistent && s.count > s.plan.at)) return s.plan.error;
  return 0;
}

bool tracking() {
  return seam().tracking;
}

#else

constexpr int strike(Op) {
  return 0;
}
constexpr bool tracking() {
  return false;
}

#endif

}  // namespace

int pwriteAll(int fd, const void* data, std::size_t count, off_t offset) {
  if (int err = strike(Op::Write)) return err;
#ifdef KORVA_FAULT_INJECTION
  if (tracking())
    if (PendingFile* p = pendingOf(fd)) {
      const auto* b = static_cast<const std::uint8_t*>(data);
      p->changes.push_back(FileChange{false, offset, std::vector<std::uint8_t>(b, b + count)});
    }
#endif
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::pwrite(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

int fsyncFile(int fd) {
  if (int err = strike(Op::Fsync)) return err;
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno;
#ifdef KORVA_FAULT_INJECTION
  if (tracking()) forgetPending(fd);
#endif
  return 0;
}

int truncateFile(int fd, off_t length) {
  if (int err = strike(Op::Truncate)) return err;
#ifdef KORVA_FAULT_INJECTION
  if (tracking())
    if (PendingFile* p = pendingOf(fd)) p->changes.push_back(FileChange{true, length, {}});
#endif
  int rc;
  do {
    rc = ::ftruncate(fd, length);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

int renamePath(const std::string& from, const std::string& to) {
  if (int err = strike(Op::Rename)) return err;
#ifdef KORVA_FAULT_INJECTION
  if (tracking())
    seam().names.push_back(
        NameChange{NameChange::Renamed, to, from, keepOpen(to), directoryOf(to)});
#endif
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int unlinkPath(const std::string& path) {
  if (int err = strike(Op::Unlink)) return err;
#ifdef KORVA_FAULT_INJECTION
  if (tracking())
    if (int gone = keepOpen(path); gone >= 0)
      seam().names.push_back(NameChange{NameChange::Removed, path, "", gone, directoryOf(path)});
#endif
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int syncDirectory(const std::string& directory) {
  if (int err = strike(Op::DirectorySync)) return err;
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  int err = rc == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot fsync a directory; their names are durable without it.
  if (err == EINVAL) err = 0;
#ifdef KORVA_FAULT_INJECTION
  if (err == 0 && tracking()) forgetNames(directory);
#endif
  return err;
}

std::string directoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void noteCreated(const std::string& path) {
#ifdef KORVA_FAULT_INJECTION
  if (tracking())
    seam().names.push_back(NameChange{NameChange::Created, path, "", -1, directoryOf(path)});
#else
  (void)path;
#endif
}

namespace {

// Opened without waiting: a pipe planted under the name, with no reader, is refused
// (ENXIO) rather than left to block the program.
int openNoFollow(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && (flags & O_NONBLOCK) == 0)
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Tries a few times when another process makes the name between two steps.
constexpr int kCreateTries = 3;

}  // namespace

int createFresh(const std::string& path, int flags, mode_t mode) {
  flags &= ~(O_CREAT | O_EXCL | O_TRUNC);
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return openNoFollow(path, flags, 0);
      if (int err = unlinkPath(path); err != 0 && err != ENOENT) {
        errno = err;
        return -1;
      }
    } else if (errno != ENOENT) {
      return -1;
    }
    const int fd = openNoFollow(path, flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) noteCreated(path);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int openOrCreate(const std::string& path, int flags, mode_t mode, bool* created) {
  flags &= ~(O_CREAT | O_EXCL | O_TRUNC);
  if (created != nullptr) *created = false;
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    int fd = openNoFollow(path, flags, 0);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = openNoFollow(path, flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      noteCreated(path);
      if (created != nullptr) *created = true;
    }
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace korva::sysio

namespace korva::fault {

#ifdef KORVA_FAULT_INJECTION

bool available() {
  return true;
}

void arm(const Plan& plan) {
  auto& s = sysio::seam();
  s.envRead = true;
  s.plan = plan;
  s.count = 0;
  for (long& c : s.counts) c = 0;
  s.tracking = plan.crash && plan.powerLoss;
  for (auto& [key, pending] : s.files) ::close(pending.fd);
  s.files.clear();
  sysio::forgetNames("");
}

void disarm() {
  arm(Plan{});
}

void restart() {
  disarm();
  sysio::seam().envRead = false;
}

long operations() {
  return sysio::seam().count;
}

long operations(Operation kind) {
  return sysio::seam().counts[static_cast<std::size_t>(kind)];
}

#else

bool available() {
  return false;
}
void arm(const Plan&) {}
void disarm() {}
void restart() {}
long operations() {
  return 0;
}
long operations(Operation) {
  return 0;
}

#endif

}  // namespace korva::fault
