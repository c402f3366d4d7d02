#include "report/processors.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <thread>

namespace korva {
namespace {

TEST(Processors, IdleProcessorsAreTheAllowedOnesLessTheirShareOfTheBusyTasks) {
  const struct {
    ProcessorLoad load;
    int idle;
  } kCases[] = {
      {{15, 15, 0.0}, 14},  // a quiet machine: all but the calling thread's
      {{4, 15, 0.0}, 3},    // taskset -c 0-3: the mask, not the machine
      {{4, 15, 11.0}, 0},   // twelve reports at once: 11 x 4/15 = 2.9 of the 3 left
      {{15, 15, 7.0}, 7},   // busy tasks take their own processors
      {{15, 15, 7.5}, 6},   // and half a processor is not one
      {{4, 4, 1.0}, 2},     //
      {{1, 15, 0.0}, 0},    // one processor: no threads
      {{15, 15, 40.0}, 0},  // an overloaded machine
      {{0, 0, -3.0}, 0},    // nonsense from the system: no threads, no division by 0
      {{32, 15, 0.0}, 14},  // a mask wider than the machine counts what is online
  };
  for (const auto& c : kCases)
    EXPECT_EQ(idleProcessors(c.load), c.idle)
        << c.load.allowed << " of " << c.load.online << ", busy " << c.load.busy;
}

TEST(Processors, TheLoadCountsTheProcessorsOfTheAffinityMask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  int first = 0;
  while (!CPU_ISSET(first, &set)) ++first;
  const ProcessorLoad all = processorLoad();
  EXPECT_EQ(all.allowed, CPU_COUNT(&set));
  EXPECT_GE(all.online, all.allowed);
  EXPECT_GE(all.busy, 0.0);
  // A thread held to one processor sees one.
  int allowed = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) == 0) allowed = processorLoad().allowed;
  }).join();
  EXPECT_EQ(allowed, 1);
}

TEST(Processors, AThreadKeptWaitingAThirdOfItsTimeIsCrowded) {
  constexpr long long ms = 1'000'000;
  const struct {
    ThreadTimes before, now;
    bool crowded;
  } kCases[] = {
      {{0, 0}, {30 * ms, 0}, false},                 // ran all the time
      {{0, 0}, {20 * ms, 10 * ms}, true},            // waited a third
      {{0, 0}, {21 * ms, 10 * ms}, false},           // a little less
      {{5 * ms, 5 * ms}, {6 * ms, 30 * ms}, true},   // waited most of the time since
      {{0, 0}, {5 * ms, 10 * ms}, false},            // too short a time to judge
      {{9 * ms, 9 * ms}, {1 * ms, 40 * ms}, false},  // times that went back: no judgement
  };
  for (const auto& c : kCases)
    EXPECT_EQ(crowded(c.before, c.now), c.crowded)
        << c.before.running << "/" << c.before.waiting << " -> " << c.now.running << "/"
        << c.now.waiting;
}

TEST(Processors, AThreadsTimesGrowAsItRuns) {
  const std::optional<ThreadTimes> before = threadTimes();
  if (!before) GTEST_SKIP() << "the system tells no thread times";
  // 30 ms of this thread's own processor time, however long the machine makes it wait.
  const auto cpu = [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  const auto until = cpu() + std::chrono::milliseconds(30);
  while (cpu() < until) {
  }
  const std::optional<ThreadTimes> now = threadTimes();
  ASSERT_TRUE(now);
  EXPECT_GE(now->running - before->running, 10'000'000);
  EXPECT_GE(now->waiting, before->waiting);
}

}  // namespace
}  // namespace korva
