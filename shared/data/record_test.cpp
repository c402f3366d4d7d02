#include "record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace korva {
namespace {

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
  const Case kCases[] = {
      {9, 5, "    9"}, {10, 5, "   10"}, {0, 3, "  0"}, {999, 3, "999"},
      {12345, 5, "12345"}, {7, 1, "7"}, {9, 8, "       9"}, {10, 8, "      10"},
  };
  for (const auto& c : kCases) {
    Record r(c.width + 2);
    r.setCharacter(0, '<');
    r.setCharacter(c.width + 1, '>');
    r.setCount(1, c.width, c.value);
    EXPECT_EQ(r.text(0, c.width + 2), std::string("<") + c.text + ">") << c.value;
  }
}

TEST(CountText, RefusesValuesThatWouldReadBackDifferent) {
  Record r(5);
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
  const Case kCases[] = {{"    9", 9}, {"   10", 10}, {"     ", 0}, {"005", 5},
                         {"12   ", 12}, {"0", 0}, {"99999", 99999}};
  for (const auto& c : kCases) EXPECT_EQ(withText(c.text).count(0, std::strlen(c.text)), c.value) << c.text;
  Record zeros(5);  // a record past the end of its file
  EXPECT_EQ(zeros.count(0, 5), 0);
}

TEST(CountText, TextThatIsNoNumberIsDamageNamingFileAndRecord) {
  for (const char* bad : {"12X", " 1 2", "-5 ", "1.5", "ABC"}) {
    auto integrity = std::make_shared<Integrity>();
    Record r = withText(bad, integrity);
    try {
      (void)r.count(0, std::strlen(bad));
      ADD_FAILURE() << bad << " read as a number";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find("qzclient.dta record 17"), std::string::npos) << e.what();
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
  EXPECT_EQ(r.text(0, 6), std::string("\0ABCD\0", 6));
}

TEST(Fields, OutsideTheRecordIsAProgramFault) {
  Record r(8);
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
  const Bad kBad[] = {{-3, "negative"}, {2.5, "not a whole"}, {1e12, "out of range"}};
  for (const auto& b : kBad) {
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
  r.setWholeSingle(8, 16777216);
  EXPECT_EQ(r.wholeSingle(8), 16777216);
  EXPECT_THROW(r.setWholeSingle(8, 16777217), IoError);  // would lose the cent
  EXPECT_EQ(r.wholeSingle(8), 16777216);
  r.setMbfDouble(0, 1234.4999);
  EXPECT_EQ(r.wholeDouble(0), 1234);
  r.setMbfDouble(0, -0.5);
  EXPECT_EQ(r.wholeDouble(0), -1);  // half away from zero
}

}  // namespace
}  // namespace korva
