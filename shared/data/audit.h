// The audit trail: one line in "audit.log" of the data directory per committed or
// rolled-back update, JSON Lines, appended and fsynced under the lock.
//
// A commit line (one line; wrapped here):
//   {"time":"2026-12-25T14:03:07+01:00","station":3,"program":"vxrevpym",
//    "action":"reverse payment","transaction":412,"event":"commit",
//    "facts":{"client":"100.01","reference":"4711","amount":"250.00"},
//    "changes":[{"file":"qzledger.dta","record":88,
//                "fields":{"paymentAmount":{"old":"250.00","new":"0.00"}}}, ...]}
// A rollback line, written by the rollback of an update that did not commit or by
// the recovery of one that crashed, carries the same transaction number and names
// the update undone; a recovery adds the station and program that undid it:
//   {"time":"...","station":3,"program":"vxrevpym","action":"reverse payment",
//    "transaction":412,"event":"rollback","reason":"recovery",
//    "files":["qzledger.dta","qzpymt.dta"],"recoveredBy":{"station":1,"program":"vxrecwud"}}
// (A journal written before journals named their update gives no action, and the
// recovering program stands as "program".) A transaction has one rollback line: a
// recovery that finds its line already at the end of the trail (the recovering
// program stopped before it removed the journal) writes no second one.
//
// program: lower case ("vxrevpym"), whatever the spelling given; never empty (the
// process's program, setAuditProgram, or else the name it was started by).
// time: local time with its offset; station: the station number; facts: the key
// facts the program gave (a repeated name gets " 2", " 3" ...); changes: every
// record whose bytes changed, in file order, with each changed field by its layout
// name and the old and new value as text, decoded as vxdump shows them (amounts
// "12.34", counts and pointers "17", client numbers "100.01", texts with their
// blanks); "old" is null for a record the update appended (its fields that are not
// zero bytes are listed), "new" null for one it cut off. A file without a layout, or
// bytes that break it, are shown as "bytes A-B" (offsets from 0) in hexadecimal.
// The items of the update (one per entry moved, say) are facts too.
//
// An update that changes more than kAuditListedRecords records writes a summary line
// instead, followed by its detail lines:
//   {...,"event":"commit","facts":{"old client":"100.00",...},
//    "records":{"qzfee.dta":{"changed":10000,"appended":10000,
//                            "fields":["billCode","entryStatus",...]}, ...},"detail":20000}
//   {"transaction":412,"entry":"ref 1 record 1 -> 10001 amount 100.00"}
//   {"transaction":412,"file":"qzfee.dta","record":1,"fields":{"billCode":{"old":"
//   ","new":"4"},...}}
// "records" counts per file the records changed where they stood, appended and cut off,
// and names each field changed where they stood once; "detail" is the number of lines
// that follow: one per item, then one per record changed where it stood, with its
// changed fields as in "changes". Records appended or cut off are only counted.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/text.h"

namespace korva {

inline constexpr const char* kAuditFileName = "audit.log";

struct AuditRecord {
  std::string file;
  long record = 0;
  std::optional<std::vector<std::uint8_t>> before;  // nothing: the record did not exist
  std::optional<std::vector<std::uint8_t>> after;   // nothing: it no longer exists
};

struct AuditField {
  std::string name;
  std::optional<std::string> before;
  std::optional<std::string> after;
};

// The changed fields of one record of `file` (empty when nothing changed), by the
// layout's field table and decoded as vxdump shows them; for a file without a layout,
// or bytes that break it, runs of changed bytes in hex.
std::vector<AuditField> changedFields(const AuditRecord& record);
// Decimals of client numbers in the audit trail (the program start-up sets them from
// the menu context; 2 until then).
void setAuditClientDecimals(int decimals);

// The items of an update (data/transaction.h), kept one after another in one text, so
// that ten thousand of them cost little more than their characters.
class AuditItems {
 public:
  AuditItems() = default;
  AuditItems(std::initializer_list<std::pair<std::string, std::string>> items) {
    for (const auto& [name, value] : items) add(name, value);
  }
  void add(std::string_view name, std::string_view value);
  // `count` items named `name` whose values `value` gives (from 0) when they are written.
  void add(std::string name, std::size_t count, std::function<std::string(std::size_t)> value);
  std::size_t size() const;
  // Calls f(name, value) for each, in the order added.
  void each(const std::function<void(std::string_view, std::string_view)>& f) const;

 private:
  std::string text_;  // name, value: each followed by a zero byte
  std::size_t count_ = 0;
  struct Source {
    std::size_t after;  // the items of text_ before it
    std::string name;
    std::size_t count;
    std::function<std::string(std::size_t)> value;
  };
  std::vector<Source> sources_;
};

struct AuditEvent {
  std::time_t time = 0;
  int station = 0;
  std::string program;
  std::string action;
  std::uint64_t transaction = 0;
  std::vector<std::pair<std::string, std::string>> facts;
  AuditItems items;
  std::vector<AuditRecord> records;
};
inline constexpr std::size_t kAuditListedRecords = 100;
// The commit line, and for a large update its detail lines (without the last line
// break).
std::string auditCommitLine(const AuditEvent& event);
// The records of an update in file order, each handed to `each` (one object may serve
// them all); asked for once, or twice for a large update.
using AuditRecords = std::function<void(const std::function<void(const AuditRecord&)>& each)>;
// The text of auditCommitLine for `event` with its records from `records` (event.records
// is not used), added to `out`; `drain` is called whenever `out` holds kAuditPiece bytes
// or more and may take them away, so a large update is written in pieces.
inline constexpr std::size_t kAuditPiece = 256 << 10;
void writeAuditCommit(const AuditEvent& event, const AuditRecords& records, std::string& out,
                      const std::function<void()>& drain);

struct AuditRollback {
  std::time_t time = 0;
  int station = 0;      // of the update undone
  std::string program;  // of the update undone
  std::string action;   // "" when the journal does not say
  std::uint64_t transaction = 0;
  std::string reason;  // "abandoned" or "recovery"
  std::vector<std::string> files;
  // Who undid it, given for a recovery.
  std::optional<std::pair<int, std::string>> recoveredBy;
};
std::string auditRollbackLine(const AuditRollback& rollback);

// The program named in the audit trail for `given`: lower case; when empty, the one
// set for this process, or the name the process was started by.
std::string auditProgramName(const std::string& given);
void setAuditProgram(const std::string& program);

// Whether the last line of the audit trail in `dataPath` is the rollback line of
// `transaction`.
bool auditEndsWithRollback(const std::string& dataPath, std::uint64_t transaction);

// Appends `line` and a line break to dataPath + "audit.log" and fsyncs it (and the
// directory when the file is new). Failures are IoErrors naming the file.
void appendAuditLine(const std::string& dataPath, const std::string& line, ErrorTrap* trap);
// The same for the text `produce` adds to its string: what it holds is written each
// time `produce` calls the function it is given, the rest and the line break at the end
// (one write when it never calls it). Tried again whole after a failure, so `produce`
// may be called more than once.
void appendAuditText(const std::string& dataPath,
                     const std::function<void(std::string&, const std::function<void()>&)>& produce,
                     ErrorTrap* trap);

// ISO-8601 local time with its offset, "2026-12-25T14:03:07+01:00".
std::string isoTime(std::time_t time);

}  // namespace korva
