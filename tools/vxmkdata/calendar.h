// Day numbers for the generator: days since 01/01/1970 in the Gregorian calendar,
// and their MMDDYY form. Only the years 1970-2069 occur (two-digit years below 70
// are 20xx), which is all the stored dates can express.
#pragma once

#include <string>

#include "base/dates.h"

namespace korva::mkdata {

using korva::CivilDate;

inline int daysFromCivil(int y, int m, int d) {
  return static_cast<int>(korva::daysFromCivil(y, m, d));
}
inline CivilDate civilFromDays(int z) {
  return korva::civilFromDays(z);
}

inline int lastDayOfMonth(int y, int m) {
  return m == 12 ? 31 : daysFromCivil(y, m + 1, 1) - daysFromCivil(y, m, 1);
}

// "MMDDYY" of a day number.
inline std::string mmddyy(int dayNumber) {
  const CivilDate c = civilFromDays(dayNumber);
  const int yy = c.year % 100;
  std::string s(6, '0');
  s[0] = static_cast<char>('0' + c.month / 10);
  s[1] = static_cast<char>('0' + c.month % 10);
  s[2] = static_cast<char>('0' + c.day / 10);
  s[3] = static_cast<char>('0' + c.day % 10);
  s[4] = static_cast<char>('0' + yy / 10);
  s[5] = static_cast<char>('0' + yy % 10);
  return s;
}

// Day number of "MMDDYY" (two-digit years below 70 are 20xx); -1 when malformed.
inline int dayFromMmddyy(const std::string& s) {
  if (s.size() != 6) return -1;
  for (char c : s)
    if (c < '0' || c > '9') return -1;
  const int m = (s[0] - '0') * 10 + (s[1] - '0');
  const int d = (s[2] - '0') * 10 + (s[3] - '0');
  const int yy = (s[4] - '0') * 10 + (s[5] - '0');
  if (m < 1 || m > 12 || d < 1) return -1;
  const int y = yy < 70 ? 2000 + yy : 1900 + yy;
  if (d > lastDayOfMonth(y, m)) return -1;
  return daysFromCivil(y, m, d);
}

}  // namespace korva::mkdata
