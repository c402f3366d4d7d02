// The program start-up rolls back what a crashed update left before the job reads
// anything, and failures of an update reach the program's error trap.
#include <gtest/gtest.h>

#include <cerrno>

#include "data/audit.h"
#include "data/transaction_test_support.h"
#include "runtime/program.h"

namespace korva {
namespace {

using testing::dataFiles;
using testing::FastDir;
using testing::fileBytes;
using testing::Snapshot;

// Sets only the data path, so every other member keeps its MenuContext default and the program
// works on the test's own directory.
MenuContext contextFor(const FastDir& dir) {
  MenuContext c;
  c.dataPath = dir.dataPath();
  return c;
}

TEST(ProgramStart, RollsBackALeftOverJournalBeforeTheJobReadsAndSaysWhatItUndid) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  FastDir dir;
  testing::buildSmallFirm(dir.dataPath());
  const Snapshot before = dataFiles(dir.dataPath());
  ASSERT_EQ(testing::inChild(testing::crashAt(8), [&] { testing::sampleUpdate(dir.dataPath()); }),
            testing::kCrashed);
  ASSERT_NE(dataFiles(dir.dataPath()), before);  // half done
  // The screen names the update undone ("vxtest", 42 characters: from column 20 of
  // row 12) until a key is pressed; the files are already as before.
  std::string notice;
  for (int row = 1; row <= 25; ++row) {
    if (row == 12) notice += std::string(19, ' ') + "AN INTERRUPTED UPDATE OF VXTEST WAS UNDONE";
    if (row == 22) notice += "DEPRESS ANY KEY TO CONTINUE";
    notice += "\n";
  }
  bool ran = false;
  {
    HeadlessTerminal terminal({});
    Frame frame(contextFor(dir), terminal);
    std::string errors;
    EXPECT_EQ(runJob(
                  frame, [&](Frame&) { ran = true; }, errors, nullptr, "VXSELPAS"),
              kExitScriptRanOut)
        << errors;
    EXPECT_EQ(frame.screen().text(), notice);
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(dataFiles(dir.dataPath()), before);
  // The audit line names the recovering program as the audit trail spells it.
  const std::string audit = testing::readFile(dir.file("audit.log"));
  EXPECT_NE(audit.find(",\"recoveredBy\":{\"station\":1,\"program\":\"vxselpas\"}}\n"),
            std::string::npos)
      << audit;
  setAuditProgram("");
  // With nothing to undo, the job starts at once.
  Snapshot seen;
  HeadlessResult r =
      runHeadless(contextFor(dir), "", [&](Frame&) { seen = dataFiles(dir.dataPath()); });
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(seen, before);
}

TEST(ProgramStart, ADamagedJournalStopsTheProgramAtItsErrorTrap) {
  FastDir dir;
  testing::buildSmallFirm(dir.dataPath());
  testing::writeFile(dir.file(kJournalFileName), "not a journal");
  // Stays false only if start-up stops before the job is entered.
  bool ran = false;
  HeadlessResult r = runHeadless(contextFor(dir), "x", [&](Frame&) { ran = true; });
  EXPECT_EQ(r.status, kExitFatal);
  EXPECT_FALSE(ran);
  EXPECT_NE(r.errors.find("ERROR #90"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("vxjournl.dta: not a journal of this system"), std::string::npos)
      << r.errors;
}

TEST(ProgramStart, AFullDiskDuringAnUpdateReachesTheErrorTrapAndChangesNothing) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  FastDir dir;
  testing::buildSmallFirm(dir.dataPath());
  const Snapshot before = dataFiles(dir.dataPath());
  HeadlessResult r = runHeadless(contextFor(dir), "x", [&](Frame& frame) {
    fault::Plan plan;
    plan.at = 6;
    plan.error = ENOSPC;
    // The error stays in force after its first hit, so undoing the update fails as well.
    plan.persistent = true;
    fault::arm(plan);
    testing::sampleUpdate(dir.dataPath(), &frame);
  });
  // Must come before recoverJournal, whose own writes would otherwise meet the same ENOSPC.
  fault::disarm();
  EXPECT_EQ(r.status, kExitFatal);
  EXPECT_NE(r.errors.find("ERROR #61"), std::string::npos) << r.errors;
  // The rollback failed on the full disk too: the next start finishes it.
  EXPECT_TRUE(recoverJournal(dir.dataPath()));
  EXPECT_EQ(dataFiles(dir.dataPath()), before);
}

}  // namespace
}  // namespace korva
