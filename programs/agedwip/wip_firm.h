// A small firm for the tests of this program, filled through the data library, with
// the menu context that points at it, and a headless run that fails on keys left over.
#pragma once

#include <string>

#include "data/fileset.h"
#include "data/layouts.h"
#include "data/operations.h"
#include "runtime/context.h"
#include "runtime/program.h"
#include "testing/files.h"
#include "agedwip.h"

namespace korva::agedwip::testing {

// Describes one posting for `fee()` or `cost()`. A blank `status` is stored as it stands in a fee
// but becomes 'U' in a cost, and `timekeeper` is ignored by `cost()`.
struct Entry {
  std::string date;    // MMDDYY
  long long amount;
  char status = ' ';
  char kind = '0';     // fees: feeKind; costs: entryKind ("1"-"3" payments)
  char billCode = '0';
  char costType = 'E';
  int timekeeper = 1;  // fees only
};

class WipFirm {
 public:
  WipFirm() : files_(createFileSet(dir_.dataPath())) {
    context.dataPath = dir_.dataPath();
    context.todayDate = "031524";
    context.firmName = "BAKER & PARTNERS";
    context.clientLabel = "CLIENT";
    context.timekeeperLabel = "ATTORNEY";
    context.clientNumberFormat = 7.2;
    context.highestTimekeeper = 3;
    context.highestCategory = 3;
    context.stationNumber = 1;
    context.topMargin = 0;
  }

  // `n` is used directly as the record number, so writing the same number again replaces that
  // timekeeper. The initials are the first three characters of the name: "ANN ARCHER" gets "ANN".
  void timekeeper(int n, const std::string& name) {
    TimekeeperRecord t;
    t.setTimekeeperName(name);
    t.setTimekeeperInitials(name.substr(0, 3));
    files_.file(FileId::Timekeeper).write(n, t);
  }

  // Returns the record number that `fee()`, `cost()` and `bill()` take as `clientRecord`; this is
  // not the client number. The sort name is the first eight characters of `name`.
  long client(long long number, const std::string& name, const std::string& re, int primary,
              int category = 1, char frequency = 'M', char progress = 'N', int secondary = 0) {
    ClientRecord c;
    c.setClientNumber(number);
    c.setClientName(name);
    c.setSortName(name.substr(0, 8));
    c.setReDescription(re);
    c.setPrimaryTimekeeper(primary);
    c.setSecondaryTimekeeper(secondary);
    c.setClientCategory(category);
    // These two are set by position in the record, not by a named setter, so a change of the
    // client layout has to be followed here by hand.
    c.setCharacter(523, frequency);
    c.setCharacter(521, progress);
    return appendClient(files_, c);
  }

  void fee(long clientRecord, const Entry& e) {
    // Read again for each entry, so that the append starts from the client as the files hold it
    // now and not from a copy made before earlier entries.
    ClientRecord c = files_.readClient(clientRecord);
    FeeRecord r;
    r.setClientNumber(c.clientNumber());
    r.setTimekeeperNumber(e.timekeeper);
    r.setEntryDate(e.date);
    r.setAmount(e.amount);
    r.setEntryStatus(e.status);
    r.setFeeKind(e.kind);
    r.setBillCode(e.billCode);
    r.setTransferredFlag('N');
    appendFee(files_, clientRecord, c, r);
  }

  void cost(long clientRecord, const Entry& e) {
    ClientRecord c = files_.readClient(clientRecord);
    CostRecord r;
    r.setClientNumber(c.clientNumber());
    r.setEntryDate(e.date);
    r.setAmount(e.amount);
    r.setEntryStatus(e.status == ' ' ? 'U' : e.status);
    r.setEntryKind(e.kind);
    r.setBillCode(e.billCode);
    r.setCostType(e.costType);
    r.setTransferredFlag('N');
    appendCost(files_, clientRecord, c, r);
  }

  // A bill; `progress` marks a progress bill.
  void bill(long clientRecord, long long feesBilled, bool progress) {
    ClientRecord c = files_.readClient(clientRecord);
    LedgerRecord r;
    r.setClientNumber(c.clientNumber());
    r.setLedgerStatus('P');
    // Fixed at February 1, 2024, which is before the `todayDate` of March 15, 2024 set in the
    // constructor.
    r.setLedgerDate("020124");
    r.setFeesBilled(feesBilled);
    r.setProgressBill(progress ? 'P' : ' ');
    appendLedger(files_, clientRecord, c, r);
  }

  // Works on the files as they stand, so it belongs after the `client()` calls.
  void finish() { rebuildClientOrder(files_); }

  FileSet& files() { return files_; }
  std::string read(const std::string& name) const { return korva::testing::readFile(dir_.file(name)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_.file(name)); }

  // Runs the program headless; `left` receives the number of keys never read.
  HeadlessResult run(const std::string& script, std::size_t& left) {
    HeadlessTerminal terminal(parseKeyScript(script, context.keys));
    Frame frame(context, terminal);
    HeadlessResult r{0, "", 0};
    r.status = runJob(frame, vxwipage, r.errors);
    r.screen = frame.screen().text();
    r.bells = terminal.bells();
    // Taken after the job has ended. The count is only reported here; a test has to compare it
    // with 0 itself.
    left = terminal.keysLeft();
    return r;
  }

  MenuContext context;

 private:
  // Must stay declared before `files_`: members are built in this order, and the constructor opens
  // `files_` on the path of `dir_`. In the reverse order of destruction the files also go before
  // the directory.
  korva::testing::TempDir dir_;
  FileSet files_;
};

// A report line built item by item at the columns the layout gives.
class Line {
 public:
  // Columns count from 1 and items must be added from left to right. "ABC" at 1 and then "X" at 6
  // gives "ABC  X". An item whose column is already covered is not written over the old text but
  // put at the end of the line.
  Line& at(int column, std::string_view text) {
    const std::size_t start = static_cast<std::size_t>(column - 1);
    if (s_.size() < start) s_.resize(start, ' ');
    s_ += text;
    return *this;
  }
  std::string str() const { return s_ + "\n"; }
  operator std::string() const { return str(); }

 private:
  std::string s_;
};

// Gives exactly `n` characters, cutting or filling on the right: "ABCDE" to 3 is "ABC", "AB" to 4
// is "AB" and two blanks.
inline std::string pad(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, std::min(n, s.size())));
  out.resize(n, ' ');
  return out;
}

}  // namespace korva::agedwip::testing
