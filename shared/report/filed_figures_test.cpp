#include "report/filed_figures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "testing/files.h"

namespace korva {
namespace {

using korva::testing::TempDir;

constexpr std::size_t kCount = 6;

std::vector<Money> figuresOf(long k) {
  // Distinct per entry, both signs, beyond what a single-precision field would hold.
  return {Money(k * 100 + 1), Money(-k), Money(0), Money(123456789012LL + k),
          Money(k % 2 == 0 ? k : -k), Money(7)};
}

// Entries come back per timekeeper in filing order, across many file records, and a
// client the order file names out of step is not given another client's figures.
TEST(FiledFigures, GivesEachSectionItsClientsFiguresInFilingOrder) {
  TempDir dir;
  const std::string path = dir.path() + "/qzord01.amt";
  FiledFigures filed(path, kCount, nullptr);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the name is removed at once";
  const long kEntries = static_cast<long>(3 * FiledFigures::kPerRecord + 5);
  for (long k = 1; k <= kEntries; ++k)
    filed.append(1000 + k, static_cast<int>(k % 3) + 2, figuresOf(k));

  std::vector<Money> out(kCount);
  for (int t = 2; t <= 4; ++t) {
    filed.startSection(t);
    for (long k = 1; k <= kEntries; ++k) {
      if (static_cast<int>(k % 3) + 2 != t) continue;
      ASSERT_TRUE(filed.next(1000 + k, out)) << k;
      EXPECT_EQ(out, figuresOf(k)) << k;
    }
    EXPECT_FALSE(filed.next(1, out)) << "all of timekeeper " << t << " read";
  }
  filed.startSection(999);
  EXPECT_FALSE(filed.next(1001, out));
  filed.startSection(3);
  EXPECT_FALSE(filed.next(1002, out)) << "the first client of 3 is 1001";
}

// The entry length follows the number of figures a report keeps: one figure and
// twenty-six figures both come back whole.
TEST(FiledFigures, KeepsAsManyFiguresAsTheReportAsks) {
  TempDir dir;
  for (std::size_t count : {std::size_t{1}, std::size_t{26}}) {
    FiledFigures filed(dir.path() + "/qzord01.amt", count, nullptr);
    std::vector<Money> in(count);
    for (std::size_t i = 0; i < count; ++i) in[i] = Money(static_cast<long long>(i) * 1001 - 5);
    for (long k = 1; k <= 200; ++k) filed.append(k, 5, in);
    filed.startSection(5);
    std::vector<Money> out(count);
    for (long k = 1; k <= 200; ++k) {
      ASSERT_TRUE(filed.next(k, out)) << count << " " << k;
      ASSERT_EQ(out, in) << count << " " << k;
    }
    EXPECT_FALSE(filed.next(201, out));
  }
}

// A figure beyond what an 8-byte number field holds exactly (2^53) can only come from
// damaged amounts: it is reported as damage of the client it was added up for.
TEST(FiledFigures, AFigureTooLargeToFileIsDamageOfItsClient) {
  TempDir dir;
  FiledFigures filed(dir.path() + "/qzord01.amt", 2, nullptr);
  const std::vector<Money> fine{Money(9007199254740992LL), Money(-9007199254740992LL)};
  filed.append(7, 2, fine);
  const std::vector<Money> tooLarge{Money(1), Money(-9007199254740993LL)};
  try {
    filed.append(17, 2, tooLarge);
    ADD_FAILURE() << "filed";
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()),
              "qzclient.dta record 17: figure 2 of the client, -90071992547409.93, is beyond "
              "what an 8-byte number holds exactly");
  }
}

}  // namespace
}  // namespace korva
