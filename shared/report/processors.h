// How many processors a report's threads may use: those the process may run on, less
// what the other running tasks of the machine take of them.
#pragma once

#include <chrono>
#include <optional>

namespace korva {

struct ProcessorLoad {
  int allowed = 1;    // processors this process may run on (its affinity mask)
  int online = 1;     // processors of the machine
  double busy = 0.0;  // tasks of the machine running besides this one
};

// The affinity mask (sched_getaffinity), the online processors, and as busy the larger
// of the running tasks now (besides this one) and the one-minute load (/proc/loadavg).
ProcessorLoad processorLoad();

// Processors left idle for extra threads besides the calling one: the allowed ones,
// less this thread, less the share of the busy tasks that falls on them (the busy
// tasks spread over the machine's processors), rounded down; never negative.
int idleProcessors(const ProcessorLoad& load);

// The calling thread's time so far on a processor and waiting in a run queue for one,
// in nanoseconds (/proc/thread-self/schedstat); nothing where the system does not tell.
struct ThreadTimes {
  long long running = 0;
  long long waiting = 0;
};
std::optional<ThreadTimes> threadTimes();

// Whether a thread whose times went from `before` to `now` was kept waiting for a
// processor for a third or more of that time: the processors it may use are taken by
// other work. Nothing is judged (false) until `before` lies kCrowdWindow behind.
inline constexpr long long kCrowdWindow = 20'000'000;
bool crowded(const ThreadTimes& before, const ThreadTimes& now);

// The calling thread's watch on its own times: crowded() tells whether, over the last
// kCrowdWindow or more of its time, it waited for a processor a third or more of it.
// It looks at the times at most once per kCrowdWindow of wall time, so a loop may ask
// at every turn. A watch made with `on` false never finds the thread crowded.
class CrowdWatch {
 public:
  explicit CrowdWatch(bool on);
  bool crowded();

 private:
  std::optional<ThreadTimes> since_;
  std::chrono::steady_clock::time_point nextLook_;
};

}  // namespace korva
