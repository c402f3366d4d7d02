// The six aging periods: the period of an age, and the age of an entry date against
// the report date across month ends, leap days and the 1970 century pivot.
#include "aging.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace korva::agedwip {
namespace {

TEST(Aging, PeriodOfAnAge) {
  const struct {
    long age;
    int period;
  } cases[] = {
      {-400, 0}, {-1, 0}, {0, 0},   {1, 0},   {30, 0},  {31, 1},  {60, 1},  {61, 2},
      {90, 2},   {91, 3}, {120, 3}, {121, 4}, {150, 4}, {180, 4}, {181, 5}, {36500, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(agingPeriod(c.age), c.period) << "age " << c.age;
}

TEST(Aging, AgeOfAnEntryAgainstTheReportDate) {
  const struct {
    const char* report;
    const char* entry;
    long age;
  } cases[] = {
      // Report date 03/15/24; February 2024 has 29 days.
      {"031524", "031524", 0},
      {"031524", "031424", 1},
      {"031524", "021424", 30},
      {"031524", "021324", 31},
      {"031524", "011524", 60},
      {"031524", "011424", 61},
      {"031524", "121623", 90},
      {"031524", "121523", 91},
      {"031524", "111623", 120},
      {"031524", "111523", 121},
      {"031524", "101723", 150},
      {"031524", "091723", 180},
      {"031524", "091623", 181},
      {"031524", "031624", -1},
      // Across the pivot: 99 is 1999 and 00 is 2000.
      {"010500", "120699", 30},
      {"010500", "120599", 31},
      {"010500", "070899", 181},
      // 69 is 2069 and 70 is 1970: 100 years of 365 days and 25 leap days, less a day.
      {"010570", "123169", -36520},
      {"123169", "010170", 36524},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ageInDays(splitDate(c.report), c.entry), c.age) << c.report << " " << c.entry;
}

// An Ager gives every entry date the period of its age, whatever dates it met before:
// fourteen years of days, more dates than it keeps, forwards, backwards and mixed.
TEST(Aging, AgerKeepsThePeriodOfEachDate) {
  const DateParts report = splitDate("031524");
  std::vector<std::string> dates;
  for (long d = daysFromCivil(2012, 1, 1); d <= daysFromCivil(2026, 1, 1); ++d) {
    const CivilDate c = civilFromDays(d);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d", c.month, c.day, c.year % 100);
    dates.emplace_back(text);
  }
  Ager ager(report);
  auto check = [&](const std::string& date) {
    ASSERT_EQ(ager.period(date), agingPeriod(ageInDays(report, date))) << date;
  };
  for (const std::string& date : dates) check(date);
  for (auto it = dates.rbegin(); it != dates.rend(); ++it) check(*it);
  for (std::size_t i = 0; i < dates.size(); ++i) check(dates[i * 7919 % dates.size()]);
  for (const char* damaged : {"12 524", "0315", "", "AB1524"}) check(damaged);
}

// The cut-off (key 1240320) admits a date when its key is not above it, across the
// century pivot, and for damaged dates by the key text ("12  24" is 12412__, above).
TEST(Aging, CutOffAdmitsDatesNotAfterIt) {
  const CutOff cut(DateParts{"03", "20", "24"}.key());
  const struct {
    const char* date;
    bool admitted;
  } cases[] = {
      {"032024", true},  {"032124", false}, {"031524", true},  {"123199", true},  {"010170", true},
      {"123169", false}, {"010125", false}, {"12  24", false}, {"AB1224", false}, {"0320", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut.admits(c.date), c.admitted) << c.date;
  }
}

}  // namespace
}  // namespace korva::agedwip
