// Dates: stored MMDDYY, shown MM/DD/YY, compared through the key C + YYMMDD where
// C is "1" for two-digit years below 70 (20xx) and "0" otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korva {

struct DateParts {
  std::string month = "01";
  std::string day = "01";
  std::string year = "00";

  std::string shown() const { return month + "/" + day + "/" + year; }
  std::string stored() const { return month + day + year; }
  // ISO 8601, YYYY-MM-DD: a year below 70 is of the 2000s, as in key().
  std::string iso() const;
  std::string key() const;
};

// The number in a date part as VAL reads it (leading digits; damaged text reads as 0).
int datePartValue(std::string_view part);

DateParts splitDate(std::string_view mmddyy);
std::string dateKey(std::string_view year, std::string_view month, std::string_view day);
// Key of a stored MMDDYY date.
std::string storedDateKey(std::string_view mmddyy);
// The same keys as numbers that compare as the key texts do (the seven characters
// packed in order), made without building a string: for dates compared by the
// million in a report's loops.
std::uint64_t dateKeyNumber(std::string_view key);
std::uint64_t storedDateKeyNumber(std::string_view mmddyy);
// The Gregorian calendar by day numbers: days from 01/01/1970 and back.
struct CivilDate {
  int year;
  int month;  // 1-12
  int day;    // 1-31
};
long daysFromCivil(long year, long month, long day);
CivilDate civilFromDays(long days);

// Days since 12/31/1969 of a date (Gregorian; years below 70 are 20xx), for aging.
long dayNumber(const DateParts& date);
// dayNumber(splitDate(mmddyy)), made without building strings.
long storedDayNumber(std::string_view mmddyy);

}  // namespace korva
