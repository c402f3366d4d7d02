// A reversal stopped at every write-path operation, by a crash of the process and by
// a failing disk: the files then hold the state before the reversal or the state
// after it, never a mix, and the verification list and the audit trail say what the
// files show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include "check/check.h"
#include "data/journal.h"
#include "data/sysio.h"
#include "data/transaction.h"
#include "reverse.h"
#include "runtime/program.h"
#include "station_process.h"
#include "testing/headless.h"
#include "testing/sound.h"
#include "verification_list.h"

namespace korva::reverse {
namespace {

using testing::finish;
using testing::Firm;
using testing::Line;
using testing::startStation;

constexpr int kCrashStatus = 86;

// The data files a reversal may change, whole.
std::string dataFiles(const Firm& firm) {
  std::string all;
  for (FileId id : {FileId::Client, FileId::Ledger, FileId::Allocation, FileId::PaymentAlloc})
    all += korva::testing::readFile(firm.path(id)) + "|";
  return all;
}

// Commit lines of vxrevpym in the audit trail whose transaction was not rolled back.
std::vector<std::string> committedReversals(const Firm& firm) {
  const std::string log = korva::testing::readFile(firm.dir.file("audit.log"));
  std::vector<std::string> commits, rolledBack;
  std::vector<std::pair<std::string, std::string>> lines;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    const std::size_t t = line.find("\"transaction\":");
    if (t == std::string::npos) continue;
    const std::size_t from = t + 14;
    const std::string number = line.substr(from, line.find_first_not_of("0123456789", from) - from);
    if (line.find("\"event\":\"rollback\"") != std::string::npos) rolledBack.push_back(number);
    if (line.find("\"event\":\"commit\"") != std::string::npos &&
        line.find("\"program\":\"vxrevpym\"") != std::string::npos)
      lines.emplace_back(number, line);
  }
  for (const auto& [number, line] : lines)
    if (std::find(rolledBack.begin(), rolledBack.end(), number) == rolledBack.end())
      commits.push_back(line);
  return commits;
}

// Client 100.00: bill 10 partly paid, bill 12, and the payment applied to 12 whose
// fees reach back to bill 10; two receipt allocation records.
void build(Firm& firm) {
  const long c = firm.client(10000, "ACME TOOLS");
  firm.bill(c, 10, {.feesBilled = 4000, .feesDue = 1000});
  firm.bill(c, 12, {.feesBilled = 8000, .feesDue = 6000, .expensesBilled = 2000});
  firm.payment(c, {.amount = 10000,
                   .unapplied = 3000,
                   .applyTo = 12,
                   .allocations = {{"PR ", 5000}, {"CE ", 2000}}});
  firm.receipt(c, "PR ", 6000);
  firm.receipt(c, "CE ", 2000);
}

// The block of that reversal, laid out by hand.
const std::string kBlock =
    testing::blockHeading() + testing::paymentLine("3", "REGULAR", "03/01/24", "0", "12", "70.00") +
    "\n" + testing::billHeading() +
    Line().at(3, "12").at(11, "20.00").at(22, "20.00").at(75, "40.00").str() +
    Line().at(3, "10").at(11, "30.00").at(75, "30.00").str() + testing::totalRule() +
    testing::totalsLine({"50.00", "20.00", "0.00", "0.00", "0.00", "0.00", "0.00", "70.00"}) +
    "\n\n";

const std::string kReverse = "100<Enter>3<Enter>Y<Enter>";

// What the next start finds: the journal rolled back or not, the list settled.
std::string listAfterRecovery(Firm& firm) {
  recoverJournal(firm.dir.dataPath());
  korva::testing::expectSound(firm.dir.dataPath());
  VerificationList list(firm.context, nullptr);
  return korva::testing::readFile(list.path());
}

// The state before and after, from a run that is not stopped.
struct Reference {
  std::string before, after;
};
Reference reference() {
  Firm firm;
  build(firm);
  Reference r{dataFiles(firm), ""};
  fault::disarm();
  const HeadlessResult run = korva::testing::runScript(firm.context, kReverse, vxrevpym);
  EXPECT_EQ(run.status, kExitScriptRanOut) << run.errors;
  r.after = dataFiles(firm);
  EXPECT_NE(r.before, r.after);
  return r;
}

// Checks a firm whose reversal was stopped at operation n: true when it shows the
// reversal done.
bool expectWholeState(Firm& firm, const Reference& ref, long n, bool& sawBefore, bool& sawAfter) {
  const std::string files = dataFiles(firm);
  EXPECT_TRUE(files == ref.before || files == ref.after) << "a mix when stopped at " << n;
  const bool reversed = files == ref.after;
  (reversed ? sawAfter : sawBefore) = true;
  for (const check::Finding& f : check::checkDataSet(firm.dir.dataPath()).findings)
    ADD_FAILURE() << "stopped at " << n << ": " << f.line();
  const std::vector<std::string> commits = committedReversals(firm);
  EXPECT_EQ(commits.size(), reversed ? 1u : 0u) << "stopped at " << n;
  if (reversed && !commits.empty()) {
    EXPECT_NE(commits[0].find("\"client\":\"100.00\""), std::string::npos) << commits[0];
    // The same amounts per bill as the list block.
    EXPECT_NE(commits[0].find("\"statement 12\":\"ledger record 2: fees 20.00, expenses 20.00; "
                              "total 40.00\""),
              std::string::npos)
        << commits[0];
    EXPECT_NE(commits[0].find("\"statement 10\":\"ledger record 1: fees 30.00; total 30.00\""),
              std::string::npos)
        << commits[0];
  }
  return reversed;
}

TEST(Crash, AtEveryWritePointOfAReversal) {
  if (!fault::available()) GTEST_SKIP() << "built without the fault-injection seam";
  const Reference ref = reference();
  bool sawBefore = false, sawAfter = false;
  for (long n = 1;; ++n) {
    ASSERT_LT(n, 400) << "the reversal never ended";
    Firm firm;
    build(firm);
    const int status = finish(startStation(firm, 1, kReverse, n));
    if (status == kExitScriptRanOut) break;  // the run got past its last operation
    ASSERT_EQ(status, kCrashStatus) << "crash at " << n;
    const std::string list = listAfterRecovery(firm);
    const bool reversed = expectWholeState(firm, ref, n, sawBefore, sawAfter);
    EXPECT_EQ(list, reversed ? kBlock : "") << "crash at " << n;
  }
  EXPECT_TRUE(sawBefore);
  EXPECT_TRUE(sawAfter);
}

// SIGINT, SIGTERM and SIGHUP in turn at each operation: when the program has ended,
// before anything recovers, the reversal is whole or absent and no journal is left;
// a signal that came while the update wrote ended the program after the commit, and
// the screen and stderr said so.
TEST(Crash, SignalAtEveryWritePoint) {
  if (!fault::available()) GTEST_SKIP() << "built without the fault-injection seam";
  const Reference ref = reference();
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  bool sawBefore = false, sawAfter = false, sawHeld = false;
  for (long n = 1;; ++n) {
    ASSERT_LT(n, 400) << "the reversal never ended";
    Firm firm;
    build(firm);
    const int sig = kSignals[n % 3];
    const std::string screen = firm.dir.file("station1.screen"),
                      errors = firm.dir.file("station1.errors");
    const int status = finish(
        startStation(firm, 1, kReverse,
                     {.env = {"KORVA_SIGNAL_AT=" + std::to_string(n) + "," + std::to_string(sig)},
                      .args = {"--screen", screen},
                      .errors = errors}));
    if (status == kExitScriptRanOut) break;  // the run got past its last operation
    SCOPED_TRACE("signal " + std::to_string(sig) + " at " + std::to_string(n));
    ASSERT_EQ(status, 128 + sig);
    EXPECT_FALSE(std::filesystem::exists(firm.dir.file(kJournalFileName)));
    const bool reversed = expectWholeState(firm, ref, n, sawBefore, sawAfter);
    // The screen is written only when the update held the signal.
    if (std::filesystem::exists(screen)) {
      sawHeld = true;
      EXPECT_TRUE(reversed);
      const std::string shown = korva::testing::readFile(screen);
      std::size_t row = 0;
      for (int r = 1; r < 22; ++r) row = shown.find('\n', row) + 1;
      EXPECT_EQ(shown.substr(row, shown.find('\n', row) - row), "THE UPDATE WAS COMPLETED");
      EXPECT_EQ(korva::testing::readFile(errors), "THE UPDATE WAS COMPLETED\n");
    } else {
      EXPECT_EQ(korva::testing::readFile(errors), "");
    }
  }
  // Every operation of the run is the reversal's, or follows its commit.
  EXPECT_TRUE(sawHeld);
  EXPECT_FALSE(sawBefore);
  EXPECT_TRUE(sawAfter);
}

// A disk that fails (full) at each operation in turn: the error trap ends the run and
// the transaction is rolled back at once or, past its commit, stands; the list goes
// with the run either way.
TEST(Crash, DiskFailingAtEveryWritePoint) {
  if (!fault::available()) GTEST_SKIP() << "built without the fault-injection seam";
  const Reference ref = reference();
  bool sawBefore = false, sawAfter = false;
  for (long n = 1;; ++n) {
    ASSERT_LT(n, 400) << "the reversal never ended";
    Firm firm;
    build(firm);
    fault::Plan plan;
    plan.at = n;
    plan.error = ENOSPC;
    fault::arm(plan);
    const HeadlessResult run =
        korva::testing::runScript(firm.context, kReverse + "<Enter>", vxrevpym);
    const long reached = fault::operations();
    fault::disarm();
    if (reached < n) break;  // the run had no operation n
    if (run.status != kExitScriptRanOut) {
      ASSERT_EQ(run.status, kExitFatal) << "failure at " << n << ": " << run.errors;
    }
    const std::string list = listAfterRecovery(firm);
    // The list went with the run, unless its own removal was the operation that failed.
    if (expectWholeState(firm, ref, n, sawBefore, sawAfter)) {
      EXPECT_TRUE(list.empty() || list == kBlock) << "failure at " << n << ": " << list;
    } else {
      EXPECT_EQ(list, "") << "failure at " << n;
    }
  }
  EXPECT_TRUE(sawBefore);
}

}  // namespace
}  // namespace korva::reverse

namespace korva::reverse {
namespace {

// An allocation chain that loops is found before anything is written: the update is
// refused and the run ends at the error trap.
TEST(Crash, DamagedAllocationChainChangesNothing) {
  Firm firm;
  build(firm);
  PaymentAllocationRecord second(firm.files.file(FileId::PaymentAlloc).read(2));
  second.setNextPaymentAllocation(1);
  firm.files.file(FileId::PaymentAlloc).write(2, second);
  const std::string before = dataFiles(firm);
  const HeadlessResult run =
      korva::testing::runScript(firm.context, kReverse + "<Enter>", vxrevpym);
  EXPECT_EQ(run.status, kExitFatal) << run.errors;
  EXPECT_NE(run.errors.find("qzpymalc.dta"), std::string::npos) << run.errors;
  EXPECT_EQ(dataFiles(firm), before);
  EXPECT_TRUE(committedReversals(firm).empty());
  EXPECT_FALSE(std::filesystem::exists(firm.dir.file("qzpver01.dta")));  // gone with the run
}

}  // namespace
}  // namespace korva::reverse
