#include "data/signal_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Threads holding signals; a signal a handler kept while one did.
std::atomic<int> gHolding{0};
volatile std::sig_atomic_t gKept = 0;
// The notice of the release under way, for the handler that ends the program.
char gNotice[256] = {};
volatile std::sig_atomic_t gNoticeLength = 0;
std::function<void(const std::string&)> gShowNotice;

thread_local int tHolds = 0;
thread_local sigset_t tMask;

sigset_t heldSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kHeldSignals) sigaddset(&set, sig);
  return set;
}

extern "C" void cleanupOnSignal(int sig) {
  if (keepHeldSignal(sig)) return;
  removeRegisteredFiles();
  writeHeldSignalNotice();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void removeOnSignal(const std::string& path) {
  // The longest path that fits is 4095 bytes plus its terminating zero.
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
  for (int sig : kHeldSignals) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // started as ignored: stays so
    struct sigaction sa {};
    sa.sa_handler = cleanupOnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

// --- Holding signals while an update writes -------------------------------------------

bool keepHeldSignal(int sig) noexcept {
  if (sig != SIGINT && sig != SIGTERM && sig != SIGHUP) return false;
  if (gHolding.load() == 0) return false;
  gKept = sig;
  return true;
}

void writeHeldSignalNotice() noexcept {
  const auto length = static_cast<std::size_t>(gNoticeLength);
  if (length == 0) return;
  ssize_t ignored = ::write(STDERR_FILENO, gNotice, length);
  (void)ignored;
}

void setHeldSignalNotice(std::function<void(const std::string&)> show) {
  gShowNotice = std::move(show);
}

SignalHold::SignalHold() {
  if (tHolds++ > 0) return;
  const sigset_t set = heldSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &tMask);
  gHolding.fetch_add(1);
}

SignalHold::~SignalHold() {
  release("");
}

void SignalHold::release(const std::string& notice) noexcept {
  if (released_) return;
  released_ = true;
  if (--tHolds > 0) return;
  gHolding.fetch_sub(1);
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  int sig = gKept;
  for (int s : kHeldSignals)
    if (sig == 0 && sigismember(&pending, s) == 1 && sigismember(&tMask, s) == 0) sig = s;
  struct sigaction action {};
  if (sig != 0) ::sigaction(sig, nullptr, &action);
  if (sig != 0 && action.sa_handler != SIG_IGN && !notice.empty()) {
    const std::string line = notice + "\n";
    const std::size_t length = std::min(line.size(), sizeof gNotice);
    std::memcpy(gNotice, line.data(), length);
    gNoticeLength = static_cast<std::sig_atomic_t>(length);
    if (gShowNotice) try {
        gShowNotice(notice);
      } catch (...) {
      }
    // Without a handler of ours the signal ends the program as it arrives.
    if (action.sa_handler == SIG_DFL) writeHeldSignalNotice();
  }
  ::pthread_sigmask(SIG_SETMASK, &tMask, nullptr);  // a held signal arrives here
  if (const int kept = gKept; kept != 0 && gHolding.load() == 0) {
    gKept = 0;
    std::raise(kept);
  }
  gNoticeLength = 0;  // the signal did not end the program
}

}  // namespace korva
