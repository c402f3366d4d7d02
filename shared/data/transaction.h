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
// update reads next is what the other stations wrote. From then on, the first write
// of each record of an enlisted file saves its before-image (and the file's original
// length) in the rollback journal before the file is touched. commit() makes the data
// files durable, appends the audit line and invalidates the journal; a transaction
// destroyed without commit() restores every before-image and releases the lock.
//
// The files of the set are enlisted automatically; a file opened outside the set
// (a rate file reopened under another name, a new file of an organize) is enlisted
// with enlist(). Per-station work files and report files are not data files and are
// never enlisted.
#pragma once

#include <memory>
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
  // A key fact of the update for its audit line ("client", "100.01").
  void fact(const std::string& name, const std::string& value);
  // Makes the update durable and ends it; the lock is released.
  void commit();
  // The number the audit trail gives this transaction.
  long number() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Rolls back a journal left in `dataPath` by a crashed update (under the lock) before
// anything is read. Every program calls it when it starts; true when it rolled back.
bool recoverJournal(const std::string& dataPath, ErrorTrap* trap = nullptr);

}  // namespace korva
