// Figures added up ahead on worker threads come back in walk order and equal to what
// the caller's own thread adds up; what a worker could not add up is left to the caller.
#include "report/figures_ahead.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "data/operations.h"
#include "report/figures_ahead_test_support.h"
#include "testing/firm.h"

namespace korva {
namespace {

using testing::TestFirm;

using testing::FeeSum;

// The fees of a client added up; a client whose number ends in 7 cannot be (as if its
// chain were damaged).
struct AddFees {
  // Calls made, by every copy.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  // Processor time (the calling thread's own) each call takes besides its reading.
  std::chrono::microseconds spin{0};

  FeeSum operator()(FileSet& files, const ClientRecord& client) const {
    ++*calls;
    if (spin.count() > 0) {
      const auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
      };
      const auto until = cpu() + spin;
      while (cpu() < until) {
      }
    }
    return testing::addFees(files, client);
  }
};

using Ahead = FiguresAhead<AddFees, FeeSum>;
constexpr std::array kFiles{FileId::Fee};

using Firm = testing::FeesFirm;

ClientFilter everyClient() {
  ClientFilter f;
  f.lastClient = 99999999;
  f.lastTimekeeper = 999;
  return f;
}

struct Taken {
  long record;
  long long number;
  bool added;
  FeeSum figures;
};

// Everything `ahead` gives. Every client comes back as read from the report's client
// file (its damaged-data mark is the report's), whichever thread walked it.
std::vector<Taken> takeAll(Ahead& ahead, const RecordOrigin* origin = nullptr) {
  std::vector<Taken> out;
  ClientRecord client;
  FeeSum figures;
  while (auto e = ahead.next(client, figures)) {
    out.push_back({e->record, client.clientNumber(), e->added, e->added ? figures : FeeSum{}});
    if (origin != nullptr) {
      EXPECT_EQ(client.origin().get(), origin) << e->record;
    }
  }
  return out;
}

Ahead makeAhead(ClientFeed& feed, Firm& firm, int workers, const std::string& dataPath = "",
                AddFees maker = {}) {
  return Ahead(feed, dataPath.empty() ? firm.dataPath() : dataPath, kFiles, std::move(maker),
               workers, everyClient(), firm.files.file(FileId::Client).origin(), nullptr);
}

TEST(FiguresAhead, GivesTheWalkInOrderWithTheFiguresTheWorkersAddedUp) {
  Firm firm(700);  // more than a worker's run, less than the window
  for (int workers : {0, 1, 3}) {
    ClientFeed feed(firm.files, everyClient());
    feed.position();
    AddFees maker;
    Ahead ahead = makeAhead(feed, firm, workers, "", maker);
    // Before the report takes any, the workers get to every client of the walk (it is
    // shorter than the window). A minute is only a guard against a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (workers > 0 && *maker.calls < 700 && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    const std::vector<Taken> taken = takeAll(ahead, firm.files.file(FileId::Client).origin().get());

    ClientFeed plain(firm.files, everyClient());
    plain.position();
    ClientRecord client;
    std::size_t i = 0;
    while (auto record = plain.next(client)) {
      ASSERT_LT(i, taken.size()) << workers;
      const Taken& t = taken[i++];
      EXPECT_EQ(t.record, *record) << workers;
      EXPECT_EQ(t.number, client.clientNumber()) << workers;
      const bool damaged = client.clientNumber() % 10 == 7;
      // The workers added up every client they could; never a damaged one.
      EXPECT_EQ(t.added, workers > 0 && !damaged) << workers << " " << client.clientNumber();
      if (t.added) {
        EXPECT_EQ(t.figures, AddFees{}(firm.files, client)) << client.clientNumber();
      }
    }
    EXPECT_EQ(i, taken.size()) << workers;
    EXPECT_EQ(i, 700u);
  }
}

// Clients past the window, taken as they come: each either added up by a worker (and
// then right) or left to the caller.
TEST(FiguresAhead, ClientsPastTheWindowAreRightWhoeverAddsThemUp) {
  Firm firm(9000);
  {
    ClientFeed feed(firm.files, everyClient());
    feed.position();
    Ahead ahead = makeAhead(feed, firm, 2);
    const std::vector<Taken> taken = takeAll(ahead);
    ASSERT_EQ(taken.size(), 9000u);
    for (std::size_t i = 0; i < taken.size(); ++i) {
      const Taken& t = taken[i];
      ASSERT_EQ(t.number, 10001 + static_cast<long long>(i));
      if (!t.added) continue;
      const int n = static_cast<int>(i) + 1;
      long long amount = 0;
      for (int j = 0; j < n % 5; ++j) amount += n * 100LL + j;
      EXPECT_EQ(t.figures, (FeeSum{amount, n % 5})) << n;
    }
  }
}

// A client chain that loops is reported where the report reaches it: every client
// before it is given first.
TEST(FiguresAhead, AnErrorOfTheClientWalkComesAfterTheClientsBeforeIt) {
  Firm firm(50);
  ClientRecord c30 = firm.files.readClient(30);
  c30.setPointer(client::kNumberNext.offset, 20);
  firm.files.writeClient(30, c30);
  std::string plainError;
  long plainGiven = 0;
  try {
    ClientFeed plain(firm.files, everyClient());
    plain.position();
    ClientRecord client;
    while (plain.next(client)) ++plainGiven;
  } catch (const DataError& e) {
    plainError = e.what();
  }
  ASSERT_FALSE(plainError.empty());

  // The walker meets the loop in its own files; the report's thread walks on from
  // there itself and meets it again, through the report's files.
  {
    ClientFeed feed(firm.files, everyClient());
    feed.position();
    Ahead ahead = makeAhead(feed, firm, 2);
    ClientRecord client;
    FeeSum figures;
    long given = 0;
    try {
      while (ahead.next(client, figures)) ++given;
      ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
      EXPECT_EQ(e.what(), plainError);
    }
    EXPECT_EQ(given, plainGiven);
    EXPECT_GT(given, 30) << "records 1 to 30, then 20 to 30 again until the loop is seen";
  }
}

// Workers sized by the machine that are kept waiting for a processor leave after their
// run, and the report's thread adds up the rest: everything comes back, and right.
// Short runs, so that each worker looks at its times often.
TEST(FiguresAhead, WorkersKeptWaitingForAProcessorLeaveAndNothingIsLost) {
  if (!threadTimes()) GTEST_SKIP() << "the system tells no thread times";
  Firm firm(3000);
  std::vector<Taken> taken;
  int left = -1;
  bool gone = false;
  std::thread([&] {
    // This thread, the walker, the workers and a spinning thread share one processor.
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    int first = 0;
    while (!CPU_ISSET(first, &set)) ++first;
    CPU_ZERO(&set);
    CPU_SET(first, &set);
    ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
    std::atomic<bool> spinning{true};
    std::thread spinner([&] {
      while (spinning.load(std::memory_order_relaxed)) {
      }
    });
    {
      ClientFeed feed(firm.files, everyClient());
      feed.position();
      AddFees maker;
      maker.spin = std::chrono::microseconds(50);
      Ahead ahead(feed, firm.dataPath(), kFiles, maker, 2, everyClient(),
                  firm.files.file(FileId::Client).origin(), nullptr,
                  AheadTuning{.run = 16, .leaveWhenCrowded = true});
      // As a report does, this thread adds up what no worker did, at the same cost.
      ClientRecord client;
      FeeSum figures;
      while (auto e = ahead.next(client, figures)) {
        taken.push_back(
            {e->record, client.clientNumber(), e->added, e->added ? figures : FeeSum{}});
        if (e->added) continue;
        try {
          maker(firm.files, client);
        } catch (const DataError&) {
        }
      }
      left = ahead.workersLeft();
      gone = ahead.workersGone();
    }
    spinning = false;
    spinner.join();
  }).join();
  EXPECT_EQ(left, 2);
  EXPECT_TRUE(gone);
  ASSERT_EQ(taken.size(), 3000u);
  int own = 0;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const Taken& t = taken[i];
    ASSERT_EQ(t.number, 10001 + static_cast<long long>(i));
    const int n = static_cast<int>(i) + 1;
    if (!t.added) {
      own += t.number % 10 != 7;
      continue;
    }
    long long amount = 0;
    for (int j = 0; j < n % 5; ++j) amount += n * 100LL + j;
    EXPECT_EQ(t.figures, (FeeSum{amount, n % 5})) << n;
  }
  EXPECT_GT(own, 0);  // clients the report's thread added up after the workers left
}

// Workers that cannot open their files leave every client to the caller; a report
// left early stops its workers.
TEST(FiguresAhead, WithoutItsFilesOrLeftEarlyNothingIsLost) {
  Firm firm(600);
  {
    ClientFeed feed(firm.files, everyClient());
    feed.position();
    // Neither the walker nor the workers find the files: the report's thread walks and
    // adds up everything.
    Ahead ahead = makeAhead(feed, firm, 2, firm.dir.file("missing") + "/");
    const std::vector<Taken> taken = takeAll(ahead);
    ASSERT_EQ(taken.size(), 600u);
    for (const Taken& t : taken) EXPECT_FALSE(t.added) << t.number;
  }
  ClientFeed feed(firm.files, everyClient());
  feed.position();
  Ahead ahead = makeAhead(feed, firm, 3);
  ClientRecord client;
  FeeSum figures;
  ASSERT_TRUE(ahead.next(client, figures));
  EXPECT_EQ(client.clientNumber(), 10001);
}

}  // namespace
}  // namespace korva
