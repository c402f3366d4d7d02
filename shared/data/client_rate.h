// "qzclrate.dta": the client rate file (special hourly rates per client and
// timekeeper), 176-byte records.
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

#include "data/record.h"

namespace korva {

namespace clientrate {
inline constexpr std::size_t kLength = 176;
inline constexpr std::size_t kSortedRateCount = 0;
inline constexpr std::size_t kCountWidth = 8;
inline constexpr std::size_t kClientNumber = 0;
inline constexpr int kSlots = 24;
inline constexpr std::size_t kSlotSize = 7;
inline constexpr std::size_t slotTimekeeper(int i) { return 8 + kSlotSize * static_cast<std::size_t>(i - 1); }
inline constexpr std::size_t slotRate(int i) { return 11 + kSlotSize * static_cast<std::size_t>(i - 1); }
}  // namespace clientrate

class ClientRateRecord : public Record {
 public:
  ClientRateRecord() : Record(clientrate::kLength) {}
  explicit ClientRateRecord(Record r) : Record(std::move(r)) {}

  // Header view.
  long sortedRateCount() const {
    return static_cast<long>(count(clientrate::kSortedRateCount, clientrate::kCountWidth));
  }
  void setSortedRateCount(long v) {
    setCount(clientrate::kSortedRateCount, clientrate::kCountWidth, v);
    setText(clientrate::kCountWidth, clientrate::kLength - clientrate::kCountWidth, "");
  }

  // Client view.
  double rateClientNumber() const { return mbfDouble(clientrate::kClientNumber); }
  void setRateClientNumber(long long v) { setWholeDouble(clientrate::kClientNumber, v); }
  std::string slotTimekeeper(int i) const { return text(clientrate::slotTimekeeper(i), 3); }
  long long slotRate(int i) const { return wholeSingle(clientrate::slotRate(i)); }
  bool slotEmpty(int i) const { return slotTimekeeper(i) == "   "; }
  // Timekeeper n as "007" with its rate; n = 0 empties the slot.
  void setSlot(int i, int timekeeper, long long rateHundredths) {
    if (timekeeper == 0) {
      setText(clientrate::slotTimekeeper(i), 3, "");
      setWholeSingle(clientrate::slotRate(i), 0);
      return;
    }
    std::string t = std::to_string(timekeeper);
    setText(clientrate::slotTimekeeper(i), 3, std::string(3 - t.size(), '0') + t);
    setWholeSingle(clientrate::slotRate(i), rateHundredths);
  }
  // The empty template: client number 0 and 24 empty slots.
  void clearAll() {
    setWholeDouble(clientrate::kClientNumber, 0);
    for (int i = 1; i <= clientrate::kSlots; ++i) setSlot(i, 0, 0);
  }
};

}  // namespace korva
