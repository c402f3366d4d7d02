#include "aging.h"

namespace korva::agedwip {

int agingPeriod(long age) {
  // INT rounds down: age 0 gives INT(-1 / 30) = -1, which is period 0 as well.
  const long shifted = age - 1;
  const long index = shifted >= 0 ? shifted / 30 : -1;
  if (index < 0) return 0;
  if (index == 4 || index == 5) return 4;
  if (index > 5) return 5;
  return static_cast<int>(index);
}

long ageInDays(const DateParts& reportDate, std::string_view entryDate) {
  return dayNumber(reportDate) - storedDayNumber(entryDate);
}

namespace {
// The value of `text` when it is all digits, otherwise -1.
long digitsValue(std::string_view text) {
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}
}  // namespace

CutOff::CutOff(const std::string& key) : key_(key) {
  if (key.size() == 7) number_ = digitsValue(key);
}

bool CutOff::admits(std::string_view mmddyy) const {
  if (number_ >= 0 && mmddyy.size() == 6) {
    const long v = digitsValue(mmddyy);
    if (v >= 0) {
      // C + YY + MM + DD from MMDDYY: keys of seven digits order as their numbers.
      const long yy = v % 100;
      const long key = (yy < 70 ? 1000000 : 0) + yy * 10000 + v / 100;
      return key <= number_;
    }
  }
  return storedDateKey(mmddyy) <= key_;
}

}  // namespace korva::agedwip
