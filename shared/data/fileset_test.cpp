/*
 * Checks file naming, the newly created set, and the client searches against a small firm whose
 * right answers are known. The Searches fixture builds five clients; its tests then overwrite an
 * index, a client record or the file length and search again. Several tests repeat the same two
 * expectation tables under incomplete indexes, which shows that the result comes from the chains
 * and not from the index entries. The later tests turn to damage: loops, links past the end and
 * files cut short must raise DataError instead of yielding data.
 */
#include "data/fileset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/firm.h"

namespace korva {
namespace {

using testing::bytesOf;
using testing::fileBytes;
using testing::TestFirm;

TEST(FileNames, DataPathIsAPrefixAndWorkFilesCarryTheStation) {
  EXPECT_EQ(dataFileName("/d/", FileId::ClientKey), "/d/qzclient.key");
  // Nothing is inserted after a data path without a trailing separator, so "C:DATA" runs straight
  // into the file name.
  EXPECT_EQ(dataFileName("C:DATA", FileId::Cost), "C:DATAqzexp.dta");
  EXPECT_EQ(dataFileName("", FileId::PaymentAlloc), "qzpymalc.dta");
  EXPECT_EQ(fileInfo(FileId::Ledger).recordLength, 234u);
  EXPECT_EQ(fileInfo(FileId::Allocation).recordLength, 123u);
  EXPECT_EQ(workFileName("/d/", "01", WorkFileId::LedgerCopy), "/d/qzledg01.dta");
  EXPECT_EQ(workFileName("/d/", "07", WorkFileId::Status), "/d/qzstat07.dta");
  EXPECT_EQ(workFileName("/d/", "12", WorkFileId::Order), "/d/qzord12.key");
  EXPECT_EQ(workFileName("/d/", "01", WorkFileId::ReverseList), "/d/qzpver01.dta");
  EXPECT_EQ(workFileName("/d/", "01", WorkFileId::TransferList), "/d/qztver01.dta");
  EXPECT_EQ(workFileName("/d/", "01", WorkFileId::Sort), "/d/qzsort01.dta");
  EXPECT_EQ(workFileInfo(WorkFileId::Order).recordLength, 11u);
}

TEST(FileSet, CreatedEmptyWithZeroHeaders) {
  TestFirm firm;
  KeyHeader h = firm.files.readHeader();
  // The 48 characters are six counters, each right-aligned in eight columns.
  EXPECT_EQ(h.text(0, 48), "       0       0       0       0       0       0");
  EXPECT_EQ(fileBytes(firm.path(FileId::Fee)).size(), 0u);
  // A new Fee file has no bytes at all, while this one already holds one 123-byte record, its zero
  // header.
  EXPECT_EQ(fileBytes(firm.path(FileId::Allocation)).size(), 123u);
  EXPECT_THROW(firm.files.file(FileId::ClientRateNew), IoError);  // not opened
}

// Five clients appended out of order; number order 2 3 1 5 4, name order 2 4 1 5 3.
struct Searches : ::testing::Test {
  // Record numbers follow the order of these calls, so the record expected by a test is the
  // position here: 10000 ADAMS is record 2.
  Searches() {
    firm.client({.number = 30000, .name = "SMITH"});   // 1
    firm.client({.number = 10000, .name = "ADAMS"});   // 2
    firm.client({.number = 20000, .name = "TAYLOR"});  // 3
    firm.client({.number = 40000, .name = "BAKER"});   // 4
    firm.client({.number = 30001, .name = "SNOW"});    // 5
    firm.finish();
  }
  // Covers exact hits, gaps and both ends: 15000 falls between clients and gives 20000 in record
  // 3, 30002 skips to 40000 in record 4, and 40001 lies above every client and gives 0.
  void expectNumberResults() {
    const std::pair<long long, long> kCases[] = {{0, 2},     {5000, 2},  {10000, 2},
                                                 {15000, 3}, {30000, 1}, {30001, 5},
                                                 {30002, 4}, {40000, 4}, {40001, 0}};
    for (auto [target, record] : kCases)
      EXPECT_EQ(positionByNumber(firm.files, target), record) << "number " << target;
  }
  // The search length decides how much of a name counts. "SMI" equals SMITH cut to three letters,
  // so record 1 is found; "SMITHSONIAN" is greater than SMITH, so SNOW in record 5 is next;
  // "TAYLORS" is above the last name and gives 0. An empty search equals every cut name and gives
  // the first client.
  void expectNameResults() {
    const std::pair<const char*, long> kCases[] = {
        {"", 2},  {"A", 2},           {"B", 4},      {"SMI", 1},     {"SMJ", 5}, {"SN", 5},
        {"T", 3}, {"SMITHSONIAN", 5}, {"TAYLOR", 3}, {"TAYLORS", 0}, {"ZZZ", 0}, {"        ", 2}};
    for (auto [search, record] : kCases)
      EXPECT_EQ(positionByName(firm.files, search), record) << "name \"" << search << "\"";
  }
  // GoogleTest builds a new fixture for each TEST_F, so the five clients are set up again before
  // every test that edits them.
  TestFirm firm;
};

TEST_F(Searches, CompleteIndexes) {
  EXPECT_EQ(indexKeyCount(firm.files, IndexId::Number), 5);
  expectNumberResults();
  expectNameResults();
}

// The number index lacks 20000 and 30001, and the name index lacks BAKER and SNOW. For target
// 30001 the neighbouring entries are 30000 and 40000, yet the answer must be record 5, which lies
// between them in the chain.
TEST_F(Searches, ClientsOnlyInTheChainsAreFound) {
  firm.writeNumberIndex({{10000, 2}, {30000, 1}, {40000, 4}});
  firm.writeNameIndex({{"ADAMS", 2}, {"SMITH", 1}, {"TAYLOR", 3}});
  expectNumberResults();
  expectNameResults();
}

// Record 2 comes first in both orders but is in neither index. Searching for 0 must therefore step
// back from the first entry, 20000, to reach 10000.
TEST_F(Searches, ClientsAddedBeforeTheFirstEntryAreFound) {
  firm.writeNumberIndex({{20000, 3}, {30000, 1}, {30001, 5}, {40000, 4}});
  firm.writeNameIndex({{"BAKER", 4}, {"SMITH", 1}, {"SNOW", 5}, {"TAYLOR", 3}});
  expectNumberResults();
  expectNameResults();
}

TEST_F(Searches, KeyCountBeyondTheFilledEntries) {
  firm.writeNumberIndex({{10000, 2}, {20000, 3}, {30000, 1}}, 6);
  firm.writeNameIndex({{"ADAMS", 2}, {"BAKER", 4}}, 7);
  expectNumberResults();
  expectNameResults();
  // Entry 5 lies within the keyCount of 6 but after the three filled entries, and it must read
  // like an entry beyond the count.
  IndexEntry e = readIndexEntry(firm.files, IndexId::Number, 5);
  EXPECT_EQ(e.numberKey, kNumberKeyAbove);
  EXPECT_EQ(e.record, 0);
}

TEST_F(Searches, StaleNameKeysAreCorrectedByTheClientsOwnNames) {
  // Client 1 was renamed JONES after the index was built; the chains know it.
  ClientRecord c = firm.files.readClient(1);
  c.setSortName("JONES");
  firm.files.writeClient(1, c);
  // The stale index has to be written after finish(), so that the hand-made entries are what the
  // searches below meet.
  firm.finish();
  firm.writeNameIndex({{"ADAMS", 2}, {"BAKER", 4}, {"SMITH", 1}, {"SNOW", 5}, {"TAYLOR", 3}});
  // The index still offers SMITH for record 1, but that client is now JONES and sorts below "SMI".
  // The name order is 2 4 1 5 3, so the first match is SNOW in record 5.
  EXPECT_EQ(positionByName(firm.files, "SMI"), 5);
  EXPECT_EQ(positionByName(firm.files, "J"), 1);
  EXPECT_EQ(positionByName(firm.files, "C"), 1);
  // And the other way: the index says JONES, the client is now SMITH again.
  c.setSortName("SMITH");
  firm.files.writeClient(1, c);
  firm.finish();
  firm.writeNameIndex({{"ADAMS", 2}, {"BAKER", 4}, {"JONES", 1}, {"SNOW", 5}, {"TAYLOR", 3}});
  // Here the error runs the other way: by its keys the index places record 1 before "SMI" and SNOW
  // as the first match, so the search must consult record 1's own name to find it.
  EXPECT_EQ(positionByName(firm.files, "SMI"), 1);
  EXPECT_EQ(positionByName(firm.files, "J"), 1);
}

// The five clients are still chained, but without an index entry there is no starting point, so
// even a search that any client would satisfy gives 0.
TEST_F(Searches, EmptyIndexFindsNothing) {
  firm.writeNumberIndex({});
  firm.writeNameIndex({});
  for (long long t : {0LL, 1LL, 30000LL}) EXPECT_EQ(positionByNumber(firm.files, t), 0);
  for (const char* s : {"", "A", "SMI"}) EXPECT_EQ(positionByName(firm.files, s), 0);
  EXPECT_EQ(readIndexEntry(firm.files, IndexId::Name, 1).nameKey, "zzzzzzzz");
}

TEST_F(Searches, ChainStepsAndWalks) {
  EXPECT_EQ(nextClient(firm.files, ChainOrder::Number, 2), 3);
  EXPECT_EQ(nextClient(firm.files, ChainOrder::Name, 2), 4);
  EXPECT_EQ(nextClient(firm.files, ChainOrder::Number, 4), 0);
  EXPECT_EQ(previousClient(firm.files, ChainOrder::Name, 3), 5);
  EXPECT_EQ(previousClient(firm.files, ChainOrder::Number, 2), 0);

  std::vector<long> order;
  // An empty search yields the head of the name chain, so this walk covers every client.
  ClientWalk walk(firm.files, ChainOrder::Name, positionByName(firm.files, ""));
  ClientRecord c;
  while (walk.next(c)) order.push_back(walk.recordNumber());
  EXPECT_EQ(order, (std::vector<long>{2, 4, 1, 5, 3}));

  order.clear();
  ClientScan scan(firm.files);
  while (scan.next(c)) order.push_back(c.clientNumber());
  // The scan ignores the links and returns the clients as they were appended, unlike the walk
  // above.
  EXPECT_EQ(order, (std::vector<long>{30000, 10000, 20000, 40000, 30001}));
}

TEST(IndexEntries, SixteenAndSeventeenLieInRecordsTwoAndThree) {
  TestFirm firm;
  // The suffixes 101 to 117 all have three digits, so text order equals number order and client i
  // is entry i in both indexes.
  for (int i = 1; i <= 17; ++i)
    firm.client({.number = 100LL * i, .name = "C" + std::to_string(100 + i)});
  firm.finish();
  auto bytes = fileBytes(firm.path(FileId::ClientKey));
  // Record 1 is left to the header. Entries of 16 bytes start in record 2, so entry i begins at
  // byte 256 + (i - 1) * 16: entry 16 at 496 and entry 17 at 512, the start of record 3.
  ASSERT_EQ(bytes.size(), 3u * 256);
  auto slice = [&](std::size_t at) {
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(at),
                                     bytes.begin() + static_cast<long>(at + 16));
  };
  // Entry 16: record 2 at 240 = 1600 and record 16; entry 17: record 3 at 0 = 1700, 17.
  // 16 = 0.1 x 2^5 (exponent 0x85); 17 = 0.10001 x 2^5 (mantissa top byte 0x08).
  EXPECT_EQ(slice(256 + 240),
            bytesOf({0, 0, 0, 0, 0, 0, 0x48, 0x8B, 0, 0, 0, 0, 0, 0, 0x00, 0x85}));
  EXPECT_EQ(slice(512 + 0),
            bytesOf({0, 0, 0, 0, 0, 0x80, 0x54, 0x8B, 0, 0, 0, 0, 0, 0, 0x08, 0x85}));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "      17      17");
  IndexEntry e16 = readIndexEntry(firm.files, IndexId::Number, 16);
  IndexEntry e17 = readIndexEntry(firm.files, IndexId::Number, 17);
  EXPECT_EQ(e16.numberKey, 1600);
  EXPECT_EQ(e16.record, 16);
  EXPECT_EQ(e17.numberKey, 1700);
  EXPECT_EQ(e17.record, 17);
  EXPECT_EQ(readIndexEntry(firm.files, IndexId::Name, 17).nameKey, "C117    ");
  // The target lies between entries 16 and 17, so the search has to cross from one index record
  // into the next.
  EXPECT_EQ(positionByNumber(firm.files, 1650), 17);
  EXPECT_EQ(positionByName(firm.files, "C116"), 16);
}

TEST_F(Searches, DamagedClientChainsAreReportedAndStopWrites) {
  ClientRecord c = firm.files.readClient(1);
  c.setNumberNext(3);  // 2 -> 3 -> 1 -> 3 ...
  firm.files.writeClient(1, c);
  ClientWalk walk(firm.files, ChainOrder::Number, 2);
  ClientRecord r;
  try {
    while (walk.next(r)) {
    }
    ADD_FAILURE() << "loop not detected";
  } catch (const DataError& e) {
    // The message is matched without a record number, so the test does not fix at which record of
    // the cycle the loop is noticed.
    EXPECT_NE(std::string(e.what()).find("qzclient.dta record "), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("chain loops"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(firm.files.damaged());
  EXPECT_THROW(firm.files.writeClient(1, c), DataError);
  // The fault was found in the client file, yet a write to a different file of the set is refused
  // as well.
  EXPECT_THROW(firm.files.file(FileId::Fee).write(1, FeeRecord()), DataError);
}

TEST_F(Searches, SelfLinksAndPointersPastTheEnd) {
  ClientRecord c = firm.files.readClient(4);
  c.setNumberNext(4);
  c.setNameNext(99);
  firm.files.writeClient(4, c);
  try {
    nextClient(firm.files, ChainOrder::Number, 4);
    ADD_FAILURE();
  } catch (const DataError& e) {
    // A link to itself is caught on the first step, without any walk that could count records.
    EXPECT_NE(std::string(e.what()).find("qzclient.dta record 4: chain loops"), std::string::npos)
        << e.what();
  }
  try {
    ClientWalk walk(firm.files, ChainOrder::Name, 4);
    ClientRecord r;
    while (walk.next(r)) {
    }
    ADD_FAILURE();
  } catch (const DataError& e) {
    // The error names record 4, which holds the bad link, and not the missing record 99. It also
    // shows that reading goes on after the first fault was reported.
    EXPECT_NE(std::string(e.what()).find("qzclient.dta record 4: chain points past the end"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(Searches, ScanRefusesAHeaderCountingMissingClients) {
  KeyHeader h = firm.files.readHeader();
  h.setClientRecordCount(9);
  firm.files.writeHeader(h);
  // The constructor itself must throw, before any client is handed out: the header claims nine
  // clients and the file holds five.
  EXPECT_THROW(ClientScan scan(firm.files), DataError);
}

TEST_F(Searches, IndexEntryPointingPastTheClientFile) {
  // Key 20000 matches the target exactly, but record 33 does not exist in a file of five clients.
  firm.writeNumberIndex({{10000, 2}, {20000, 33}});
  EXPECT_THROW(positionByNumber(firm.files, 20000), DataError);
}

// Records that a header, an index or a chain says exist but that lie past the end of
// their file, or were cut short inside, are damage: never zeros taken as data.
TEST_F(Searches, RecordsCutShortAreDamage) {
  const auto expectDamage = [](auto&& op, const std::string& what) {
    try {
      op();
      ADD_FAILURE() << "no damage reported: " << what;
    } catch (const DataError& e) {
      // rfind with position 0 matches at the start of the message alone, so the file and record
      // must come first in it.
      EXPECT_EQ(std::string(e.what()).rfind(what, 0), 0u) << e.what();
    }
  };
  {
    // The number chain runs 2 3 1 5 4; qzclient.dta cut inside record 5.
    TestFirm cut;
    // Numbers are appended in ascending order, so the number chain of this firm is 1 2 3.
    for (long long n : {10000LL, 20000LL, 30000LL}) cut.client({.number = n, .name = "C"});
    cut.finish();
    cut.files.closeAll();
    // Leaves two whole records of 710 bytes and 300 bytes of the third. The set is closed before
    // the cut and a new one opened after it, so the new length is what gets read.
    std::filesystem::resize_file(cut.path(FileId::Client), 2 * 710 + 300);
    FileSet files =
        openFileSet(cut.dataPath(), {FileId::ClientKey, FileId::Client}, Access::ReadOnly);
    ClientWalk walk(files, ChainOrder::Number, 1);
    ClientRecord c;
    ASSERT_TRUE(walk.next(c));
    ASSERT_TRUE(walk.next(c));
    // Records 1 and 2 are still returned; the failure comes on following the link from 2 to 3,
    // since a partial record does not count as present.
    expectDamage([&] { walk.next(c); }, "qzclient.dta record 2: chain points past the end");
  }
  // An empty qzclient.key has no header: no counters, no index.
  firm.files.closeAll();
  std::filesystem::resize_file(firm.path(FileId::ClientKey), 0);
  FileSet files = openFileSet(firm.dataPath(), {FileId::ClientKey, FileId::NameKey, FileId::Client},
                              Access::ReadOnly);
  // An existing file of zero length must not pass for zero counters, nor may the search below
  // answer 0, which would mean that no client matches.
  expectDamage([&] { files.readHeader(); }, "qzclient.key record 1: the header record is missing");
  expectDamage([&] { positionByNumber(files, 0); },
               "qzclient.key record 1: the header record is missing");
  // A name index whose keyCount counts entries past its end.
  files.closeAll();
  firm.files.open(FileId::NameKey, Access::ReadWrite);
  // Two entries fill part of record 2, which has room for entries 1 to 16. Entry 16 can thus be
  // read as unfilled, while entry 17 would need a third record.
  firm.writeNameIndex({{"ADAMS", 2}, {"BAKER", 4}}, 20);
  firm.files.closeAll();
  FileSet names = openFileSet(firm.dataPath(), {FileId::NameKey, FileId::Client}, Access::ReadOnly);
  EXPECT_EQ(readIndexEntry(names, IndexId::Name, 16).record, 0);  // counted, in record 2, unfilled
  expectDamage([&] { readIndexEntry(names, IndexId::Name, 17); },
               "qzname.key record 1: keyCount 20 counts entry 17, which lies past the end");
}

}  // namespace
}  // namespace korva
