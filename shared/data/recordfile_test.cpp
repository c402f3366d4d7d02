#include "data/recordfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/firm.h"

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
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            std::string("AAAAA") + std::string(5, '\0') + "CCCCC");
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
  EXPECT_THROW(RecordFile(dir.path() + "/missing/x.dta", "x.dta", 4, Access::Create, &trap),
               IoError);
  EXPECT_EQ(trap.asked, 0);
}

// The bytes of record n of a test file: every byte tells its record and place.
std::vector<std::uint8_t> patternOf(long n, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<std::uint8_t>((static_cast<std::size_t>(n) * 131 + i * 7) % 251 + 1);
  return bytes;
}

void writePatternFile(const std::string& path, std::size_t length, long records) {
  std::ofstream out(path, std::ios::binary);
  for (long n = 1; n <= records; ++n) {
    auto b = patternOf(n, length);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
}

constexpr std::size_t kCacheLimit = RecordFile::kCacheBlocks * RecordFile::kCacheBlockSize;

// Records of every length read right in every order, including those that straddle
// cache blocks (710 at 32 KiB: record 47) and records longer than a block, while the
// cache never holds more than its limit: the full one, or one limited to 6 blocks
// (which keeps 4).
TEST(RecordFileCache, EveryOrderReadsTheFileBytesWithinTheCacheLimit) {
  const std::size_t kLengths[] = {65, 710, RecordFile::kCacheBlockSize + 3};
  for (std::size_t limit : {RecordFile::kCacheBlocks, std::size_t{6}})
    for (std::size_t length : kLengths) {
      const std::size_t kept = limit == 6 ? 4 * RecordFile::kCacheBlockSize : kCacheLimit;
      TempDir dir;
      const std::string path = dir.path() + "/c.dta";
      // Twice the cache at least, so blocks are evicted and read again.
      const long records = static_cast<long>(2 * kCacheLimit / length + 5);
      writePatternFile(path, length, records);
      RecordFile f(path, "c.dta", length, Access::ReadOnly);
      f.limitCache(limit);
      std::vector<long> order;
      for (long n = 1; n <= records; ++n) order.push_back(n);                      // forward
      for (long n = records; n >= 1; --n) order.push_back(n);                      // backward
      for (long k = 0; k < records; ++k) order.push_back(k * 7919 % records + 1);  // scattered
      Record r;
      for (long n : order) {
        const auto expected = patternOf(n, length);
        f.readInto(n, r);
        ASSERT_EQ(r.bytes(), expected) << "length " << length << " record " << n;
        ASSERT_EQ(0, std::memcmp(f.view(n), expected.data(), length)) << length << " " << n;
      }
      EXPECT_LE(f.cacheBytes(), kept) << limit;
      EXPECT_GT(f.cacheBytes(), 0u);
      EXPECT_EQ(f.read(records + 1).bytes(), std::vector<std::uint8_t>(length, 0));
    }
}

// The read size follows what reading costs: a walk that uses a record of every few
// pages (the entries of some clients among many) comes to be read a block at a time;
// look-ups of one record a block stay in small reads. Reads are counted through the
// read-fault hook, bytes read through the process's own read count.
TEST(RecordFileCache, ReadSizesFollowWhatTheWalkUses) {
  constexpr std::size_t kLength = 234;
  constexpr long kBlocks = 64;
  const long records = static_cast<long>(kBlocks * RecordFile::kCacheBlockSize / kLength);
  TempDir dir;
  const std::string path = dir.path() + "/w.dta";
  writePatternFile(path, kLength, records);
  auto bytesRead = [] {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
      if (key == "rchar:") return value;
    return -1LL;
  };
  {
    RecordFile f(path, "w.dta", kLength, Access::ReadOnly);
    f.limitCache(8);
    long reads = 0;
    f.setReadFaultForTesting([&](long) { return ++reads, 0; });
    Record r;
    for (long n = 1; n <= records; n += 12) f.readInPlace(n, r);  // a record every ~3 KiB
    EXPECT_LT(reads, 4 * kBlocks) << "one read a used page would be about " << records / 12;
  }
  {
    RecordFile f(path, "w.dta", kLength, Access::ReadOnly);
    f.limitCache(8);
    Record r;
    const long perBlock = static_cast<long>(RecordFile::kCacheBlockSize / kLength);
    const long long before = bytesRead();
    for (long b = 0; b < kBlocks; ++b) f.readInPlace(b * 37 % kBlocks * perBlock + 1, r);
    const long long read = bytesRead() - before;
    if (before >= 0) {
      EXPECT_LT(read, kBlocks * 4 * 1024)
          << "whole blocks would be " << kBlocks * RecordFile::kCacheBlockSize;
    }
  }
}

// Our writes show in the next read even where the block was read before: inside it,
// across two blocks, and past the end the block was read to.
TEST(RecordFileCache, OwnWritesAreSeenByTheNextRead) {
  TempDir dir;
  const std::string path = dir.path() + "/o.dta";
  const std::size_t length = 710;
  writePatternFile(path, length, 50);  // 35,500 bytes: the second block ends early
  RecordFile f(path, "o.dta", length, Access::ReadWrite);
  for (long n = 1; n <= 50; ++n) (void)f.view(n);
  const long kAt[] = {3, 47, 50, 52};  // 47 spans blocks; 52 lies past the end
  for (long n : kAt) {
    f.write(n, filled(length, static_cast<char>('a' + n % 26)));
    EXPECT_EQ(f.read(n).bytes(), filled(length, static_cast<char>('a' + n % 26)).bytes()) << n;
  }
  EXPECT_EQ(f.read(51).bytes(), std::vector<std::uint8_t>(length, 0)) << "the gap reads as zeros";
  EXPECT_EQ(f.read(46).bytes(), patternOf(46, length));
  EXPECT_EQ(f.read(48).bytes(), patternOf(48, length));
  EXPECT_EQ(f.recordCount(), 52);
  RecordFile fresh(path, "o.dta", length, Access::ReadOnly);
  for (long n : kAt) EXPECT_EQ(fresh.read(n).bytes(), f.read(n).bytes()) << n;
}

// Another process cuts the file short while we read it: no fault, the bytes past
// the new end read as zeros once looked at again, and the file's growth afterwards
// is seen.
TEST(RecordFileCache, AFileCutShortByOthersReadsAsZerosNotAFault) {
  TempDir dir;
  const std::string path = dir.path() + "/t.dta";
  const std::size_t length = 100;
  const long records = static_cast<long>(3 * RecordFile::kCacheBlockSize / length);
  writePatternFile(path, length, records);
  RecordFile f(path, "t.dta", length, Access::ReadOnly);
  (void)f.view(1);
  std::filesystem::resize_file(path, 10 * length + 40);  // ten records and a piece
  // Not cached yet and now past the end.
  EXPECT_EQ(f.read(records).bytes(), std::vector<std::uint8_t>(length, 0));
  f.dropCache();
  EXPECT_EQ(f.recordCount(), 11);
  EXPECT_EQ(f.read(10).bytes(), patternOf(10, length));
  auto partial = patternOf(11, length);
  std::fill(partial.begin() + 40, partial.end(), 0);
  EXPECT_EQ(f.read(11).bytes(), partial);
  EXPECT_EQ(f.read(12).bytes(), std::vector<std::uint8_t>(length, 0));

  RecordFile other(path, "t.dta", length, Access::ReadWrite);
  other.write(12, filled(length, 'k'));
  other.write(13, filled(length, 'm'));
  EXPECT_EQ(f.read(13).text(0, length), std::string(length, 'm'));
  EXPECT_EQ(f.read(12).text(0, length), std::string(length, 'k'))
      << "the block read at the old end is read again past it";
}

// A failed read is offered to the trap like a failed write; what it left behind is
// never served.
TEST(RecordFileCache, ReadErrorsAreOfferedToTheTrapAndLeaveNothingHalfRead) {
  TempDir dir;
  const std::string path = dir.path() + "/r.dta";
  writePatternFile(path, 64, 100);
  CountingTrap trap;
  RecordFile f(path, "r.dta", 64, Access::ReadOnly, &trap);
  int failures = 1;
  f.setReadFaultForTesting([&](long) { return failures-- > 0 ? EIO : 0; });
  EXPECT_EQ(f.read(5).bytes(), patternOf(5, 64));  // fails once, the user says retry
  EXPECT_EQ(trap.asked, 1);

  f.dropCache();
  f.setReadFaultForTesting([](long) { return EIO; });
  try {
    (void)f.read(7);  // the user gives up on the second offer
    ADD_FAILURE();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrDiskMedia);
    EXPECT_NE(std::string(e.what()).find("r.dta record 7"), std::string::npos) << e.what();
  }
  EXPECT_EQ(trap.asked, 2);
  f.setReadFaultForTesting(nullptr);
  EXPECT_EQ(f.read(7).bytes(), patternOf(7, 64));
}

}  // namespace
}  // namespace korva

namespace korva {
namespace {

// Several records written at once land as consecutive records; a length that is not
// a whole number of records is refused without writing.
TEST(RecordFile, WritesARunOfRecordsAtOnce) {
  testing::TempDir dir;
  const std::string path = dir.path() + "/t.dta";
  RecordFile f(path, "t.dta", 3, Access::Create);
  Record run(9);
  run.setText(0, 9, "AAABBBCCC");
  f.write(2, run);
  EXPECT_EQ(f.recordCount(), 4);
  auto bytes = testing::fileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(3, '\0') + "AAABBBCCC");
  EXPECT_EQ(f.read(3).text(0, 3), "BBB") << "the cache sees the run";
  EXPECT_THROW(f.write(1, Record(4)), IoError);
  EXPECT_THROW(f.write(1, Record()), IoError);
  EXPECT_EQ(testing::fileBytes(path).size(), 12u);
}

// A record read in place shows the file's bytes without owning them; changing it,
// copying it or moving it gives a record of its own that later reads leave alone.
TEST(RecordFile, ARecordReadInPlaceGetsBytesOfItsOwnWhenKeptOrChanged) {
  testing::TempDir dir;
  RecordFile f(dir.path() + "/t.dta", "t.dta", 4, Access::Create);
  Record r(8);
  r.setText(0, 8, "ABCDEFGH");
  f.write(1, r);

  Record shown;
  f.readInPlace(2, shown);
  EXPECT_EQ(shown.text(0, 4), "EFGH");
  EXPECT_EQ(shown.number(), 2);
  EXPECT_EQ(shown.fileName(), "t.dta");
  const Record copy = shown;
  Record moved = std::move(shown);
  f.readInPlace(1, shown);
  Record changed = shown;  // a copy ...
  f.readInPlace(1, shown);
  shown.setText(0, 1, "Z");  // ... and a change in place of the shown bytes
  Record rewritten(4);
  rewritten.setText(0, 4, "WXYZ");
  f.write(2, rewritten);
  EXPECT_EQ(copy.text(0, 4), "EFGH");
  EXPECT_EQ(moved.text(0, 4), "EFGH");
  EXPECT_EQ(changed.text(0, 4), "ABCD");
  EXPECT_EQ(shown.text(0, 4), "ZBCD");
  EXPECT_EQ(f.read(1).text(0, 4), "ABCD") << "changing a shown record leaves the file's bytes";
  f.readInto(2, shown);
  EXPECT_EQ(shown.text(0, 4), "WXYZ");
}

}  // namespace
}  // namespace korva
