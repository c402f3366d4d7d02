// Crash safety and two stations at once for the save of a receipt allocation record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "allocations.h"
#include "data/operations.h"
#include "data/sysio.h"
#include "data/transaction.h"
#include "data/transaction_test_support.h"
#include "testing/sound.h"

namespace korva::allocations {
namespace {

using testing::crashAt;
using testing::dataFiles;
using testing::FastDir;
using testing::inChild;
using testing::kCrashed;
using testing::operationsOf;
using testing::Snapshot;

// Client 1 (100) has a "005" record (pointer 1); client 2 (200) has none.
struct Base {
  Base() { testing::buildSmallFirm(dir.dataPath()); }
  FastDir dir;
};

FileSet openFiles(const std::string& dataPath) {
  return openFileSet(
      dataPath,
      {FileId::ClientKey, FileId::NameKey, FileId::Client, FileId::Timekeeper, FileId::Allocation},
      Access::ReadWrite);
}

// The save of a new "CE " record for client 1, appended after its "005" record: the
// header, the old last record and the client rewritten, the file one record longer.
void appendSave(const std::string& dataPath) {
  FileSet files = openFiles(dataPath);
  ReceiptAllocationRecord r;
  r.setClientNumber(100);
  r.setAllocationCode("CE ");
  r.setTdAmount(5000);
  r.setProcessedPayments(1000);
  r.setTdPaid(1000);
  saveAllocation(files, 1, r, "CE ", "1.00");
}

TEST(ChangeReceiptAllocationsCrash, AppendIsWholeOrAbsentAtEveryWritePoint) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  Base base;
  const Snapshot before = dataFiles(base.dir.dataPath());
  long points = 0;
  // The save as one batch, and with every write a batch of its own.
  for (const std::size_t limit : {kDefaultWriteBatchLimit, std::size_t{1}}) {
    korva::testing::BatchLimit batches(limit);
    FastDir done;
    done.copyFrom(base.dir);
    const long operations = operationsOf([&] { appendSave(done.dataPath()); });
    const Snapshot after = dataFiles(done.dataPath());
    ASSERT_NE(before, after);
    ASSERT_GT(operations, 4);
    for (const bool powerLoss : {false, true}) {
      for (long n = 1; n <= operations; ++n) {
        FastDir crashed;
        crashed.copyFrom(base.dir);
        ASSERT_EQ(inChild(crashAt(n, powerLoss, static_cast<unsigned long>(n)),
                          [&] { appendSave(crashed.dataPath()); }),
                  kCrashed)
            << n;
        recoverJournal(crashed.dataPath());
        korva::testing::expectSound(crashed.dataPath());
        const Snapshot state = dataFiles(crashed.dataPath());
        EXPECT_TRUE(state == before || state == after)
            << "crash before operation " << n << (powerLoss ? " with power loss" : "")
            << ", batch limit " << limit;
      }
    }
    points += operations;
  }
  RecordProperty("crash_points", static_cast<int>(points));
}

// Two stations change two records of client 1 at the same time, many times over, and
// each appends one new record: every change and both new records are kept.
TEST(ChangeReceiptAllocationsContention, TwoStationsOnOneClientKeepEverything) {
  Base base;
  {
    FileSet files = openFiles(base.dir.dataPath());
    ClientRecord c = files.readClient(1);
    ReceiptAllocationRecord pr;
    pr.setAllocationCode("PR ");
    appendReceiptAllocation(files, 1, c, pr);  // pointer 2
  }
  constexpr int kChanges = 40;
  const char* codes[2][2] = {{"005", "CE "}, {"PR ", "FC "}};  // changed, appended
  std::vector<pid_t> children;
  for (int station = 0; station < 2; ++station) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int status = 0;
      try {
        FileSet files = openFiles(base.dir.dataPath());
        const ClientRecord client = files.readClient(1);
        for (int i = 1; i <= kChanges; ++i) {
          ReceiptAllocationRecord r =
              findReceiptAllocation(files, client, codes[station][0])->record;
          r.setProcessedPayments(i);
          saveAllocation(files, 1, r, codes[station][0], "1.00");
          if (i == kChanges / 2) {
            ReceiptAllocationRecord added;
            added.setClientNumber(100);
            added.setAllocationCode(codes[station][1]);
            saveAllocation(files, 1, added, codes[station][1], "1.00");
          }
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  FileSet files = openFiles(base.dir.dataPath());
  const ClientRecord client = files.readClient(1);
  std::vector<std::string> chain;
  ChainWalk walk = receiptAllocationChain(files, client);
  ReceiptAllocationRecord r;
  long last = 0;
  while (walk.next(r)) {
    chain.push_back(r.allocationCode());
    last = walk.pointer();
    if (r.allocationCode() == "005" || r.allocationCode() == "PR ") {
      EXPECT_EQ(r.processedPayments(), kChanges);
    }
  }
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain[0], "005");
  EXPECT_EQ(chain[1], "PR ");
  EXPECT_TRUE((chain[2] == "CE " && chain[3] == "FC ") || (chain[2] == "FC " && chain[3] == "CE "));
  EXPECT_EQ(client.lastAllocationRecord(), last);
  EXPECT_EQ(allocationRecordCount(files), 4);
}

}  // namespace
}  // namespace korva::allocations
