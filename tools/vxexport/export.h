// The firm's data in SQL, and a consistent copy of the data directory.
//
// A copy is taken under the network lock (data/netlock.h), so no update of any station
// is half in it: the files of the set, their ".before" files, a crashed update's journal
// and audit.log, byte for byte. The lock is held only while the files are copied.
//
// The SQLite export reads such a copy, never the data directory itself: one table per
// record kind, its columns generated from the layout tables (data/layouts.h), so a
// layout written once gives its table too. Every row carries its `record` number;
// entries of a chain carry the owner found by walking the chains (`client_record`,
// `fee_record` ...) and their position in the chain (`reference`, `line`), counted as
// the programs count them. A chain is followed only as far as it is sound: an entry
// it reaches past a damaged pointer, a loop or another client's number is exported
// with a NULL owner, and the damage is reported. The database is built under a
// temporary name and renamed into place only when complete.
//
// Column values:
//   text          UTF-8 from code page 437, trailing blanks removed (a one-character
//                 field keeps its blank)
//   date          ISO 8601 ("2026-12-22"); NULL when blank or not a date
//   count         INTEGER; NULL when the text is not a number
//   amount, hours, rates   INTEGER hundredths; the table's view `<table>_v` shows them
//                 in units (fees_v.amount = 12.34); NULL when not whole hundredths
//   pointer       INTEGER record number; NULL when not a record number
//   client number TEXT as shown with the firm's decimals ("100.01")
//   other numbers REAL
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "data/field.h"
#include "data/files.h"

namespace korva::exporter {

// What a copy holds.
struct CopyResult {
  std::vector<std::string> files;  // names copied, in copy order
  long long bytes = 0;
  double lockSeconds = 0;  // how long the lock was held
  bool journal = false;    // a crashed update's journal was copied with the files
};

// Copies the data set of `dataPath` (with its trailing "/") into the folder `target`
// (made by the caller, empty) under the network lock; `durable`: each file fsynced, then
// the folder (a backup; a snapshot read at once needs none). Throws IoError naming the
// file that cannot be read or written.
CopyResult copyDataSet(const std::string& dataPath, const std::string& target, bool durable);

// The owner columns a table's rows carry besides `record`.
enum class Owner {
  None,     // a table of its own (clients, timekeepers, transaction codes)
  Client,   // an entry of a client chain: client_record, reference
  Receipt,  // a receipt allocation: pointer, client_record, reference
  Fee,      // a fee description line: fee_record, client_record, line
  Cost,     // a cost description line: cost_record, client_record, line
  Payment,  // a payment allocation: ledger_record, client_record, reference
  Code,     // a transaction code description line: tcode_record, line
  Rate,     // a client rate slot: slot
};

struct Table {
  const char* name;  // "fees"
  FileId file;
  std::span<const RecordField> fields;  // the layout; NotUsed spans give no column
  Owner owner;
};
// Every table of the export, in the order they are written.
std::span<const Table> tables();

// The SQL that makes the tables and views (before the rows) and the indexes (after).
std::string schemaSql();
std::string indexSql();

struct ExportOptions {
  int decimals = 2;  // client-number decimals (clientNumberFormat)
  // Now and then: the stage ("clients", "unowned records", "indexes") and how far.
  std::function<void(const std::string& stage, long done, long total)> progress = {};
  // Each damage found: "qzfee.dta record 12: nextFee 99 is past the end of the file".
  std::function<void(const std::string& line)> damage = {};
};

struct ExportResult {
  std::map<std::string, long> rows;  // by table
  long damaged = 0;                  // damage lines reported
};

// Writes the data set of `dataPath` (a copy: see above) into the new database `dbPath`,
// built as `dbPath` + ".part" and renamed into place when complete. An existing
// `dbPath` is replaced only when `replace` is set. Throws IoError on a file that
// cannot be read or a database that cannot be written; nothing is left at `dbPath`
// then.
ExportResult exportDataSet(const std::string& dataPath, const std::string& dbPath,
                           const ExportOptions& options, bool replace);

}  // namespace korva::exporter
