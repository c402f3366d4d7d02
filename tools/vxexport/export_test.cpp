// vxexport: the tables of a hand-made firm, a round trip of every field of a generated
// firm against vxdump's decoding, the README's queries against the reports, damaged
// chains, and backups taken while another process commits updates.
#include "export.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "check/check.h"
#include "data/layouts.h"
#include "data/operations.h"
#include "data/transaction.h"
#include "dump.h"
#include "runtime/screen.h"
#include "testing/files.h"
#include "testing/firm.h"

namespace korva::exporter {
namespace {

using korva::testing::readFile;
using korva::testing::TempDir;
using korva::testing::TestFirm;
using korva::testing::writeFile;

// A database opened read-only, asked for rows as text ("NULL" for NULL).
class Db {
 public:
  explicit Db(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      ADD_FAILURE() << "cannot open " << path;
  }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Each row as its columns joined with "|"; named parameters bound as text.
  std::vector<std::string> rows(const std::string& sql,
                                const std::map<std::string, std::string>& params = {}) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
      return {};
    }
    for (const auto& [name, value] : params) {
      const int at = sqlite3_bind_parameter_index(s, name.c_str());
      if (at > 0) sqlite3_bind_text(s, at, value.c_str(), -1, SQLITE_TRANSIENT);
    }
    std::vector<std::string> out;
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::string line;
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        if (c > 0) line += "|";
        const auto* t = sqlite3_column_text(s, c);
        line += t == nullptr ? "NULL" : reinterpret_cast<const char*>(t);
      }
      out.push_back(line);
    }
    sqlite3_finalize(s);
    return out;
  }
  std::string one(const std::string& sql, const std::map<std::string, std::string>& params = {}) {
    const auto r = rows(sql, params);
    return r.empty() ? "(no row)" : r.front();
  }
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

struct Exported {
  ExportResult result;
  std::vector<std::string> damage;
};

Exported exportTo(const std::string& dataPath, const std::string& db) {
  Exported e;
  ExportOptions options;
  options.damage = [&](const std::string& line) { e.damage.push_back(line); };
  e.result = exportDataSet(dataPath, db, options, true);
  return e;
}

int run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---------------------------------------------------------------------------------
// A hand-made firm: two clients, the first with a fee of two description lines, a
// cost payment, a bill, a payment with two allocations and a receipt allocation
// record; one fee in no chain.

struct HandFirm : TestFirm {
  long acme = 0, beta = 0, lineOne = 0, payment = 0, stray = 0;
  HandFirm() {
    timekeeper(1, "ANNA ABEL", "AAB");
    // 0x82 is e acute in code page 437.
    acme = client({.number = 10001, .name = "ACM\x82 TOOLS", .re = "LEASE", .primary = 1});
    beta = client({.number = 20000, .name = "BETA", .primary = 1});
    finish();
    lineOne = appendDescription(files, FileId::FeeDesc, {"DRAFTING", "CALLS"});
    fee(acme, {.timekeeper = 1,
               .date = "031524",
               .hours = 150,
               .rate = 10000,
               .amount = 15000,
               .more = [&](FeeRecord& f) { f.setFirstFeeDesc(lineOne); }});
    cost(acme, {.kind = '1', .date = "031024", .amount = 5000});
    ledger(acme, {.date = "020124", .feesBilled = 15000, .feesDue = 10000});
    payment =
        ledger(acme, {.type = 'R', .date = "031024", .amount = 5000, .more = [&](LedgerRecord& r) {
                        std::vector<PaymentAllocationRecord> a(2);
                        a[0].setAllocationCode("001");
                        a[0].setAllocatedAmount(4000);
                        a[1].setAllocationCode("CE ");
                        a[1].setAllocatedAmount(1000);
                        appendPaymentAllocations(files, r, a);
                      }});
    ClientRecord c = files.readClient(acme);
    ReceiptAllocationRecord r;
    r.setClientNumber(c.clientNumber());
    r.setAllocationCode("001");
    r.setTdPaid(4000);
    appendReceiptAllocation(files, acme, c, r);
    // A fee record no chain reaches.
    FeeRecord loose;
    loose.setClientNumber(20000);
    loose.setAmount(777);
    stray = files.file(FileId::Fee).recordCount() + 1;
    files.file(FileId::Fee).write(stray, loose);
    files.closeAll();
  }
};

TEST(VxexportTables, HandMadeFirmAsWorkedOut) {
  HandFirm firm;
  TempDir out;
  const Exported e = exportTo(firm.dataPath(), out.file("firm.db"));
  EXPECT_TRUE(e.damage.empty()) << e.damage.front();
  Db db(out.file("firm.db"));
  // Client numbers with two decimals; the name from code page 437 in UTF-8.
  EXPECT_EQ(db.one("SELECT record, clientNumber, clientName, primaryTimekeeper FROM clients "
                   "WHERE record = 1"),
            "1|100.01|ACM\xC3\xA9 TOOLS|1");
  EXPECT_EQ(db.one("SELECT count(*) FROM clients"), "2");
  // The fee: owner and reference, the ISO date, hundredths; its view in units.
  EXPECT_EQ(db.one("SELECT client_record, reference, entryDate, hours, rate, amount, "
                   "firstFeeDesc FROM fees WHERE record = 1"),
            "1|1|2024-03-15|150|10000|15000|" + std::to_string(firm.lineOne));
  EXPECT_EQ(db.one("SELECT hours, rate, amount FROM fees_v WHERE record = 1"), "1.5|100.0|150.0");
  EXPECT_EQ(db.rows("SELECT fee_record, client_record, line, descText FROM fee_descriptions "
                    "ORDER BY line"),
            (std::vector<std::string>{"1|1|1|DRAFTING", "1|1|2|CALLS"}));
  // The stray fee is exported without an owner.
  EXPECT_EQ(db.one("SELECT client_record, reference, amount FROM fees WHERE record = " +
                   std::to_string(firm.stray)),
            "NULL|NULL|777");
  EXPECT_EQ(db.one("SELECT client_record, reference, entryKind, amount FROM costs"), "1|1|1|5000");
  // The ledger: the bill is reference 1, the payment 2, each in the table of its kind.
  EXPECT_EQ(
      db.one("SELECT record, client_record, reference, feesBilled, feesDue FROM ledger_bills"),
      "1|1|1|15000|10000");
  EXPECT_EQ(db.one("SELECT record, client_record, reference, ledgerEntryType, paymentAmount, "
                   "prevLedger FROM ledger_payments"),
            std::to_string(firm.payment) + "|1|2|R|5000|1");
  EXPECT_EQ(db.rows("SELECT ledger_record, client_record, reference, allocationCode, "
                    "allocatedAmount FROM payment_allocations ORDER BY reference"),
            (std::vector<std::string>{std::to_string(firm.payment) + "|1|1|001|4000",
                                      std::to_string(firm.payment) + "|1|2|CE|1000"}));
  // Pointer 1 of the receipt allocation file is record 2.
  EXPECT_EQ(db.one("SELECT record, pointer, client_record, reference, clientNumber, "
                   "allocationCode, tdPaid FROM receipt_allocations"),
            "2|1|1|1|100.01|001|4000");
  EXPECT_EQ(db.one("SELECT timekeeperName, timekeeperInitials FROM timekeepers WHERE record = 1"),
            "ANNA ABEL|AAB");
  EXPECT_EQ(e.result.rows.at("fees"), 2);
  // A join through the owner columns.
  EXPECT_EQ(db.one("SELECT c.clientNumber, sum(f.amount) FROM fees f JOIN clients c ON c.record "
                   "= f.client_record GROUP BY c.record"),
            "100.01|15000");
}

// ---------------------------------------------------------------------------------
// Round trip: every column of every row equals what vxdump shows for that field.

struct GeneratedFirm {
  TempDir dir;
  GeneratedFirm(long clients) {
    EXPECT_EQ(run(std::string(VXMKDATA_PATH) + " --dir " + dir.path() + " --clients " +
                  std::to_string(clients)),
              0);
  }
  std::string dataPath() const { return dir.dataPath(); }
};

// vxdump's text of a field, as the database holds it.
std::string expectedColumn(const dump::Value& v, FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
      return cp437ToUtf8(std::string(rtrim(v.text)));
    case FieldKind::Char:
      return cp437ToUtf8(v.text);
    case FieldKind::Date: {
      const std::string& d = v.text;
      if (d.size() != 6 || d.find_first_not_of("0123456789") != std::string::npos) return "NULL";
      const int yy = std::stoi(d.substr(4, 2));
      return std::to_string(yy < 70 ? 2000 + yy : 1900 + yy) + "-" + d.substr(0, 2) + "-" +
             d.substr(2, 2);
    }
    case FieldKind::Amount:
    case FieldKind::AmountSingle: {
      // "12.34" / "-0.05" -> 1234 / -5
      std::string t = v.text;
      const bool negative = !t.empty() && t[0] == '-';
      if (negative) t.erase(0, 1);
      const auto point = t.find('.');
      const long long whole = std::stoll(t.substr(0, point));
      const long long cents = point == std::string::npos ? 0 : std::stoll(t.substr(point + 1));
      return std::to_string((negative ? -1 : 1) * (whole * 100 + cents));
    }
    case FieldKind::Number:  // the same value, whatever digits either prints
      return std::to_string(std::stod(v.text));
    default:
      return v.text;
  }
}

TEST(VxexportRoundTrip, EveryFieldAsVxdumpShowsIt) {
  GeneratedFirm firm(60);
  TempDir out;
  const Exported e = exportTo(firm.dataPath(), out.file("firm.db"));
  EXPECT_TRUE(e.damage.empty()) << e.damage.front();
  Db db(out.file("firm.db"));
  dump::Settings settings;
  long compared = 0;
  for (const Table& t : tables()) {
    const std::string file = fileInfo(t.file).name;
    std::map<long, dump::Node> nodes;
    dump::dumpFile(firm.dataPath(), file, std::nullopt, settings,
                   [&](const dump::Node& n) { nodes.emplace(n.record, n); });
    std::vector<const RecordField*> fields;
    std::string columns;
    for (const RecordField& f : t.fields)
      if (f.kind != FieldKind::NotUsed) {
        fields.push_back(&f);
        columns += std::string(columns.empty() ? "" : ", ") + "\"" + f.name + "\"";
      }
    const bool rates = t.owner == Owner::Rate;
    const auto rows = db.rows(std::string("SELECT record, ") + (rates ? "slot, " : "") + columns +
                              " FROM " + t.name + " ORDER BY record" + (rates ? ", slot" : ""));
    std::map<long, int> slotsSeen;
    for (const std::string& row : rows) {
      std::vector<std::string> cells;
      std::stringstream in(row);
      for (std::string cell; std::getline(in, cell, '|');) cells.push_back(cell);
      if (row.back() == '|') cells.emplace_back();
      const long record = std::stol(cells[0]);
      ASSERT_TRUE(nodes.count(record)) << t.name << " record " << record;
      const dump::Node& node = nodes.at(record);
      const std::size_t first = rates ? 2 : 1;
      // vxdump lists a rate record's client number, then the slots in use in order.
      std::vector<const dump::Value*> values;
      if (rates) {
        const int k = slotsSeen[record]++;
        values = {&node.fields[0], &node.fields[1 + 2 * static_cast<std::size_t>(k)],
                  &node.fields[2 + 2 * static_cast<std::size_t>(k)]};
      } else {
        for (const RecordField* f : fields)
          for (const dump::Value& v : node.fields)
            if (v.name == f->name) {
              values.push_back(&v);
              break;
            }
      }
      ASSERT_EQ(values.size(), fields.size()) << t.name << " record " << record;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string cell = fields[i]->kind == FieldKind::Number
                                     ? std::to_string(std::stod(cells[first + i]))
                                     : cells[first + i];
        ASSERT_EQ(cell, expectedColumn(*values[i], fields[i]->kind))
            << t.name << " record " << record << " " << fields[i]->name;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

// ---------------------------------------------------------------------------------
// The README's three queries give what the reports print.

std::string example(const std::string& name) {
  return readFile(std::string(EXAMPLES_DIR) + "/" + name);
}

// Runs `program` on `keys` in the firm's folder; the report it saved as OUT.TXT.
std::string report(const std::string& dataPath, const std::string& program,
                   const std::string& arguments, const std::string& keys) {
  writeFile(dataPath + "test.keys", keys);
  EXPECT_EQ(run("cd " + dataPath + " && " + program + " --context korva.ini " + arguments +
                " --keys test.keys"),
            0)
      << program;
  return readFile(dataPath + "OUT.TXT");
}

// The figures after `label` to the end of its line, or with `wrapped` to the next
// empty line (figures too wide for their columns run on).
std::vector<std::string> figuresAfter(const std::string& text, std::size_t from,
                                      const std::string& label, bool wrapped = false) {
  std::vector<std::string> out;
  std::size_t at = text.find(label, from);
  if (at == std::string::npos) return out;
  at += label.size();
  const std::size_t end = text.find(wrapped ? "\n\n" : "\n", at);
  std::stringstream in(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
  for (std::string w; in >> w;)
    if (w.find_first_not_of("-0123456789.") == std::string::npos) out.push_back(w);
  return out;
}

// "12.5" and "12.50" alike.
std::string cents(const std::string& units) {
  return std::to_string(std::llround(std::stod(units) * 100));
}

TEST(VxexportQueries, ReadmeExamplesGiveTheReportsFigures) {
  GeneratedFirm firm(200);
  TempDir out;
  exportTo(firm.dataPath(), out.file("firm.db"));
  Db db(out.file("firm.db"));

  // Cash receipts, totals only, no timekeeper order: one TOTAL PAYMENTS line.
  const std::string cash = report(firm.dataPath(), VXRECWUD_PATH, "--function 1",
                                  "S<Enter>OUT.TXT<Enter>N<Enter><Enter><Enter><Enter>Y<Enter>"
                                  "<Enter><Enter><Enter><Enter><Enter>N<Enter><Enter><Enter>"
                                  "<Enter><Enter>Y<Enter><Enter>N<Enter>");
  const auto total = figuresAfter(cash, 0, "TOTAL PAYMENTS:", true);
  ASSERT_EQ(total.size(), 5u) << cash;
  EXPECT_EQ(cents(db.one(example("cash_receipts.sql"))), cents(total.back()));

  // Unbilled work in process: the clients of each primary timekeeper added up give the
  // HOURS and AMOUNT of that timekeeper's block of the summary status report.
  const std::string status =
      report(firm.dataPath(), VXEMSTAT_PATH, "",
             "S<Enter>OUT.TXT<Enter>N<Enter><Enter><Enter><Enter>S<Enter>P<Enter><Enter><Enter>"
             "Y<Enter>N<Enter>");
  int blocks = 0;
  for (const std::string& keeper : db.rows("SELECT record, timekeeperName FROM timekeepers")) {
    const int t = std::stoi(keeper.substr(0, keeper.find('|')));
    char head[8];
    std::snprintf(head, sizeof head, "%03d ", t);
    const std::size_t at =
        status.find(std::string("\n") + head + keeper.substr(keeper.find('|') + 1));
    if (at == std::string::npos) continue;  // a deleted timekeeper has no block
    const auto figures = figuresAfter(status, at, "TOTAL:");
    ASSERT_GE(figures.size(), 2u);
    long long hours = 0, amount = 0;
    for (const std::string& number : db.rows(
             "SELECT clientNumber FROM clients WHERE primaryTimekeeper = " + std::to_string(t))) {
      const std::string wip = db.one(example("client_wip.sql"), {{":client", number}});
      std::vector<std::string> v;
      std::stringstream in(wip);
      for (std::string cell; std::getline(in, cell, '|');) v.push_back(cell);
      ASSERT_EQ(v.size(), 4u) << wip;
      hours += std::stoll(cents(v[0]));
      amount += std::stoll(cents(v[1])) + std::stoll(cents(v[2])) + std::stoll(cents(v[3]));
    }
    EXPECT_EQ(std::to_string(hours), cents(figures[0])) << "timekeeper " << t;
    EXPECT_EQ(std::to_string(amount), cents(figures[1])) << "timekeeper " << t;
    ++blocks;
  }
  EXPECT_GT(blocks, 3);

  // A working timekeeper's fees of December 2026: the 0-30 column of the aged work in
  // process report dated 12/31/26 (ages 0 to 30 days are December 1 to 31), fees only,
  // totals only, per working timekeeper.
  const std::string aged = report(firm.dataPath(), VXWIPAGE_PATH, "",
                                  "S<Enter>OUT.TXT<Enter>N<Enter><Enter><Enter>123126<Enter>"
                                  "123126<Enter>Y<Enter>F<Enter>W<Enter><Enter><Enter><Enter>"
                                  "<Enter><Enter><Enter><Enter><Enter>B<Enter>Y<Enter><Enter>"
                                  "N<Enter>");
  int sections = 0;
  for (std::size_t at = aged.find("WORKING ATTORNEY: "); at != std::string::npos;
       at = aged.find("WORKING ATTORNEY: ", at + 1)) {
    const int t = std::stoi(aged.substr(at + 18, 3));
    const auto fees = figuresAfter(aged, at, "\nFEES:");
    ASSERT_EQ(fees.size(), 7u);
    const std::string month = db.one(
        example("timekeeper_month.sql"),
        {{":timekeeper", std::to_string(t)}, {":first", "2026-12-01"}, {":last", "2026-12-31"}});
    EXPECT_EQ(cents(month.substr(month.find('|') + 1)), cents(fees[0])) << "timekeeper " << t;
    ++sections;
  }
  EXPECT_GT(sections, 3);
}

TEST(VxexportQueries, ReadmeShowsTheExamples) {
  const std::string readme = readFile(std::string(README_PATH));
  for (const char* name : {"cash_receipts.sql", "client_wip.sql", "timekeeper_month.sql"})
    EXPECT_NE(readme.find(example(name)), std::string::npos) << name;
}

// ---------------------------------------------------------------------------------
// Damaged chains: exported as far as they are sound, the rest without an owner.

struct Damage {
  const char* name;
  // Plants the damage into the hand-made firm's files.
  void (*plant)(HandFirm& firm);
  const char* line;       // a damage line expected (a prefix)
  const char* ownerless;  // SQL: the rows of the cut chain, now without owner
  const char* expected;
};

void setFeeNext(HandFirm& firm, long value) {
  FileSet files(firm.dataPath());
  files.open(FileId::Fee, Access::ReadWrite);
  FeeRecord f(files.file(FileId::Fee).read(1));
  f.setNextFee(value);
  files.file(FileId::Fee).write(1, f);
}

const Damage kDamages[] = {
    {"fee chain past the end", [](HandFirm& f) { setFeeNext(f, 99); },
     "qzfee.dta record 1: nextFee 99 is past the end of qzfee.dta",
     "SELECT client_record FROM fees WHERE record = 1", "1"},
    {"fee chain into the stray fee of another client", [](HandFirm& f) { setFeeNext(f, f.stray); },
     "qzfee.dta record 2: clientNumber 200.00 is not the number of the chain's client 100.01",
     "SELECT client_record FROM fees WHERE record = 2", "NULL"},
    {"fee chain looping", [](HandFirm& f) { setFeeNext(f, 1); },
     "qzfee.dta record 1: nextFee 1 leads to qzfee.dta record 1, which is already in a chain",
     "SELECT count(*) FROM fees WHERE record = 1", "1"},
    {"ledger back link wrong",
     [](HandFirm& f) {
       FileSet files(f.dataPath());
       files.open(FileId::Ledger, Access::ReadWrite);
       LedgerRecord r(files.file(FileId::Ledger).read(f.payment));
       r.setPrevLedger(0);
       files.file(FileId::Ledger).write(f.payment, r);
     },
     "qzledger.dta record 2: prevLedger 0, not the record before it in the chain (1)",
     "SELECT client_record, (SELECT count(*) FROM payment_allocations WHERE client_record "
     "IS NULL) FROM ledger_payments",
     "NULL|2"},
    {"client pointer that is no record number",
     [](HandFirm& f) {
       FileSet files(f.dataPath());
       files.open(FileId::Client, Access::ReadWrite);
       ClientRecord c = files.readClient(f.acme);
       c.setMbfDouble(client::kFirstCost.offset, -3);
       files.file(FileId::Client).write(f.acme, c);
     },
     "qzclient.dta record 1: firstCost is not a record number", "SELECT client_record FROM costs",
     "NULL"},
};

TEST(VxexportDamage, ChainsCutWhereTheyBreak) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    HandFirm firm;
    d.plant(firm);
    TempDir out;
    const Exported e = exportTo(firm.dataPath(), out.file("firm.db"));
    bool found = false;
    for (const std::string& line : e.damage) found = found || line.rfind(d.line, 0) == 0;
    EXPECT_TRUE(found) << (e.damage.empty() ? std::string("no damage line") : e.damage.front());
    Db db(out.file("firm.db"));
    EXPECT_EQ(db.one(d.ownerless), d.expected);
    // The rest of the firm is there as before.
    EXPECT_EQ(db.one("SELECT count(*) FROM clients"), "2");
  }
}

TEST(VxexportCommand, ExitStatusAndNoPartialDatabase) {
  HandFirm firm;
  TempDir out;
  const std::string tool = VXEXPORT_PATH;
  EXPECT_EQ(run(tool + " --dir " + firm.dataPath() + " --sqlite " + out.file("a.db")), 0);
  // An existing database is kept unless --force.
  EXPECT_EQ(run(tool + " --dir " + firm.dataPath() + " --sqlite " + out.file("a.db")), 1);
  EXPECT_EQ(run(tool + " --dir " + firm.dataPath() + " --sqlite " + out.file("a.db") + " --force"),
            0);
  setFeeNext(firm, 99);
  EXPECT_EQ(run(tool + " --dir " + firm.dataPath() + " --sqlite " + out.file("b.db")), 1);
  EXPECT_TRUE(std::filesystem::exists(out.file("b.db")));
  EXPECT_EQ(run(tool + " --sqlite " + out.file("c.db")), 2);
  EXPECT_EQ(run(tool + " --dir " + out.file("none") + " --sqlite " + out.file("c.db")), 2);
  EXPECT_EQ(run(tool + " --dir " + firm.dataPath()), 2);
  // A file that cannot be read: nothing at the name, no part left.
  std::filesystem::remove(firm.path(FileId::Cost));
  std::filesystem::create_directory(firm.path(FileId::Cost));
  EXPECT_EQ(run(tool + " --dir " + firm.dataPath() + " --sqlite " + out.file("c.db")), 1);
  EXPECT_FALSE(std::filesystem::exists(out.file("c.db")));
  EXPECT_FALSE(std::filesystem::exists(out.file("c.db.part")));
  // The data directory holds nothing new but the lock file.
  for (const auto& entry : std::filesystem::directory_iterator(firm.dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("vxexport"), std::string::npos);
}

// ---------------------------------------------------------------------------------
// Backups taken while another process commits updates: each copy is sound.

TEST(VxexportCopy, SoundWhileAnotherStationUpdates) {
  HandFirm firm;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another station: fees appended to client 1, one update at a time, until killed.
    FileSet files(firm.dataPath());
    for (FileId id : {FileId::ClientKey, FileId::Client, FileId::Fee})
      files.open(id, Access::ReadWrite);
    for (int i = 0;; ++i) {
      Transaction tx(files, "vxtest", "append fee");
      ClientRecord c = files.readClient(firm.acme);
      FeeRecord f;
      f.setClientNumber(c.clientNumber());
      f.setAmount(100 + i);
      appendFee(files, firm.acme, c, f);
      tx.commit();
    }
  }
  int sound = 0;
  long previousFees = -1;
  bool grew = false;
  for (int i = 0; i < 12; ++i) {
    TempDir copy;
    const CopyResult r = copyDataSet(firm.dataPath(), copy.path(), true);
    EXPECT_FALSE(r.files.empty());
    const auto report = check::checkDataSet(copy.dataPath());
    for (const auto& f : report.findings)
      if (!f.warning) ADD_FAILURE() << "copy " << i << ": " << f.line();
    sound += report.sound() ? 1 : 0;
    const long fees =
        report.recordsChecked.count("qzfee.dta") ? report.recordsChecked.at("qzfee.dta") : 0;
    grew = grew || (previousFees >= 0 && fees > previousFees);
    previousFees = fees;
    ::usleep(20000);
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(sound, 12);
  EXPECT_TRUE(grew) << "the other station committed nothing between the copies";
}

}  // namespace
}  // namespace korva::exporter
