#include "data/transaction.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "data/audit.h"
#include "data/crc32.h"
#include "data/signal_cleanup.h"
#include "data/transaction_test_support.h"

namespace korva {
namespace {

using testing::buildSmallFirm;
using testing::crashAt;
using testing::dataFiles;
using testing::FastDir;
using testing::fileBytes;
using testing::inChild;
using testing::kCrashed;
using testing::operationsOf;
using testing::sampleUpdate;
using testing::Snapshot;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A file without a layout, "other.dat", of kLargeRecords records of 16 bytes, record n
// holding n - 1 in its first two bytes (low byte first).
constexpr long kLargeRecords = 3000;
void buildLargeFile(const std::string& dataPath) {
  std::vector<std::uint8_t> bytes(kLargeRecords * 16, 0);
  for (long i = 0; i < kLargeRecords; ++i) {
    bytes[static_cast<std::size_t>(i) * 16] = static_cast<std::uint8_t>(i & 0xFF);
    bytes[static_cast<std::size_t>(i) * 16 + 1] = static_cast<std::uint8_t>(i >> 8);
  }
  writeBytes(dataPath + "other.dat", bytes);
}

// An update of every record of that file: byte 5 set to 77, the second half upwards,
// then the first; record 10's byte 6 to 66; three records of AA 00 ... appended. Its
// audit is a summary and more detail lines than one piece of the text holds.
void largeUpdate(const std::string& dataPath, ErrorTrap* trap) {
  FileSet files(dataPath, trap);
  RecordFile other(dataPath + "other.dat", "other.dat", 16, Access::ReadWrite, trap);
  Transaction tx(files, "vxtest", "many");
  tx.enlist(other);
  auto change = [&](long n, std::size_t at, std::uint8_t to) {
    Record r = other.read(n);
    r.bytes()[at] = to;
    other.write(n, r);
  };
  for (long n = kLargeRecords / 2 + 1; n <= kLargeRecords; ++n) change(n, 5, 0x77);
  for (long n = 1; n <= kLargeRecords / 2; ++n) change(n, 5, 0x77);
  change(10, 6, 0x66);
  Record added(16);
  added.bytes()[0] = 0xAA;
  for (long n = kLargeRecords + 1; n <= kLargeRecords + 3; ++n) other.write(n, added);
  tx.commit();
}

// --- The lock names ------------------------------------------------------------------

TEST(LockNames, IndexByItsLowEightBits) {
  struct Case {
    int index;
    const char* name;
    const char* file;
  } cases[] = {
      {0, "VXLOCK  DTA", "vxlock.dta"},       {1, "VXLOCK  DTA", "vxlock.dta"},
      {2, "KQLOCK  DTA", "kqlock.dta"},       {3, "WJLOCK  DTA", "wjlock.dta"},
      {4, "ZHLOCK  DTA", "zhlock.dta"},       {5, "YFLOCK  DTA", "yflock.dta"},
      {6, "VXLOCK  DTA", "vxlock.dta"},       {255, "VXLOCK  DTA", "vxlock.dta"},
      {256 + 3, "WJLOCK  DTA", "wjlock.dta"}, {-1, "VXLOCK  DTA", "vxlock.dta"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(lockName(c.index), c.name) << c.index;
    EXPECT_EQ(lockFileName(c.index), c.file) << c.index;
  }
}

// --- One update, committed and abandoned -----------------------------------------------

struct Firm {
  FastDir dir;
  Firm() { buildSmallFirm(dir.dataPath()); }
};

TEST(Transaction, CommitWritesTheUpdateAndItsAuditLineAndLeavesNoJournal) {
  Firm firm;
  const Snapshot before = dataFiles(firm.dir.dataPath());
  sampleUpdate(firm.dir.dataPath());
  const Snapshot after = dataFiles(firm.dir.dataPath());
  EXPECT_FALSE(exists(firm.dir.file(kJournalFileName)));

  // qzpymt.dta: header "       2" + 115 zeros; record 2 (pointer 1) now links to
  // pointer 2: nextAllocationRecord at 91 = MBF double 2 = 00 .. 00 82; record 3 is
  // the new one: client 100, "CE ", tdPaid 12345 (MBF double), next 0.
  const auto& pymt = after.at("qzpymt.dta");
  ASSERT_EQ(pymt.size(), 3u * 123);
  EXPECT_EQ(std::string(pymt.begin(), pymt.begin() + 8), "       2");
  const std::vector<unsigned char> two = {0, 0, 0, 0, 0, 0, 0, 0x82};
  EXPECT_EQ(std::vector<unsigned char>(pymt.begin() + 123 + 91, pymt.begin() + 123 + 99), two);
  EXPECT_EQ(std::string(pymt.begin() + 246 + 8, pymt.begin() + 246 + 11), "CE ");
  // 12345 = 0x3039 = 0.1100000011100 1 x 2^14: exponent 128 + 14 = 0x8E, mantissa
  // without the leading 1: 100 0000 1110 0100 ... -> bytes 40 E4 00 ... low first.
  const std::vector<unsigned char> paid = {0, 0, 0, 0, 0, 0xE4, 0x40, 0x8E};
  EXPECT_EQ(std::vector<unsigned char>(pymt.begin() + 246 + 83, pymt.begin() + 246 + 91), paid);
  // Client 1: lastAllocationRecord (666) = 2; firstAllocationRecord (658) stays 1.
  const auto& client = after.at("qzclient.dta");
  EXPECT_EQ(std::vector<unsigned char>(client.begin() + 666, client.begin() + 674), two);
  const std::vector<unsigned char> one = {0, 0, 0, 0, 0, 0, 0, 0x81};
  EXPECT_EQ(std::vector<unsigned char>(client.begin() + 658, client.begin() + 666), one);
  // qzclient.key: feeRecordCount (16, count text 8) from 0 to 7.
  const auto& key = after.at("qzclient.key");
  EXPECT_EQ(std::string(key.begin() + 16, key.begin() + 24), "       7");

  // Nothing else changed: every other file is byte for byte as before.
  for (const auto& [name, bytes] : before) {
    if (name != "qzpymt.dta" && name != "qzclient.dta" && name != "qzclient.key") {
      EXPECT_EQ(after.at(name), bytes) << name;
    }
  }

  // The audit line: every changed field by its layout name, old and new decoded;
  // the appended record's fields that are not zero bytes, with no old value.
  const std::string audit = readText(firm.dir.file("audit.log"));
  ASSERT_EQ(std::count(audit.begin(), audit.end(), '\n'), 1);
  const std::string tail =
      "\"station\":0,\"program\":\"vxtest\",\"action\":\"append allocation\",\"transaction\":1,"
      "\"event\":\"commit\",\"facts\":{\"client\":\"1.00\"},\"changes\":["
      "{\"file\":\"qzclient.dta\",\"record\":1,\"fields\":{"
      "\"lastAllocationRecord\":{\"old\":\"1\",\"new\":\"2\"}}},"
      "{\"file\":\"qzclient.key\",\"record\":1,\"fields\":{"
      "\"feeRecordCount\":{\"old\":\"0\",\"new\":\"7\"}}},"
      "{\"file\":\"qzpymt.dta\",\"record\":1,\"fields\":{"
      "\"allocationRecordCount\":{\"old\":\"1\",\"new\":\"2\"}}},"
      "{\"file\":\"qzpymt.dta\",\"record\":2,\"fields\":{"
      "\"nextAllocationRecord\":{\"old\":\"0\",\"new\":\"2\"}}},"
      "{\"file\":\"qzpymt.dta\",\"record\":3,\"fields\":{"
      "\"clientNumber\":{\"old\":null,\"new\":\"1.00\"},"
      "\"allocationCode\":{\"old\":null,\"new\":\"CE \"},"
      "\"tdPaid\":{\"old\":null,\"new\":\"123.45\"}}}]}\n";
  ASSERT_GT(audit.size(), tail.size());
  EXPECT_EQ(audit.substr(audit.size() - tail.size()), tail);
  // {"time":"YYYY-MM-DDTHH:MM:SS+00:00", (the tests run in UTC)
  EXPECT_EQ(audit.find("{\"time\":\""), 0u);
  EXPECT_EQ(audit.substr(28, 10), "+00:00\",\"s") << audit;
}

TEST(Audit, FieldsOfFilesWithoutALayoutOrThatBreakItAreShownAsBytes) {
  struct Case {
    AuditRecord record;
    const char* expected;
  } cases[] = {
      {{"other.dat", 1, std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        std::vector<std::uint8_t>{1, 9, 3, 4, 9, 6, 7, 8, 9, 10, 11, 0xAB}},
       // 1 and 4 are less than 4 bytes apart: one run; 11 is not
       "bytes 1-4 02030405>09030409|bytes 11-11 0c>ab|"},
      {{"other.dat", 2, std::nullopt, std::vector<std::uint8_t>{0, 7}}, "bytes 0-1 null>0007|"},
      // A count field holding letters is damaged: the record is shown as bytes.
      {{"qzpymt.dta", 1, std::vector<std::uint8_t>(123, ' '),
        [] {
          std::vector<std::uint8_t> v(123, ' ');
          v[7] = 'x';
          return v;
        }()},
       "bytes 7-7 20>78|"},
  };
  for (const Case& c : cases) {
    std::string got;
    for (const AuditField& f : changedFields(c.record))
      got += f.name + " " + f.before.value_or("null") + ">" + f.after.value_or("null") + "|";
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Audit, ALargeUpdateIsSummedUpWithItsDetailLinesAfterIt) {
  // `changed` records of other.dat changed where they stood (byte 1 from 02 to 03), one
  // appended, one journaled but left as it was.
  auto eventOf = [](std::size_t changed) {
    AuditEvent e;
    e.transaction = 7;
    e.program = "vxtest";
    e.action = "large";
    e.facts = {{"client", "1.00"}};
    // One item given as it stands, one by a source of items.
    e.items = {{"entry", "a"}};
    e.items.add("entry", 1,
                [](std::size_t i) { return std::string(1, static_cast<char>('b' + i)); });
    for (std::size_t i = 1; i <= changed; ++i)
      e.records.push_back({"other.dat", static_cast<long>(i), std::vector<std::uint8_t>{1, 2},
                           std::vector<std::uint8_t>{1, 3}});
    e.records.push_back(
        {"other.dat", 500, std::vector<std::uint8_t>{4, 4}, std::vector<std::uint8_t>{4, 4}});
    e.records.push_back({"other.dat", 501, std::nullopt, std::vector<std::uint8_t>{0, 9}});
    return e;
  };
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  auto change = [](long record) {
    return "\"file\":\"other.dat\",\"record\":" + std::to_string(record) +
           ",\"fields\":{\"bytes 1-1\":{\"old\":\"02\",\"new\":\"03\"}}}";
  };
  // Up to the limit (the appended record counts), one line with every change and the
  // items as facts.
  const std::vector<std::string> listed = lines(auditCommitLine(eventOf(kAuditListedRecords - 1)));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_NE(listed[0].find("\"facts\":{\"client\":\"1.00\",\"entry\":\"a\",\"entry 2\":\"b\"},"
                           "\"changes\":[{" +
                           change(1)),
            std::string::npos)
      << listed[0];
  EXPECT_NE(listed[0].find("{\"file\":\"other.dat\",\"record\":501,\"fields\":{\"bytes 0-1\":{"
                           "\"old\":null,\"new\":\"0009\"}}}]}"),
            std::string::npos);
  EXPECT_EQ(listed[0].find("\"record\":500,"), std::string::npos) << "left as it was";

  // One more: the summary, then a line per item and per record changed where it stood.
  const std::vector<std::string> summed = lines(auditCommitLine(eventOf(kAuditListedRecords)));
  ASSERT_EQ(summed.size(), 1 + 2 + kAuditListedRecords);
  const std::string summary =
      ",\"transaction\":7,\"event\":\"commit\",\"facts\":{\"client\":\"1.00\"},"
      "\"records\":{\"other.dat\":{\"changed\":100,\"appended\":1,\"fields\":[\"bytes 1-1\"]}},"
      "\"detail\":102}";
  ASSERT_GT(summed[0].size(), summary.size());
  EXPECT_EQ(summed[0].substr(summed[0].size() - summary.size()), summary);
  EXPECT_EQ(summed[1], "{\"transaction\":7,\"entry\":\"a\"}");
  EXPECT_EQ(summed[2], "{\"transaction\":7,\"entry\":\"b\"}");
  for (std::size_t i = 1; i <= kAuditListedRecords; ++i)
    EXPECT_EQ(summed[2 + i], "{\"transaction\":7," + change(static_cast<long>(i)));
}

// A large update as a transaction audits it: each record's old bytes read back from the
// journal, written over many batches and not in the records' order, and its new bytes
// from the file; more detail lines than one piece of the text holds.
TEST(Audit, AnUpdateOfThousandsOfRecordsIsAuditedFromItsJournalAndItsFile) {
  FastDir dir;
  buildLargeFile(dir.dataPath());
  {
    testing::BatchLimit batches(4096);
    largeUpdate(dir.dataPath(), nullptr);
  }
  std::vector<std::string> lines;
  std::istringstream audit(readText(dir.file("audit.log")));
  for (std::string line; std::getline(audit, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u + kLargeRecords);
  const std::string summary =
      ",\"transaction\":1,\"event\":\"commit\",\"facts\":{},\"records\":{\"other.dat\":{"
      "\"changed\":3000,\"appended\":3,\"fields\":[\"bytes 5-5\",\"bytes 5-6\"]}},"
      "\"detail\":3000}";
  EXPECT_TRUE(lines[0].ends_with(summary)) << lines[0];
  for (long n = 1; n <= kLargeRecords; ++n)
    ASSERT_EQ(lines[static_cast<std::size_t>(n)],
              "{\"transaction\":1,\"file\":\"other.dat\",\"record\":" + std::to_string(n) +
                  (n == 10 ? ",\"fields\":{\"bytes 5-6\":{\"old\":\"0000\",\"new\":\"7766\"}}}"
                           : ",\"fields\":{\"bytes 5-5\":{\"old\":\"00\",\"new\":\"77\"}}}"));
}

TEST(Audit, ALineIsAppendedWithItsBreakAndATornLastLineIsEndedFirst) {
  const struct {
    std::optional<std::string> before;  // nothing: no audit.log yet
    std::string after;
  } kCases[] = {
      {std::nullopt, "L1\nL2\n"},
      {"", "L1\nL2\n"},
      {"A\n", "A\nL1\nL2\n"},
      {"{\"time\":\"20", "{\"time\":\"20\nL1\nL2\n"},  // torn by a power loss
  };
  for (const auto& c : kCases) {
    FastDir dir;
    if (c.before) std::ofstream(dir.dataPath() + kAuditFileName, std::ios::binary) << *c.before;
    appendAuditLine(dir.dataPath(), "L1\nL2", nullptr);
    EXPECT_EQ(readText(dir.dataPath() + kAuditFileName), c.after) << c.before.value_or("none");
  }
}

TEST(Audit, Crc32GivesTheCheckValuesAtEveryAlignmentAndInParts) {
  // The standard check value, and a text long enough for whole eight-byte steps.
  EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
  const std::string fox = "The quick brown fox jumps over the lazy dog";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(fox.data());
  EXPECT_EQ(crc32(bytes, fox.size()), 0x414FA339u);
  EXPECT_EQ(crc32(bytes, 0), 0u);
  // Bit by bit, as the polynomial defines it, for every start and length.
  auto bitwise = [](const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  for (std::size_t from = 0; from < 9; ++from)
    for (std::size_t n = 0; from + n <= fox.size(); ++n) {
      ASSERT_EQ(crc32(bytes + from, n), bitwise(bytes + from, n)) << from << " " << n;
      const std::size_t half = n / 2;
      ASSERT_EQ(crc32(bytes + from + half, n - half, crc32(bytes + from, half)),
                bitwise(bytes + from, n));
    }
}

TEST(Transaction, DestroyedWithoutCommitRestoresEveryFileAndItsLength) {
  // Abandoned with every write still held, and with all but the last written (a
  // batch a record).
  for (const std::size_t limit : {kDefaultWriteBatchLimit, std::size_t{1}}) {
    Firm firm;
    testing::BatchLimit batches(limit);
    const Snapshot before = dataFiles(firm.dir.dataPath());
    {
      FileSet files =
          openFileSet(firm.dir.dataPath(), {FileId::ClientKey, FileId::Client, FileId::Allocation},
                      Access::ReadWrite);
      Transaction tx(files, "vxtest", "abandoned");
      ClientRecord c = files.readClient(1);
      ReceiptAllocationRecord r;
      r.setAllocationCode("CA ");
      appendReceiptAllocation(files, 1, c, r);
      appendReceiptAllocation(files, 1, c, r);
      EXPECT_EQ(files.file(FileId::Allocation).recordCount(), 4);
      // What the program still holds reads as before once the update is abandoned.
    }
    EXPECT_EQ(dataFiles(firm.dir.dataPath()), before) << limit;
    EXPECT_FALSE(exists(firm.dir.file(kJournalFileName)));
    // Only what reached a file is rolled back, and said so.
    const std::string audit = readText(firm.dir.file("audit.log"));
    if (limit == 1) {
      EXPECT_NE(audit.find("\"transaction\":1,\"event\":\"rollback\",\"reason\":\"abandoned\","
                           "\"files\":[\"qzpymt.dta\",\"qzclient.dta\"]"),
                std::string::npos)
          << audit;
    } else {
      EXPECT_EQ(audit, "");
    }
  }
}

TEST(Transaction, AnUpdateReadsWhatItWroteThoughNothingReachedTheFiles) {
  Firm firm;
  const Snapshot before = dataFiles(firm.dir.dataPath());
  FileSet files =
      openFileSet(firm.dir.dataPath(), {FileId::ClientKey, FileId::Fee}, Access::ReadWrite);
  Transaction tx(files, "vxtest", "held");
  RecordFile& fees = files.file(FileId::Fee);
  ASSERT_EQ(fees.recordCount(), 0);
  // Records 3 and 40 000 appended (the file grows past them, zeros between), record
  // 3 rewritten, and the cache dropped: every read comes from the file again.
  Record fee(74);
  fee.setText(0, 8, "THIRD");
  fees.write(3, fee);
  fee.setText(0, 8, "FAR");
  fees.write(40000, fee);
  fee.setText(0, 8, "THIRD2");
  fees.write(3, fee);
  fees.dropCache();
  EXPECT_EQ(dataFiles(firm.dir.dataPath()), before);
  EXPECT_EQ(fees.recordCount(), 40000);
  EXPECT_TRUE(fees.holds(40000));
  EXPECT_EQ(fees.read(3).text(0, 8), "THIRD2  ");
  EXPECT_EQ(fees.read(40000).text(0, 8), "FAR     ");
  EXPECT_EQ(fees.read(2).bytes(), std::vector<std::uint8_t>(74, 0));
  EXPECT_EQ(fees.read(20000).bytes(), std::vector<std::uint8_t>(74, 0));
  // Another file of the set on the same path (opened again) sees them too.
  files.open(FileId::Fee, Access::ReadWrite);
  EXPECT_EQ(files.file(FileId::Fee).recordCount(), 40000);
  EXPECT_EQ(files.file(FileId::Fee).read(3).text(0, 8), "THIRD2  ");
  tx.commit();
  const auto bytes = fileBytes(firm.dir.file("qzfee.dta"));
  ASSERT_EQ(bytes.size(), 40000u * 74);
  EXPECT_EQ(std::string(bytes.begin() + 2 * 74, bytes.begin() + 2 * 74 + 8), "THIRD2  ");
  EXPECT_EQ(std::string(bytes.begin() + 39999 * 74, bytes.begin() + 39999 * 74 + 8), "FAR     ");
}

TEST(Transaction, FilesHeldAcrossAnAbandonedUpdateReadTheRestoredBytes) {
  Firm firm;
  FileSet files = openFileSet(firm.dir.dataPath(), {FileId::ClientKey}, Access::ReadWrite);
  RecordFile& key = files.file(FileId::ClientKey);
  const Record original = key.read(1);
  {
    Transaction tx(files, "vxtest", "abandoned");
    KeyHeader h = files.readHeader();
    h.setFeeRecordCount(99);
    files.writeHeader(h);
    EXPECT_EQ(files.readHeader().feeRecordCount(), 99);
  }
  EXPECT_EQ(key.read(1).bytes(), original.bytes());
}

TEST(Transaction, NumbersFollowEachOtherAndAnUpdateThatChangesNothingTakesNone) {
  Firm firm;
  FileSet files = openFileSet(firm.dir.dataPath(), {FileId::ClientKey}, Access::ReadWrite);
  // What each update does to the fee count of the client index header (0 at first):
  // a new count, the count it has, or nothing; then commit or not.
  constexpr long kNoWrite = -1;
  struct Case {
    const char* action;
    long feeCount;
    bool commit;
    long number;  // once it has ended
  } cases[] = {
      {"one", 5, true, 1},        {"reads only", kNoWrite, true, 0},
      {"same bytes", 5, true, 0}, {"abandoned unwritten", kNoWrite, false, 0},
      {"two", 6, true, 2},        {"abandoned", 7, false, 0},
      {"three", 8, true, 3},  // the abandoned write was still held: it reached no file
  };
  for (const Case& c : cases) {
    Transaction tx(files, "vxtest", c.action);
    if (c.feeCount != kNoWrite) {
      KeyHeader h = files.readHeader();
      h.setFeeRecordCount(c.feeCount);
      files.writeHeader(h);
    }
    if (!c.commit) continue;
    tx.commit();
    EXPECT_TRUE(tx.committed()) << c.action;
    EXPECT_EQ(tx.number(), c.number) << c.action;
    EXPECT_THROW(tx.commit(), IoError);
  }
  // The commits of "one", "two" and "three".
  std::string lines;
  std::istringstream audit(readText(firm.dir.file("audit.log")));
  for (std::string line; std::getline(audit, line);) {
    const std::size_t at = line.find("\"transaction\":");
    ASSERT_NE(at, std::string::npos) << line;
    lines += line.substr(at, line.find(",\"event", at) - at) + " " +
             (line.find("\"event\":\"commit\"") != std::string::npos ? "commit" : "rollback") +
             "\n";
  }
  EXPECT_EQ(lines,
            "\"transaction\":1 commit\n\"transaction\":2 commit\n\"transaction\":3 commit\n");
  Transaction tx(files, "vxtest", "four");
  EXPECT_THROW(Transaction(files, "vxtest", "nested"), IoError);
  tx.commit();
  // The set's files no longer journal: a write outside the transaction goes
  // straight through (the builders of a data set write so).
  files.writeHeader(files.readHeader());
  EXPECT_FALSE(exists(firm.dir.file(kJournalFileName)));
}

TEST(Transaction, AFileOfAnotherDirectoryIsNotEnlistedSilently) {
  Firm firm;
  FastDir other;
  FileSet files = openFileSet(firm.dir.dataPath(), {FileId::ClientKey}, Access::ReadWrite);
  RecordFile stray(other.file("qzclrate.dta"), "qzclrate.dta", 176, Access::Create);
  Transaction tx(files, "vxtest", "stray");
  tx.enlist(stray);
  EXPECT_THROW(stray.write(1, Record(176)), IoError);
  EXPECT_EQ(stray.byteLength(), 0);
}

// --- Crashes ----------------------------------------------------------------------

// An update the crash tests break, with the data directory it starts from.
struct Scenario {
  const char* name;
  void (*build)(const std::string& dataPath);
  void (*update)(const std::string& dataPath, ErrorTrap* trap);
  // Operations from the journal's removal (the commit) to the end.
  long afterCommit;
  // The write batch limit (1: every write a batch of its own).
  std::size_t batchLimit = kDefaultWriteBatchLimit;
};
const Scenario kScenarios[] = {
    // journal removal, directory fsync
    {"four records in three files", testing::buildSmallFirm, testing::sampleUpdate, 2},
    {"four records in three files, a batch each", testing::buildSmallFirm, testing::sampleUpdate, 2,
     1},
    // journal removal, directory fsync, the kept file's removal, directory fsync
    {"organize by replacement", testing::buildRateFirm, testing::organizeUpdate, 4},
    {"organize by replacement, a batch each", testing::buildRateFirm, testing::organizeUpdate, 4,
     1},
    // in batches of 32 KiB, its audit written in pieces
    {"thousands of records", buildLargeFile, largeUpdate, 2, 32 << 10},
};

// An update of `records` fee records of a firm holding 300: every one rewritten
// from the last to the first, as many appended, and the header's count raised.
void manyRecordsUpdate(const std::string& dataPath, long records) {
  FileSet files = openFileSet(dataPath, {FileId::ClientKey, FileId::Fee}, Access::ReadWrite);
  Transaction tx(files, "vxtest", "many records");
  RecordFile& fees = files.file(FileId::Fee);
  for (long n = records; n >= 1; --n) {
    Record fee = fees.read(n);
    fee.setText(8, 8, "CHANGED");
    fees.write(n, fee);
    fees.write(300 + n, fee);
  }
  KeyHeader h = files.readHeader();
  h.setFeeRecordCount(300 + records);
  files.writeHeader(h);
  tx.commit();
}

TEST(TransactionCrash, AnUpdateOfManyRecordsCostsAFewFsyncsWhateverItsSize) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  FastDir dir;
  testing::buildSmallFirm(dir.dataPath());
  {
    FileSet files = openFileSet(dir.dataPath(), {FileId::Fee}, Access::ReadWrite);
    for (long n = 1; n <= 300; ++n) {
      Record fee(74);
      fee.setText(0, 8, std::to_string(n));
      files.file(FileId::Fee).write(n, fee);
    }
  }
  using Op = fault::Operation;
  auto count = [&](long records, Op kind) {
    FastDir copy;
    copy.copyFrom(dir);
    return testing::operationsOf([&] { manyRecordsUpdate(copy.dataPath(), records); }, kind);
  };
  // The journal, once; the two files; the transaction number; the audit trail.
  EXPECT_EQ(count(3, Op::Fsync), 5);
  EXPECT_EQ(count(300, Op::Fsync), 5);
  EXPECT_EQ(count(300, Op::DirectorySync), count(3, Op::DirectorySync));
  // Neighbouring records go to the file with one write: records 1-3 and 301-303 with
  // two, 1-600 with one.
  EXPECT_EQ(count(3, Op::Write) - count(300, Op::Write), 1);
  // In batches of at most 8 KiB: the 600 records written (44 400 bytes), the 300
  // before-images (journal entries of 48 + 9 + 74 + 4 bytes: 40 500) and the
  // header's (320) make 85 220 bytes, 11 batches: a journal fsync each.
  testing::BatchLimit batches(8192);
  EXPECT_EQ(count(300, Op::Fsync), 4 + 11);
}

struct States {
  Snapshot before;
  Snapshot after;
  long operations = 0;
  long commit = 0;  // the operation that removes the journal
  // What a crash just before operation n must leave.
  const Snapshot& expected(long n) const { return n <= commit ? before : after; }
};

States statesOf(const Scenario& scenario, const FastDir& base) {
  States s;
  s.before = dataFiles(base.dataPath());
  FastDir done;
  done.copyFrom(base);
  s.operations = operationsOf([&] { scenario.update(done.dataPath(), nullptr); });
  s.commit = s.operations - scenario.afterCommit + 1;
  s.after = dataFiles(done.dataPath());
  EXPECT_NE(s.before, s.after);
  return s;
}

// The rollback lines of the audit trail.
int rollbackLines(const std::string& dataPath) {
  std::istringstream audit(readText(dataPath + "audit.log"));
  int n = 0;
  for (std::string line; std::getline(audit, line);)
    n += line.find("\"event\":\"rollback\"") != std::string::npos;
  return n;
}

TEST(TransactionCrash, AtEveryOperationOfAnUpdateAndOfItsRecovery) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  long updatePoints = 0, recoveryPoints = 0;
  for (const Scenario& scenario : kScenarios) {
    testing::BatchLimit batches(scenario.batchLimit);
    FastDir base;
    scenario.build(base.dataPath());
    const States states = statesOf(scenario, base);
    ASSERT_GT(states.operations, 10) << scenario.name;
    for (long n = 1; n <= states.operations; ++n) {
      ++updatePoints;
      FastDir crashed;
      crashed.copyFrom(base);
      ASSERT_EQ(inChild(crashAt(n), [&] { scenario.update(crashed.dataPath(), nullptr); }),
                kCrashed)
          << scenario.name << " " << n;
      const Snapshot& expected = states.expected(n);
      // The journal is durable from operation 2 on (1 numbers the transaction).
      const bool undone = n > 2 && n <= states.commit;
      // A recovery that crashes at each of its own operations, then one that finishes.
      for (long m = 1;; ++m) {
        FastDir again;
        again.copyFrom(crashed);
        int status = inChild(crashAt(m), [&] { recoverJournal(again.dataPath()); });
        if (status == 0) break;
        ASSERT_EQ(status, kCrashed) << n << "/" << m;
        ++recoveryPoints;
        recoverJournal(again.dataPath());
        ASSERT_EQ(dataFiles(again.dataPath()), expected)
            << scenario.name << ": update crash " << n << ", recovery crash " << m;
        ASSERT_FALSE(exists(again.file(kJournalFileName)));
        // One rollback line, also when the first recovery wrote it and then stopped.
        EXPECT_EQ(rollbackLines(again.dataPath()), undone ? 1 : 0)
            << scenario.name << ": update crash " << n << ", recovery crash " << m;
      }
      EXPECT_EQ(recoverJournal(crashed.dataPath()).has_value(), undone) << n;
      ASSERT_EQ(dataFiles(crashed.dataPath()), expected) << scenario.name << ": update crash " << n;
      ASSERT_FALSE(exists(crashed.file(kJournalFileName)));
    }
  }
  EXPECT_GT(recoveryPoints, 0);
  RecordProperty("update_crash_points", static_cast<int>(updatePoints));
  RecordProperty("recovery_crash_points", static_cast<int>(recoveryPoints));
}

TEST(TransactionCrash, APowerLossAtEveryOperationOverManySeeds) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  // Each case forks a process; under the sanitizers a fork costs tens of milliseconds.
  constexpr unsigned long kSeeds = 12;
  for (const Scenario& scenario : kScenarios) {
    testing::BatchLimit batches(scenario.batchLimit);
    FastDir base;
    scenario.build(base.dataPath());
    const States states = statesOf(scenario, base);
    for (unsigned long seed = 1; seed <= kSeeds; ++seed)
      for (long n = 1; n <= states.operations; ++n) {
        FastDir crashed;
        crashed.copyFrom(base);
        ASSERT_EQ(
            inChild(crashAt(n, true, seed), [&] { scenario.update(crashed.dataPath(), nullptr); }),
            kCrashed);
        recoverJournal(crashed.dataPath());
        const Snapshot now = dataFiles(crashed.dataPath());
        // Until the journal's removal is durable the update may only be undone.
        if (n <= states.commit)
          ASSERT_EQ(now, states.before)
              << scenario.name << ", seed " << seed << ", operation " << n;
        else
          ASSERT_TRUE(now == states.before || now == states.after)
              << scenario.name << ", seed " << seed << ", operation " << n;
      }
  }
}

TEST(TransactionCrash, APowerLossBringsANameBackWithWhatItsFileKept) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  // "OLD" is durable in a.dta; it is rewritten "NEW" without an fsync, then its name
  // is removed, or taken by b.dta renamed onto it, and the power fails. Where the
  // name comes back, the file behind it may have lost the rewrite.
  for (const bool replaced : {false, true}) {
    std::set<std::string> back;
    for (unsigned long seed = 1; seed <= 40; ++seed) {
      FastDir dir;
      const std::string a = dir.file("a.dta"), b = dir.file("b.dta");
      testing::writeFile(a, "OLD");
      testing::writeFile(b, "B");
      ASSERT_EQ(inChild(crashAt(3, true, seed),
                        [&] {
                          const int fd = ::open(a.c_str(), O_RDWR);
                          sysio::pwriteAll(fd, "NEW", 3, 0);
                          if (replaced)
                            sysio::renamePath(b, a);
                          else
                            sysio::unlinkPath(a);
                          sysio::fsyncFile(fd);
                        }),
                kCrashed);
      if (replaced ? exists(b) : exists(a)) back.insert(readText(a));
    }
    SCOPED_TRACE(replaced ? "replaced by a rename" : "removed");
    // Kept, dropped or torn (a prefix of "NEW" over "OLD").
    for (const std::string& text : back)
      EXPECT_TRUE(text == "NEW" || text == "OLD" || text == "NLD" || text == "NED") << text;
    EXPECT_TRUE(back.count("OLD")) << "the rewrite is never lost";
    EXPECT_TRUE(back.count("NEW"));
  }
}

TEST(TransactionCrash, KorvaCrashAtEndsAProgramBeforeThatOperation) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  Firm firm;
  const Snapshot before = dataFiles(firm.dir.dataPath());
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("KORVA_CRASH_AT", "5", 1);
    fault::restart();
    try {
      sampleUpdate(firm.dir.dataPath());
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 86);
  EXPECT_TRUE(exists(firm.dir.file(kJournalFileName)));
  EXPECT_TRUE(recoverJournal(firm.dir.dataPath()));
  EXPECT_EQ(dataFiles(firm.dir.dataPath()), before);
}

// The audit line of a recovery names the update it undid, from the journal, and the
// station and program that undid it; a journal written without the update's entry
// (version 1) is rolled back all the same.
TEST(TransactionRecovery, TheRollbackLineNamesTheUpdateUndoneAndWhoUndidIt) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  // The last line after its time.
  auto rollbackLine = [](const std::string& dataPath) {
    const std::string audit = readText(dataPath + "audit.log");
    const std::string last = audit.substr(audit.rfind('\n', audit.size() - 2) + 1);
    return last.substr(last.find("\"station\""));
  };
  {
    Firm firm;
    ASSERT_EQ(inChild(crashAt(8),
                      [&] {
                        setAuditStation(3);
                        sampleUpdate(firm.dir.dataPath());
                      }),
              kCrashed);
    setAuditStation(5);
    const auto undone = recoverJournal(firm.dir.dataPath(), nullptr, "VXRecWud");
    setAuditStation(0);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->program, "vxtest");
    EXPECT_EQ(undone->action, "append allocation");
    EXPECT_EQ(undone->station, 3);
    EXPECT_EQ(undone->transaction, 1u);
    EXPECT_EQ(undoneNotice(*undone), "AN INTERRUPTED UPDATE OF VXTEST WAS UNDONE");
    EXPECT_EQ(rollbackLine(firm.dir.dataPath()),
              "\"station\":3,\"program\":\"vxtest\",\"action\":\"append allocation\","
              "\"transaction\":1,\"event\":\"rollback\",\"reason\":\"recovery\","
              "\"files\":[\"qzpymt.dta\",\"qzclient.dta\",\"qzclient.key\"],"
              "\"recoveredBy\":{\"station\":5,\"program\":\"vxrecwud\"}}\n");
  }
  {
    Firm firm;
    const Snapshot before = dataFiles(firm.dir.dataPath());
    JournalImage image;
    image.file = "qzclient.key";
    image.recordLength = 256;
    image.originalLength = 512;
    image.image = std::vector<std::uint8_t>(before.at("qzclient.key").begin(),
                                            before.at("qzclient.key").begin() + 256);
    std::vector<std::uint8_t> journal = encodeJournalHeader(9, DirectoryIdentity{}, 77, 1);
    const std::vector<std::uint8_t> entry = encodeJournalEntry(image, 77);
    journal.insert(journal.end(), entry.begin(), entry.end());
    writeBytes(firm.dir.file(kJournalFileName), journal);
    testing::writeFile(firm.dir.file("qzclient.key"), std::string(512, 'x'));
    const auto undone = recoverJournal(firm.dir.dataPath(), nullptr, "vxrecwud");
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->program, "");
    EXPECT_EQ(undoneNotice(*undone), "AN INTERRUPTED UPDATE WAS UNDONE");
    // Record 1 back, record 2 as the crash left it.
    const auto key = fileBytes(firm.dir.file("qzclient.key"));
    EXPECT_EQ(std::vector<unsigned char>(key.begin(), key.begin() + 256),
              std::vector<unsigned char>(image.image.begin(), image.image.end()));
    EXPECT_EQ(std::string(key.begin() + 256, key.end()), std::string(256, 'x'));
    EXPECT_EQ(rollbackLine(firm.dir.dataPath()),
              "\"station\":0,\"program\":\"vxrecwud\",\"transaction\":9,\"event\":\"rollback\","
              "\"reason\":\"recovery\",\"files\":[\"qzclient.key\"]}\n");
  }
}

// Every line spells its program in lower case, and never leaves it empty.
TEST(Audit, ProgramNamesAreLowerCaseAndNeverEmpty) {
  EXPECT_EQ(auditProgramName("VXSELPAS"), "vxselpas");
  EXPECT_EQ(auditProgramName("VxClRate"), "vxclrate");
  EXPECT_EQ(auditProgramName(""), "data_tests");  // the name the process was started by
  setAuditProgram("VXEDPYMT");
  EXPECT_EQ(auditProgramName(""), "vxedpymt");
  EXPECT_EQ(auditProgramName("vxtransf"), "vxtransf");
  setAuditProgram("");
  AuditEvent commit;
  commit.program = "VXREVPYM";
  EXPECT_NE(auditCommitLine(commit).find(",\"program\":\"vxrevpym\","), std::string::npos);
  AuditRollback rollback;
  rollback.recoveredBy.emplace(2, "");
  EXPECT_NE(auditRollbackLine(rollback).find(",\"program\":\"data_tests\",\"transaction\""),
            std::string::npos)
      << auditRollbackLine(rollback);
  EXPECT_NE(auditRollbackLine(rollback).find(
                "\"recoveredBy\":{\"station\":2,\"program\":\"data_tests\"}"),
            std::string::npos);
}

// --- Signals ----------------------------------------------------------------------

// Runs `work` in a child process with `plan` armed and the program's signal handlers
// installed (or not): the signal that ended the child (0 when it exited), with what it
// wrote on stderr.
struct Ending {
  int signal = 0;
  std::string said;
};
Ending signalledChild(const fault::Plan& plan, bool handlers, const std::function<void()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDERR_FILENO);
    if (handlers) installSignalCleanup();
    fault::arm(plan);
    try {
      work();
    } catch (...) {
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  Ending end;
  char buf[256];
  for (ssize_t r; (r = ::read(fds[0], buf, sizeof buf)) != 0;)
    if (r > 0) end.said.append(buf, static_cast<std::size_t>(r));
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

fault::Plan signalAt(long n, int sig) {
  fault::Plan p;
  p.at = n;
  p.signal = sig;
  return p;
}

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};

TEST(TransactionSignal, ASignalAtEveryOperationEndsTheProgramOnceTheUpdateIsWhole) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  for (const Scenario& scenario : kScenarios) {
    testing::BatchLimit batches(scenario.batchLimit);
    FastDir base;
    scenario.build(base.dataPath());
    const States states = statesOf(scenario, base);
    for (long n = 1; n <= states.operations; ++n) {
      const int sig = kHeldSignals[n % 3];
      FastDir dir;
      dir.copyFrom(base);
      const Ending end =
          signalledChild(signalAt(n, sig), true, [&] { scenario.update(dir.dataPath(), nullptr); });
      SCOPED_TRACE(std::string(scenario.name) + ", signal " + std::to_string(sig) +
                   " at operation " + std::to_string(n));
      EXPECT_EQ(end.signal, sig);
      EXPECT_EQ(end.said, "THE UPDATE WAS COMPLETED\n");
      // Whole before the program ended: no journal for the next start to roll back.
      EXPECT_FALSE(exists(dir.file(kJournalFileName)));
      EXPECT_EQ(dataFiles(dir.dataPath()), states.after);
    }
  }
}

TEST(TransactionSignal, AnUpdateThatFailsOrARecoveryIsUndoneBeforeTheSignalEndsTheProgram) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  testing::BatchLimit batches(1);  // every write reaches its file at once
  Firm firm;
  const Snapshot before = dataFiles(firm.dir.dataPath());
  // An update that has written, gets a signal, then fails: it is rolled back. With and
  // without handlers of the program's.
  for (const bool handlers : {true, false})
    for (const int sig : kHeldSignals) {
      FastDir dir;
      dir.copyFrom(firm.dir);
      const Ending end = signalledChild(fault::Plan{}, handlers, [&] {
        FileSet files = openFileSet(dir.dataPath(), {FileId::ClientKey}, Access::ReadWrite);
        Transaction tx(files, "vxtest", "fails");
        KeyHeader h = files.readHeader();
        h.setFeeRecordCount(5);
        files.writeHeader(h);
        ::kill(::getpid(), sig);
        throw std::runtime_error("the update fails");
      });
      SCOPED_TRACE("signal " + std::to_string(sig) + (handlers ? "" : ", no handlers"));
      EXPECT_EQ(end.signal, sig);
      EXPECT_EQ(end.said, "THE UPDATE WAS UNDONE\n");
      EXPECT_FALSE(exists(dir.file(kJournalFileName)));
      EXPECT_EQ(dataFiles(dir.dataPath()), before);
    }
  // A recovery at the start, with a signal at each of its operations, finishes first.
  FastDir crashed;
  crashed.copyFrom(firm.dir);
  ASSERT_EQ(inChild(crashAt(8), [&] { sampleUpdate(crashed.dataPath()); }), kCrashed);
  for (long m = 1;; ++m) {
    ASSERT_LT(m, 50);
    FastDir dir;
    dir.copyFrom(crashed);
    const int sig = kHeldSignals[m % 3];
    const Ending end =
        signalledChild(signalAt(m, sig), true, [&] { recoverJournal(dir.dataPath()); });
    if (end.signal == 0) {  // past the recovery's last operation
      EXPECT_GT(m, 4);
      break;
    }
    SCOPED_TRACE("signal " + std::to_string(sig) + " at recovery operation " + std::to_string(m));
    EXPECT_EQ(end.signal, sig);
    EXPECT_EQ(end.said, "AN INTERRUPTED UPDATE OF VXTEST WAS UNDONE\n");
    EXPECT_FALSE(exists(dir.file(kJournalFileName)));
    EXPECT_EQ(dataFiles(dir.dataPath()), before);
  }
}

// --- I/O errors -------------------------------------------------------------------

struct AnsweringTrap : ErrorTrap {
  bool answer = false;
  int asked = 0;
  bool retry(const IoError&) override {
    ++asked;
    return answer;
  }
};

TEST(TransactionErrors, AtEveryOperationTheErrorReachesTheTrapAndTheFilesAreRolledBack) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  struct Case {
    int error;
    bool persistent;
    bool retry;  // the trap's answer to a recoverable error
    int code;
  } cases[] = {
      {EIO, false, false, kErrDiskMedia},   // abandoned at the trap
      {EIO, false, true, 0},                // retried at the trap: the update goes through
      {ENOSPC, true, false, kErrDiskFull},  // a full disk: the rollback fails too
      {EROFS, true, false, kErrPermission},
  };
  for (const Scenario& scenario : kScenarios) {
    testing::BatchLimit batches(scenario.batchLimit);
    FastDir base;
    scenario.build(base.dataPath());
    const States states = statesOf(scenario, base);
    for (const Case& c : cases)
      for (long n = 1; n <= states.operations; ++n) {
        FastDir dir;
        dir.copyFrom(base);
        const int descriptors = testing::openDescriptors();
        AnsweringTrap trap;
        trap.answer = c.retry;
        fault::Plan plan;
        plan.at = n;
        plan.error = c.error;
        plan.persistent = c.persistent;
        fault::arm(plan);
        int code = 0;
        try {
          scenario.update(dir.dataPath(), &trap);
        } catch (const IoError& e) {
          code = e.code();
          const std::string what = e.what();
          EXPECT_TRUE(what.find(".dta") != std::string::npos ||
                      what.find(".key") != std::string::npos ||
                      what.find(".new") != std::string::npos ||
                      what.find("audit.log") != std::string::npos ||
                      what.find("korva-tx-") != std::string::npos)
              << "names no file: " << what;
        }
        fault::disarm();
        EXPECT_EQ(testing::openDescriptors(), descriptors) << n;
        // After the commit nothing is reported: the kept file's removal may fail.
        const bool committed = n > states.commit + 1;
        EXPECT_EQ(code, c.retry || committed ? 0 : c.code)
            << scenario.name << ": " << c.error << " at " << n;
        EXPECT_EQ(trap.asked, c.error == EIO && !committed ? 1 : 0) << n;
        // A persistent error leaves the journal for the next start.
        recoverJournal(dir.dataPath());
        EXPECT_EQ(dataFiles(dir.dataPath()), c.retry ? states.after : states.expected(n))
            << scenario.name << ": " << c.error << " at " << n;
      }
  }
}

TEST(TransactionErrors, AWriteTriedAgainAfterAFailedJournalWriteIsJournaledAgain) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  FastDir dir;
  testing::buildSmallFirm(dir.dataPath());
  const Snapshot before = dataFiles(dir.dataPath());
  {
    FileSet files = openFileSet(dir.dataPath(), {FileId::ClientKey}, Access::ReadWrite);
    Transaction tx(files, "vxtest", "tried again");
    KeyHeader h = files.readHeader();
    h.setFeeRecordCount(41);
    testing::BatchLimit batches(1);  // each write sends what is held before it on
    fault::Plan plan;
    plan.at = 1;  // the journal's first write
    plan.error = ENOSPC;
    fault::arm(plan);
    EXPECT_THROW(files.writeHeader(h), IoError);
    fault::disarm();
    files.writeHeader(h);  // the caller tries once more
    EXPECT_EQ(files.readHeader().feeRecordCount(), 41);
    // A further write puts the one tried again in the file; then the update is given up.
    h.setFeeRecordCount(42);
    files.writeHeader(h);
  }
  EXPECT_EQ(dataFiles(dir.dataPath()), before);
}

// A journal that cannot be created is created when the write is tried again, with one
// header: a rollback then finds every before-image behind it.
TEST(TransactionErrors, AWriteTriedAgainAfterTheJournalCouldNotBeCreatedIsJournaledOnce) {
  FastDir dir;
  testing::buildSmallFirm(dir.dataPath());
  const Snapshot before = dataFiles(dir.dataPath());
  const std::string journal = dir.dataPath() + kJournalFileName;
  {
    FileSet files = openFileSet(dir.dataPath(), {FileId::ClientKey}, Access::ReadWrite);
    Transaction tx(files, "vxtest", "tried again");
    KeyHeader h = files.readHeader();
    h.setFeeRecordCount(41);
    testing::BatchLimit batches(1);
    std::filesystem::create_directory(journal);  // in the journal's way
    EXPECT_THROW(files.writeHeader(h), IoError);
    std::filesystem::remove(journal);
    files.writeHeader(h);
    h.setFeeRecordCount(42);
    files.writeHeader(h);  // puts the first in the file
    EXPECT_EQ(readJournal(journal).entries.size(), 1u);
  }
  EXPECT_EQ(dataFiles(dir.dataPath()), before);
}

// --- Contention -------------------------------------------------------------------

// One update of the contention test: the fee count of the client index header is
// raised by one and a fee record naming the station and its sequence number is
// written at the new count.
void countedUpdate(FileSet& files, int station, int sequence) {
  Transaction tx(files, "vxtest", "count");
  KeyHeader h = files.readHeader();
  const long next = h.feeRecordCount() + 1;
  Record fee(74);
  fee.setText(0, 8, std::to_string(station) + ":" + std::to_string(sequence));
  files.file(FileId::Fee).write(next, fee);
  h.setFeeRecordCount(next);
  files.writeHeader(h);
  tx.commit();
}

TEST(TransactionContention, FourStationsCommitTwoHundredFiftyUpdatesEach) {
  Firm firm;
  constexpr int kStations = 4, kUpdates = 250;
  std::vector<pid_t> children;
  for (int s = 1; s <= kStations; ++s) {
    pid_t pid = ::fork();
    if (pid == 0) {
      int status = 0;
      try {
        // The files stay open across updates, as in a program that handles one
        // payment after another: each transaction must see the others' writes.
        FileSet files =
            openFileSet(firm.dir.dataPath(), {FileId::ClientKey, FileId::Fee}, Access::ReadWrite);
        for (int i = 1; i <= kUpdates; ++i) countedUpdate(files, s, i);
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  FileSet files =
      openFileSet(firm.dir.dataPath(), {FileId::ClientKey, FileId::Fee}, Access::ReadOnly);
  ASSERT_EQ(files.readHeader().feeRecordCount(), kStations * kUpdates);
  ASSERT_EQ(files.file(FileId::Fee).recordCount(), kStations * kUpdates);
  std::map<int, int> lastOf;
  for (long n = 1; n <= kStations * kUpdates; ++n) {
    std::string id = files.file(FileId::Fee).read(n).text(0, 8);
    auto colon = id.find(':');
    ASSERT_NE(colon, std::string::npos) << n;
    int station = std::stoi(id.substr(0, colon)), sequence = std::stoi(id.substr(colon + 1));
    ASSERT_EQ(sequence, lastOf[station] + 1) << "record " << n;  // none lost, none doubled
    lastOf[station] = sequence;
  }
  EXPECT_EQ(lastOf.size(), static_cast<std::size_t>(kStations));
  const std::string audit = readText(firm.dir.file("audit.log"));
  EXPECT_EQ(std::count(audit.begin(), audit.end(), '\n'), kStations * kUpdates);
  EXPECT_NE(audit.find("\"transaction\":1000,"), std::string::npos);
}

// The lock file's inode has a waiter listed in /proc/locks ("->" lines).
bool someoneWaitsFor(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  while (std::getline(locks, line))
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}

TEST(TransactionContention, AStationWaitingForTheLockProceedsWhenItIsReleased) {
  Firm firm;
  const Snapshot before = dataFiles(firm.dir.dataPath());
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  // The other station starts before the lock is taken, so it does not inherit the
  // descriptor that holds it (which would keep the lock alive in the child).
  pid_t pid = ::fork();
  if (pid == 0) {
    char c;
    int status = ::read(go[0], &c, 1) == 1 ? 0 : 1;
    try {
      sampleUpdate(firm.dir.dataPath());
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  auto held = std::make_unique<NetworkLock>(firm.dir.dataPath());
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  while (!someoneWaitsFor(firm.dir.file(kLockFileName))) ::usleep(1000);
  // The other station waits in the lock: nothing of its update is written.
  EXPECT_EQ(dataFiles(firm.dir.dataPath()), before);
  EXPECT_FALSE(exists(firm.dir.file(kJournalFileName)));
  held.reset();
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(go[0]);
  ::close(go[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(dataFiles(firm.dir.dataPath()), before);
}

// A station waits for the lock with the lock file open; meanwhile the file its
// descriptor shows falls behind the file the name stands for (as the cache of a
// network mount does, here by giving the name a file whose counter stands at 41).
// The transaction the waiting station commits takes its number from the file as it
// is once the lock is granted, not from what the early descriptor shows.
TEST(TransactionContention, TheCounterIsReadThroughADescriptorOpenedUnderTheLock) {
  Firm firm;
  sampleUpdate(firm.dir.dataPath());  // transaction 1: the lock file holds a state
  const std::string lockPath = firm.dir.file(kLockFileName);
  std::vector<std::uint8_t> state = fileBytes(lockPath);
  ASSERT_EQ(state.size(), 36u);
  putLittle(state.data() + 24, 41, 8);
  putLittle(state.data() + 32, crc32(state.data(), 32), 4);
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    char c;
    int status = ::read(go[0], &c, 1) == 1 ? 0 : 1;
    try {
      sampleUpdate(firm.dir.dataPath());
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  auto held = std::make_unique<NetworkLock>(firm.dir.dataPath());
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  while (!someoneWaitsFor(lockPath)) ::usleep(1000);
  {
    std::ofstream out(firm.dir.file("vxlock.tmp"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(state.data()),
              static_cast<std::streamsize>(state.size()));
  }
  ASSERT_EQ(::rename(firm.dir.file("vxlock.tmp").c_str(), lockPath.c_str()), 0);
  held.reset();
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(go[0]);
  ::close(go[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string audit = readText(firm.dir.file("audit.log"));
  ASSERT_EQ(std::count(audit.begin(), audit.end(), '\n'), 2);
  EXPECT_NE(audit.find("\"transaction\":1,"), std::string::npos) << audit;
  EXPECT_NE(audit.find("\"transaction\":42,"), std::string::npos) << audit;
  EXPECT_EQ(getLittle(fileBytes(lockPath).data() + 24, 8), 42u);
}

// A lock granted at once tells nothing; a wait of more than a second is told to the
// waiting thread's notice, and its end after the lock was granted.
TEST(TransactionContention, ALongWaitForTheLockIsTold) {
  Firm firm;
  const std::string path = firm.dir.dataPath();
  std::vector<bool> told;
  setLockWaitNotice([&](bool waiting) { told.push_back(waiting); });
  { NetworkLock free(path); }
  setLockWaitNotice({});
  EXPECT_TRUE(told.empty());

  auto held = std::make_unique<NetworkLock>(path);  // another holder, as a station is
  std::mutex m;
  std::condition_variable changed;
  std::thread waiter([&] {
    setLockWaitNotice([&](bool waiting) {
      const std::lock_guard<std::mutex> g(m);
      told.push_back(waiting);
      changed.notify_all();
    });
    NetworkLock granted(path);
    setLockWaitNotice({});
  });
  {
    std::unique_lock<std::mutex> lk(m);
    // Bounded only so that a notice that never comes fails instead of hanging.
    changed.wait_for(lk, std::chrono::seconds(60), [&] { return !told.empty(); });
    EXPECT_EQ(told, std::vector<bool>{true});  // still waiting
  }
  held.reset();
  waiter.join();
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST(TransactionContention, TheLockLibraryRoutinesHoldTheSameLock) {
  Firm firm;
  for (int networkType : {0, 1, 2}) {
    ASSERT_EQ(AcquireLock(firm.dir.dataPath(), 1, networkType), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      // Another station asks without waiting: refused while the lock is held.
      int fd = ::open((firm.dir.dataPath() + kLockFileName).c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      ::_exit(::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << networkType;
    EXPECT_EQ(ReleaseLock(firm.dir.dataPath(), 1, networkType), 0);
  }
}

// --- The station lock -----------------------------------------------------------------

TEST(StationLock, OneHolderPerStationSharedOnlyThroughTheHoldersDescriptor) {
  FastDir dir;
  const std::string inUse = " is already in use by another menu or program on " + dir.dataPath() +
                            ": give each terminal its own station number";
  auto refusal = [&](int number, const std::string& suffix, int inherited) -> std::string {
    try {
      StationLock again(dir.dataPath(), number, suffix, inherited);
      return "";
    } catch (const StationInUse& e) {
      return e.what();
    }
  };
  {
    auto menu = std::make_unique<StationLock>(dir.dataPath(), 1, "01");
    EXPECT_TRUE(exists(dir.file("vxstat01.lck")));
    // Station 101 has the work files of station 01.
    EXPECT_EQ(refusal(1, "01", -1), "station 01" + inUse);
    EXPECT_EQ(refusal(101, "01", -1), "station 01 (station number 101)" + inUse);
    EXPECT_EQ(refusal(2, "02", -1), "");
    // A descriptor of another file is not the menu's lock.
    const int other = ::open(dir.file("vxstat02.lck").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_EQ(refusal(1, "01", other), "station 01" + inUse);
    ::close(other);
    // A program the menu started: the menu's open file description, inherited.
    auto program =
        std::make_unique<StationLock>(dir.dataPath(), 1, "01", ::dup(menu->descriptor()));
    menu.reset();
    EXPECT_EQ(refusal(1, "01", -1), "station 01" + inUse) << "held while the program runs";
  }
  EXPECT_EQ(refusal(1, "01", -1), "");
  // Never through a symbolic link.
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("vxstat03.lck").c_str()), 0);
  EXPECT_THROW(StationLock(dir.dataPath(), 3, "03"), IoError);
  EXPECT_FALSE(exists(dir.file("elsewhere")));
}

// --- Bad input --------------------------------------------------------------------

TEST(TransactionBadInput, ALockFileThatCannotBeCreatedStopsTheUpdateBeforeAnyWrite) {
  // A folder in its place, and a symbolic link, which is never followed: the file it
  // names is not made.
  for (const bool link : {false, true}) {
    Firm firm;
    const Snapshot before = dataFiles(firm.dir.dataPath());
    const std::string target = firm.dir.file("elsewhere");
    if (link)
      ASSERT_EQ(::symlink(target.c_str(), firm.dir.file(kLockFileName).c_str()), 0);
    else
      ASSERT_EQ(::mkdir(firm.dir.file(kLockFileName).c_str(), 0755), 0);
    try {
      sampleUpdate(firm.dir.dataPath());
      ADD_FAILURE() << "the update went ahead without the lock";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find("vxlock.dta: the lock file cannot be opened or created"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(dataFiles(firm.dir.dataPath()), before) << link;
    EXPECT_FALSE(exists(target));
  }
}

TEST(TransactionBadInput, DamagedOrForeignJournalsAreRefusedAndNothingChanges) {
  const DirectoryIdentity someone = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  JournalImage image;
  image.file = "qzclient.key";
  image.recordLength = 256;
  image.offset = 0;
  image.originalLength = 512;
  image.image.assign(256, 'x');
  JournalImage missing = image;
  missing.file = "qzgone.dta";
  auto header = encodeJournalHeader(9, DirectoryIdentity{}, 77);
  auto entry = encodeJournalEntry(image, 77);
  auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto damaged = entry;
  damaged[60] ^= 0xFF;  // inside the image: the CRC fails
  struct Case {
    const char* what;
    std::vector<std::uint8_t> journal;
    const char* message;
    bool foreignDirectory;
  } cases[] = {
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a journal of this system", false},
      {"sound entry after a damaged one", join({header, damaged, entry}),
       "damaged at byte 64 (sound entries follow)", false},
      {"a file not in the directory", join({header, encodeJournalEntry(missing, 77)}),
       "names qzgone.dta, which is not in the data directory", false},
      {"another data directory", join({encodeJournalHeader(9, someone, 77), entry}),
       "belongs to another data directory", true},
      {"the update's entry after an image",
       join({header, entry, encodeJournalEntry(updateEntry({"vxtest", "update", 1}), 77)}),
       "entry at byte 384 is out of place", false},  // 64 + 48 + 12 + 256 + 4
      {"the update's entry in a journal of version 1",
       join({encodeJournalHeader(9, DirectoryIdentity{}, 77, 1),
             encodeJournalEntry(updateEntry({"vxtest", "update", 1}), 77)}),
       "entry at byte 64 is out of place", false},
  };
  for (const Case& c : cases) {
    Firm firm;
    if (c.foreignDirectory) sampleUpdate(firm.dir.dataPath());  // gives the directory its identity
    const Snapshot before = dataFiles(firm.dir.dataPath());
    writeBytes(firm.dir.file(kJournalFileName), c.journal);
    try {
      recoverJournal(firm.dir.dataPath());
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find("vxjournl.dta: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
    // An update refuses in the same way before it writes anything.
    EXPECT_THROW(sampleUpdate(firm.dir.dataPath()), DataError) << c.what;
    EXPECT_EQ(dataFiles(firm.dir.dataPath()), before) << c.what;
    EXPECT_EQ(fileBytes(firm.dir.file(kJournalFileName)),
              std::vector<unsigned char>(c.journal.begin(), c.journal.end()))
        << c.what;
  }
}

TEST(TransactionBadInput, AJournalWhoseHeaderNeverBecameDurableIsDroppedUntouched) {
  auto header = encodeJournalHeader(9, DirectoryIdentity{}, 77);
  auto torn = header;
  torn[20] ^= 1;
  const std::vector<std::uint8_t> cases[] = {
      {}, {'K', 'O', 'R'}, torn, std::vector<std::uint8_t>(64, 0)};
  for (const auto& journal : cases) {
    Firm firm;
    const Snapshot before = dataFiles(firm.dir.dataPath());
    writeBytes(firm.dir.file(kJournalFileName), journal);
    EXPECT_FALSE(recoverJournal(firm.dir.dataPath()));
    EXPECT_FALSE(exists(firm.dir.file(kJournalFileName)));
    EXPECT_EQ(dataFiles(firm.dir.dataPath()), before);
  }
}

TEST(TransactionBadInput, ATornLastEntryIsNotAppliedButTheOnesBeforeItAre) {
  Firm firm;
  const Snapshot before = dataFiles(firm.dir.dataPath());
  const std::string keyPath = firm.dir.file("qzclient.key");
  const auto keyBefore = fileBytes(keyPath);
  JournalImage image;
  image.file = "qzclient.key";
  image.recordLength = 256;
  image.offset = 0;
  image.originalLength = keyBefore.size();
  image.image.assign(keyBefore.begin(), keyBefore.begin() + 256);
  JournalImage second = image;
  second.offset = 256;
  second.image.assign(256, 'Z');  // would ruin record 2 if it were applied
  auto torn = encodeJournalEntry(second, 5);
  torn.resize(torn.size() - 10);
  std::vector<std::uint8_t> journal = encodeJournalHeader(3, DirectoryIdentity{}, 5);
  auto first = encodeJournalEntry(image, 5);
  journal.insert(journal.end(), first.begin(), first.end());
  journal.insert(journal.end(), torn.begin(), torn.end());
  // The crashed update had changed record 1 and appended a record.
  {
    std::vector<unsigned char> changed = keyBefore;
    changed[0] = '9';
    changed.resize(changed.size() + 256, 'n');
    std::ofstream(keyPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(changed.data()),
               static_cast<std::streamsize>(changed.size()));
  }
  writeBytes(firm.dir.file(kJournalFileName), journal);
  EXPECT_TRUE(recoverJournal(firm.dir.dataPath(), nullptr, "vxrecwud"));
  EXPECT_EQ(dataFiles(firm.dir.dataPath()), before);
  const std::string audit = readText(firm.dir.file("audit.log"));
  EXPECT_NE(audit.find("\"program\":\"vxrecwud\",\"transaction\":3,\"event\":\"rollback\","
                       "\"reason\":\"recovery\",\"files\":[\"qzclient.key\"]}\n"),
            std::string::npos)
      << audit;
}

}  // namespace
}  // namespace korva
