// The clients of one report section, as both reports of this program choose them.
//
// The first section walks the client chain in the chosen order from the keyed-search
// position and applies the ranges, the timekeeper and the frequency selection. In
// timekeeper order the clients that belong to a later timekeeper's section are filed
// in the per-station order file (client record and timekeeper, in walk order) during
// that first walk, and each later section only reads that file back, so the client
// file is read once per report. The working-timekeeper report instead walks the
// chain again for every section.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "data/fileset.h"
#include "data/layouts.h"

namespace korva::receipts {

// The selection answers the walk applies.
struct ClientFilter {
  bool alphabetical = false;
  std::string firstName;   // 8 characters
  std::string lastNameZ;   // ending name with trailing blanks made "Z"
  long long firstClient = 0;
  long long lastClient = 0;
  char kind = 'P';         // 'P', 'S', 'O'; 'W' = no client timekeeper test
  int firstTimekeeper = 1;
  int lastTimekeeper = 1;
  char freqChoice = '3';
  char freqCode = ' ';
};

// The client's timekeeper of the chosen kind (primary for 'W').
int clientTimekeeper(const ClientRecord& client, char kind);

// The per-station order file: 11-byte records of client record and timekeeper.
//   OFFSET WIDTH TYPE                 FIELD
//      0     8   MBF double           orderClientRecord
//      8     3   text 3, left-aligned orderTimekeeper
class OrderFile {
 public:
  static constexpr std::size_t kLength = 11;
  OrderFile(FileSet& files, const std::string& stationSuffix);
  ~OrderFile();  // deletes the file
  OrderFile(const OrderFile&) = delete;
  OrderFile& operator=(const OrderFile&) = delete;

  void append(long clientRecord, int timekeeper);
  long written() const { return written_; }
  // Record n (from 1): client record and timekeeper.
  std::pair<long, int> read(long n);

 private:
  RecordFile file_;
  long written_ = 0;
  Record buffer_{kLength};  // reused: later sections read the file many times
};

class ClientFeed {
 public:
  // `order` may be null when the report never files clients (working timekeeper).
  ClientFeed(FileSet& files, const ClientFilter& filter, OrderFile* order);

  // Positions the walk at the first client not below the beginning name or number.
  void position();
  // Starts a section that reads the clients filed for timekeeper t (later sections).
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

}  // namespace korva::receipts
