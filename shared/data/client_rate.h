// "qzclrate.dta": the client rate file (special hourly rates per client and
// timekeeper), 176-byte records. Record 1 is the header (records 2 .. sortedRateCount
// + 1 are sorted by client); each later record holds one client's rates in 24 slots.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "data/field.h"
#include "data/record.h"

namespace korva {

namespace clientrate {
inline constexpr RecordField kSortedRateCount{"sortedRateCount", 0, 8,
                                              FieldKind::Count};             // record 1
inline constexpr RecordField kHeaderBlanks{"", 8, 168, FieldKind::NotUsed};  // written as blanks
inline constexpr std::array kHeaderFields{kSortedRateCount, kHeaderBlanks};
inline constexpr RecordField kRateClientNumber{"rateClientNumber", 0, 8, FieldKind::ClientNumber};
inline constexpr int kSlots = 24;
inline constexpr std::size_t kSlotSize = 7;
// Slot i (1-24) of a client's record: rateTimekeeper i (text 3, "007"; blanks = empty
// slot) and rateAmount i (MBF single, hundredths). The whole table is built by
// clientRateFields() (layouts.cpp) from these two.
inline constexpr RecordField kSlotTimekeeper{"rateTimekeeper", 8, 3, FieldKind::Text};
inline constexpr RecordField kSlotRate{"rateAmount", 11, 4, FieldKind::AmountSingle};
inline constexpr std::size_t kLength = layoutLength(kHeaderFields);
static_assert(kLength == 176 && checkLayout(kHeaderFields, kLength));
inline constexpr std::size_t kClientNumber = kRateClientNumber.offset;
inline constexpr std::size_t kCountWidth = kSortedRateCount.width;
inline constexpr std::size_t slotTimekeeper(int i) {
  return kSlotTimekeeper.offset + kSlotSize * static_cast<std::size_t>(i - 1);
}
inline constexpr std::size_t slotRate(int i) {
  return kSlotRate.offset + kSlotSize * static_cast<std::size_t>(i - 1);
}
static_assert(kRateClientNumber.end() == kSlotTimekeeper.offset &&
              kSlotTimekeeper.end() == kSlotRate.offset &&
              kSlotRate.end() - kSlotTimekeeper.offset == kSlotSize &&
              slotRate(kSlots) + kSlotRate.width == kLength);
}  // namespace clientrate

class ClientRateRecord : public Record {
 public:
  ClientRateRecord() : Record(clientrate::kLength) {}
  explicit ClientRateRecord(Record r) : Record(std::move(r)) {}

  // Header view.
  long sortedRateCount() const { return static_cast<long>(get<clientrate::kSortedRateCount>()); }
  void setSortedRateCount(long v) {
    set<clientrate::kSortedRateCount>(v);
    setText(clientrate::kHeaderBlanks.offset, clientrate::kHeaderBlanks.width, "");
  }

  // Client view.
  double rateClientNumber() const { return mbfDouble(clientrate::kRateClientNumber); }
  void setRateClientNumber(long long v) { set<clientrate::kRateClientNumber>(v); }
  std::string slotTimekeeper(int i) const {
    return text(clientrate::slotTimekeeper(i), clientrate::kSlotTimekeeper.width);
  }
  long long slotRate(int i) const { return wholeSingle(clientrate::slotRate(i)); }
  bool slotEmpty(int i) const { return slotTimekeeper(i) == "   "; }
  // Timekeeper n as "007" with its rate; n = 0 empties the slot.
  void setSlot(int i, int timekeeper, long long rateHundredths) {
    if (timekeeper == 0) {
      setText(clientrate::slotTimekeeper(i), clientrate::kSlotTimekeeper.width, "");
      setWholeSingle(clientrate::slotRate(i), 0);
      return;
    }
    std::string t = std::to_string(timekeeper);
    setText(clientrate::slotTimekeeper(i), clientrate::kSlotTimekeeper.width,
            std::string(3 - t.size(), '0') + t);
    setWholeSingle(clientrate::slotRate(i), rateHundredths);
  }
  // The empty template: client number 0 and 24 empty slots.
  void clearAll() {
    setWholeDouble(clientrate::kClientNumber, 0);
    for (int i = 1; i <= clientrate::kSlots; ++i) setSlot(i, 0, 0);
  }
};

}  // namespace korva
