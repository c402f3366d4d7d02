// Which clients of the walk a report keeps, from the selection answers.
#include "report/client_feed.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/files.h"

namespace korva {
namespace {

using Verdict = ClientFilter::Verdict;

// The cases fill this in declaration order and may stop early. Left-out members mean no secondary
// or originating timekeeper and frequency 'M', so a new member belongs at the end.
struct Client {
  long long number;
  const char* sortName;
  int primary;
  int secondary = 0;
  int originating = 0;
  char frequency = 'M';
};

// Only the fields that the cases vary are set. The frequency goes in as a single character at
// position 523 of the record.
ClientRecord record(const Client& c) {
  ClientRecord r;
  r.setClientNumber(c.number);
  r.setSortName(c.sortName);
  r.setPrimaryTimekeeper(c.primary);
  r.setSecondaryTimekeeper(c.secondary);
  r.setOriginatingTimekeeper(c.originating);
  r.setCharacter(523, c.frequency);
  return r;
}

// Numeric order over 100.00-300.00, timekeepers 2-3, and the answers each case changes.
SelectionAnswers answers(void (*change)(SelectionAnswers&)) {
  MenuContext context;
  // Set before the answers are constructed from the context; 9 is also the highest timekeeper that
  // a case gives a client.
  context.highestTimekeeper = 9;
  SelectionAnswers a(context);
  // Client numbers count in hundredths: 10000 is 100.00. So 9999 (99.99) and 30001 (300.01) in the
  // cases are the nearest numbers outside the range.
  a.firstClient = 10000;
  a.lastClient = 30000;
  a.firstTimekeeper = 2;
  a.lastTimekeeper = 3;
  // Runs last, so that a case overrides the defaults above; null leaves them as they are.
  if (change != nullptr) change(a);
  return a;
}

// Changes of the answers the cases below make.
void secondary(SelectionAnswers& a) {
  // The range 2-3 is now tested against the secondary: primary 9 with secondary 3 is kept. Primary
  // 0 is skipped all the same, although that client's secondary 2 is in range.
  a.timekeeperKind = "S";
}
void originating(SelectionAnswers& a) {
  // Originating 1 is skipped even with 2 as both primary and secondary, so the chosen role alone
  // is held against the range.
  a.timekeeperKind = "O";
}
void working(SelectionAnswers& a) {
  a.timekeeperKind = "W";
}
void onlyMonthly(SelectionAnswers& a) {
  // Choice "1" keeps the clients whose frequency equals the code; choice "2" below turns the same
  // test round, so 'M' is skipped and 'Q' kept.
  a.freqChoice = "1";
  a.freqCode = "M";
}
void allButMonthly(SelectionAnswers& a) {
  a.freqChoice = "2";
  a.freqCode = "M";
}
// The order must change together with the names, because it decides which range can end the walk.
// Number 30001 ends it in numeric order but is only skipped here, where smaller numbers may still
// follow.
void byNames(SelectionAnswers& a, const char* first, const char* last) {
  a.clientOrder = "A";
  a.firstName = first;
  a.lastName = last;
}
void namesBToC(SelectionAnswers& a) {
  byNames(a, "B", "C");
}
void smithOnly(SelectionAnswers& a) {
  // Both bounds are the same name, padded to eight characters. Read as a beginning, the ending
  // name lets SMITHSON through, while SMITI is past it and ends the walk.
  byNames(a, "SMITH   ", "SMITH   ");
}
void blankNames(SelectionAnswers& a) {
  byNames(a, "        ", "        ");
}

// Skip passes over one client while later ones may still match; End claims that no later client in
// this order can. Confusing the two would either lose clients or walk on for nothing, so the cases
// probe both sides of each limit.
TEST(ClientFilter, KeepsSkipsOrEndsTheWalkByTheAnswers) {
  struct Case {
    const char* name;
    void (*change)(SelectionAnswers&);
    Client client;
    Verdict expected;
  };
  const Case cases[] = {
      {"first number of the range", nullptr, {10000, "ACME", 2}, Verdict::Keep},
      {"last number of the range", nullptr, {30000, "ACME", 3}, Verdict::Keep},
      {"below the range", nullptr, {9999, "ACME", 2}, Verdict::Skip},
      {"above the range ends the walk", nullptr, {30001, "ACME", 2}, Verdict::End},
      {"no primary timekeeper", secondary, {20000, "ACME", 0, 2}, Verdict::Skip},
      {"primary outside the timekeepers", nullptr, {20000, "ACME", 4}, Verdict::Skip},
      {"secondary role", secondary, {20000, "ACME", 9, 3}, Verdict::Keep},
      {"originating role", originating, {20000, "ACME", 2, 2, 1}, Verdict::Skip},
      {"working role tests no client timekeeper", working, {20000, "ACME", 9}, Verdict::Keep},
      {"specific frequency kept", onlyMonthly, {20000, "ACME", 2, 0, 0, 'M'}, Verdict::Keep},
      {"specific frequency, another one",
       onlyMonthly,
       {20000, "ACME", 2, 0, 0, 'Q'},
       Verdict::Skip},
      {"all but a frequency, that one",
       allButMonthly,
       {20000, "ACME", 2, 0, 0, 'M'},
       Verdict::Skip},
      {"all but a frequency, another one",
       allButMonthly,
       {20000, "ACME", 2, 0, 0, 'Q'},
       Verdict::Keep},
      {"name below the beginning name", namesBToC, {20000, "ALPHA", 2}, Verdict::Skip},
      {"name from the beginning name", namesBToC, {20000, "B", 2}, Verdict::Keep},
      {"ending name covers the names it begins", namesBToC, {20000, "CZZZZZZZ", 2}, Verdict::Keep},
      {"name above the ending name ends the walk", namesBToC, {20000, "D", 2}, Verdict::End},
      {"an ending name covers the names it begins",
       smithOnly,
       {20000, "SMITHSON", 2},
       Verdict::Keep},
      {"the beginning name itself", smithOnly, {20000, "SMITH", 2}, Verdict::Keep},
      {"a shorter name sorts before", smithOnly, {20000, "SMIT", 2}, Verdict::Skip},
      {"past the names it begins", smithOnly, {20000, "SMITI", 2}, Verdict::End},
      {"a blank ending name reaches the end of the alphabet",
       blankNames,
       {20000, "ZYWIEC", 2},
       Verdict::Keep},
      {"by name, a number outside the range is only skipped",
       namesBToC,
       {30001, "BETA", 2},
       Verdict::Skip},
  };
  for (const Case& c : cases) {
    // Answers and filter are built anew for each case, so no change carries over into the next
    // one.
    const ClientFilter filter = ClientFilter::of(answers(c.change));
    EXPECT_EQ(filter.test(record(c.client)), c.expected) << c.name;
  }
}

// Transaction dates against the beginning and ending date, each only when used;
// keys sort by century, so 2000 comes after 1999.
TEST(DateLimits, KeepTransactionsWithinTheUsedDates) {
  MenuContext context;
  SelectionAnswers a(context);
  // The dates are month, day and two-digit year. Compared as they stand, "120199" would come after
  // "013100" and the range would be empty; by key it runs from December 1999 to January 2000.
  a.beginDate = splitDate("120199");
  a.endDate = splitDate("013100");
  struct Case {
    const char* useBegin;
    const char* useEnd;
    const char* stored;
    bool kept;
  } cases[] = {
      {"N", "N", "113099", true},  {"N", "N", "020100", true},  // no dates used: everything
      {"Y", "N", "113099", false}, {"Y", "N", "120199", true},
      {"Y", "N", "020100", true},  {"Y", "Y", "010500", true},
      {"Y", "Y", "013100", true},  {"Y", "Y", "020100", false},
      {"N", "Y", "113099", true},  {"N", "Y", "020100", false},
      {"Y", "Y", "  0500", true},  // a blank month sorts below "01", as the text does
  };
  // The same answers serve every round and only the two use flags change, so the limits have to be
  // built after the flags are set.
  for (const Case& c : cases) {
    a.useBeginDate = c.useBegin;
    a.useEndDate = c.useEnd;
    const DateLimits limits = DateLimits::of(a);
    EXPECT_EQ(limits.keeps(c.stored), c.kept) << c.useBegin << c.useEnd << " " << c.stored;
    // The same verdict as comparing the key texts.
    const std::string key = storedDateKey(c.stored);
    // Both comparisons are strict, which keeps the limit dates themselves, and a limit that is not
    // used drops out of the condition. This is the plain rule that DateLimits has to agree with.
    const bool byText = !(a.useBeginDate == "Y" && key < a.beginDate.key()) &&
                        !(a.useEndDate == "Y" && key > a.endDate.key());
    EXPECT_EQ(limits.keeps(c.stored), byText) << c.stored;
  }
  // With an ending date only, 06/30/25 itself is kept and 07/01/25 is not; 12/31/99 counts as 1999
  // and is kept. When the flag is false the date is ignored.
  const DateLimits cutOff = DateLimits::until(true, splitDate("063025"));
  EXPECT_TRUE(cutOff.keeps("063025"));
  EXPECT_FALSE(cutOff.keeps("070125"));
  EXPECT_TRUE(cutOff.keeps("123199"));
  EXPECT_TRUE(DateLimits::until(false, splitDate("063025")).keeps("070125"));
}

}  // namespace
}  // namespace korva

namespace korva {
namespace {

// The order file holds its 11-byte records in filing order, written in runs and
// read back whole; it is removed with the report.
TEST(OrderFile, KeepsTheFiledClientsInOrderAcrossRuns) {
  // Declared outside the inner block, so the directory outlives the order file. The last check
  // then shows that the file itself was removed, not merely its directory.
  korva::testing::TempDir dir;
  std::string path;
  {
    // Declared before the order file that uses it, and therefore destroyed after it.
    FileSet files = createFileSet(dir.dataPath());
    OrderFile order(files, "01");
    // Three more than one run holds, so the last records fall into a second, partly filled run.
    const long n = static_cast<long>(OrderFile::kPerWrite) + 3;
    // The timekeeper stays within 1 to 999 and so fits its three characters: k = 998 gives 999,
    // and k = 999 starts again at 1.
    for (long k = 1; k <= n; ++k) order.append(k * 7, static_cast<int>(k % 999) + 1);
    EXPECT_EQ(order.written(), n);
    // Positions count from 1. These are the first two records, the last of the full run and the
    // last of the unfinished one.
    for (long k : {1L, 2L, static_cast<long>(OrderFile::kPerWrite), n}) {
      const auto [record, timekeeper] = order.read(k);
      EXPECT_EQ(record, k * 7);
      EXPECT_EQ(timekeeper, static_cast<int>(k % 999) + 1);
    }
    path = dir.file("qzord01.key");
    // The unfinished run has to be in the file as well for the size to come out at n records.
    EXPECT_EQ(std::filesystem::file_size(path),
              static_cast<std::uintmax_t>(n) * OrderFile::kLength);
    // Record 1: the pointer 7 as an MBF double, then " 2" left-aligned in 3.
    const std::string bytes = korva::testing::readFile(path).substr(0, 11);
    // The explicit length 8 is needed because the text starts with zero bytes. The "2" stands in a
    // literal of its own, as "\x83" would otherwise take it in as another hex digit. In the
    // double, exponent byte 0x83 means 2 to the 3rd and the mantissa is 0.875, which makes 7.
    EXPECT_EQ(bytes, std::string("\0\0\0\0\0\0\x60\x83", 8) + "2  ");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace korva
