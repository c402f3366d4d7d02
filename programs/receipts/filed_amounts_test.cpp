#include "filed_amounts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/test_support.h"

namespace korva::receipts {
namespace {

using korva::testing::TempDir;

FiledAmounts::Amounts amountsOf(long k) {
  // Distinct per entry, both signs, beyond what a single-precision field would hold.
  return {k * 100 + 1, -k, 0, 123456789012LL + k, k % 2 == 0 ? k : -k, 7};
}

// Entries come back per timekeeper in filing order, across many file records, and a
// client the order file names out of step is not given another client's amounts.
TEST(FiledAmounts, GivesEachSectionItsClientsAmountsInFilingOrder) {
  TempDir dir;
  const std::string path = dir.path() + "/qzord01.amt";
  FiledAmounts filed(path, nullptr);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the name is removed at once";
  const long kCount = static_cast<long>(3 * FiledAmounts::kPerRecord + 5);
  for (long k = 1; k <= kCount; ++k) filed.append(1000 + k, static_cast<int>(k % 3) + 2, amountsOf(k));

  for (int t = 2; t <= 4; ++t) {
    filed.startSection(t);
    for (long k = 1; k <= kCount; ++k) {
      if (static_cast<int>(k % 3) + 2 != t) continue;
      auto a = filed.next(1000 + k);
      ASSERT_TRUE(a.has_value()) << k;
      EXPECT_EQ(*a, amountsOf(k)) << k;
    }
    EXPECT_FALSE(filed.next(1).has_value()) << "all of timekeeper " << t << " read";
  }
  filed.startSection(999);
  EXPECT_FALSE(filed.next(1001).has_value());
  filed.startSection(3);
  EXPECT_FALSE(filed.next(1002).has_value()) << "the first client of 3 is 1001";
}

}  // namespace
}  // namespace korva::receipts
