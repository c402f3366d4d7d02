#include "data/signal_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace korva {

namespace {

constexpr std::size_t kPathMax = 4096;

struct Slot {
  volatile std::sig_atomic_t used = 0;
  char path[kPathMax] = {};
};
Slot gSlots[kSignalCleanupSlots];
volatile std::sig_atomic_t gChild = 0;

extern "C" void cleanupOnSignal(int sig) {
  removeRegisteredFiles();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void removeOnSignal(const std::string& path) {
  if (path.empty() || path.size() >= kPathMax) return;
  for (Slot& s : gSlots)
    if (s.used && path == s.path) return;
  for (Slot& s : gSlots) {
    if (s.used) continue;
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.used = 1;
    return;
  }
}

void keepOnSignal(const std::string& path) {
  for (Slot& s : gSlots)
    if (s.used && path == s.path) s.used = 0;
}

void endOnSignal(int pid) noexcept {
  gChild = pid;
}

void removeRegisteredFiles() noexcept {
  if (const pid_t child = static_cast<pid_t>(gChild); child > 0) ::kill(child, SIGTERM);
  for (Slot& s : gSlots)
    if (s.used) ::unlink(s.path);
  for (Slot& s : gSlots)
    if (s.used) ::rmdir(s.path);
}

void installSignalCleanup() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // started as ignored: stays so
    struct sigaction sa {};
    sa.sa_handler = cleanupOnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace korva
