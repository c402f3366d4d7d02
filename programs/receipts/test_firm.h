// A small firm for the tests of this program: a data directory in a temporary
// folder, filled through the data library, with the menu context that points at it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/context.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "data/operations.h"

namespace korva::receipts::testing {

// Owns a temporary directory and the file set inside it for as long as one test runs. Records go
// in through timekeeper(), client(), then cost(), ledger() and fee(), which take the record number
// client() returned and read that client again on each call, so no client copy is kept here.
// finish() comes after the clients, and read() and exists() look at what a run left in the
// directory.
class TestFirm {
 public:
  TestFirm() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxrecwud-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs a writable buffer, and dir_
    // is set only once the directory exists.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    // dataPath() is built from dir_, so this has to follow the assignment above.
    files_ = std::make_unique<FileSet>(createFileSet(dataPath()));
    context.dataPath = dataPath();
    // A fixed day keeps dates in report headings the same on every run.
    context.todayDate = "031524";
    context.firmName = "BAKER & PARTNERS";
    context.clientLabel = "CLIENT";
    context.timekeeperLabel = "ATTORNEY";
    context.clientNumberFormat = 7.2;
    context.highestTimekeeper = 3;
    context.stationNumber = 1;
    context.topMargin = 2;
    // Device output is pointed at a file in the directory, where read("printer.out") can fetch it.
    context.printerDevice = dataPath() + "printer.out";
  }
  ~TestFirm() {
    // The file set goes first, so that it no longer exists when its directory is removed.
    files_.reset();
    // The error_code form reports a failed removal without throwing, since an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The destructor removes the directory, so only one object may own it.
  TestFirm(const TestFirm&) = delete;
  TestFirm& operator=(const TestFirm&) = delete;

  // Ends in a slash because callers append a file name directly.
  std::string dataPath() const { return dir_ + "/"; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  FileSet& files() { return *files_; }

  // n is the record number the timekeeper is written at; the record itself is given only name and
  // initials.
  void timekeeper(int n, const std::string& name, const std::string& initials) {
    TimekeeperRecord t;
    t.setTimekeeperName(name);
    t.setTimekeeperInitials(initials);
    files_->file(FileId::Timekeeper).write(n, t);
  }

  // A client with the given timekeepers (primary, secondary, originating).
  long client(long long number, const std::string& name, const std::string& sortName,
              const std::string& re, int primary, int secondary = 0, int originating = 0,
              char frequency = 'M') {
    ClientRecord c;
    c.setClientNumber(number);
    c.setClientName(name);
    c.setSortName(sortName);
    c.setReDescription(re);
    c.setPrimaryTimekeeper(primary);
    c.setSecondaryTimekeeper(secondary);
    c.setOriginatingTimekeeper(originating);
    c.setCharacter(523, frequency);
    return appendClient(*files_, c);
  }

  // A payment (kind '1', '2', '3') or a cost (any other kind) in "qzexp.dta".
  void cost(long clientRecord, char kind, long long amount, const std::string& date,
            char status = 'P', char costType = 'E', long long base = 0, char billCode = '0',
            char transferred = 'N') {
    ClientRecord c = files_->readClient(clientRecord);
    CostRecord r;
    r.setClientNumber(c.clientNumber());
    r.setEntryDate(date);
    r.setEntryKind(kind);
    r.setAmount(amount);
    r.setEntryStatus(status);
    r.setCostType(costType);
    r.setBaseAmount(base);
    r.setBillCode(billCode);
    r.setTransferredFlag(transferred);
    appendCost(*files_, clientRecord, c, r);
  }

  // A ledger entry of type 'R', 'F', 'C' (payments), 'W' or a bill (' ').
  void ledger(long clientRecord, char type, long long amount, const std::string& date,
              char status = 'P', const std::string& subtype = "  ") {
    ClientRecord c = files_->readClient(clientRecord);
    LedgerRecord r;
    r.setClientNumber(c.clientNumber());
    r.setLedgerStatus(status);
    r.setLedgerDate(date);
    // A bill keeps the new record's own type and subtype, so the subtype argument has no effect,
    // and its amount goes in as expenses billed.
    if (type != ' ') {
      r.setLedgerEntryType(type);
      r.setLedgerSubtype(subtype);
      r.setPaymentAmount(amount);
    } else {
      r.setExpensesBilled(amount);
    }
    appendLedger(*files_, clientRecord, c, r);
  }

  // Hours, rate and amount are whole hundredths: 150 hours at rate 1000 is 1.50 h at 10.00, a
  // standard value of 15.00, so an amount of 1600 is 1.00 above it.
  void fee(long clientRecord, int timekeeper, long long hours, long long rate, long long amount,
           const std::string& date, char status = ' ', char kind = '0', char billCode = '0',
           char transferred = 'N') {
    ClientRecord c = files_->readClient(clientRecord);
    FeeRecord r;
    r.setClientNumber(c.clientNumber());
    r.setTimekeeperNumber(timekeeper);
    r.setEntryDate(date);
    r.setHours(hours);
    r.setRate(rate);
    r.setAmount(amount);
    r.setEntryStatus(status);
    r.setFeeKind(kind);
    r.setBillCode(billCode);
    r.setTransferredFlag(transferred);
    appendFee(*files_, clientRecord, c, r);
  }

  // Links the client chains and writes both indexes; call once the clients exist.
  void finish() { rebuildClientOrder(*files_); }

  // Binary mode keeps form feeds and line ends as written. A file that cannot be opened gives an
  // empty string, just like an empty file; exists() tells the two apart.
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  MenuContext context;

 private:
  std::string dir_;
  std::unique_ptr<FileSet> files_;
};

// A report line built item by item at the columns the layout gives.
class Line {
 public:
  // Columns count from 1. Blanks fill the gap up to the column, but text already past it is not
  // overwritten: at(1, "FEES").at(3, "X") gives "FEESX".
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

// The result has exactly n characters: longer text is cut, shorter text filled with blanks, so
// "ACME TOOLS" padded to 16 gets six.
inline std::string pad(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, std::min(n, s.size())));
  out.resize(n, ' ');
  return out;
}

}  // namespace korva::receipts::testing
