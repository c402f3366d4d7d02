// The window machinery of FiguresAhead under stress: many clients through a small
// window, more threads than processors, and random yields and sleeps at every point
// where the threads hand over, so that a lost wake-up shows as a hang (the CTest
// timeout fails it) and a wrong hand-over as a wrong or missing client.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/operations.h"
#include "report/figures_ahead.h"
#include "report/figures_ahead_test_support.h"
#include "testing/firm.h"

namespace korva {
namespace {

using testing::TestFirm;

using testing::FeeSum;

// Holds the worker that adds up one client until released (the safety net's case).
struct Hold {
  std::mutex mutex;
  std::condition_variable changed;
  long long number = -1;  // the client held
  bool held = false;      // a worker reached it
  bool released = false;
};

// The fees of a client added up; a client whose number ends in 7 cannot be (as if its
// chain were damaged).
struct AddFees {
  std::shared_ptr<Hold> hold = std::make_shared<Hold>();

  FeeSum operator()(FileSet& files, const ClientRecord& client) const {
    if (client.clientNumber() == hold->number) {
      std::unique_lock lock(hold->mutex);
      hold->held = true;
      hold->changed.notify_all();
      hold->changed.wait(lock, [&] { return hold->released; });
    }
    return testing::addFees(files, client);
  }
};

using Ahead = FiguresAhead<AddFees, FeeSum>;
constexpr std::array kFiles{FileId::Fee};

using Firm = testing::FeesFirm;

// What client i (from 1) adds up to, worked out from the firm's rule.
FeeSum expectedFees(int i) {
  FeeSum s;
  for (int j = 0; j < i % 5; ++j) {
    s.amount += i * 100LL + j;
    ++s.entries;
  }
  return s;
}

ClientFilter everyClient() {
  ClientFilter f;
  f.lastClient = 99999999;
  f.lastTimekeeper = 999;
  return f;
}

// The hand-overs met, and the random pauses at them.
std::array<std::atomic<long>, static_cast<std::size_t>(Handover::Taken) + 1> met{};

// A short spin (a delivery then lands just as the report's thread starts to wait), a
// yield, a sleep, or nothing.
void randomPause(Handover point) {
  ++met[static_cast<std::size_t>(point)];
  thread_local std::minstd_rand random(
      static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
  const unsigned draw = random() % 64;
  if (draw < 24) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(random() % 3000);
    while (std::chrono::steady_clock::now() < until) {
    }
  } else if (draw < 32) {
    std::this_thread::yield();
  } else if (draw < 33) {
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
  }
}

// Every client through `ahead`, checked against the walk: in order, each either added
// up by a worker (and then right, never a damaged one) or left to the caller.
// Returns the clients a worker added up.
long takeAndCheck(Ahead& ahead, int clients) {
  ClientRecord client;
  FeeSum figures;
  long added = 0;
  int i = 0;
  while (auto e = ahead.next(client, figures)) {
    ++i;
    EXPECT_EQ(client.clientNumber(), 10000 + i);
    if (!e->added) continue;
    ++added;
    EXPECT_NE(i % 10, 7) << "a damaged client came back added up";
    EXPECT_EQ(figures, expectedFees(i)) << i;
    if (i % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));  // falls behind
  }
  EXPECT_FALSE(ahead.escaped());
  EXPECT_EQ(i, clients);
  return added;
}

class FiguresAheadStress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { firm_ = new Firm(2000); }
  static void TearDownTestSuite() {
    delete firm_;
    firm_ = nullptr;
  }
  static Firm* firm_;
};
Firm* FiguresAheadStress::firm_ = nullptr;

Ahead makeAhead(ClientFeed& feed, Firm& firm, int workers, AheadTuning tuning,
                std::function<bool()> escaped = nullptr, AddFees maker = {}) {
  return Ahead(feed, firm.dataPath(), kFiles, std::move(maker), workers, everyClient(),
               firm.files.file(FileId::Client).origin(), std::move(escaped), tuning);
}

TEST_F(FiguresAheadStress, EveryHandOverUnderRandomPausesGivesEveryClientRight) {
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (auto& m : met) m = 0;
  struct Case {
    int workers;
    long window, run, publish;
  };
  const Case cases[] = {
      {1, 8, 1, 1},                // one worker, a client at a time
      {3, 16, 3, 4},               // claims across the window's wrap
      {processors + 2, 16, 2, 2},  // more threads than processors
      {processors * 2, 64, 5, 8},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 6; ++round) {
      ClientFeed feed(firm_->files, everyClient());
      feed.position();
      AheadTuning tuning{
          .window = c.window, .run = c.run, .publish = c.publish, .pause = randomPause};
      tuning.stall = std::chrono::milliseconds(5);  // the safety net may fire too
      Ahead ahead = makeAhead(feed, *firm_, c.workers, tuning);
      takeAndCheck(ahead, 2000);
    }
  }
  // Every hand-over happened (the give-up has a test of its own below).
  for (std::size_t p = 0; p < met.size(); ++p) {
    if (static_cast<Handover>(p) == Handover::GivenUp) continue;
    EXPECT_GT(met[p].load(), 0) << "hand-over " << p << " never happened";
  }
}

// A worker that never delivers: once the others are idle the report's thread adds its
// client up itself, and what the worker delivers at last, into a slot that holds a
// later client by then, is dropped.
TEST_F(FiguresAheadStress, AClientAWorkerNeverDeliversIsAddedUpHereAndItsLateFiguresDropped) {
  for (int workers : {1, 3}) {
    AddFees maker;
    maker.hold->number = 10050;
    ClientFeed feed(firm_->files, everyClient());
    feed.position();
    AheadTuning tuning{.window = 16, .run = 2, .publish = 4};
    tuning.stall = std::chrono::milliseconds(10);
    Ahead ahead = makeAhead(feed, *firm_, workers, tuning, nullptr, maker);
    ClientRecord client;
    FeeSum figures;
    int i = 0;
    while (auto e = ahead.next(client, figures)) {
      ++i;
      ASSERT_EQ(client.clientNumber(), 10000 + i);
      if (i == 49) {  // client 50 is in the window: a worker claims it before it is taken
        std::unique_lock lock(maker.hold->mutex);
        maker.hold->changed.wait(lock, [&] { return maker.hold->held; });
      }
      if (i == 50) {
        EXPECT_FALSE(e->added) << "the held client came back as added up";
      }
      if (i == 50 + 3 * 16) {  // its slot has been reused since: release the worker now
        {
          std::lock_guard lock(maker.hold->mutex);
          maker.hold->released = true;
        }
        maker.hold->changed.notify_all();
      }
      if (e->added) {
        EXPECT_EQ(figures, expectedFees(i)) << workers << " " << i;
      }
    }
    EXPECT_EQ(i, 2000);
  }
}

// The walker held before it walks anything (a test's pause hook).
struct WalkerHold {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
} walkerHold;

void holdWalker(Handover point) {
  if (point != Handover::RoomWait) return;
  std::unique_lock lock(walkerHold.mutex);
  walkerHold.changed.wait(lock, [] { return walkerHold.released; });
}

// Esc while the report's thread waits, for a worker's figures or for the walker: the
// wait ends with escaped().
TEST_F(FiguresAheadStress, EscapeEndsAWaitForAWorkerOrTheWalker) {
  for (bool worker : {true, false}) {
    AddFees maker;
    if (worker) maker.hold->number = 10001;  // the first client never comes
    walkerHold.released = worker;
    ClientFeed feed(firm_->files, everyClient());
    feed.position();
    int polls = 0;
    AheadTuning tuning{.window = 16, .run = 1, .publish = 4};
    tuning.stall = std::chrono::hours(1);
    tuning.pause = holdWalker;
    std::unique_lock lock(maker.hold->mutex);
    Ahead ahead = makeAhead(
        feed, *firm_, 1, tuning, [&] { return ++polls == 3; }, maker);
    if (worker) maker.hold->changed.wait(lock, [&] { return maker.hold->held; });
    lock.unlock();
    ClientRecord client;
    FeeSum figures;
    EXPECT_FALSE(ahead.next(client, figures)) << worker;
    EXPECT_TRUE(ahead.escaped()) << worker;
    EXPECT_EQ(polls, 3) << worker;
    {
      std::scoped_lock release(maker.hold->mutex, walkerHold.mutex);
      maker.hold->released = true;
      walkerHold.released = true;
    }
    maker.hold->changed.notify_all();
    walkerHold.changed.notify_all();
  }
}

}  // namespace
}  // namespace korva
