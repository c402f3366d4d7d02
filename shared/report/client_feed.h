// The clients of one report section.
//
// The first section walks the client chain in the chosen order from the keyed-search
// position and applies the selection answers (ClientFilter). In timekeeper order the
// clients that belong to a later timekeeper's section are filed in the per-station
// order file (client record and timekeeper, in walk order) during that first walk, and
// each later section only reads that file back, so the client chain is walked once per
// report. A report by working timekeeper instead walks the chain again for every
// section.
#pragma once

#include <optional>
#include <string>
#include <utility>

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
  char role = 'P';      // 'P', 'S', 'O'; 'W' tests no client timekeeper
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

// The per-station order file "qzord" + station + ".key": 11-byte records of client
// record and timekeeper, numbered from 1 in the order they are filed.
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

  void append(long clientRecord, int timekeeper);
  long written() const { return written_; }
  // Record n (from 1): client record and timekeeper.
  std::pair<long, int> read(long n);

 private:
  RecordFile file_;
  long written_ = 0;
  Record buffer_{kLength};
};

class ClientFeed {
 public:
  // `order` may be null when the report never files clients (working timekeeper).
  ClientFeed(FileSet& files, const ClientFilter& filter, OrderFile* order);

  // Positions the walk at the first client not below the beginning name or number.
  void position();
  // Starts a section that reads the clients filed for timekeeper t.
  void startFiledSection(int t);
  // Starts a section that walks the chain from the keyed-search position again.
  void restartWalk();

  // The next client of the section and its record number; nothing at the end.
  std::optional<long> next(ClientRecord& client);
  // True when the current section reads the order file.
  bool readingFiled() const { return filed_; }

 private:
  FileSet& files_;
  ClientFilter filter_;
  OrderFile* order_;
  long start_ = 0;
  std::optional<ClientWalk> walk_;
  bool filed_ = false;
  int filedTimekeeper_ = 0;
  long orderPos_ = 0;
};

}  // namespace korva
