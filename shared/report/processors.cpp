#include "report/processors.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace korva {

ProcessorLoad processorLoad() {
  ProcessorLoad load;
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  load.online = online > 0 ? static_cast<int>(online)
                           : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  cpu_set_t set;
  CPU_ZERO(&set);
  load.allowed = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : load.online;
  load.allowed = std::clamp(load.allowed, 1, std::max(load.online, 1));
  // "0.52 0.58 0.59 3/812 4711": one-minute load, then running / all tasks.
  if (std::FILE* f = std::fopen("/proc/loadavg", "re")) {
    double minute = 0;
    int running = 0, tasks = 0;
    if (std::fscanf(f, "%lf %*f %*f %d/%d", &minute, &running, &tasks) == 3)
      load.busy = std::max(minute - 1, static_cast<double>(running - 1));
    std::fclose(f);
  }
  load.busy = std::max(load.busy, 0.0);
  return load;
}

int idleProcessors(const ProcessorLoad& load) {
  const int online = std::max(load.online, 1);
  const int allowed = std::clamp(load.allowed, 1, online);
  const double theirs = std::max(load.busy, 0.0) * allowed / online;
  return std::max(0, static_cast<int>(std::floor(allowed - 1 - theirs + 1e-9)));
}

std::optional<ThreadTimes> threadTimes() {
  std::FILE* f = std::fopen("/proc/thread-self/schedstat", "re");
  if (f == nullptr) return std::nullopt;
  ThreadTimes t;
  const bool read = std::fscanf(f, "%lld %lld", &t.running, &t.waiting) == 2;
  std::fclose(f);
  if (!read) return std::nullopt;
  return t;
}

bool crowded(const ThreadTimes& before, const ThreadTimes& now) {
  const long long ran = now.running - before.running;
  const long long waited = now.waiting - before.waiting;
  if (ran < 0 || waited < 0 || ran + waited < kCrowdWindow) return false;
  return waited * 3 >= ran + waited;
}

CrowdWatch::CrowdWatch(bool on)
    : since_(on ? threadTimes() : std::nullopt),
      nextLook_(std::chrono::steady_clock::now() + std::chrono::nanoseconds(kCrowdWindow)) {}

bool CrowdWatch::crowded() {
  if (!since_) return false;
  const auto wall = std::chrono::steady_clock::now();
  if (wall < nextLook_) return false;
  nextLook_ = wall + std::chrono::nanoseconds(kCrowdWindow);
  const std::optional<ThreadTimes> now = threadTimes();
  if (!now) return false;
  if (korva::crowded(*since_, *now)) return true;
  if (now->running + now->waiting - since_->running - since_->waiting >= kCrowdWindow) since_ = now;
  return false;
}

}  // namespace korva
