// The figures of the clients filed in the order file, kept beside it.
//
// In timekeeper order the first section adds up every client of the range and files
// the clients of later timekeepers. Adding a client up again in its own section would
// walk its transaction chains a second time, one scattered read per entry; the first
// section keeps what it added up here instead, in the order of the order file, and a
// later section takes the client's figures from it.
//
// Entries of 11 + 8 x count bytes, one per filed client, in the order of the order file:
//   OFFSET WIDTH TYPE            FIELD
//      0     8   MBF double      client record (as orderClientRecord)
//      8     3   count text 3    timekeeper (as orderTimekeeper)
//     11   8 x n MBF doubles     the client's figures in hundredths
// kPerRecord entries make one record of the file, written when it is full (or when
// the first later section starts), so filing costs one write per record, not one per
// client. The file is opened and its name removed at once: it lives only as long as
// the report holds it open, and no other program ever sees it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/money.h"
#include "data/recordfile.h"
#include "runtime/context.h"

namespace korva {

// The order file's name with ".amt" for ".key" ("qzord01.amt").
std::string filedFiguresPath(const MenuContext& context);

class FiledFigures {
 public:
  static constexpr std::size_t kPerRecord = 128;

  // Creates the file at `path` (emptied when it exists) for entries of `count`
  // figures, and removes its name.
  FiledFigures(const std::string& path, std::size_t count, ErrorTrap* trap);

  std::size_t count() const { return count_; }
  // A figure beyond 2^53 (which an 8-byte number does not hold exactly) is damage
  // of the client: DataError naming its record.
  void append(long clientRecord, int timekeeper, std::span<const Money> figures);
  // Starts reading back the clients filed for timekeeper t.
  void startSection(int t);
  // The figures of the next client filed for the section's timekeeper into `out`
  // (count() of them), which must be `clientRecord` (the client the order file gave);
  // false when it is not, and the caller adds the client up again.
  bool next(long clientRecord, std::span<Money> out);
  long written() const { return written_; }

 private:
  void flush();

  std::size_t count_;
  std::size_t entry_;
  RecordFile file_;
  Record batch_;            // the record being filled
  Record buffer_;           // the record being read back
  long batchRecord_ = 0;    // record number in buffer_, 0 for none
  long written_ = 0;        // entries filed
  long flushed_ = 0;        // entries written to the file
  long position_ = 0;
  int timekeeper_ = 0;
};

}  // namespace korva
