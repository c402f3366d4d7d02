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
  return dayNumber(reportDate) - dayNumber(splitDate(entryDate));
}

}  // namespace korva::agedwip
