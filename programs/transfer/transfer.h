// VXTRANSF: moves fee entries or cost/payment entries of one client (the old client)
// to another (the new client). Each pass asks for both clients, the kind of entry
// and the ranges, then moves every selected entry in one transaction: a copy with
// its own description goes to the tail of the new client's chain, the entry itself
// stays in the old client's chain marked deleted and transferred. Every entry moved
// is listed in the station's verification list, offered when the user leaves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/dates.h"
#include "data/fileset.h"
#include "data/operations.h"
#include "data/recordfile.h"
#include "runtime/frame.h"
#include "runtime/report.h"

namespace korva::transfer {

// What one transfer moves: the entries of the old client's chain that pass all ranges.
struct Selection {
  EntryKind kind = EntryKind::Fee;
  long oldClientRecord = 0;  // records in "qzclient.dta"
  long newClientRecord = 0;
  int firstCode = 1, lastCode = 999;
  int firstTimekeeper = 1, lastTimekeeper = 999;  // fees only
  int firstCategory = 1, lastCategory = 999;      // fees only
  std::optional<std::string> beginKey;            // sortable date keys, when used
  std::optional<std::string> endKey;
  long firstReference = 1, lastReference = 9999999;
};

struct MovedEntry {
  long reference = 0;  // position in the old client's chain
  long oldRecord = 0;
  long newRecord = 0;
  long newCount = 0;  // the new client's count after it (its reference there)
  long long amount = 0;
};

struct TransferRun {
  long long oldClientNumber = 0;
  long long newClientNumber = 0;
  std::vector<MovedEntry> moved;
};

// Whether an entry of the chain passes the selection: not "D" or "U", its reference
// number, cut-off dates, transaction code, the billable rule of the new client
// (`newBillable`: its optBillable) and, for fees, timekeeper and category.
bool selected(const Selection& s, const Record& entry, long reference, char newBillable);

// One whole selection run as one transaction under the network lock: opens the
// entry and description files, re-reads both clients, walks the old client's chain
// and transfers every selected entry. Nothing is written when nothing is selected.
// `clientDecimals` formats the client numbers of the audit line.
TransferRun transferSelection(FileSet& files, const Selection& s, int clientDecimals);

// The answers of a run; each is the default of the next pass.
struct Answers {
  explicit Answers(const MenuContext& context);
  long long oldClient = 0;  // implied decimals; 0 = none yet
  long long newClient = 0;
  std::string kind = "F";
  int firstCode = 1, lastCode = 1;
  int firstTimekeeper = 1, lastTimekeeper = 1;
  int firstCategory = 1, lastCategory = 1;
  std::string useBeginDate = "N";
  std::string useEndDate = "N";
  DateParts beginDate;  // first day of the current month at first
  DateParts endDate;    // today at first
  long firstReference = 1;
  long lastReference = 9999999;
  std::string wideColumns;  // the list's 132-column answer; empty until asked
};

// The station's verification list "qztverNN.dta": emptied when the program starts,
// one record per entry moved, deleted when the program ends however it ends.
class TransferList {
 public:
  TransferList(const FileSet& files, const std::string& stationSuffix);
  ~TransferList();
  TransferList(const TransferList&) = delete;
  TransferList& operator=(const TransferList&) = delete;

  // One record per entry moved, after those of earlier passes.
  void append(char kind, const MovedEntry& moved, long long oldClientNumber);
  void appendAll(char kind, const std::vector<MovedEntry>& moved, long long oldClientNumber);
  long count() const { return count_; }
  RecordFile& file() { return file_; }

 private:
  std::string path_;
  RecordFile file_;
  long count_ = 0;
};

struct State {
  State(Frame& frame, FileSet& files);
  Answers answers;
  ReportOutput output;
  TransferList list;
};

// One pass: the questions up to "OK? (Y/N):" answered Y. Returns false when the user
// left with escape at the old client.
bool askPass(Frame& frame, State& state, FileSet& clients, Selection& selection);

// The heading over the list's timekeeper column: ATTY, ACCT, TMKR for the three
// usual words, otherwise the first four characters of the label.
std::string timekeeperHeading(const std::string& label);

// The list offered for display, printing or saving when the user leaves.
void offerTransferList(Frame& frame, State& state);

// The whole program.
void vxtransf(Frame& frame);

}  // namespace korva::transfer
