/*
 * Runs tables of cases through Money's arithmetic, rounding and text, chosen around the points
 * where wrapping, truncation or a lost sign would show.
 */
#include "base/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korva {
namespace {

constexpr long long kMax = Money::kMax;

TEST(Money, AddsAndSubtractsExactlyAndSaturatesAtTheLimits) {
  // -kMax - 1 is the one case here that fits a long long yet leaves Money's range, so it exercises
  // the clamp after the addition rather than the overflow branch.
  struct Case {
    long long a;
    char op;
    long long b;
    long long expected;
  } cases[] = {
      {150, '+', 5, 155},          {150, '-', 155, -5},      {-12345, '+', 12345, 0},
      {kMax, '+', 1, kMax},                                 // does not wrap to a negative sum
      {kMax - 10, '+', 100, kMax}, {-kMax, '-', 1, -kMax},  // nor to a positive one
      {-kMax, '+', -kMax, -kMax},  {kMax, '-', -kMax, kMax}, {kMax, '+', -kMax, 0},
  };
  for (const Case& c : cases) {
    const Money a(c.a), b(c.b);
    const Money r = c.op == '+' ? a + b : a - b;
    EXPECT_EQ(r.hundredths(), c.expected) << c.a << c.op << c.b;
    Money in = a;
    (c.op == '+' ? in += b : in -= b);
    EXPECT_EQ(in, r) << c.a << c.op << c.b << " in place";
  }
  // The lowest integer has no positive counterpart: it is held as -kMax, so that
  // negating any Money is exact.
  const Money lowest(std::numeric_limits<long long>::min());
  EXPECT_EQ(lowest.hundredths(), -kMax);
  EXPECT_EQ((-lowest).hundredths(), kMax);
}

TEST(Money, RoundsRealAmountsToTheNearestHundredthWithHalvesUpwards) {
  // -1.5 becomes floor(-1.0), hence -1, while -0.5001 is still just below zero after the half is
  // added and floors to -1. The 1e30 cases stop at roundAmount's limit, which is below kMax.
  struct Case {
    double value;
    long long expected;
  } cases[] = {
      {0.5, 1},
      {1.4999, 1},
      {2.5, 3},
      {-0.5, 0},
      {-0.5001, -1},
      {-1.5, -1},
      {12345.0, 12345},
      {1e30, 9000000000000000000LL},
      {-1e30, -9000000000000000000LL},
      {std::nan(""), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Money::rounded(c.value).hundredths(), c.expected) << c.value;
}

TEST(Money, FigureHasTwoDecimals) {
  EXPECT_EQ(Money(150).figure(), "1.50");
  // The integer part is 0 here, so the sign has to come from the whole count.
  EXPECT_EQ(Money(-5).figure(), "-0.05");
  EXPECT_EQ(Money(0).figure(), "0.00");
  EXPECT_EQ(Money(123456789).figure(), "1234567.89");
}

}  // namespace
}  // namespace korva
