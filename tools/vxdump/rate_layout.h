// "qzclrate.dta": the client rate file, 176-byte records, as the tools read and
// write it. (The data library has no layout class for this file; the tools keep
// their own here.)
//
// Record 1 (header):
//   OFFSET WIDTH TYPE           FIELD
//      0     8   count text 8   sortedRateCount   records 2 .. count + 1 are sorted
//      8   168   text 168       -                 blanks
// Records 2 ..:
//      0     8   MBF double     rateClientNumber  stored client number
//   8 + 7(i-1)  3 text 3        rateTimekeeper i  "007"; blanks = empty slot
//  11 + 7(i-1)  4 MBF single    rateAmount i      hundredths
#pragma once

#include <cstddef>
#include <string>

#include "record.h"

namespace korva::tools {

namespace rate {
inline constexpr std::size_t kLength = 176;
inline constexpr std::size_t kSortedRateCount = 0;
inline constexpr std::size_t kCountWidth = 8;
inline constexpr std::size_t kClientNumber = 0;
inline constexpr int kSlots = 24;
inline constexpr std::size_t kSlotSize = 7;
inline constexpr std::size_t slotTimekeeper(int i) { return 8 + kSlotSize * static_cast<std::size_t>(i - 1); }
inline constexpr std::size_t slotRate(int i) { return 11 + kSlotSize * static_cast<std::size_t>(i - 1); }
}  // namespace rate

class RateRecord : public Record {
 public:
  RateRecord() : Record(rate::kLength) {}
  explicit RateRecord(Record r) : Record(std::move(r)) {}

  // Header view.
  long sortedRateCount() const {
    return static_cast<long>(count(rate::kSortedRateCount, rate::kCountWidth));
  }
  void setSortedRateCount(long v) {
    setCount(rate::kSortedRateCount, rate::kCountWidth, v);
    setText(rate::kCountWidth, rate::kLength - rate::kCountWidth, "");
  }

  // Client view.
  double rateClientNumber() const { return mbfDouble(rate::kClientNumber); }
  void setRateClientNumber(long long v) { setWholeDouble(rate::kClientNumber, v); }
  std::string slotTimekeeper(int i) const { return text(rate::slotTimekeeper(i), 3); }
  long long slotRate(int i) const { return wholeSingle(rate::slotRate(i)); }
  bool slotEmpty(int i) const { return slotTimekeeper(i) == "   "; }
  // Timekeeper n as "007" with its rate; n = 0 empties the slot.
  void setSlot(int i, int timekeeper, long long rateHundredths) {
    if (timekeeper == 0) {
      setText(rate::slotTimekeeper(i), 3, "");
      setWholeSingle(rate::slotRate(i), 0);
      return;
    }
    std::string t = std::to_string(timekeeper);
    setText(rate::slotTimekeeper(i), 3, std::string(3 - t.size(), '0') + t);
    setWholeSingle(rate::slotRate(i), rateHundredths);
  }
  // The empty template: client number 0 and 24 empty slots.
  void clearAll() {
    setWholeDouble(rate::kClientNumber, 0);
    for (int i = 1; i <= rate::kSlots; ++i) setSlot(i, 0, 0);
  }
};

}  // namespace korva::tools
