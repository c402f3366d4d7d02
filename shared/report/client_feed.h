// The clients of a report section that walks the client chain: in the chosen order
// from the keyed-search position, with the selection answers applied (ClientFilter),
// and the per-station order file where the first section of a report in timekeeper
// order files the clients of later sections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/dates.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "runtime/selection.h"

namespace korva {

// The client's timekeeper of a role: 'S' secondary, 'O' originating, anything else
// (primary, working) the primary timekeeper.
int clientTimekeeper(const ClientRecord& client, char role);

// Which clients of the walk a report keeps, from the selection answers.
struct ClientFilter {
  bool alphabetical = false;
  std::string firstName = std::string(8, ' ');  // 8 characters
  std::string lastNameZ = "ZZZZZZZZ";           // ending name with trailing blanks made "Z"
  long long firstClient = 0;
  long long lastClient = 0;
  char role = 'P';  // 'P', 'S', 'O'; 'W' tests no client timekeeper
  int firstTimekeeper = 1;
  int lastTimekeeper = 1;
  char freqChoice = '3';  // '1' only freqCode, '2' all but it, '3' all
  char freqCode = ' ';

  static ClientFilter of(const SelectionAnswers& a);

  // Skip: not selected; End: past the end of the range in the walk's order (a name
  // above the ending name, or in number order a number above the ending number).
  enum class Verdict { Keep, Skip, End };
  Verdict test(const ClientRecord& client) const;
};

// Which transaction dates a report keeps: not below the beginning and not above the
// ending date, each only when it is used. Dates compare as their sortable keys
// (century digit + YYMMDD), as numbers made straight from the six stored bytes.
struct DateLimits {
  bool useBegin = false;
  std::uint64_t begin = 0;
  bool useEnd = false;
  std::uint64_t end = 0;

  // The beginning and ending date of the answers, as they are used.
  static DateLimits of(const SelectionAnswers& a);
  // Only an ending date (a cut-off), when `use`.
  static DateLimits until(bool use, const DateParts& end);

  bool limited() const { return useBegin || useEnd; }
  // A stored MMDDYY date.
  bool keeps(std::string_view mmddyy) const {
    if (!limited()) return true;
    const std::uint64_t key = storedDateKeyNumber(mmddyy);
    return !(useBegin && key < begin) && !(useEnd && key > end);
  }
};

// The per-station order file "qzord" + station + ".key": 11-byte records of client
// record and timekeeper, numbered from 1 in the order they are filed. Records are
// written in runs of kPerWrite (the rest when read or closed).
//   OFFSET WIDTH TYPE                 FIELD
//      0     8   MBF double           orderClientRecord
//      8     3   text 3, left-aligned orderTimekeeper
// It is created empty and deleted by the destructor.
class OrderFile {
 public:
  static constexpr std::size_t kLength = 11;
  OrderFile(FileSet& files, const std::string& stationSuffix);
  ~OrderFile();
  OrderFile(const OrderFile&) = delete;
  OrderFile& operator=(const OrderFile&) = delete;

  static constexpr std::size_t kPerWrite = 4096;

  void append(long clientRecord, int timekeeper);
  long written() const { return written_; }
  // Record n (from 1): client record and timekeeper.
  std::pair<long, int> read(long n);

 private:
  void flush();

  RecordFile file_;
  long written_ = 0;
  long flushed_ = 0;
  Record run_{kLength * kPerWrite};
  Record buffer_{kLength};
};

class ClientFeed {
 public:
  ClientFeed(FileSet& files, const ClientFilter& filter);

  // Positions the walk at the first client not below the beginning name or number.
  void position();
  // Walks the chain from the keyed-search position again.
  void restartWalk();

  // The next client of the walk and its record number; nothing at the end.
  std::optional<long> next(ClientRecord& client);

 private:
  FileSet& files_;
  ClientFilter filter_;
  long start_ = 0;
  std::optional<ClientWalk> walk_;
};

// Every client record in record order (ClientScan), given as ClientFeed gives the walk.
class ClientRecords {
 public:
  explicit ClientRecords(FileSet& files) : scan_(files) {}
  std::optional<long> next(ClientRecord& client) {
    if (!scan_.next(client)) return std::nullopt;
    return scan_.recordNumber();
  }

 private:
  ClientScan scan_;
};

}  // namespace korva
