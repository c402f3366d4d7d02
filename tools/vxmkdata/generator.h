// The sample-firm generator behind vxmkdata: a complete, consistent data directory
// for a fictional law firm, the same bytes for the same seed.
//
// The firm is simulated client by client over the two years before its fixed
// "today": fees and costs are entered, month-end (or quarter-end ...) bills take the
// unbilled work, payments arrive and are applied to the bills, posted payments get
// their allocation chains and feed the receipt allocation totals; payments after the
// last statement update stay unposted in the cost/payment file. Records are built
// through the data library's layout accessors and written sequentially in large
// blocks, so a firm of 100,000 clients takes seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/context.h"

namespace korva::mkdata {

struct Options {
  std::string dir;  // data directory; must exist
  long clients = 200;
  std::uint64_t seed = 1;
  int station = 1;
  // A firm whose indexes carry the flaws the searches cope with, for tests: the
  // clients added last missing from both, one stale key in each. Without it the
  // indexes list every client under its current key.
  bool staleKeys = false;
  // Told, after each block of clients is written, how many are done of how many.
  std::function<void(long done, long total)> progress = {};
};

inline constexpr long kMaxClients = 500000;
// The firm's today (MMDDYY). The data is dated over the two years before it, so the
// reports age it the same way whatever the system date is.
inline constexpr const char* kFirmToday = "122226";
// Last statement update: payments up to this day are posted to the ledger.
inline constexpr const char* kFirmLastUpdate = "121526";

// What was written, for the summary line and the tests.
struct FirmShape {
  long clients = 0;
  long baseClients = 0;   // distinct whole client numbers
  long lateClients = 0;   // added last (after the indexes were built, with staleKeys)
  long emptyClients = 0;  // neither fees nor costs
  long progressClients = 0;
  long timekeepers = 0;
  int deletedTimekeeper = 0;
  int transCodes = 0;
  int deletedTransCode = 0;
  int categories = 0;
  long fees = 0, feeDescs = 0, costs = 0, costDescs = 0;
  long ledger = 0, bills = 0, payments = 0, deletedPayments = 0;
  long unpostedPayments = 0;
  long paymentAllocations = 0, receiptAllocations = 0;
  long transfers = 0;
  long rateRecords = 0, sortedRates = 0;
  long numberKeys = 0, nameKeys = 0;
  long long staleNumberKey = 0;  // the stale key value in qzclient.key
  std::string staleNameKey;      // the stale key in qzname.key
};

// Writes the data files into options.dir (existing files of the set are replaced).
// Throws IoError when a file cannot be written.
FirmShape generateFirm(const Options& options);

// The menu context matching the generated firm, its data in `dataPath` and its printer file
// `dataPath` + "printer.out". vxmkdata writes it beside the data with dataPath "./", which
// names the folder of the context file, so the firm's folder can be moved or copied.
MenuContext firmContext(const Options& options, const FirmShape& shape,
                        const std::string& dataPath);

// The names of the files generateFirm writes.
const std::vector<std::string>& dataFileNames();

}  // namespace korva::mkdata
