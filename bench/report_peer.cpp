// The SQLite peer of the cash receipts and write-up/write-down reports (bench/report_peer.sh):
// every client's fee, cost/payment and ledger entries loaded into tables with covering
// indexes, and one query per report giving its grand totals over all clients, every
// timekeeper, no dates and every entry billed or not, as the reports' one-pass runs of
// the benchmark ask. The loader is a step of its own, so the timed step is the query.
//
//   korva_report_peer load DATA_DIR DB     tables of the firm
//   korva_report_peer cash DB              REG,FEE,EXP,ADV,TOTAL payments
//   korva_report_peer wud DB               the six write-up/write-down columns and NET
//
// Totals are printed as the reports' CSV total row gives them (hundredths, "-" first).
#include <cstdio>
#include <exception>
#include <string>

#include "data/fileset.h"
#include "data/layouts.h"
#include "data/operations.h"
#include "sqlite_peer.h"

namespace {

using namespace korva;
using peer::exec;
using peer::Statement;

std::string amount(long long hundredths) {
  const bool negative = hundredths < 0;
  const unsigned long long a = negative ? 0ULL - static_cast<unsigned long long>(hundredths)
                                        : static_cast<unsigned long long>(hundredths);
  char cents[4];
  std::snprintf(cents, sizeof cents, "%02llu", a % 100);
  return (negative ? "-" : "") + std::to_string(a / 100) + "." + cents;
}

std::string letter(char c) {
  return std::string(1, c);
}

void load(const std::string& dir, const char* path) {
  std::remove(path);
  peer::open(path);
  exec(
      "CREATE TABLE fee(client INTEGER, owner INTEGER, status TEXT, flag TEXT, bill_code TEXT, "
      "kind TEXT, "
      "timekeeper INTEGER, date TEXT, amount INTEGER, rate INTEGER, hours INTEGER);"
      "CREATE TABLE cost(client INTEGER, owner INTEGER, status TEXT, flag TEXT, bill_code TEXT, "
      "kind TEXT, "
      "type TEXT, date TEXT, amount INTEGER, base INTEGER);"
      "CREATE TABLE ledger(client INTEGER, owner INTEGER, status TEXT, type TEXT, subtype TEXT, "
      "date TEXT, "
      "payment INTEGER);");
  FileSet files = openFileSet(
      dir, {FileId::ClientKey, FileId::Client, FileId::Fee, FileId::Cost, FileId::Ledger},
      Access::ReadOnly);
  exec("BEGIN");
  Statement fee("INSERT INTO fee VALUES(?,?,?,?,?,?,?,?,?,?,?)");
  Statement cost("INSERT INTO cost VALUES(?,?,?,?,?,?,?,?,?,?)");
  Statement ledger("INSERT INTO ledger VALUES(?,?,?,?,?,?,?)");
  // The clients in number order from the first index entry, as the reports walk them.
  ClientWalk walk(files, ChainOrder::Number, readIndexEntry(files, IndexId::Number, 1).record);
  ClientRecord c;
  while (walk.next(c)) {
    const long long client = c.clientNumber();
    // A client without a primary timekeeper is in no report.
    const long long owner = c.primaryTimekeeper();
    ChainWalk fees = feeChain(files, c);
    FeeRecord f;
    while (fees.nextInPlace(f))
      fee.bind(1, client)
          .bind(2, owner)
          .bind(3, letter(f.entryStatus()))
          .bind(4, letter(f.transferredFlag()))
          .bind(5, letter(f.billCode()))
          .bind(6, letter(f.feeKind()))
          .bind(7, f.timekeeperNumber())
          .bind(8, f.text(fee::kEntryDate.offset, fee::kEntryDate.width))
          .bind(9, f.amount())
          .bind(10, f.rate())
          .bind(11, f.hours())
          .run();
    ChainWalk costs = costChain(files, c);
    CostRecord e;
    while (costs.nextInPlace(e))
      cost.bind(1, client)
          .bind(2, owner)
          .bind(3, letter(e.entryStatus()))
          .bind(4, letter(e.transferredFlag()))
          .bind(5, letter(e.billCode()))
          .bind(6, letter(e.entryKind()))
          .bind(7, letter(e.costType()))
          .bind(8, e.text(cost::kEntryDate.offset, cost::kEntryDate.width))
          .bind(9, e.amount())
          .bind(10, e.baseAmount())
          .run();
    ChainWalk entries = ledgerChain(files, c);
    LedgerRecord l;
    while (entries.nextInPlace(l))
      ledger.bind(1, client)
          .bind(2, owner)
          .bind(3, letter(l.ledgerStatus()))
          .bind(4, letter(l.ledgerEntryType()))
          .bind(5, l.ledgerSubtype())
          .bind(6, l.text(ledger::kLedgerDate.offset, ledger::kLedgerDate.width))
          .bind(7, l.paymentAmount())
          .run();
  }
  // Covering indexes: each query below reads only its index.
  exec(
      "CREATE INDEX fee_wud ON fee(owner, flag, bill_code, kind, amount, rate, hours);"
      "CREATE INDEX cost_report ON cost(owner, flag, status, kind, bill_code, type, amount, base);"
      "CREATE INDEX ledger_cash ON ledger(owner, status, type, subtype, payment);"
      "COMMIT");
}

void printRow(Statement& s, int columns) {
  if (!s.step()) return;
  std::string row;
  for (int i = 0; i < columns; ++i) row += (i ? "," : "") + amount(s.integer(i));
  std::printf("%s\n", row.c_str());
}

void cash() {
  Statement q(
      "WITH p(kind, amount) AS ("
      " SELECT CASE kind WHEN '1' THEN 'R' WHEN '2' THEN 'F' ELSE"
      "  CASE type WHEN 'E' THEN 'E' ELSE 'A' END END, amount"
      " FROM cost WHERE owner <> 0 AND flag <> 'Y' AND status <> 'D' AND kind IN ('1', '2', '3')"
      " UNION ALL"
      " SELECT CASE type WHEN 'R' THEN 'R' WHEN 'F' THEN 'F' ELSE"
      "  CASE substr(subtype, 1, 1) WHEN 'E' THEN 'E' ELSE 'A' END END, payment"
      " FROM ledger WHERE owner <> 0 AND status <> 'D' AND type IN ('R', 'F', 'C'))"
      "SELECT coalesce(sum(CASE kind WHEN 'R' THEN amount END), 0),"
      " coalesce(sum(CASE kind WHEN 'F' THEN amount END), 0),"
      " coalesce(sum(CASE kind WHEN 'E' THEN amount END), 0),"
      " coalesce(sum(CASE kind WHEN 'A' THEN amount END), 0),"
      " coalesce(sum(amount), 0) FROM p");
  printRow(q, 5);
}

void wud() {
  // The standard value INT(rate x hours / 100 + 0.5), as floor((rate x hours + 50) / 100).
  Statement q(
      "WITH d(what, diff) AS ("
      " SELECT 'F', amount - (CASE WHEN n < 0 AND n % 100 <> 0 THEN n / 100 - 1 ELSE n / 100 END)"
      " FROM (SELECT amount, rate * hours + 50 AS n FROM fee"
      "  WHERE owner <> 0 AND flag <> 'Y' AND bill_code NOT IN ('1', '2') AND kind IN ('0', '5'))"
      " UNION ALL"
      " SELECT CASE type WHEN 'E' THEN 'E' ELSE 'A' END, amount - base FROM cost"
      "  WHERE owner <> 0 AND flag <> 'Y' AND bill_code NOT IN ('1', '2') AND kind NOT IN ('1', "
      "'2', '3'))"
      "SELECT coalesce(sum(CASE WHEN what = 'F' AND diff > 0 THEN diff END), 0),"
      " coalesce(sum(CASE WHEN what = 'E' AND diff > 0 THEN diff END), 0),"
      " coalesce(sum(CASE WHEN what = 'A' AND diff > 0 THEN diff END), 0),"
      " coalesce(sum(CASE WHEN what = 'F' AND diff < 0 THEN -diff END), 0),"
      " coalesce(sum(CASE WHEN what = 'E' AND diff < 0 THEN -diff END), 0),"
      " coalesce(sum(CASE WHEN what = 'A' AND diff < 0 THEN -diff END), 0),"
      " coalesce(sum(diff), 0) FROM d");
  printRow(q, 7);
}

}  // namespace

int main(int argc, char** argv) {
  peer::name = "korva_report_peer";
  const std::string step = argc > 1 ? argv[1] : "";
  try {
    if (step == "load" && argc == 4) {
      load(peer::folder(argv[2]), argv[3]);
    } else if ((step == "cash" || step == "wud") && argc == 3) {
      peer::open(argv[2]);
      step == "cash" ? cash() : wud();
    } else {
      std::fprintf(stderr, "usage: korva_report_peer load DATA_DIR DB | cash DB | wud DB\n");
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korva_report_peer: %s\n", e.what());
    return 1;
  }
  sqlite3_close(peer::db);
  return 0;
}
