// One update of the data directory, all or nothing, serialised between stations.
//
// Every change of a data file is made inside a Transaction:
//
//   Transaction tx(files, "vxrevpym", "reverse payment");  // lock taken, caches dropped
//   ... re-read what changes, then write through RecordFile::write ...
//   tx.fact("client", "100.01");                            // key facts for the audit line
//   tx.commit();                                             // durable, audited, lock released
//
// Construction takes the network lock of the data directory, rolls back a journal
// left by a crashed update and drops every read cache of the file set, so what the
// update reads next is what the other stations wrote. From the lock to the end of
// the commit or the rollback, SIGINT, SIGTERM and SIGHUP are held
// (data/signal_cleanup.h): the update then completes, or is undone when it fails, and
// only then does the signal end the program, which says "THE UPDATE WAS COMPLETED" or
// "THE UPDATE WAS UNDONE". From then on, the first write
// of each record of an enlisted file adds its before-image (and the file's original
// length) to the rollback journal, and the write itself is held back: the journal
// is written and fsynced once, then the held writes go to the files, at commit or
// when the held writes reach the batch limit. Reads of the update's files see its
// held writes. commit() makes the data files durable, appends the audit line and
// invalidates the journal; a transaction destroyed without commit() restores every
// before-image and releases the lock.
//
// The files of the set are enlisted automatically, those open at construction and
// those the set opens later; a file opened outside the set (a rate file reopened
// under another name, a new file of an organize) is enlisted with enlist(), which
// opens it again as the lock is held. Per-
// station work files and report files are not data files and are never enlisted.
//
// Order of events, each step durable before the next begins:
//   1. the lock is taken (data/netlock.h); a journal found now is rolled back;
//      every open file of the set is opened again;
//   (the transaction is numbered when its journal is first written; an update that
//   writes nothing, or only bytes the records have, uses no number and commits
//   without an audit line)
//   2. before the first change of a record: its before-image and its file's
//      original length are added to the journal (in memory); the write is held;
//   3. once per batch (held writes and journal entries up to the batch limit, a
//      few MiB), before a truncation or a replacement, and at commit: the journal
//      entries are written and fsynced (its directory too when the journal is new;
//      data/journal.h), then the held writes are written to their files;
//   commit():
//   4. every changed file is fsynced;
//   5. the audit line is appended to audit.log and fsynced (data/audit.h);
//   6. the journal is removed and the directory fsynced: the update is committed;
//   7. the lock is released.
// An update of any size so costs a few fsyncs, and one journal fsync per batch.
// A failure anywhere before 6 leaves the update to be rolled back: by the
// destructor at once, or, after a crash, by recoverJournal at the next start of any
// program. Writes still held then never reach a file; when a batch did, the
// rollback restores the before-images and the lengths, fsyncs the files, appends
// an audit line saying so, and removes the journal. Should the
// rollback itself fail, the journal stays for the next start and the file set
// refuses every further write.
//
// One transaction at a time per thread: a second one would wait for the lock its
// own thread holds, so it is refused instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/fileset.h"
#include "data/recordfile.h"

namespace korva {

class Transaction {
 public:
  Transaction(FileSet& files, std::string program, std::string action);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Journals the writes of a file that is not part of `files`.
  void enlist(RecordFile& file);
  // Replaces file `replaced` of the data directory by file `by` (names in the data
  // directory, e.g. "qzclrate.new" and "qzclrate.dta"): `by` is renamed onto
  // `replaced`, whose old content is kept (as "<replaced>.before") until the commit,
  // so a rollback puts both files back. Write `by` completely first: neither file may
  // be written in this transaction afterwards. A file the update created stays after
  // a rollback, cut back to empty.
  void replaceFile(const std::string& by, const std::string& replaced);
  // A key fact of the update for its audit line ("client", "100.01").
  void fact(const std::string& name, const std::string& value);
  // One item of many ("entry", "ref 2 record 2 -> 6 amount 20.00"): a fact of the audit
  // line, or one of its detail lines when the update is large (data/audit.h).
  void item(const std::string& name, const std::string& value);
  // `count` items named `name`, their values given by `value` (from 0) when the audit
  // line is written, so that the update keeps no text of them.
  void items(const std::string& name, std::size_t count,
             std::function<std::string(std::size_t)> value);
  // Makes the update durable and ends it; the lock is released.
  void commit();
  // The number the audit trail gives this transaction (0 while it has written nothing).
  long number() const;
  // Whether commit() has completed.
  bool committed() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// An update a recovery undid, as its journal names it.
struct UndoneUpdate {
  std::string program;  // lower case; "" when the journal does not say
  std::string action;
  int station = 0;
  std::uint64_t transaction = 0;
};

// Rolls back a journal left in `dataPath` by a crashed update (under the lock, with
// signals held) before anything is read. Every program calls it when it starts; what
// it undid, nothing when there was nothing to undo. A damaged journal, or one of
// another data directory, is a DataError naming it, and nothing is changed. The audit
// line names the update undone and, as the one that recovered, `program` (the
// process's audit program when empty) on this station.
std::optional<UndoneUpdate> recoverJournal(const std::string& dataPath, ErrorTrap* trap = nullptr,
                                           const std::string& program = "");
// "AN INTERRUPTED UPDATE OF VXSELPAS WAS UNDONE" (without "OF ..." when the journal
// does not name it).
std::string undoneNotice(const UndoneUpdate& update);

// Starts the audit trail of `dataPath` anew, for a new firm written there: under the
// lock (after the recovery of a journal left), "audit.log" is removed and the
// transactions are numbered from 1 again.
void startNewAuditTrail(const std::string& dataPath, ErrorTrap* trap = nullptr);

// The held writes and journal entries of a transaction that make one batch (see 3.
// above). Tests set a small limit to cross batches on small data.
inline constexpr std::size_t kDefaultWriteBatchLimit = 2 << 20;
void setWriteBatchLimit(std::size_t bytes);

// The station number of this process, for the audit trail (the program start-up
// sets it from the menu context; 0 until then).
void setAuditStation(int station);

}  // namespace korva
