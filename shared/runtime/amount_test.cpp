/*
 * Checks amounts from rounding to the printed line. Tables of cases cover the pure functions
 * roundAmount, amountFigure and placeAmount, while the fixture sends figures through ReportOutput
 * into a temporary file and compares its exact bytes. Amounts are whole units with the decimals
 * applied only in the text, so 150 with two decimals prints as 1.50. The printing tests must close
 * the report before they read the file.
 */
#include "base/amount.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "runtime/editor_test_support.h"
#include "runtime/report.h"

namespace korva {
namespace {

// Halves go up, not away from zero: -1.5 + 0.5 is -1, while -1.6 + 0.5 is -1.1 and goes down to
// -2. The 1e30 case pins the limit of 9000000000000000000 for values too large for a long long.
TEST(RoundAmount, IsIntOfValuePlusAHalf) {
  struct Case {
    double value;
    long long rounded;
  } cases[] = {{150, 150}, {49.5, 50}, {49.4999, 49}, {-12345, -12345},
               {-0.5, 0},  {-1.5, -1}, {-1.6, -2},    {1e30, 9000000000000000000LL}};
  for (const auto& c : cases) EXPECT_EQ(roundAmount(c.value), c.rounded) << c.value;
}

// Zeros are filled in up to one digit before the point, so 5 with 18 decimals still starts with
// "0.". The sign survives a zero integer part, as in -0.05.
TEST(AmountFigure, HasIntegerDigitsPointAndDecimals) {
  const struct {
    long long units;
    int decimals;
    const char* text;
  } cases[] = {
      {150, 2, "1.50"},
      {5, 2, "0.05"},
      {-5, 2, "-0.05"},
      {0, 2, "0.00"},
      {-12345, 2, "-123.45"},
      {1200, 0, "1200"},
      {12001, 3, "12.001"},
      // Odd and even numbers of digits on both sides of the point.
      {7, 0, "7"},
      {42, 0, "42"},
      {123, 1, "12.3"},
      {1234567, 2, "12345.67"},
      {-100, 2, "-1.00"},
      {5, 18, "0.000000000000000005"},
      {9223372036854775807LL, 0, "9223372036854775807"},
      // The most negative integer has a magnitude too.
      {-9223372036854775807LL - 1, 2, "-92233720368547758.08"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(amountFigure(c.units, c.decimals), c.text) << c.units << " " << c.decimals;
}

// A figure shares the line only if its field keeps a leading blank. In a field of 10, " 123456.78"
// fits, but "-123456.78" fills all ten characters and asks for its own line. An eleventh character
// moves the start one column left, so the right edge stays put.
TEST(PlaceAmount, RightAlignsInTheFieldOrMovesToItsOwnLine) {
  struct Case {
    long long units;
    AmountFormat format;
    int column;
    const char* text;
    int at;
    bool ownLine;
  } cases[] = {
      {150, {10, 2}, 23, "      1.50", 23, false},
      {50, {10, 2}, 23, "      0.50", 23, false},
      {-12345, {10, 2}, 23, "   -123.45", 23, false},
      {0, {10, 2}, 1, "      0.00", 1, false},
      {12345678, {10, 2}, 23, " 123456.78", 23, false},  // six integer digits still fit
      {-1234567, {10, 2}, 23, " -12345.67", 23, false},
      {123456789, {10, 2}, 23, "1234567.89", 23, true},    // seven: no blank left in front
      {-123456789, {10, 2}, 23, "-1234567.89", 22, true},  // and its sign one column left
      {-12345678, {10, 2}, 23, "-123456.78", 23, true},
      {123456789, {11, 2}, 61, " 1234567.89", 61, false},
      {150, {10, 0}, 1, "       150", 1, false},
  };
  for (const auto& c : cases) {
    const AmountPlacement p = placeAmount(c.units, c.format, c.column);
    EXPECT_EQ(p.text, c.text) << c.units;
    EXPECT_EQ(p.column, c.at) << c.units;
    EXPECT_EQ(p.ownLine, c.ownLine) << c.units;
  }
}

// printAmount and printUnits through the report output into a saved file.
class PrintAmountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart. The folder is emptied first in case an
    // earlier run with the same id left files behind.
    dir_ = std::filesystem::temp_directory_path() /
           ("korva_amount_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string fileText() const {
    // Binary mode keeps the line ends as written, since the tests compare them too.
    std::ifstream in(dir_ / "AMOUNTS.TXT", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A report saved without paper layout (no margins), or with it when `paper`.
  void openReport(ReportOutput& out, bool paper) {
    out.destination = "S";
    out.formFeed = paper ? "Y" : "N";
    out.displayToo = "N";
    out.filePrefix = dir_.string() + "/";
    out.reportFileName = "AMOUNTS.TXT";
    out.open();
  }

  std::filesystem::path dir_;
  fieldtest::Session session{""};
};

// "ACME" and six blanks lead to column 11, where the first figure fills columns 11 to 20. The
// second has seven integer digits, so it starts a new line after 20 blanks. The negative one is 11
// characters wide and starts at column 20, after 19 blanks. Each moved figure adds a line, which
// makes four.
TEST_F(PrintAmountTest, FigureWithoutRoomGoesOnItsOwnCountedLine) {
  ReportOutput out(session.frame);
  openReport(out, false);
  out.printAt("ACME", 1);
  out.printAmount(Money(150), AmountFormat{10, 2}, 11);
  out.printUnits(123456789, AmountFormat{10, 2}, 21);  // ends the line first
  out.endLine();
  out.printAt("NEG", 1);
  out.printAmount(Money(-123456789), AmountFormat{10, 2}, 21);
  out.endLine();
  EXPECT_EQ(out.lineCount, 4);
  out.close();
  EXPECT_EQ(fileText(), "ACME" + blanks(6) + "      1.50\n" + blanks(20) + "1234567.89\n" +
                            "NEG\n" + blanks(19) + "-1234567.89\n");
}

TEST_F(PrintAmountTest, AddsTheLeftMarginOnPaper) {
  session.frame.context().leftMargin = 4;
  session.frame.context().topMargin = 0;
  ReportOutput out(session.frame);
  openReport(out, true);
  out.printAmount(Money::rounded(49.5), AmountFormat{10, 2}, 1);
  out.printUnits(-12345, AmountFormat{10, 2}, 11);
  out.endLine();
  out.close();
  EXPECT_EQ(fileText(), blanks(4) + "      0.50" + "   -123.45\n");
}

}  // namespace
}  // namespace korva
