// The work files to remove when a signal (SIGINT, SIGTERM, SIGHUP) stops a program,
// as the normal end of a report or run removes them, and the program the menu runs,
// ended with the menu.
//
// The registry is a fixed table of paths that a signal handler can walk with unlink()
// alone (async-signal-safe): registering copies the path into a free slot and then
// marks it used, so a handler never sees half a path.
//
// While an update writes, SIGINT, SIGTERM and SIGHUP are held (SignalHold): one that
// comes waits until the commit or the rollback has completed, so the update is whole
// or absent when the signal ends the program; the program says which before it ends.
#pragma once

#include <functional>
#include <string>

namespace korva {

// Removed on a signal from now on (a path already registered is kept once). At most
// kSignalCleanupSlots paths at a time; more are not registered.
inline constexpr int kSignalCleanupSlots = 16;
void removeOnSignal(const std::string& path);
// No longer removed on a signal (the file was removed, or is to stay).
void keepOnSignal(const std::string& path);
// The child process to end with SIGTERM on a signal (0: none).
void endOnSignal(int pid) noexcept;

// Ends the registered child, unlinks every registered path, then removes those that
// are (now empty) folders; safe to call from a signal handler.
void removeRegisteredFiles() noexcept;

// Handlers for SIGINT, SIGTERM and SIGHUP (not for one the program started with as
// ignored) that remove the registered files and then let the signal end the program
// as it would have. A terminal that takes over these signals calls
// removeRegisteredFiles() itself.
void installSignalCleanup();

// Holds SIGINT, SIGTERM and SIGHUP from construction to release() (or destruction):
// the calling thread blocks them, and a handler of this package that meets one on
// another thread keeps it for the release. Holds of one thread nest; the outermost
// release lets a signal that came meanwhile take its course, after `notice` ("THE
// UPDATE WAS COMPLETED") was shown by the notice hook and written to stderr (once a
// terminal has been given back).
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  void release(const std::string& notice) noexcept;

 private:
  bool released_ = false;
};

// Shows the notice of a release on the program's screen before the signal ends it
// (runProgram sets it; nothing by default). It must not throw.
void setHeldSignalNotice(std::function<void(const std::string&)> show);

// For the handlers of these signals: true when `sig` is held (it is kept for the
// release and the handler returns at once).
bool keepHeldSignal(int sig) noexcept;
// For the handlers, as a signal ends the program: writes the notice of the release it
// came through, if any, to stderr.
void writeHeldSignalNotice() noexcept;

}  // namespace korva
