// The amounts of the clients filed in the order file, kept beside it.
//
// In timekeeper order the first section adds up every client of the range and files
// the clients of later timekeepers. Each later section used to walk those clients'
// transaction chains again; their entries are scattered over the large files, so
// that meant one scattered read per entry a second time. The first section keeps
// what it added up here instead, in the same order as the order file, and a later
// section takes a client's amounts from it.
//
// Entries of 59 bytes, one per filed client, in the order of the order file:
//   OFFSET WIDTH TYPE            FIELD
//      0     8   MBF double      client record (as orderClientRecord)
//      8     3   count text 3    timekeeper (as orderTimekeeper)
//     11    48   6 MBF doubles   the client's amounts in hundredths
// kPerRecord entries make one record of the file, written when it is full (or when
// the first later section starts), so filing costs one write per record, not one
// per client. The file is opened and removed at once: it lives only as long as the
// report holds it open, and no other program ever sees it.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "runtime/context.h"
#include "base/error.h"
#include "data/recordfile.h"

namespace korva::receipts {

// The order file's name with ".amt" for ".key" ("qzord01.amt").
std::string filedAmountsPath(const MenuContext& context);

class FiledAmounts {
 public:
  static constexpr std::size_t kAmounts = 6;
  static constexpr std::size_t kEntry = 11 + 8 * kAmounts;
  static constexpr std::size_t kPerRecord = 128;
  using Amounts = std::array<long long, kAmounts>;

  // Creates the file at `path` (emptied when it exists) and removes its name.
  FiledAmounts(const std::string& path, ErrorTrap* trap);

  void append(long clientRecord, int timekeeper, const Amounts& amounts);
  // Starts reading back the clients filed for timekeeper t.
  void startSection(int t);
  // The amounts of the next client filed for the section's timekeeper, which must
  // be `clientRecord` (the client the order file gave); nothing when it is not,
  // and the caller adds the client up again.
  std::optional<Amounts> next(long clientRecord);
  long written() const { return written_; }

 private:
  void flush();

  RecordFile file_;
  Record batch_{kEntry * kPerRecord};  // the record being filled
  Record buffer_{kEntry * kPerRecord};   // the record being read back
  long batchRecord_ = 0;                 // record number in buffer_, 0 for none
  long written_ = 0;                     // entries filed
  long flushed_ = 0;                     // entries written to the file
  long position_ = 0;
  int timekeeper_ = 0;
};

}  // namespace korva::receipts
