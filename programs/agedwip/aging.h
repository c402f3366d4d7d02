// The six fixed aging periods of work in process, by entry date against the report
// date: 0 "0-30", 1 "31-60", 2 "61-90", 3 "91-120", 4 "121-180", 5 "181+days".
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/dates.h"

namespace korva::agedwip {

inline constexpr int kPeriods = 6;

// Period of an entry `age` days old: INT((age - 1) / 30), taken as 0 when negative (an
// entry dated on or after the report date), 4 for 4 and 5, and 5 above 5.
int agingPeriod(long age);

// Days from the entry date (stored MMDDYY) to the report date in the Gregorian
// calendar; two-digit years below 70 are 20xx. Negative for a later entry.
long ageInDays(const DateParts& reportDate, std::string_view entryDate);

// The period of entries by their stored date against one report date. The entries of
// a report fall on a few thousand dates: the periods of the dates met are kept in a
// table by the date's bytes.
class Ager {
 public:
  explicit Ager(const DateParts& reportDate) : report_(dayNumber(reportDate)) {}
  int period(std::string_view mmddyy) {
    if (mmddyy.size() != 6) return agingPeriod(report_ - storedDayNumber(mmddyy));
    std::uint64_t key = 0;
    std::memcpy(&key, mmddyy.data(), 6);
    key |= std::uint64_t{1} << 63;  // no slot holds it before it is met
    Slot& slot = slots_[(key * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits)];
    if (slot.key != key) {
      slot.key = key;
      slot.period = agingPeriod(report_ - storedDayNumber(mmddyy));
    }
    return slot.period;
  }

 private:
  static constexpr int kSlotBits = 12;
  struct Slot {
    std::uint64_t key = 0;
    int period = 0;
  };
  long report_;
  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << kSlotBits);
};

// A stored date against a cut-off key (C + YYMMDD): whether it is not after it, as
// the keys compare. Dates of six digits are compared as numbers without building
// their key; anything else goes through the key text.
class CutOff {
 public:
  explicit CutOff(const std::string& key);
  bool admits(std::string_view mmddyy) const;

 private:
  std::string key_;
  long number_ = -1;  // the key as a number when it is all digits
};

// The period headings and the columns they start at on the heading line.
struct PeriodHeading {
  const char* text;
  const char* rule;
  int column;
};
inline constexpr std::array<PeriodHeading, kPeriods> kPeriodHeadings{{
    {"0-30", "----", 16},
    {"31-60", "-----", 25},
    {"61-90", "-----", 35},
    {"91-120", "------", 44},
    {"121-180", "-------", 53},
    {"181+days", "--------", 62},
}};

}  // namespace korva::agedwip
