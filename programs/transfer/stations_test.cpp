// The transfer as stations run it, in processes of their own on one data directory:
// a run of many entries broken off at every operation of the write path, and two
// stations transferring into the same new client at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include "check/check.h"
#include "data/transaction_test_support.h"
#include "transfer.h"

namespace korva::transfer {
namespace {

using korva::testing::crashAt;
using korva::testing::dataFiles;
using korva::testing::FastDir;
using korva::testing::inChild;
using korva::testing::kCrashed;
using korva::testing::operationsOf;
using korva::testing::Snapshot;

// Clients 100.00, 200.00 and 300.00 (records 1-3). Clients 100.00 and 300.00 each
// hold `fees` fees, every third with a two-line description and the fourth billed;
// client 200.00 holds one fee of its own.
void buildFirm(const std::string& dataPath, int fees) {
  FileSet files = createFileSet(dataPath);
  for (long long number : {10000, 20000, 30000}) {
    ClientRecord c;
    c.setClientNumber(number);
    c.setSortName("C" + std::to_string(number));
    c.setClientName("CLIENT " + std::to_string(number));
    c.setPrimaryTimekeeper(1);
    appendClient(files, c);
  }
  rebuildClientOrder(files);
  auto add = [&](long client, int i) {
    ClientRecord c = files.readClient(client);
    FeeRecord f;
    f.setClientNumber(c.clientNumber());
    f.setTimekeeperNumber(1);
    f.setEntryDate("030124");
    f.setBillCode(' ');
    f.setTransCode(1);
    f.setFeeCategory(1);
    f.setAmount(100 * (i + 1));
    f.setEntryStatus(i == 3 ? 'D' : ' ');
    f.setTransferredFlag(' ');
    if (i % 3 == 0)
      f.setFirstFeeDesc(
          appendDescription(files, FileId::FeeDesc, {"LINE A OF " + std::to_string(i), "LINE B"}));
    appendFee(files, client, c, f);
  };
  for (int i = 0; i < fees; ++i) add(1, i);
  add(2, 1);
  for (int i = 0; i < fees; ++i) add(3, i);
}

Selection toClient200(long from) {
  Selection s;
  s.oldClientRecord = from;
  s.newClientRecord = 2;
  s.lastCode = s.lastTimekeeper = s.lastCategory = 999;
  return s;
}

void transferAll(const std::string& dataPath, long from) {
  FileSet files = openFileSet(dataPath, {FileId::ClientKey, FileId::Client}, Access::ReadWrite);
  transferSelection(files, toClient200(from), 2);
}

// The new client's chain as record numbers, and the fee chains agreeing with the
// client records and the header: counts, tails, every record up to the mark in
// exactly one chain and the file as long as the marks say.
std::vector<long> checkedChain(const std::string& dataPath, long client) {
  FileSet files =
      openFileSet(dataPath, {FileId::ClientKey, FileId::Client, FileId::Fee, FileId::FeeDesc},
                  Access::ReadOnly);
  const KeyHeader h = files.readHeader();
  EXPECT_EQ(files.file(FileId::Fee).recordCount(), h.feeRecordCount());
  EXPECT_EQ(files.file(FileId::FeeDesc).recordCount(), h.feeDescRecordCount());
  std::vector<int> seen(static_cast<std::size_t>(h.feeRecordCount()) + 1, 0);
  std::vector<long> chain;
  long total = 0;
  ClientScan scan(files);
  ClientRecord c;
  while (scan.next(c)) {
    ChainWalk walk = feeChain(files, c);
    FeeRecord f;
    long count = 0, last = 0;
    while (walk.next(f)) {
      last = walk.recordNumber();
      ++count;
      EXPECT_LE(last, h.feeRecordCount());
      if (last <= h.feeRecordCount()) {
        EXPECT_EQ(seen[static_cast<std::size_t>(last)]++, 0)
            << "fee record " << last << " in two chains";
      }
      EXPECT_EQ(f.clientNumber(), c.clientNumber()) << "fee record " << last;
      if (scan.recordNumber() == client) chain.push_back(last);
    }
    EXPECT_EQ(count, c.feeCount()) << "client record " << scan.recordNumber();
    EXPECT_EQ(last, c.lastFee()) << "client record " << scan.recordNumber();
    total += count;
  }
  EXPECT_EQ(total, h.feeRecordCount());
  return chain;
}

// The integrity check of the whole data set reports nothing.
void expectClean(const std::string& dataPath, const std::string& when) {
  const check::Report report = check::checkDataSet(dataPath);
  for (const check::Finding& f : report.findings) ADD_FAILURE() << when << ": " << f.line();
}

TEST(TransferCrash, AtEveryOperationTheFilesAreBeforeOrAfterTheWholeRun) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  FastDir base;
  buildFirm(base.dataPath(), 8);
  const Snapshot before = dataFiles(base.dataPath());
  expectClean(base.dataPath(), "before the run");
  long points = 0, oneBatchFsyncs = 0;
  // The run as one batch, and in batches of 1 KiB (the journal written and the
  // held writes made several times over).
  for (const std::size_t limit : {kDefaultWriteBatchLimit, std::size_t{1024}}) {
    SCOPED_TRACE("batch limit " + std::to_string(limit));
    korva::testing::BatchLimit batches(limit);
    FastDir done;
    done.copyFrom(base);
    const long operations = operationsOf([&] { transferAll(done.dataPath(), 1); });
    const long fsyncs = operationsOf(
        [&] {
          FastDir again;
          again.copyFrom(base);
          transferAll(again.dataPath(), 1);
        },
        fault::Operation::Fsync);
    const Snapshot after = dataFiles(done.dataPath());
    ASSERT_NE(before, after);
    if (limit == kDefaultWriteBatchLimit)
      oneBatchFsyncs = fsyncs;
    else
      EXPECT_GT(fsyncs, oneBatchFsyncs + 2) << "the run crossed batches";
    // Seven fees moved, three of them with their two description lines.
    EXPECT_EQ(checkedChain(done.dataPath(), 2).size(), 8u);
    expectClean(done.dataPath(), "after the run");

    long undone = 0, kept = 0;
    for (long n = 1; n <= operations; ++n) {
      FastDir crashed;
      crashed.copyFrom(base);
      ASSERT_EQ(inChild(crashAt(n), [&] { transferAll(crashed.dataPath(), 1); }), kCrashed) << n;
      recoverJournal(crashed.dataPath());
      expectClean(crashed.dataPath(), "crash at operation " + std::to_string(n));
      const Snapshot now = dataFiles(crashed.dataPath());
      if (now == before)
        ++undone;
      else if (now == after)
        ++kept;
      else
        FAIL() << "crash at operation " << n << " of " << operations << " left a partial transfer";
    }
    EXPECT_GT(undone, 0);
    EXPECT_GT(kept, 0) << "a crash after the commit keeps the transfer";
    points += operations;
  }
  RecordProperty("crash_points", static_cast<int>(points));
}

TEST(TransferStations, TwoStationsIntoTheSameNewClientBothLand) {
  FastDir dir;
  constexpr int kFees = 15;
  buildFirm(dir.dataPath(), kFees);
  // Both stations wait at a pipe so that they start their runs together.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = ::fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      char c = 0;
      int status = ::read(go[0], &c, 1) == 1 ? 0 : 2;
      try {
        if (status == 0) transferAll(dir.dataPath(), i == 0 ? 1 : 3);
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
  }
  ASSERT_EQ(::write(go[1], "xx", 2), 2);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ::close(go[0]);
  ::close(go[1]);
  expectClean(dir.dataPath(), "after both stations");
  // 14 of each station's 15 fees move (the fourth is billed): 1 + 28 in the chain.
  const std::vector<long> chain = checkedChain(dir.dataPath(), 2);
  EXPECT_EQ(chain.size(), 1u + 2 * (kFees - 1));
  FileSet files = openFileSet(dir.dataPath(), {FileId::Fee}, Access::ReadOnly);
  long transferred = 0;
  for (long r = 1; r <= files.file(FileId::Fee).recordCount(); ++r)
    if (FeeRecord(files.file(FileId::Fee).read(r)).transferredFlag() == 'Y') ++transferred;
  EXPECT_EQ(transferred, 2 * (kFees - 1));
}

TEST(TransferDamage, AChainThatLoopsHalfwayLeavesEveryFileAsItWas) {
  FastDir dir;
  buildFirm(dir.dataPath(), 6);
  {
    // The sixth fee of client 100.00 (record 6) points back to its second.
    FileSet files = openFileSet(dir.dataPath(), {FileId::Fee}, Access::ReadWrite);
    FeeRecord f(files.file(FileId::Fee).read(6));
    f.setNextFee(2);
    files.file(FileId::Fee).write(6, f);
  }
  const Snapshot before = dataFiles(dir.dataPath());
  EXPECT_THROW(transferAll(dir.dataPath(), 1), DataError);
  EXPECT_EQ(dataFiles(dir.dataPath()), before)
      << "the entries moved before the loop was found are rolled back";
}

}  // namespace
}  // namespace korva::transfer
