#include "recordfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data_test_support.h"

namespace korva {
namespace {

using testing::fileBytes;
using testing::TempDir;

Record filled(std::size_t length, char c) {
  Record r(length);
  r.setText(0, length, std::string(length, c));
  return r;
}

TEST(RecordFile, RecordNLiesAtNMinusOneTimesLengthAndPastTheEndReadsZeros) {
  TempDir dir;
  std::string path = dir.path() + "/t.dta";
  RecordFile f(path, "t.dta", 5, Access::Create);
  EXPECT_EQ(f.recordCount(), 0);
  EXPECT_EQ(f.read(1).bytes(), std::vector<std::uint8_t>(5, 0));

  f.write(3, filled(5, 'C'));  // extends the file over two records of zeros
  f.write(1, filled(5, 'A'));
  EXPECT_EQ(f.recordCount(), 3);
  auto bytes = fileBytes(path);
  ASSERT_EQ(bytes.size(), 15u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("AAAAA") + std::string(5, '\0') + "CCCCC");
  EXPECT_EQ(f.read(3).text(0, 5), "CCCCC");
  EXPECT_EQ(f.read(2).bytes(), std::vector<std::uint8_t>(5, 0));
  EXPECT_EQ(f.read(4).bytes(), std::vector<std::uint8_t>(5, 0));
  EXPECT_EQ(f.read(3).number(), 3);
  EXPECT_EQ(f.read(3).fileName(), "t.dta");
}

TEST(RecordFile, PartialLastRecordIsCompletedWithZeros) {
  TempDir dir;
  std::string path = dir.path() + "/p.dta";
  {
    RecordFile w(path, "p.dta", 7, Access::Create);
    w.write(1, filled(7, 'w'));
    w.write(2, filled(7, 'x'));
  }
  std::filesystem::resize_file(path, 10);
  RecordFile f(path, "p.dta", 7, Access::ReadOnly);
  EXPECT_EQ(f.recordCount(), 2);
  EXPECT_EQ(f.read(2).text(0, 7), std::string("xxx\0\0\0\0", 7));
}

TEST(RecordFile, SeesRecordsAnotherStationAppendsAndOwnRewrites) {
  TempDir dir;
  std::string path = dir.path() + "/s.dta";
  RecordFile mine(path, "s.dta", 4, Access::Create);
  mine.write(1, filled(4, 'a'));
  EXPECT_EQ(mine.read(1).text(0, 4), "aaaa");  // cached now

  RecordFile other(path, "s.dta", 4, Access::ReadWrite);
  other.write(1, filled(4, 'b'));  // rewrite of a cached record
  EXPECT_EQ(mine.read(1).text(0, 4), "aaaa") << "a rewrite is seen after dropCache";
  other.write(2, filled(4, 'c'));  // growth beyond the known end
  EXPECT_EQ(mine.read(2).text(0, 4), "cccc") << "growth is seen at once";
  mine.dropCache();
  EXPECT_EQ(mine.read(1).text(0, 4), "bbbb");
  EXPECT_TRUE(mine.holds(2));
  EXPECT_FALSE(mine.holds(3));

  mine.write(5, filled(4, 'e'));
  EXPECT_EQ(mine.read(5).text(0, 4), "eeee");
  mine.dropCache();
  EXPECT_EQ(mine.read(5).text(0, 4), "eeee");
  EXPECT_EQ(mine.recordCount(), 5);
}

TEST(RecordFile, TruncateEmptiesAWorkFileInUse) {
  TempDir dir;
  RecordFile f(dir.path() + "/w.dta", "w.dta", 4, Access::Create);
  f.write(3, filled(4, 'w'));
  EXPECT_EQ(f.read(3).text(0, 4), "wwww");
  f.truncate();
  EXPECT_EQ(f.recordCount(), 0);
  EXPECT_EQ(f.read(1).bytes(), std::vector<std::uint8_t>(4, 0));
  f.write(1, filled(4, 'n'));
  EXPECT_EQ(f.read(1).text(0, 4), "nnnn");
  EXPECT_EQ(fileBytes(dir.path() + "/w.dta").size(), 4u);
}

TEST(RecordFile, RefusesWritesWhenReadOnlyOrDamaged) {
  TempDir dir;
  std::string path = dir.path() + "/r.dta";
  auto integrity = std::make_shared<Integrity>();
  RecordFile f(path, "r.dta", 3, Access::Create, nullptr, integrity);
  f.write(1, filled(3, 'k'));
  {
    RecordFile ro(path, "r.dta", 3, Access::ReadOnly);
    try {
      ro.write(1, filled(3, 'z'));
      ADD_FAILURE();
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), kErrPermission);
    }
  }
  EXPECT_THROW(f.write(1, filled(4, 'z')), IoError);  // wrong length
  integrity->markDamaged("qzexp.dta record 17: chain loops");
  try {
    f.write(1, filled(3, 'z'));
    ADD_FAILURE();
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("qzexp.dta record 17: chain loops"), std::string::npos);
  }
  EXPECT_EQ(f.read(1).text(0, 3), "kkk");
}

TEST(RecordFile, MissingFileIsFileNotFoundAndCreateMakesIt) {
  TempDir dir;
  try {
    RecordFile f(dir.path() + "/none.dta", "none.dta", 10, Access::ReadOnly);
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrFileNotFound);
  }
  RecordFile c(dir.path() + "/new.dta", "new.dta", 10, Access::Create);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/new.dta"));
  c.write(2, filled(10, 'q'));
  RecordFile t(dir.path() + "/new.dta", "new.dta", 10, Access::Truncate);
  EXPECT_EQ(t.recordCount(), 0);
}

// A trap that asks for one retry: an open that fails with a recoverable code is
// repeated through it (here the failure is not recoverable, so it is not offered).
struct CountingTrap : ErrorTrap {
  int asked = 0;
  bool retry(const IoError&) override { return ++asked < 2; }
};

TEST(RecordFile, DiskErrorsOnWriteAreOfferedToTheTrapAndRetried) {
  TempDir dir;
  CountingTrap trap;
  RecordFile f(dir.path() + "/e.dta", "e.dta", 4, Access::Create, &trap);
  int failures = 1;
  f.setWriteFaultForTesting([&](long) { return failures-- > 0 ? EIO : 0; });
  f.write(1, filled(4, 'a'));  // fails once, the user says retry
  EXPECT_EQ(trap.asked, 1);
  EXPECT_EQ(f.read(1).text(0, 4), "aaaa");

  f.setWriteFaultForTesting([](long) { return EIO; });
  try {
    f.write(1, filled(4, 'b'));  // the user gives up on the second offer
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrDiskMedia);
    EXPECT_NE(std::string(e.what()).find("e.dta record 1"), std::string::npos);
  }
  EXPECT_EQ(trap.asked, 2);
  EXPECT_EQ(f.read(1).text(0, 4), "aaaa");
  f.setWriteFaultForTesting([](long) { return ENOSPC; });
  EXPECT_THROW(f.write(2, filled(4, 'c')), IoError);
  EXPECT_EQ(trap.asked, 2) << "disk full is fatal, not offered";
}

TEST(RecordFile, FatalErrorsAreNotOfferedForRetry) {
  TempDir dir;
  CountingTrap trap;
  EXPECT_THROW(RecordFile(dir.path() + "/missing/x.dta", "x.dta", 4, Access::Create, &trap), IoError);
  EXPECT_EQ(trap.asked, 0);
}

}  // namespace
}  // namespace korva
