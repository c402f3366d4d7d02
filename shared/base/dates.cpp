// Dates in their three forms and the day-number arithmetic.
#include "base/dates.h"

#include <string>

#include "base/text.h"

namespace korva {

// A part's number as VAL reads it; damaged text reads as 0, never as an overflow.
int datePartValue(std::string_view part) {
  std::size_t i = 0;
  while (i < part.size() && part[i] == ' ') ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '-' || part[i] == '+')) negative = part[i++] == '-';
  long v = 0;
  for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
    v = v * 10 + (part[i] - '0');
    if (v > 1000000) return 0;
  }
  return static_cast<int>(negative ? -v : v);
}

// Days from 1970-01-01 of a Gregorian date (month 1-12), by the civil-from-days
// arithmetic: years counted from March so that the leap day falls last.
long daysFromCivil(long y, long m, long d) {
  y -= m <= 2 ? 1 : 0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;                                   // 0..399
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // 0..365
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // 0..146096
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;                                       // 0..146096
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0..365
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), static_cast<int>(m),
                   static_cast<int>(d)};
}

std::string DateParts::key() const {
  return dateKey(year, month, day);
}

std::string DateParts::iso() const {
  return (datePartValue(year) < 70 ? "20" : "19") + year + "-" + month + "-" + day;
}

DateParts splitDate(std::string_view mmddyy) {
  const std::string text = padRight(mmddyy, 6);
  return DateParts{text.substr(0, 2), text.substr(2, 2), text.substr(4, 2)};
}

std::string dateKey(std::string_view year, std::string_view month, std::string_view day) {
  return (datePartValue(year) < 70 ? "1" : "0") + std::string(year) + std::string(month) +
         std::string(day);
}

std::string storedDateKey(std::string_view mmddyy) {
  return splitDate(mmddyy).key();
}

std::uint64_t dateKeyNumber(std::string_view key) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < 7; ++i)
    n = (n << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  return n;
}

std::uint64_t storedDateKeyNumber(std::string_view mmddyy) {
  char text[6];
  for (std::size_t i = 0; i < 6; ++i) text[i] = i < mmddyy.size() ? mmddyy[i] : ' ';
  const std::string_view year(text + 4, 2);
  std::uint64_t n = datePartValue(year) < 70 ? '1' : '0';
  for (std::size_t i : {4, 5, 0, 1, 2, 3}) n = (n << 8) | static_cast<unsigned char>(text[i]);
  return n;
}

namespace {

long dayNumberOf(std::string_view month, std::string_view day, std::string_view year) {
  const int yy = datePartValue(year);
  const long y0 = yy < 70 ? 2000 + yy : 1900 + yy;
  // A damaged month still gives a number, never a crash: it is folded into the year.
  long m = datePartValue(month) - 1;
  const long y = y0 + (m >= 0 ? m / 12 : (m - 11) / 12);
  m = ((m % 12) + 12) % 12 + 1;
  return daysFromCivil(y, m, datePartValue(day)) + 1;
}

}  // namespace

long dayNumber(const DateParts& date) {
  return dayNumberOf(date.month, date.day, date.year);
}

long storedDayNumber(std::string_view mmddyy) {
  // As splitDate: the text blank-padded to six characters, then its three pairs.
  char text[6];
  for (std::size_t i = 0; i < 6; ++i) text[i] = i < mmddyy.size() ? mmddyy[i] : ' ';
  return dayNumberOf({text, 2}, {text + 2, 2}, {text + 4, 2});
}

}  // namespace korva
