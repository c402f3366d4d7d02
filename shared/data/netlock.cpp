#include "data/netlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <tuple>
#include <utility>

#include "data/crc32.h"
#include "data/sysio.h"

namespace korva {

namespace {

constexpr std::array<const char*, 5> kLockNames{"VXLOCK  DTA", "KQLOCK  DTA", "WJLOCK  DTA",
                                                "ZHLOCK  DTA", "YFLOCK  DTA"};

constexpr std::size_t kStateLength = 36;
// The array has a ninth byte, the terminating NUL, so comparisons and copies give the length 8
// explicitly.
constexpr char kStateMagic[] = "KORVALCK";

[[noreturn]] void lockFailure(int err, const std::string& path, const std::string& what) {
  throw IoError(errorCodeFromErrno(err, false), path + ": " + what + ": " + std::strerror(err));
}

thread_local LockWaitNotice tLockWaitNotice;

}  // namespace

LockWaitNotice setLockWaitNotice(LockWaitNotice notice) {
  return std::exchange(tLockWaitNotice, std::move(notice));
}

const char* lockName(int lockIndex) {
  // Masking comes first, so 258 (0x102) counts as 2 and selects the second name.
  const int index = lockIndex & 0xFF;
  if (index >= 2 && index <= 5) return kLockNames[static_cast<std::size_t>(index - 1)];
  return kLockNames[0];
}

std::string lockFileName(int lockIndex) {
  std::string fcb = lockName(lockIndex);
  auto part = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return part(fcb.substr(0, 8)) + "." + part(fcb.substr(8, 3));
}

int openLockFile(const std::string& path) {
  return sysio::openOrCreate(path, O_RDWR, 0666);
}

namespace {

bool sameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// An exclusive OFD lock on the whole file of `fd` by `command` (F_OFD_SETLK or
// F_OFD_SETLKW): 0, or the errno of the failure (EAGAIN when another holds it).
int takeLock(int fd, int command) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  for (;;) {
    if (::fcntl(fd, command, &fl) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EACCES ? EAGAIN : errno;
  }
}

// The lock of `fd`: 0, or the errno of the failure (EAGAIN when another holds it and
// `wait` is false). A wait is asked for again and again during its first second, then
// waited for without a limit, that wait told to the thread's notice.
int lockWhole(int fd, bool wait) {
  int err = takeLock(fd, F_OFD_SETLK);
  if (!wait || err != EAGAIN) return err;
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (err == EAGAIN && std::chrono::steady_clock::now() < patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    err = takeLock(fd, F_OFD_SETLK);
  }
  if (err != EAGAIN) return err;
  const LockWaitNotice notice = tLockWaitNotice;
  if (notice) notice(true);
  err = takeLock(fd, F_OFD_SETLKW);
  if (notice) notice(false);
  return err;
}

int openOrFail(const std::string& path, ErrorTrap* trap) {
  return withRetry(trap, [&] {
    const int fd = openLockFile(path);
    if (fd < 0) lockFailure(errno, path, "the lock file cannot be opened or created");
    return fd;
  });
}

// The lock of the file named `path`, and a second descriptor of that file opened once
// the lock was held: what is read under the lock is read through it, as a descriptor
// opened before a wait may show an older copy of the file (the cache of a network
// mount). Should the name meanwhile stand for another file, the lock held is not the
// lock of that name, and it is taken again. Nothing when `wait` is false and another
// holds the lock.
std::optional<std::pair<int, int>> lockByName(const std::string& path, bool wait, ErrorTrap* trap) {
  for (;;) {
    const int fd = openOrFail(path, trap);
    if (const int err = lockWhole(fd, wait)) {
      ::close(fd);
      if (err == EAGAIN && !wait) return std::nullopt;
      lockFailure(err, path, "the lock cannot be taken");
    }
    int fresh;
    try {
      fresh = openOrFail(path, trap);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (sameFile(fd, fresh)) return std::make_pair(fd, fresh);
    ::close(fresh);
    ::close(fd);
  }
}

}  // namespace

NetworkLock::NetworkLock(const std::string& dataPath, int lockIndex, ErrorTrap* trap)
    : path_(dataPath + lockFileName(lockIndex)), trap_(trap) {
  std::tie(fd_, stateFd_) = *lockByName(path_, true, trap_);
}

NetworkLock::~NetworkLock() {
  // Closing the only descriptor of the locked open file description releases the
  // lock; the state's descriptor is another description and holds nothing.
  if (stateFd_ >= 0) ::close(stateFd_);
  if (fd_ >= 0) ::close(fd_);
}

std::array<std::uint8_t, 16> NetworkLock::directoryIdentity() {
  std::array<std::uint8_t, 16> id{};
  std::uint8_t state[kStateLength]{};
  ssize_t got;
  do {
    got = ::pread(stateFd_, state, kStateLength, 0);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(kStateLength) && std::memcmp(state, kStateMagic, 8) == 0 &&
      getLittle(state + 32, 4) == crc32(state, 32))
    std::memcpy(id.data(), state + 8, 16);
  return id;
}

NetworkLock::Stamp NetworkLock::nextTransaction() {
  std::uint8_t state[kStateLength]{};
  ssize_t got;
  do {
    got = ::pread(stateFd_, state, kStateLength, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) lockFailure(errno, path_, "cannot be read");
  Stamp stamp;
  const bool sound = got == static_cast<ssize_t>(kStateLength) &&
                     std::memcmp(state, kStateMagic, 8) == 0 &&
                     getLittle(state + 32, 4) == crc32(state, 32);
  if (sound) {
    std::memcpy(stamp.directory.data(), state + 8, 16);
    stamp.transaction = getLittle(state + 24, 8) + 1;
  } else {
    std::random_device random;
    for (std::size_t i = 0; i < 16; i += 4) putLittle(stamp.directory.data() + i, random(), 4);
    stamp.transaction = 1;
    std::memcpy(state, kStateMagic, 8);
    std::memcpy(state + 8, stamp.directory.data(), 16);
  }
  putLittle(state + 24, stamp.transaction, 8);
  putLittle(state + 32, crc32(state, 32), 4);
  withRetry(trap_, [&] {
    if (int err = sysio::pwriteAll(stateFd_, state, kStateLength, 0))
      lockFailure(err, path_, "cannot be written");
  });
  return stamp;
}

void NetworkLock::syncState() {
  withRetry(trap_, [&] {
    if (int err = sysio::fsyncFile(stateFd_)) lockFailure(err, path_, "cannot be synced");
  });
}

void NetworkLock::restartState() {
  withRetry(trap_, [&] {
    if (int err = sysio::truncateFile(fd_, 0)) lockFailure(err, path_, "cannot be written");
    if (int err = sysio::fsyncFile(fd_)) lockFailure(err, path_, "cannot be synced");
  });
}

// --- The lock library's routines ------------------------------------------------------

namespace {

std::mutex heldMutex;
std::map<std::string, std::unique_ptr<NetworkLock>>& held() {
  static std::map<std::string, std::unique_ptr<NetworkLock>> locks;
  return locks;
}

}  // namespace

std::int16_t AcquireLock(const std::string& dataPath, int lockIndex, int) {
  const std::string key = dataPath + lockFileName(lockIndex);
  {
    std::lock_guard guard(heldMutex);
    // A lock already held by this process reports success at once, without counting: a single
    // ReleaseLock ends it however often it was acquired.
    if (held().count(key)) return 0;
  }
  try {
    // The wait happens without heldMutex. Were the mutex held, ReleaseLock in another thread could
    // not run, and the wait might depend on that very release.
    auto lock = std::make_unique<NetworkLock>(dataPath, lockIndex);
    std::lock_guard guard(heldMutex);
    held()[key] = std::move(lock);
    return 0;
  } catch (const IoError& e) {
    return static_cast<std::int16_t>(e.code());
  }
}

std::int16_t ReleaseLock(const std::string& dataPath, int lockIndex, int) {
  std::lock_guard guard(heldMutex);
  // Erasing destroys the NetworkLock, which releases the lock. A key that is not in the map is no
  // error, so the status is 0 either way.
  held().erase(dataPath + lockFileName(lockIndex));
  return 0;
}

// --- The station lock ------------------------------------------------------------------

std::string stationLockFileName(const std::string& stationSuffix) {
  return "vxstat" + stationSuffix + ".lck";
}

bool isStationLockFileName(std::string_view name) {
  return name.size() == 12 && name.starts_with("vxstat") && name.ends_with(".lck");
}

StationLock::StationLock(const std::string& dataPath, int stationNumber,
                         const std::string& stationSuffix, int inherited)
    : path_(dataPath + stationLockFileName(stationSuffix)) {
  // The menu's descriptor of this very file: its open file description holds the
  // menu's lock, which this program then shares (locking it again changes nothing).
  if (inherited >= 0) {
    const int fresh = openOrFail(path_, nullptr);
    const bool ours = sameFile(inherited, fresh) && lockWhole(inherited, false) == 0;
    ::close(fresh);
    if (ours) {
      fd_ = inherited;
      // Not handed on to what this program starts (a printer command, a shell).
      ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
      return;
    }
  }
  auto locked = lockByName(path_, false, nullptr);
  if (!locked)
    throw StationInUse("station " + stationSuffix +
                       (stationNumber < 0 || stationNumber > 99
                            ? " (station number " + std::to_string(stationNumber) + ")"
                            : std::string()) +
                       " is already in use by another menu or program on " +
                       (dataPath.empty() ? std::string("the current folder") : dataPath) +
                       ": give each terminal its own station number");
  ::close(locked->second);
  fd_ = locked->first;
}

StationLock::~StationLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace korva
