// The system calls of the write path, in one seam.
//
// Every operation that changes what lies on disk (a write, an fsync, a truncation,
// a rename, an unlink, the fsync of a directory) is made through these functions,
// whether it writes a data file, the rollback journal, the lock file or the audit
// trail. Each returns 0 or the errno of the failure; EINTR is retried here.
//
// Built with KORVA_FAULT_INJECTION, the seam counts those operations from 1 over the
// whole run and lets a test make the Nth one fail (once or for good, with EIO,
// ENOSPC ...) or end the process right before it (_exit: nothing flushed, no
// destructor run), or send the process a signal right before it and go on. The
// environment variable KORVA_CRASH_AT=N asks for a crash in any program,
// KORVA_SIGNAL_AT=N,SIG for signal SIG. A crash can also simulate a power loss: writes made since
// the last fsync of their file are then dropped or torn at a point chosen by a seed, and names
// created, removed or renamed since the last fsync of their directory may come back or go (a file
// keeps what the loss left it, under whichever name it ends up), before the process ends. Without
// the option, none of this is compiled.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace korva::sysio {

int pwriteAll(int fd, const void* data, std::size_t count, off_t offset);
int fsyncFile(int fd);
int truncateFile(int fd, off_t length);
int renamePath(const std::string& from, const std::string& to);
int unlinkPath(const std::string& path);
// Opens the directory, fsyncs it and closes it.
int syncDirectory(const std::string& directory);
// The directory part of a data path ("" and names without a slash: ".").
std::string directoryOf(const std::string& path);
// Notes that the open of `path` created it (for the power-loss simulation; not an
// operation of its own).
void noteCreated(const std::string& path);

// Files made in a folder that other users may write to are never made through a name
// one of them planted: the last part of the path is never followed when it is a
// symbolic link, and a new file is created with O_CREAT|O_EXCL|O_NOFOLLOW, so it is
// this program's own. Both return the descriptor (close-on-exec), or -1 with errno.
//
// A fresh, empty file opened with `flags` (O_WRONLY or O_RDWR and the like): a regular
// file or a symbolic link already of that name is unlinked first (the link, never what
// it points at); any other kind (a device, a pipe) is opened as it is, not followed.
int createFresh(const std::string& path, int flags, mode_t mode);
// The file opened with `flags`, created empty with `mode` when there is none;
// `*created` tells which. A symbolic link of that name is refused (ELOOP).
int openOrCreate(const std::string& path, int flags, mode_t mode, bool* created = nullptr);

// A descriptor closed when it goes out of scope (-1: none).
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace korva::sysio

namespace korva::fault {

// True when the seam was compiled in.
bool available();

struct Plan {
  long at = 0;              // the operation (from 1) the plan strikes; 0 = none
  int error = 0;            // errno to fail with
  bool persistent = false;  // fail every operation from `at` on, not only that one
  bool crash = false;       // end the process just before operation `at`
  int signal = 0;           // (not crash) send this signal to the process just before `at`
  bool powerLoss = false;   // with crash: drop or tear what was not yet fsynced
  unsigned long seed = 0;   // chooses what the power loss keeps
  int exitStatus = 86;      // the status the crash ends the process with
};

// Arms a plan and starts counting from 0 again (the environment's KORVA_CRASH_AT is
// read once, at the first operation of a run that armed nothing).
void arm(const Plan& plan);
void disarm();
// As at the start of a run: nothing armed, KORVA_CRASH_AT read again at the next
// operation (for a test that forks a child to stand for a fresh program).
void restart();
// Operations made since the last arm() or disarm().
long operations();
// Those of one kind.
enum class Operation { Write, Fsync, Truncate, Rename, Unlink, DirectorySync };
long operations(Operation kind);

}  // namespace korva::fault
