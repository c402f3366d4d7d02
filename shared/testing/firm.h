// The test firm: a data set in a temporary directory built through the data library,
// with a menu context that points at it. Entries are given by named fields; what the
// field set does not name can be set on the record itself through `more`.
//
//   korva::testing::TestFirm firm;
//   firm.timekeeper(1, "ADAMS, JOHN", "JA");
//   const long acme = firm.client({.number = 10001, .name = "ACME TOOLS", .primary = 1});
//   firm.fee(acme, {.timekeeper = 1, .date = "031524", .hours = 150, .rate = 10000,
//                   .amount = 15000});
//   firm.cost(acme, {.kind = '1', .date = "031024", .amount = 5000});      // a payment
//   firm.ledger(acme, {.date = "020124", .feesBilled = 15000, .feesDue = 15000});  // a bill
//   firm.ledger(acme, {.type = 'R', .date = "031024", .amount = 5000});    // a payment
//   firm.fee(acme, {.amount = 100, .more = [](FeeRecord& f) { f.setFeeCategory(4); }});
//   firm.finish();             // client chains by number and name, both indexes
//
//   HeadlessResult r = runScript(firm.context, "<Enter>...", job);   // headless.h
//   EXPECT_EQ(firm.read("OUT.TXT"), expected);
//
// Designated initialisers must follow the order the fields are declared in below.
// Client records are numbered in the order they are added (1, 2 ...); entries are
// appended at the tail of the client's chain, so a client's fees read back in the
// order given. Dates are MMDDYY; amounts, hours and rates whole hundredths.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/fileset.h"
#include "data/layouts.h"
#include "data/operations.h"
#include "runtime/context.h"
#include "testing/files.h"

namespace korva::testing {

struct ClientFields {
  long long number = 0;  // as stored: 10001 is 100.01 with 2 decimals
  std::string name = {};
  std::string sortName = {};  // "" = the first 8 characters of the name
  std::string re = {};        // reDescription
  int primary = 0;            // timekeepers
  int secondary = 0;
  int originating = 0;
  int category = 0;
  char billingFrequency = 'M';
  std::function<void(ClientRecord&)> more = {};
};

struct FeeFields {
  int timekeeper = 1;
  std::string date = "010124";
  long long hours = 0;
  long long rate = 0;
  long long amount = 0;
  char status = ' ';  // "D" billed
  char kind = '0';    // "6" progress fee
  char billCode = '0';
  int transCode = 0;
  char transferred = 'N';
  std::function<void(FeeRecord&)> more = {};
};

struct CostFields {
  char kind = '0';  // "1", "2", "3" a payment; anything else a cost
  std::string date = "010124";
  long long amount = 0;
  char status = 'P';
  char costType = 'E';  // "E" expense, else advance
  long long base = 0;   // baseAmount
  char billCode = '0';
  long applyTo = 0;  // applyToStatement
  char transferred = 'N';
  std::function<void(CostRecord&)> more = {};
};

// A bill (type ' '), a payment ('R', 'F', 'C') or an adjustment ('W').
struct LedgerFields {
  char type = ' ';
  std::string date = "010124";
  char status = 'P';
  std::string subtype = "  ";
  long long amount = 0;  // payment: paymentAmount; adjustment: adjustmentAmount
  long long unapplied = 0;
  long applyTo = 0;    // payment: applyToStatement
  long statement = 0;  // bill: statementNumber
  long long feesBilled = 0;
  long long feesDue = 0;
  long long expensesBilled = 0;
  long long expensesDue = 0;
  long long advancesBilled = 0;
  long long advancesDue = 0;
  char progress = ' ';  // bill: "P" progress bill
  std::function<void(LedgerRecord&)> more = {};
};

class TestFirm {
 public:
  // Every file of the set, empty, open read-write; the context of a station 1 at the
  // firm "BAKER & PARTNERS" on 03/15/24, printing to "printer.out" in the firm.
  TestFirm();
  TestFirm(const TestFirm&) = delete;
  TestFirm& operator=(const TestFirm&) = delete;

  void timekeeper(int n, std::string_view name, std::string_view initials = "");
  // The client's record number.
  long client(const ClientFields& fields);
  // The entry's record number.
  long fee(long clientRecord, const FeeFields& fields);
  long cost(long clientRecord, const CostFields& fields);
  long ledger(long clientRecord, const LedgerFields& fields);
  // Links the client chains and writes both indexes; call once the clients exist.
  void finish();

  // Rewrites an index with exactly these entries (keyCount = `keyCount`, or the number
  // of entries when negative): (stored number, record) and (sort name, record).
  void writeNumberIndex(const std::vector<std::pair<long long, long>>& entries, long keyCount = -1);
  void writeNameIndex(const std::vector<std::pair<std::string, long>>& entries, long keyCount = -1);

  std::string dataPath() const { return dir.dataPath(); }
  std::string path(FileId id) const { return dataFileName(dir.dataPath(), id); }
  std::string path(const std::string& name) const { return dir.file(name); }
  std::string read(const std::string& name) const { return readFile(dir.file(name)); }
  bool exists(const std::string& name) const;

  TempDir dir;
  FileSet files;
  MenuContext context;
};

}  // namespace korva::testing
