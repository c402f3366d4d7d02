// The work files to remove when a signal (SIGINT, SIGTERM, SIGHUP) stops a program,
// as the normal end of a report or run removes them, and the program the menu runs,
// ended with the menu.
//
// The registry is a fixed table of paths that a signal handler can walk with unlink()
// alone (async-signal-safe): registering copies the path into a free slot and then
// marks it used, so a handler never sees half a path.
#pragma once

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

}  // namespace korva
