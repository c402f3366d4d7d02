// The SQLite peer of the updates (bench/updates.sh): the firm's records loaded into
// tables (one row per record, the record's bytes beside the columns an update reads or
// changes), and the same row changes as the transfer (vxtransf) and the statement
// options range (vxselpas) made in one transaction, with synchronous=FULL and a DELETE
// journal. The loader is a step of its own, so the timed step is SQLite's update only.
// After KORVA's own run on a copy of the same firm, `check` compares every row the
// update touches with KORVA's records.
//
//   korva_update_peer load DATA_DIR DB          tables of the firm
//   korva_update_peer transfer DB               every fee of client 100.00 to 200.00
//   korva_update_peer options DB                the options range of bench/options.sh
//   korva_update_peer check DB DATA_DIR         the peer's rows against KORVA's records
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "data/fileset.h"
#include "data/layouts.h"
#include "sqlite_peer.h"

namespace {

using namespace korva;

using peer::db;
using peer::exec;
using peer::open;
using peer::Statement;

// Bytes as a text column (zero bytes, as in a record never given options, as blanks).
std::string chars(const Record& r, std::size_t at, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(r.data()) + at, n);
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

void load(const std::string& dir, const char* path) {
  std::remove(path);
  open(path);
  exec(
      "CREATE TABLE client(rec INTEGER PRIMARY KEY, number INTEGER, primary_tk INTEGER, "
      "update_mark TEXT, opts TEXT, first_fee INTEGER, last_fee INTEGER, fee_count INTEGER, "
      "raw BLOB);"
      "CREATE INDEX client_number ON client(number, primary_tk);"
      "CREATE TABLE fee(rec INTEGER PRIMARY KEY, client INTEGER, next INTEGER, "
      "first_desc INTEGER, bill_code TEXT, status TEXT, flag TEXT, transfer_client INTEGER, "
      "raw BLOB);"
      "CREATE TABLE fdesc(rec INTEGER PRIMARY KEY, next INTEGER, raw BLOB);"
      "CREATE TABLE header(id INTEGER PRIMARY KEY, fee_count INTEGER, desc_count INTEGER);");
  FileSet files = openFileSet(
      dir, {FileId::ClientKey, FileId::Client, FileId::Fee, FileId::FeeDesc}, Access::ReadOnly);
  exec("BEGIN");
  const KeyHeader header = files.readHeader();
  Statement(("INSERT INTO header VALUES(1, " + std::to_string(header.feeRecordCount()) + ", " +
             std::to_string(header.feeDescRecordCount()) + ")")
                .c_str())
      .run();
  Statement client("INSERT INTO client VALUES(?,?,?,?,?,?,?,?,?)");
  for (long n = 1; n <= files.file(FileId::Client).recordCount(); ++n) {
    const ClientRecord c = files.readClient(n);
    client.bind(1, n)
        .bind(2, c.clientNumber())
        .bind(3, c.primaryTimekeeper())
        .bind(4, c.statementUpdateMark())
        .bind(5, chars(c, client::kOptProgressBilling.offset, 25))
        .bind(6, c.firstFee())
        .bind(7, c.lastFee())
        .bind(8, c.feeCount())
        .blob(9, c.data(), c.size())
        .run();
  }
  Statement fee("INSERT INTO fee VALUES(?,?,?,?,?,?,?,?,?)");
  RecordFile& fees = files.file(FileId::Fee);
  for (long n = 1; n <= fees.recordCount(); ++n) {
    const FeeRecord f(fees.read(n));
    fee.bind(1, n)
        .bind(2, f.clientNumber())
        .bind(3, f.nextFee())
        .bind(4, f.firstFeeDesc())
        .bind(5, std::string(1, f.billCode()))
        .bind(6, std::string(1, f.entryStatus()))
        .bind(7, std::string(1, f.transferredFlag()))
        .bind(8, f.transferClientRecord())
        .blob(9, f.data(), f.size())
        .run();
  }
  Statement line("INSERT INTO fdesc VALUES(?,?,?)");
  RecordFile& lines = files.file(FileId::FeeDesc);
  for (long n = 1; n <= lines.recordCount(); ++n) {
    const Record r = lines.read(n);
    line.bind(1, n).bind(2, r.pointer(desc::kLineNext)).blob(3, r.data(), r.size()).run();
  }
  exec("COMMIT");
}

// The transfer's row changes, entry by entry in chain order: the description lines
// copied, the copy appended and linked at the new client's tail, the new client's
// tail and count, the old entry marked, the header's marks.
void transfer() {
  exec("BEGIN");
  Statement marks("SELECT fee_count, desc_count FROM header WHERE id = 1");
  marks.step();
  long feeMark = marks.integer(0), descMark = marks.integer(1);
  marks.done();
  Statement clientOf("SELECT rec, first_fee, last_fee, fee_count FROM client WHERE number = ?");
  clientOf.bind(1, 10000).step();
  const long oldClient = clientOf.integer(0);
  long at = clientOf.integer(1);
  clientOf.done();
  (void)oldClient;
  clientOf.bind(1, 20000).step();
  const long newClient = clientOf.integer(0);
  long first = clientOf.integer(1), last = clientOf.integer(2), count = clientOf.integer(3);
  clientOf.done();
  Statement entry("SELECT next, first_desc, bill_code, status FROM fee WHERE rec = ?");
  Statement lineOf("SELECT next FROM fdesc WHERE rec = ?");
  Statement copyLine("INSERT INTO fdesc SELECT ?, 0, raw FROM fdesc WHERE rec = ?");
  Statement linkLine("UPDATE fdesc SET next = ? WHERE rec = ?");
  Statement copyFee(
      "INSERT INTO fee SELECT ?, 20000, 0, ?, bill_code, status, flag, ?, raw FROM fee "
      "WHERE rec = ?");
  Statement linkFee("UPDATE fee SET next = ? WHERE rec = ?");
  Statement tail("UPDATE client SET first_fee = ?, last_fee = ?, fee_count = ? WHERE rec = ?");
  Statement mark(
      "UPDATE fee SET status = 'D', flag = 'Y', bill_code = ?, transfer_client = ? WHERE rec = ?");
  Statement header("UPDATE header SET fee_count = ?, desc_count = ? WHERE id = 1");
  while (at != 0) {
    entry.bind(1, at).step();
    const long next = entry.integer(0), desc = entry.integer(1);
    const std::string billCode = entry.text(2), status = entry.text(3);
    entry.done();
    if (status != "D" && status != "U") {
      long copyFirst = 0, previous = 0;
      for (long l = desc; l != 0;) {
        lineOf.bind(1, l).step();
        const long nextLine = lineOf.integer(0);
        lineOf.done();
        const long target = ++descMark;
        copyLine.bind(1, target).bind(2, l).run();
        if (previous != 0) linkLine.bind(1, target).bind(2, previous).run();
        if (copyFirst == 0) copyFirst = target;
        previous = target;
        l = nextLine;
      }
      const long n = ++feeMark;
      copyFee.bind(1, n).bind(2, copyFirst).bind(3, newClient).bind(4, at).run();
      if (last != 0)
        linkFee.bind(1, n).bind(2, last).run();
      else
        first = n;
      last = n;
      tail.bind(1, first).bind(2, last).bind(3, ++count).bind(4, newClient).run();
      const int digit = billCode[0] >= '0' && billCode[0] <= '9' ? billCode[0] - '0' : 0;
      mark.bind(1, std::to_string((digit + 4) % 10)).bind(2, newClient).bind(3, at).run();
      header.bind(1, feeMark).bind(2, descMark).run();
    }
    at = next;
  }
  exec("COMMIT");
}

// The range of bench/options.sh: clients 0.00 to 9999.99 with a primary timekeeper;
// progress billing Y where the statement was updated, billing frequency B except for
// inactive clients, finance charge 7 (as the form stores it); only rows that change are written.
void options() {
  exec("BEGIN");
  exec(
      "UPDATE client SET opts = new FROM (SELECT rec AS r, "
      "CASE WHEN update_mark = 'UPDATE' THEN 'Y' ELSE substr(opts, 1, 1) END "
      "|| substr(opts, 2, 1) || CASE WHEN substr(opts, 3, 1) = 'I' THEN 'I' ELSE 'B' END "
      "|| substr(opts, 4, 2) || '7  ' || substr(opts, 9) AS new FROM client "
      "WHERE number BETWEEN 0 AND 999999 AND primary_tk <> 0) WHERE rec = r AND opts <> new");
  exec("COMMIT");
}

int compare(const std::string& dir) {
  FileSet files =
      openFileSet(dir, {FileId::Client, FileId::Fee, FileId::FeeDesc}, Access::ReadOnly);
  long rows = 0, wrong = 0;
  auto wrongRow = [&](const char* table, long long rec, const std::string& what = "") {
    if (wrong++ < 5)
      std::fprintf(stderr, "korva_update_peer: %s row %lld differs %s\n", table, rec, what.c_str());
  };
  Statement clients("SELECT rec, opts, first_fee, last_fee, fee_count FROM client");
  while (clients.step()) {
    const ClientRecord c = files.readClient(static_cast<long>(clients.integer(0)));
    ++rows;
    if (clients.text(1) != chars(c, client::kOptProgressBilling.offset, 25) ||
        clients.integer(2) != c.firstFee() || clients.integer(3) != c.lastFee() ||
        clients.integer(4) != c.feeCount())
      wrongRow("client", clients.integer(0),
               clients.text(1) + " against " + chars(c, client::kOptProgressBilling.offset, 25));
  }
  Statement fees("SELECT rec, client, next, first_desc, bill_code, status, flag FROM fee");
  RecordFile& feeFile = files.file(FileId::Fee);
  while (fees.step()) {
    ++rows;
    const long n = static_cast<long>(fees.integer(0));
    if (n > feeFile.recordCount()) {
      ++wrong;
      continue;
    }
    const FeeRecord f(feeFile.read(n));
    if (fees.integer(1) != f.clientNumber() || fees.integer(2) != f.nextFee() ||
        fees.integer(3) != f.firstFeeDesc() || fees.text(4) != std::string(1, f.billCode()) ||
        fees.text(5) != std::string(1, f.entryStatus()) ||
        fees.text(6) != std::string(1, f.transferredFlag()))
      wrongRow("fee", n);
  }
  if (feeFile.recordCount() != rows - files.file(FileId::Client).recordCount()) ++wrong;
  Statement lines("SELECT rec, next, raw FROM fdesc");
  RecordFile& lineFile = files.file(FileId::FeeDesc);
  long lineRows = 0;
  while (lines.step()) {
    ++lineRows;
    const long n = static_cast<long>(lines.integer(0));
    if (n > lineFile.recordCount()) {
      ++wrong;
      continue;
    }
    const Record r = lineFile.read(n);
    if (lines.integer(1) != r.pointer(desc::kLineNext) ||
        std::memcmp(sqlite3_column_blob(lines.s, 2), r.data(), desc::kTextWidth) != 0)
      wrongRow("fdesc", n);
  }
  if (lineRows != lineFile.recordCount()) ++wrong;
  if (wrong != 0) {
    std::fprintf(stderr, "korva_update_peer: %ld of %ld rows differ from %s\n", wrong,
                 rows + lineRows, dir.c_str());
    return 1;
  }
  std::printf("peer: %ld rows as in %s\n", rows + lineRows, dir.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  peer::name = "korva_update_peer";
  const std::string step = argc > 1 ? argv[1] : "";
  try {
    if (step == "load" && argc == 4) {
      load(peer::folder(argv[2]), argv[3]);
    } else if ((step == "transfer" || step == "options") && argc == 3) {
      open(argv[2]);
      step == "transfer" ? transfer() : options();
    } else if (step == "check" && argc == 4) {
      open(argv[2]);
      const int rc = compare(peer::folder(argv[3]));
      sqlite3_close(db);
      return rc;
    } else {
      std::fprintf(stderr,
                   "usage: korva_update_peer load DATA_DIR DB | transfer DB | options DB | check "
                   "DB DATA_DIR\n");
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korva_update_peer: %s\n", e.what());
    return 1;
  }
  sqlite3_close(db);
  return 0;
}
