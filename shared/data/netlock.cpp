#include "data/netlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "data/crc32.h"
#include "data/sysio.h"

namespace korva {

namespace {

constexpr std::array<const char*, 5> kLockNames{"VXLOCK  DTA", "KQLOCK  DTA", "WJLOCK  DTA",
                                                "ZHLOCK  DTA", "YFLOCK  DTA"};

constexpr std::size_t kStateLength = 36;
constexpr char kStateMagic[] = "KORVALCK";

[[noreturn]] void lockFailure(int err, const std::string& path, const std::string& what) {
  throw IoError(errorCodeFromErrno(err, false), path + ": " + what + ": " + std::strerror(err));
}

}  // namespace

const char* lockName(int lockIndex) {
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

NetworkLock::NetworkLock(const std::string& dataPath, int lockIndex, ErrorTrap* trap)
    : path_(dataPath + lockFileName(lockIndex)), trap_(trap) {
  fd_ = withRetry(trap_, [&] {
    const int fd = sysio::openOrCreate(path_, O_RDWR, 0666);
    if (fd < 0) lockFailure(errno, path_, "the lock file cannot be opened or created");
    return fd;
  });
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  int rc;
  do {
    rc = ::fcntl(fd_, F_OFD_SETLKW, &fl);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    ::close(fd_);
    fd_ = -1;
    lockFailure(err, path_, "the lock cannot be taken");
  }
}

NetworkLock::~NetworkLock() {
  // Closing the only descriptor of the open file description releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

std::array<std::uint8_t, 16> NetworkLock::directoryIdentity() {
  std::array<std::uint8_t, 16> id{};
  std::uint8_t state[kStateLength]{};
  ssize_t got;
  do {
    got = ::pread(fd_, state, kStateLength, 0);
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
    got = ::pread(fd_, state, kStateLength, 0);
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
    if (int err = sysio::pwriteAll(fd_, state, kStateLength, 0))
      lockFailure(err, path_, "cannot be written");
  });
  return stamp;
}

void NetworkLock::syncState() {
  withRetry(trap_, [&] {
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
    if (held().count(key)) return 0;
  }
  try {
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
  held().erase(dataPath + lockFileName(lockIndex));
  return 0;
}

}  // namespace korva
