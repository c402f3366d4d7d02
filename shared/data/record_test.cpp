/*
 * Drives Record through its typed accessors on small in-memory buffers and checks both the values
 * returned and the bytes left behind. Some tests write and read back through paired accessors,
 * while others start from raw text or hand-written MBF bytes so that a matching mistake in writer
 * and reader cannot hide. Bad values on the write side are expected to throw IoError. Bad values
 * on the read side are expected to throw DataError, and where a record carries an Integrity, to
 * leave it marked.
 */
#include "data/record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace korva {
namespace {

// Builds a record exactly as long as the text, with an origin, so that error messages can be
// checked for the file name and number 17. With the default null integrity there is no mark to
// inspect.
Record withText(std::string_view text, std::shared_ptr<Integrity> integrity = nullptr) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  auto origin = std::make_shared<const RecordOrigin>(RecordOrigin{"qzclient.dta", integrity});
  return Record(std::move(bytes), origin, 17);
}

TEST(CountText, WritesOneBlankThenDigitsRightAligned) {
  struct Case {
    long long value;
    std::size_t width;
    const char* text;
  };
  // Includes values that fill the field: 999 in width 3 has four characters with its leading
  // blank, and keeping the last three drops only that blank.
  const Case kCases[] = {
      {9, 5, "    9"},     {10, 5, "   10"}, {0, 3, "  0"},      {999, 3, "999"},
      {12345, 5, "12345"}, {7, 1, "7"},      {9, 8, "       9"}, {10, 8, "      10"},
  };
  for (const auto& c : kCases) {
    // One spare byte on each side holds a marker. For width 5 the count occupies bytes 1 to 5 of
    // 7, so a write that strays changes '<' or '>'.
    Record r(c.width + 2);
    r.setCharacter(0, '<');
    r.setCharacter(c.width + 1, '>');
    r.setCount(1, c.width, c.value);
    EXPECT_EQ(r.text(0, c.width + 2), std::string("<") + c.text + ">") << c.value;
  }
}

TEST(CountText, RefusesValuesThatWouldReadBackDifferent) {
  Record r(5);
  // A known filling shows whether a refused setCount had already stored part of its value.
  std::memset(r.data(), 'x', 5);
  EXPECT_THROW(r.setCount(0, 3, 1000), IoError);
  EXPECT_THROW(r.setCount(0, 3, -1), IoError);
  EXPECT_EQ(r.text(0, 5), "xxxxx");
}

TEST(CountText, Reading) {
  struct Case {
    const char* text;
    long long value;
  };
  const Case kCases[] = {{"    9", 9},  {"   10", 10}, {"     ", 0},    {"005", 5},
                         {"12   ", 12}, {"0", 0},      {"99999", 99999}};
  for (const auto& c : kCases)
    EXPECT_EQ(withText(c.text).count(0, std::strlen(c.text)), c.value) << c.text;
  Record zeros(5);  // a record past the end of its file
  EXPECT_EQ(zeros.count(0, 5), 0);
}

TEST(CountText, TextThatIsNoNumberIsDamageNamingFileAndRecord) {
  // Covers a trailing letter, a blank between digits, a sign, a decimal point and no digits at
  // all. Only blanks at the ends may be ignored.
  for (const char* bad : {"12X", " 1 2", "-5 ", "1.5", "ABC"}) {
    auto integrity = std::make_shared<Integrity>();
    Record r = withText(bad, integrity);
    try {
      (void)r.count(0, std::strlen(bad));
      ADD_FAILURE() << bad << " read as a number";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find("qzclient.dta record 17"), std::string::npos)
          << e.what();
      EXPECT_EQ(e.code(), kErrDamagedData);
    }
    EXPECT_TRUE(integrity->damaged()) << bad;
  }
}

TEST(Text, CutsAndPads) {
  Record r(6);
  r.setText(1, 4, "AB");
  EXPECT_EQ(r.text(1, 4), "AB  ");
  r.setText(1, 4, "ABCDEFG");
  // The explicit length 6 keeps the NUL bytes in the expected string. Bytes 0 and 5 lie outside
  // the field and must still be zero after both writes.
  EXPECT_EQ(r.text(0, 6), std::string("\0ABCD\0", 6));
}

TEST(Fields, OutsideTheRecordIsAProgramFault) {
  Record r(8);
  // Both accesses end at byte 9 of an 8-byte record: 5 + 4 and 1 + 8.
  EXPECT_THROW((void)r.text(5, 4), IoError);
  EXPECT_THROW(r.setMbfDouble(1, 1.0), IoError);
}

TEST(Pointer, WholeNonNegativeAndSane) {
  Record r(8);
  r.setPointer(0, 41);
  EXPECT_EQ(r.pointer(0), 41);
  struct Bad {
    double value;
    const char* why;
  };
  // The value is printed so that it reads as stored, small fractions included.
  const Bad kBad[] = {{-3, "negative"},
                      {2.5, "record pointer 2.5 at offset 0 is not a whole number"},
                      {1e-7, "record pointer 1e-07 at offset 0 is not a whole number"},
                      {1e12, "out of range"}};
  for (const auto& b : kBad) {
    // A new mark for each case, because it stays set once made and would let later cases pass
    // unearned.
    auto integrity = std::make_shared<Integrity>();
    Record p = withText(std::string(8, '\0'), integrity);
    p.setMbfDouble(0, b.value);
    try {
      (void)p.pointer(0);
      ADD_FAILURE() << b.value;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(b.why), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("qzclient.dta record 17"), std::string::npos);
    }
    EXPECT_TRUE(integrity->damaged());
  }
  EXPECT_THROW(r.setPointer(0, -1), IoError);
}

TEST(WholeNumbers, HundredthsRoundTripAndRefuseWhatTheyCannotHold) {
  Record r(12);
  r.setWholeDouble(0, -123456789012LL);
  EXPECT_EQ(r.wholeDouble(0), -123456789012LL);
  // The single takes bytes 8 to 11, behind the double in bytes 0 to 7. 2^24 still fits the 24-bit
  // mantissa; 2^24 + 1 needs 25 bits.
  r.setWholeSingle(8, 16777216);
  EXPECT_EQ(r.wholeSingle(8), 16777216);
  EXPECT_THROW(r.setWholeSingle(8, 16777217), IoError);  // would lose the cent
  EXPECT_EQ(r.wholeSingle(8), 16777216);
  r.setMbfDouble(0, 1234.4999);
  EXPECT_EQ(r.wholeDouble(0), 1234);
  r.setMbfDouble(0, -0.5);
  EXPECT_EQ(r.wholeDouble(0), -1);  // half away from zero
}

// Whole values are decoded straight from the mantissa bytes; everything else goes
// the way of the full decode. Both must agree at the edges between them. Bytes are
// written by hand: mantissa low byte first, sign and top mantissa bits, exponent.
TEST(WholeNumbers, DirectDecodeAgreesAtItsEdges) {
  struct Case {
    std::vector<std::uint8_t> mbf;  // 8-byte MBF double
    long long whole;                // wholeDouble
    long pointer;                   // pointer, -1 when damaged
  };
  // The exponent byte less 0x80 gives the number of integer bits: 0x9f is 31, the most the direct
  // pointer path takes, 0xa0 is 32, and 0xb5 is 53, the limit of the direct wholeDouble path.
  const Case kCases[] = {
      {{0, 0, 0, 0, 0, 0, 0x00, 0x81}, 1, 1},                    // 0.1b x 2^1
      {{0, 0, 0, 0, 0, 0, 0x00, 0x80}, 1, -1},                   // 0.5: rounds up, no pointer
      {{0, 0, 0, 0, 0, 0, 0x40, 0x82}, 3, 3},                    // 0.11b x 2^2
      {{0, 0, 0, 0, 0, 0, 0x40, 0x81}, 2, -1},                   // 1.5 -> 2
      {{0, 0, 0, 0, 0, 0, 0x20, 0x82}, 3, -1},                   // 2.5 -> 3, half away
      {{0, 0, 0, 0, 0, 0, 0x80, 0x82}, -2, -1},                  // -2
      {{0, 0, 0, 0, 0, 0, 0x7f, 0x9f}, 2139095040, 2139095040},  // 255 x 2^23
      {{0, 0, 0, 0xfe, 0xff, 0xff, 0x7f, 0x9f}, 2147483647, 2147483647},  // 2^31 - 1
      {{0, 0, 0, 0, 0, 0, 0x00, 0xa0}, 2147483648LL, -1},                 // 2^31: past the limit
      {{0xf8, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 0xb5}, 9007199254740991LL, -1},  // 2^53 - 1
      {{0x08, 0, 0, 0, 0, 0, 0x00, 0xa0}, 2147483648LL, -1},  // 2^31 + 2^-21: not whole
  };
  for (const auto& c : kCases) {
    Record r{std::vector<std::uint8_t>(c.mbf)};
    EXPECT_EQ(r.wholeDouble(0), c.whole) << c.whole;
    if (c.pointer >= 0)
      EXPECT_EQ(r.pointer(0), c.pointer);
    else
      EXPECT_THROW((void)r.pointer(0), DataError) << c.whole;
  }
  // Single: 150 is 00 00 16 88; 2^24 - 1 is ff ff 7f 98; -7 is 00 00 e0 83.
  const std::pair<std::vector<std::uint8_t>, long long> kSingles[] = {
      {{0x00, 0x00, 0x16, 0x88}, 150},
      {{0xff, 0xff, 0x7f, 0x98}, 16777215},
      {{0x00, 0x00, 0xe0, 0x83}, -7},
      {{0x00, 0x00, 0x40, 0x81}, 2},  // 1.5 -> 2
  };
  for (const auto& [bytes, whole] : kSingles) {
    Record r{std::vector<std::uint8_t>(bytes)};
    EXPECT_EQ(r.wholeSingle(0), whole);
    // The row yielding 2 holds 1.5, which wholeSingle rounds but a pointer must refuse, as it must
    // the negative row.
    if (whole >= 0 && whole != 2)
      EXPECT_EQ(r.singlePointer(0), whole);
    else
      EXPECT_THROW((void)r.singlePointer(0), DataError);
  }
}

}  // namespace
}  // namespace korva
