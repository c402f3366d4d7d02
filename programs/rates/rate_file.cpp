// Finding a client's rate record in the sorted part and after it.
#include <cmath>
#include <cstring>
#include <string>

#include "data/chain.h"
#include "data/mbf.h"
#include "rates.h"

namespace korva::rates {

namespace {

// Finds rate records by client number and decides which ones an organize keeps. Record 1 is the
// header, so sorted entry i is record i + 1; records added since the last organize follow the
// sorted part unsorted.
constexpr double kHighestClient = 999'999'999'999.0;

double clientOf(RecordFile& rates, long n) {
  return ClientRateRecord(rates.read(n)).rateClientNumber();
}

void requireSortedPart(RecordFile& rates, long sortedRateCount) {
  if (sortedRateCount + 1 > rates.recordCount() && sortedRateCount > 0)
    throw DataError(rates.name() + " record 1: sortedRateCount " + std::to_string(sortedRateCount) +
                    " lies past the end of the file (" + std::to_string(rates.recordCount()) +
                    " records)");
}

}  // namespace

// Only the timekeeper texts count; a rate beside three blanks does not keep a record.
bool noRates(const std::uint8_t* record) {
  for (int i = 1; i <= clientrate::kSlots; ++i)
    if (std::memcmp(record + clientrate::slotTimekeeper(i), "   ", 3) != 0) return false;
  return true;
}

bool noRates(const ClientRateRecord& r) {
  return noRates(r.data());
}

// 0 means the record is dropped. The highest client number is below 2^40, so it fits above the 24
// place bits of the organize's sort keys.
std::uint64_t keptClient(const std::uint8_t* record) {
  if (noRates(record)) return 0;
  const double v = decodeMbfDouble(record + clientrate::kClientNumber);
  if (v != std::floor(v) || v < 1 || v > kHighestClient) return 0;
  return static_cast<std::uint64_t>(v);
}

long findRateRecord(RecordFile& rates, long sortedRateCount, long long target) {
  // The maintenance rewrites the record found: the sorted part the header claims is
  // there.
  guardClaimed(rates, 1, sortedRateCount, rates, 1, clientrate::kSortedRateCount);
  const auto t = static_cast<double>(target);
  long low = 1, high = sortedRateCount;
  for (;;) {
    const long mid = (low + high) / 2;
    if (mid < 1) break;
    const double v = clientOf(rates, mid + 1);
    if (v > t) {
      high = mid - 1;
    } else if (v < t) {
      low = mid + 1;
    } else {
      return mid + 1;
    }
    if (low < high) continue;
    if (low == high && clientOf(rates, low + 1) == t) return low + 1;
    break;
  }
  for (long r = sortedRateCount + 2; r <= rates.recordCount(); ++r)
    if (clientOf(rates, r) == t) return r;
  return 0;
}

// Gives an entry number, not a record number: from 15 in 10, 20, 30 it is 2, and sortedRateCount +
// 1 if none qualifies.
long firstSortedEntryFrom(RecordFile& rates, long sortedRateCount, long long beginning) {
  requireSortedPart(rates, sortedRateCount);
  if (beginning <= 0) return 1;
  const auto t = static_cast<double>(beginning);
  long low = 1, high = sortedRateCount + 1;  // the answer lies in [low, high]
  while (low < high) {
    const long mid = low + (high - low) / 2;
    if (clientOf(rates, mid + 1) >= t)
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

}  // namespace korva::rates
