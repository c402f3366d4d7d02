/*
 * Checks the MBF encoders and decoders against hand-worked bytes, then by encoding a value and
 * decoding it again, and at the edges of rounding and range. The two helpers turn the encoders'
 * optional arrays into plain vectors, so that a stored form and a refusal compare the same way.
 * Comparisons are exact, with no tolerance, because the chosen values either fit the width or have
 * a known rounded result.
 */
#include "data/mbf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/error.h"

namespace korva {
namespace {

// A refused value gives an empty vector, which cannot equal a four-byte expectation. The bytes are
// widened to int so that a failed comparison prints numbers, not characters.
std::vector<int> singleBytes(double v) {
  auto b = tryEncodeMbfSingle(v);
  if (!b) return {};
  return {(*b)[0], (*b)[1], (*b)[2], (*b)[3]};
}

std::vector<int> doubleBytes(double v) {
  auto b = tryEncodeMbfDouble(v);
  if (!b) return {};
  return std::vector<int>(b->begin(), b->end());
}

// Worked out by hand: 150 = 0.10010110 x 2^8, so exponent 128 + 8 = 0x88 and the
// mantissa after the implied 1 is 0010110 0... = 0x16 in the sign byte.
// 1234 = 0.10011010010 x 2^11: exponent 0x8B, top byte 1234 >> 3 = 0x9A without its
// implied bit = 0x1A, next byte (1234 & 7) << 5 = 0x40.
struct Fixture {
  double value;
  std::vector<int> single;
  std::vector<int> dbl;
};
const Fixture kFixtures[] = {
    {0, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {1, {0, 0, 0x00, 0x81}, {0, 0, 0, 0, 0, 0, 0x00, 0x81}},
    {-1, {0, 0, 0x80, 0x81}, {0, 0, 0, 0, 0, 0, 0x80, 0x81}},
    {0.5, {0, 0, 0x00, 0x80}, {0, 0, 0, 0, 0, 0, 0x00, 0x80}},
    {0.75, {0, 0, 0x40, 0x80}, {0, 0, 0, 0, 0, 0, 0x40, 0x80}},
    {150, {0x00, 0x00, 0x16, 0x88}, {0, 0, 0, 0, 0, 0, 0x16, 0x88}},
    {-150, {0x00, 0x00, 0x96, 0x88}, {0, 0, 0, 0, 0, 0, 0x96, 0x88}},
    {1234, {0x00, 0x40, 0x1A, 0x8B}, {0, 0, 0, 0, 0, 0x40, 0x1A, 0x8B}},
    {1600, {0x00, 0x00, 0x48, 0x8B}, {0, 0, 0, 0, 0, 0x00, 0x48, 0x8B}},
    {1700, {0x00, 0x80, 0x54, 0x8B}, {0, 0, 0, 0, 0, 0x80, 0x54, 0x8B}},
};

TEST(Mbf, HandWorkedFixturesBothWays) {
  for (const auto& f : kFixtures) {
    SCOPED_TRACE(f.value);
    EXPECT_EQ(singleBytes(f.value), f.single);
    EXPECT_EQ(doubleBytes(f.value), f.dbl);
    // The fixtures hold int, so they are narrowed to bytes here; each entry lies in 0 to 255 and
    // loses nothing.
    std::vector<std::uint8_t> s(f.single.begin(), f.single.end());
    std::vector<std::uint8_t> d(f.dbl.begin(), f.dbl.end());
    EXPECT_EQ(decodeMbfSingle(s.data()), f.value);
    EXPECT_EQ(decodeMbfDouble(d.data()), f.value);
  }
}

TEST(Mbf, ExponentZeroIsZeroWhateverTheOtherBytes) {
  std::uint8_t s[] = {0xFF, 0x12, 0x96, 0x00};
  // The 0xFF before the exponent has the sign bit set, so a decoder that looked at the sign first
  // would not give plain zero.
  std::uint8_t d[] = {1, 2, 3, 4, 5, 6, 0xFF, 0x00};
  EXPECT_EQ(decodeMbfSingle(s), 0.0);
  EXPECT_EQ(decodeMbfDouble(d), 0.0);
}

TEST(Mbf, WholeNumbersRoundTripExactly) {
  // Singles hold every whole number up to 2^24, doubles every one an IEEE double holds.
  for (long long v : {1LL, 7LL, 99LL, 100LL, 12345LL, 999999LL, 16777215LL, 16777216LL}) {
    for (long long s : {v, -v}) {
      std::uint8_t b[4];
      encodeMbfSingle(static_cast<double>(s), b);
      EXPECT_EQ(decodeMbfSingle(b), static_cast<double>(s)) << s;
    }
  }
  // The steps 1, 4, 13, 40 and so on mix odd and even values of growing length below 2^53. The v -
  // 1 case also brings in 0 on the first pass.
  for (long long v = 1; v < (1LL << 53); v = v * 3 + 1) {
    for (long long s : {v, -v, v - 1}) {
      std::uint8_t b[8];
      encodeMbfDouble(static_cast<double>(s), b);
      EXPECT_EQ(decodeMbfDouble(b), static_cast<double>(s)) << s;
    }
  }
  std::uint8_t b[8];
  encodeMbfDouble(1e12, b);
  EXPECT_EQ(decodeMbfDouble(b), 1e12);
}

TEST(Mbf, NonWholeIeeeValuesRoundTripInTheirWidth) {
  for (double v : {0.1, -2.675, 1234.5678, 1.0 / 3.0, 6.02e23, 1e-30}) {
    std::uint8_t b[8];
    encodeMbfDouble(v, b);
    EXPECT_EQ(decodeMbfDouble(b), v) << v;
    // Going through float cuts the value to 24 significant bits, so the single can hold it exactly
    // and the comparison needs no tolerance.
    auto f = static_cast<double>(static_cast<float>(v));
    std::uint8_t s[4];
    encodeMbfSingle(f, s);
    EXPECT_EQ(decodeMbfSingle(s), f) << v;
  }
}

TEST(Mbf, SingleRoundsToNearestEven) {
  std::uint8_t b[4];
  encodeMbfSingle(16777217.0, b);  // halfway: to the even mantissa
  EXPECT_EQ(decodeMbfSingle(b), 16777216.0);
  // This one is halfway too, between 16777218 and 16777220: the scaled mantissa 8388609.5 goes up
  // to the even 8388610.
  encodeMbfSingle(16777219.0, b);
  EXPECT_EQ(decodeMbfSingle(b), 16777220.0);
  encodeMbfSingle(33554431.0, b);  // rounds up into the next exponent
  EXPECT_EQ(decodeMbfSingle(b), 33554432.0);
  EXPECT_EQ(b[3], 0x80 + 26);
}

TEST(Mbf, DoubleWiderThanIeeeRoundsToNearest) {
  // 56 mantissa bits all one: (2^56 - 1) / 2^56 x 2^1 rounds to 2.
  std::uint8_t all[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x81};
  // The 52 kept bits are all one and the 3 dropped bits are 7, so rounding up carries out of the
  // fraction and the exponent rises by one.
  EXPECT_EQ(decodeMbfDouble(all), 2.0);
  // Low bits below an IEEE double's precision: 1 + 2^-55 reads as 1.
  std::uint8_t low[] = {0x01, 0, 0, 0, 0, 0, 0x00, 0x81};
  EXPECT_EQ(decodeMbfDouble(low), 1.0);
}

TEST(Mbf, UnstorableValuesAreRefused) {
  const double kRefused[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e39, -1e300};
  for (double v : kRefused) {
    EXPECT_FALSE(tryEncodeMbfSingle(v)) << v;
    EXPECT_FALSE(tryEncodeMbfDouble(v)) << v;
    std::uint8_t b[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_THROW(encodeMbfDouble(v, b), IoError);
    EXPECT_EQ(b[0], 9) << "nothing written";
    EXPECT_THROW(encodeMbfSingle(v, b), IoError);
  }
  // The largest MBF value is just below 2^127; 2^127 itself does not fit.
  EXPECT_TRUE(tryEncodeMbfDouble(std::ldexp(0.75, 127)));
  // frexp gives 0.5 x 2^128 here, so the exponent byte would be 256; 0.75 x 2^127 above just
  // reaches 255.
  EXPECT_FALSE(tryEncodeMbfDouble(std::ldexp(1.0, 127)));
}

TEST(Mbf, TooSmallForTheExponentBecomesZero) {
  EXPECT_EQ(doubleBytes(1e-40), std::vector<int>(8, 0));
  // The sign is dropped along with the value: the result is all zero bytes, not a zero with the
  // sign bit set.
  EXPECT_EQ(singleBytes(-1e-40), std::vector<int>(4, 0));
  EXPECT_EQ(doubleBytes(-0.0), std::vector<int>(8, 0));
}

}  // namespace
}  // namespace korva
