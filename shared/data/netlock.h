// The network lock: one exclusive lock per data directory that serialises the
// updates of every station.
//
// The lock is an open-file-description lock (fcntl F_OFD_SETLKW, whole file, write)
// on the lock file of the lock name in the data directory, "vxlock.dta" for this
// system; the file is created when missing. OFD locks belong to the open
// descriptor, not to the process, so closing some other descriptor of the file
// never drops the lock (as a plain POSIX record lock would), and two holders in one
// process exclude each other as two stations do. The wait has no limit; a signal
// does not break it. The lock is taken whatever the menu context's networkSetting
// says: two terminal windows of one machine are two stations. A wait of more than a
// second is told to the thread's LockWaitNotice.
//
// Protocol (Transaction follows it):
//   1. every question, up to the final confirmation, is asked without the lock;
//   2. the lock is taken; every read cache is dropped and every open data file is
//      opened again, so what the update reads is what the other stations wrote
//      (over NFS, opening again is what makes the client look at the server);
//   3. the records the update changes are read again, then written;
//   4. the written files are fsynced, the journal is removed (the commit);
//   5. the lock is released.
//
// The lock file also holds a little state, read and written only under the lock and
// through a descriptor of the file opened after the lock was granted:
//
//   OFFSET SIZE DESCRIPTION
//      0     8  "KORVALCK"
//      8    16  identity of the data directory (random, made once)
//     24     8  number of the last transaction begun (little-endian)
//     32     4  CRC-32 of bytes 0-31 (little-endian)
//
// An empty or unreadable state is made afresh (a new identity, numbers from 1).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/error.h"

namespace korva {

// Opens the lock file at `path` for reading and writing, creating it when missing
// (O_EXCL, mode 0666 less the umask); a symbolic link is never followed. -1 with
// errno when it cannot be opened.
int openLockFile(const std::string& path);

// The lock-name table in file-control-block form (8 + 3 characters, blank-padded).
// Only the low 8 bits of the index count; 0, 1 and anything but 2 to 5 select the
// first name.
const char* lockName(int lockIndex);
// The lock file of a lock name: "VXLOCK  DTA" -> "vxlock.dta".
std::string lockFileName(int lockIndex);

inline constexpr const char* kLockFileName = "vxlock.dta";

// Told that a wait for the lock has gone on for a second (true), and then that the
// lock was granted (false); a lock granted within the second tells nothing. Set per
// thread, by the program frame of the thread's run (the data files know no screen).
using LockWaitNotice = std::function<void(bool waiting)>;
// Sets the notice of this thread's lock waits; returns the one it replaces.
LockWaitNotice setLockWaitNotice(LockWaitNotice notice);

// The lock as a resource: held from construction to destruction.
class NetworkLock {
 public:
  // Waits for the lock of `lockIndex` in `dataPath`. A lock file that cannot be
  // created or opened is an IoError naming it.
  explicit NetworkLock(const std::string& dataPath, int lockIndex = 1, ErrorTrap* trap = nullptr);
  ~NetworkLock();
  NetworkLock(const NetworkLock&) = delete;
  NetworkLock& operator=(const NetworkLock&) = delete;

  // The directory identity and the next transaction number (the state above,
  // made when missing); writes the number back without syncing it.
  struct Stamp {
    std::array<std::uint8_t, 16> directory{};
    std::uint64_t transaction = 0;
  };
  Stamp nextTransaction();
  // The directory identity as it stands, without changing anything; all zeros when
  // the lock file holds none yet.
  std::array<std::uint8_t, 16> directoryIdentity();
  // Makes the state durable.
  void syncState();
  // Empties the state, durably: the next transaction makes a new identity and is
  // number 1 (a new firm in the directory).
  void restartState();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  ErrorTrap* trap_;
  int fd_ = -1;       // holds the lock
  int stateFd_ = -1;  // the same file, opened once the lock was granted
};

// The routines of the package's lock library, on the same lock. The status is 0
// when the lock is held (or was released), otherwise the error code of the failure.
// `networkType` is accepted for the callers' sake and does not change anything.
std::int16_t AcquireLock(const std::string& dataPath, int lockIndex, int networkType);
std::int16_t ReleaseLock(const std::string& dataPath, int lockIndex, int networkType);

// The station lock. A station's work files and report file carry its two-digit
// suffix, so two menus or programs run with one station number would use each other's
// files. While a menu or a program runs, it holds an exclusive OFD lock on the file
// "vxstat" + suffix + ".lck" in the data directory (made when missing, kept
// afterwards), taken without waiting: a second menu or program of the station is
// refused. A program the menu starts runs under the menu's lock: the menu hands it
// the locked descriptor (inherited across exec), and the program holds the lock
// through that same open file description.
std::string stationLockFileName(const std::string& stationSuffix);
bool isStationLockFileName(std::string_view name);

// The lock is held by another menu or program; what() names the station and says
// what to do.
class StationInUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StationLock {
 public:
  // Takes the lock of the station, or, when `inherited` is a descriptor of the
  // station's lock file whose open file description holds the lock, shares that one.
  // StationInUse when another holds it; an IoError naming the file when it cannot be
  // opened or made.
  StationLock(const std::string& dataPath, int stationNumber, const std::string& stationSuffix,
              int inherited = -1);
  ~StationLock();
  StationLock(const StationLock&) = delete;
  StationLock& operator=(const StationLock&) = delete;

  // The descriptor that holds the lock, for a program started under it.
  int descriptor() const { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace korva
