// The integrity check of a data directory, behind vxcheck and the tests of the
// updating programs.
//
//   korva::check::Report r = korva::check::checkDataSet("/srv/firm/");
//   for (const auto& f : r.findings) std::cout << f.line() << "\n";
//   EXPECT_TRUE(korva::check::checkDataSet(dir).sound());   // after an update
//
// The check reads every file of the set through the data library (record layouts,
// chain walks) and writes nothing, except that a journal left by a crashed update is
// rolled back first, as every program does at start (Report::recovered says so).
// Each inconsistency is one Finding naming the file and record where it lies:
//   - the header marks of qzclient.key and qzpymt.dta against the files and the
//     records in use;
//   - both client chains: one head, complete, doubly linked, ascending by number and by
//     sort name, without loops;
//   - both index files: ascending, within keyCount and the file, pointing at clients
//     with matching keys (a stale or missing key is a warning: the searches cope);
//   - every client's fee, cost/payment and ledger chain: within its file and header
//     mark, without loops, ending at the client's tail pointer with the count the
//     client keeps, each entry carrying the client's number and in no other chain; the
//     ledger's back links; entries in no chain (warnings);
//   - description chains of entries and transaction codes: within their files, not
//     shared;
//   - payment allocation chains: codes unique, their sum plus progressFeesApplied equal
//     to the applied amount (paymentAmount - unappliedAmount); in no other chain;
//   - receipt allocation chains: pointers within the header count, client numbers,
//     the client's last pointer;
//   - the timekeeper initials index against the timekeeper file; the client rate
//     file's sorted part in order within sortedRateCount;
//   - every file there (the rate file excepted: VXCLRATE creates it), of whole records
//     of its length; a file of another record length is named once and not read;
//   - in every record read: count text that is no number, dates that are no dates,
//     pointers that are not whole record numbers, amounts and client numbers that are
//     not whole hundredths.
// A value that is wrong is a finding, and the check goes on past it (a chain is cut
// there). The check ends early only when a file cannot be read at all.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korva::check {

struct Finding {
  std::string file;      // "qzfee.dta"; "" for the data set as a whole
  long record = 0;       // 0 when the finding is about the file
  std::string kind;      // "chain", "index", "header" ... (the summary counts by kind)
  std::string what;      // what is wrong
  std::string expected;  // what was expected, "" when the text says it
  bool warning = false;  // the programs cope with it
  // "qzfee.dta record 17: chain loops back to record 12 (a chain without loops)".
  std::string line() const;
  std::string json() const;  // one JSON object
};

struct Report {
  bool recovered = false;  // a crashed update's journal was rolled back first
  std::string endedEarly;  // why the check stopped before its end ("" when it did not)
  std::vector<Finding> findings;
  std::map<std::string, long> recordsChecked;  // by file name
  long problems() const;
  long warnings() const;
  bool sound() const { return problems() == 0; }
  std::map<std::string, long> problemsByKind() const;
};

struct Options {
  // Called now and then with what is being checked and how far ("clients", 1200, 5000),
  // from one thread at a time (not always the calling one).
  std::function<void(const std::string& stage, long done, long total)> progress = {};
  // Threads that check the clients at once: 0 as many as the processors left idle
  // allow (report/processors.h; one for a small data set), 1 the calling thread
  // alone. The findings are the same, in the same order, however many there are.
  int threads = 0;
};

// Checks the data set in `dataPath` (with its trailing "/"). Throws
// IoError(kErrFileNotFound) when the directory holds no data set (qzclient.key or
// qzclient.dta missing); a directory or file that cannot be read is a finding, and one
// that stops the check sets endedEarly.
Report checkDataSet(const std::string& dataPath, const Options& options = {});

}  // namespace korva::check
