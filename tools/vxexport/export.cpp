// The SQLite export and the copy under the lock (export.h).
#include "export.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "data/client_rate.h"
#include "data/fileset.h"
#include "data/journal.h"
#include "data/layouts.h"
#include "data/mbf.h"
#include "data/netlock.h"
#include "data/recordfile.h"
#include "data/sysio.h"
#include "runtime/screen.h"

namespace korva::exporter {
namespace {

// A client's rate slot i: the client number, then slot 1's two fields (moved by
// 7 x (i - 1) bytes when read).
constexpr std::array kRateFields{clientrate::kRateClientNumber, clientrate::kSlotTimekeeper,
                                 clientrate::kSlotRate};

constexpr std::array kTables{
    Table{"clients", FileId::Client, client::kFields, Owner::None},
    Table{"fees", FileId::Fee, fee::kFields, Owner::Client},
    Table{"fee_descriptions", FileId::FeeDesc, desc::kLineFields, Owner::Fee},
    Table{"costs", FileId::Cost, cost::kFields, Owner::Client},
    Table{"cost_descriptions", FileId::CostDesc, desc::kLineFields, Owner::Cost},
    Table{"ledger_bills", FileId::Ledger, ledger::kBillFields, Owner::Client},
    Table{"ledger_payments", FileId::Ledger, ledger::kPaymentFields, Owner::Client},
    Table{"ledger_adjustments", FileId::Ledger, ledger::kAdjustmentFields, Owner::Client},
    Table{"payment_allocations", FileId::PaymentAlloc, pymalc::kFields, Owner::Payment},
    Table{"receipt_allocations", FileId::Allocation, pymt::kFields, Owner::Receipt},
    Table{"timekeepers", FileId::Timekeeper, timekeeper::kFields, Owner::None},
    Table{"transaction_codes", FileId::TransCode, tcode::kFields, Owner::None},
    Table{"transaction_code_descriptions", FileId::TransCodeDesc, desc::kCodeLineFields,
          Owner::Code},
    Table{"client_rates", FileId::ClientRate, kRateFields, Owner::Rate},
};
enum TableIndex : std::size_t {
  kClients,
  kFees,
  kFeeDescriptions,
  kCosts,
  kCostDescriptions,
  kLedgerBills,
  kLedgerPayments,
  kLedgerAdjustments,
  kPaymentAllocations,
  kReceiptAllocations,
  kTimekeepers,
  kTransactionCodes,
  kCodeDescriptions,
  kClientRates,
};
static_assert(kTables.size() == kClientRates + 1);

struct OwnerColumn {
  const char* name;
  const char* references;  // "clients(record)" or nullptr
};
// The columns after `record`.
std::vector<OwnerColumn> ownerColumns(Owner owner) {
  switch (owner) {
    case Owner::None:
      return {};
    case Owner::Client:
      return {{"client_record", "clients(record)"}, {"reference", nullptr}};
    case Owner::Receipt:
      return {{"pointer", nullptr}, {"client_record", "clients(record)"}, {"reference", nullptr}};
    case Owner::Fee:
      return {
          {"fee_record", "fees(record)"}, {"client_record", "clients(record)"}, {"line", nullptr}};
    case Owner::Cost:
      return {{"cost_record", "costs(record)"},
              {"client_record", "clients(record)"},
              {"line", nullptr}};
    case Owner::Payment:
      return {{"ledger_record", "ledger_payments(record)"},
              {"client_record", "clients(record)"},
              {"reference", nullptr}};
    case Owner::Code:
      return {{"tcode_record", "transaction_codes(record)"}, {"line", nullptr}};
    case Owner::Rate:
      return {{"slot", nullptr}};
  }
  return {};
}

// The tables read in record order keep `record` as their row id.
bool recordIsRowId(std::size_t table) {
  return table == kClients || table == kTimekeepers || table == kTransactionCodes;
}

const char* sqlType(FieldKind kind) {
  switch (kind) {
    case FieldKind::Count:
    case FieldKind::Amount:
    case FieldKind::AmountSingle:
    case FieldKind::Pointer:
    case FieldKind::SinglePointer:
      return "INTEGER";
    case FieldKind::Number:
      return "REAL";
    default:
      return "TEXT";
  }
}

bool isAmount(FieldKind kind) {
  return kind == FieldKind::Amount || kind == FieldKind::AmountSingle;
}

std::string quoted(const char* name) {
  return std::string("\"") + name + "\"";
}

// ---------------------------------------------------------------------------------
// Values decoded from the record's bytes. None of them throws: what breaks its layout
// is NULL (std::nullopt) and the caller reports it.

std::optional<long long> wholeNumber(const std::uint8_t* b, std::size_t size, int bits) {
  const MbfWhole w = mbfWhole(b, size, bits);
  if (!w.whole) return std::nullopt;
  const auto m = static_cast<long long>(w.magnitude);
  return w.negative ? -m : m;
}

std::optional<long long> countValue(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// "MMDDYY" -> "20YY-MM-DD" (years below 70 are 20xx); nullopt when blank or no date.
std::optional<std::string> isoDate(std::string_view d) {
  if (d.size() != 6) return std::nullopt;
  for (char c : d)
    if (c < '0' || c > '9') return std::nullopt;
  const int month = (d[0] - '0') * 10 + (d[1] - '0');
  const int day = (d[2] - '0') * 10 + (d[3] - '0');
  const int yy = (d[4] - '0') * 10 + (d[5] - '0');
  const int year = yy < 70 ? 2000 + yy : 1900 + yy;
  static constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[static_cast<std::size_t>(month - 1)])
    return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return std::string(buf);
}

std::string clientNumberShown(long long v, int decimals) {
  const bool negative = v < 0;
  unsigned long long m =
      negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string digits = std::to_string(m);
  if (decimals > 0) {
    if (digits.size() <= static_cast<std::size_t>(decimals))
      digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
  }
  return negative ? "-" + digits : digits;
}

std::string textValue(std::string_view raw, bool keepBlanks) {
  if (!keepBlanks)
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0')) raw.remove_suffix(1);
  return cp437ToUtf8(raw);
}

// ---------------------------------------------------------------------------------
// The database being written: one prepared insert per table.

class Database {
 public:
  explicit Database(const std::string& path) : path_(path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw IoError(kErrDeviceIo, path + ": " + message);
    }
  }
  ~Database() {
    for (sqlite3_stmt* s : inserts_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      fail(message);
    }
  }
  void prepareInserts() {
    for (std::size_t t = 0; t < kTables.size(); ++t) {
      const Table& table = kTables[t];
      std::size_t n = 1 + ownerColumns(table.owner).size();
      for (const RecordField& f : table.fields)
        if (f.kind != FieldKind::NotUsed) ++n;
      std::string sql = std::string("INSERT INTO ") + table.name + " VALUES (?";
      for (std::size_t i = 1; i < n; ++i) sql += ",?";
      sql += ")";
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db_));
      inserts_.push_back(s);
    }
  }
  sqlite3_stmt* insert(std::size_t table) { return inserts_[table]; }
  void step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) fail(sqlite3_errmsg(db_));
    sqlite3_reset(s);
  }
  void close() {
    for (sqlite3_stmt* s : inserts_) sqlite3_finalize(s);
    inserts_.clear();
    if (sqlite3_close(db_) != SQLITE_OK) fail(sqlite3_errmsg(db_));
    db_ = nullptr;
  }

 private:
  [[noreturn]] void fail(const std::string& message) {
    throw IoError(kErrDeviceIo, path_ + ": " + message);
  }
  std::string path_;
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> inserts_;
};

// Which records of a file a chain has reached.
class Reached {
 public:
  explicit Reached(long records) : bits_(static_cast<std::size_t>(records) + 1, false) {}
  bool has(long n) const { return bits_[static_cast<std::size_t>(n)]; }
  void mark(long n) { bits_[static_cast<std::size_t>(n)] = true; }

 private:
  std::vector<bool> bits_;
};

// Owner values of a row: NULL where no chain reached it.
struct Keys {
  std::optional<long long> first;   // client_record, fee_record ... / pointer / slot
  std::optional<long long> second;  // client_record of a line or an allocation
  std::optional<long long> third;   // its position
};

class Exporter {
 public:
  Exporter(const std::string& dataPath, Database& db, const ExportOptions& options)
      : dataPath_(dataPath), db_(db), options_(options) {}

  ExportResult run() {
    clients_ = open(FileId::Client, true);
    fees_ = open(FileId::Fee);
    feeLines_ = open(FileId::FeeDesc);
    costs_ = open(FileId::Cost);
    costLines_ = open(FileId::CostDesc);
    ledger_ = open(FileId::Ledger);
    paymentAllocs_ = open(FileId::PaymentAlloc);
    receipts_ = open(FileId::Allocation);
    timekeepers_ = open(FileId::Timekeeper);
    codes_ = open(FileId::TransCode);
    codeLines_ = open(FileId::TransCodeDesc);
    rates_ = open(FileId::ClientRate, false, true);

    Reached fees(count(fees_)), feeLines(count(feeLines_)), costs(count(costs_)),
        costLines(count(costLines_)), ledger(count(ledger_)), allocs(count(paymentAllocs_)),
        receipts(count(receipts_)), codeLines(count(codeLines_));
    feesReached_ = &fees;
    feeLinesReached_ = &feeLines;
    costsReached_ = &costs;
    costLinesReached_ = &costLines;
    ledgerReached_ = &ledger;
    allocsReached_ = &allocs;
    receiptsReached_ = &receipts;
    codeLinesReached_ = &codeLines;

    const long clientCount = count(clients_);
    for (long c = 1; c <= clientCount; ++c) {
      if (options_.progress && (c % 2000 == 0 || c == clientCount))
        options_.progress("clients", c, clientCount);
      exportClient(c);
    }
    for (long n = 1; n <= count(timekeepers_); ++n) row(kTimekeepers, *timekeepers_, n, {});
    for (long n = 1; n <= count(codes_); ++n) exportCode(n);
    exportRates();

    if (options_.progress) options_.progress("unowned records", 0, 1);
    unowned(fees_, fees, [&](long n) { row(kFees, *fees_, n, {}); });
    unowned(feeLines_, feeLines, [&](long n) { row(kFeeDescriptions, *feeLines_, n, {}); });
    unowned(costs_, costs, [&](long n) { row(kCosts, *costs_, n, {}); });
    unowned(costLines_, costLines, [&](long n) { row(kCostDescriptions, *costLines_, n, {}); });
    unowned(ledger_, ledger, [&](long n) { row(ledgerTable(n), *ledger_, n, {}); });
    unowned(paymentAllocs_, allocs,
            [&](long n) { row(kPaymentAllocations, *paymentAllocs_, n, {}); });
    unowned(receipts_, receipts, [&](long n) {
      if (n > 1) row(kReceiptAllocations, *receipts_, n, {n - 1, {}, {}});
    });
    unowned(codeLines_, codeLines, [&](long n) { row(kCodeDescriptions, *codeLines_, n, {}); });
    if (options_.progress) options_.progress("unowned records", 1, 1);
    for (std::size_t t = 0; t < kTables.size(); ++t) result_.rows[kTables[t].name] = rowCounts_[t];
    return result_;
  }

 private:
  std::unique_ptr<RecordFile> open(FileId id, bool required = false, bool optional = false) {
    const FileInfo& info = fileInfo(id);
    const std::string path = dataPath_ + info.name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (required) throw IoError(kErrFileNotFound, std::string(info.name) + " is missing");
      if (!optional) damage(std::string(info.name) + ": the file is missing");
      return nullptr;
    }
    auto file = std::make_unique<RecordFile>(path, info.name, info.recordLength, Access::ReadOnly,
                                             nullptr, integrity_);
    if (file->wholeRecords() < file->recordCount())
      damage(std::string(info.name) + ": the file ends inside record " +
             std::to_string(file->recordCount()));
    return file;
  }
  static long count(const std::unique_ptr<RecordFile>& f) { return f ? f->wholeRecords() : 0; }

  void damage(const std::string& line) {
    ++result_.damaged;
    if (options_.damage) options_.damage(line);
  }
  static std::string label(const RecordFile& f, long n) {
    return f.name() + " record " + std::to_string(n);
  }

  // The row of record n of `file` in `table`, with its owner keys.
  void row(std::size_t table, RecordFile& file, long n, const Keys& keys, int slot = 0) {
    const Table& t = kTables[table];
    sqlite3_stmt* s = db_.insert(table);
    const std::uint8_t* bytes = file.view(n);
    int at = 1;
    sqlite3_bind_int64(s, at++, n);
    const std::size_t owners = ownerCounts_[table];
    const std::optional<long long> keyValues[3] = {keys.first, keys.second, keys.third};
    for (std::size_t i = 0; i < owners; ++i, ++at) {
      if (keyValues[i])
        sqlite3_bind_int64(s, at, *keyValues[i]);
      else
        sqlite3_bind_null(s, at);
    }
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
      RecordField f = t.fields[i];
      if (f.kind == FieldKind::NotUsed) continue;
      if (t.owner == Owner::Rate && i > 0)
        f.offset += clientrate::kSlotSize * static_cast<std::size_t>(slot - 1);
      bind(s, at++, file, n, bytes + f.offset, f);
    }
    db_.step(s);
    ++rowCounts_[table];
  }

  void bind(sqlite3_stmt* s, int at, const RecordFile& file, long n, const std::uint8_t* b,
            const RecordField& f) {
    const std::string_view raw(reinterpret_cast<const char*>(b), f.width);
    auto text = [&](const std::string& v) {
      sqlite3_bind_text(s, at, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    };
    auto integer = [&](std::optional<long long> v, const char* what) {
      if (v) {
        sqlite3_bind_int64(s, at, *v);
      } else {
        sqlite3_bind_null(s, at);
        damage(label(file, n) + ": " + f.name + " " + what);
      }
    };
    switch (f.kind) {
      case FieldKind::Text:
        text(textValue(raw, false));
        break;
      case FieldKind::Char:
        text(textValue(raw, true));
        break;
      case FieldKind::Date:
        if (const auto iso = isoDate(raw))
          text(*iso);
        else
          sqlite3_bind_null(s, at);
        break;
      case FieldKind::Count:
        integer(countValue(raw), "is not a number");
        break;
      case FieldKind::Amount:
        integer(wholeNumber(b, 8, 53), "is not whole hundredths");
        break;
      case FieldKind::AmountSingle:
        integer(wholeNumber(b, 4, 24), "is not whole hundredths");
        break;
      case FieldKind::Pointer:
      case FieldKind::SinglePointer: {
        const MbfWhole w = mbfWhole(b, f.width, 31);
        integer(w.whole && !w.negative
                    ? std::optional<long long>(static_cast<long long>(w.magnitude))
                    : std::nullopt,
                "is not a record number");
        break;
      }
      case FieldKind::ClientNumber:
        if (const auto v = wholeNumber(b, 8, 53)) {
          text(clientNumberShown(*v, options_.decimals));
        } else {
          sqlite3_bind_null(s, at);
          damage(label(file, n) + ": " + f.name + " is not a client number");
        }
        break;
      case FieldKind::Number: {
        const double v = decodeMbfDouble(b);
        if (std::isfinite(v))
          sqlite3_bind_double(s, at, v);
        else
          sqlite3_bind_null(s, at);
        break;
      }
      case FieldKind::NotUsed:
        break;
    }
  }

  // The pointer at `field` of record `from` of `fromFile`, when it can be followed into
  // `into`: a record number inside the file that no chain has reached yet.
  std::optional<long> follow(RecordFile& fromFile, long from, const RecordField& field,
                             const std::unique_ptr<RecordFile>& into, const Reached& reached,
                             long bias = 0) {
    const auto p = wholeNumber(fromFile.view(from) + field.offset, 8, 31);
    const std::string where = label(fromFile, from) + ": " + field.name + " ";
    if (!p || *p < 0) {
      damage(where + "is not a record number");
      return std::nullopt;
    }
    if (*p == 0) return 0;
    const long record = static_cast<long>(*p) + bias;
    if (!into || record > into->wholeRecords()) {
      damage(where + std::to_string(*p) + " is past the end of " +
             (into ? into->name() : std::string("its file")));
      return std::nullopt;
    }
    if (reached.has(record)) {
      damage(where + std::to_string(*p) + " leads to " + label(*into, record) +
             ", which is already in a chain");
      return std::nullopt;
    }
    return record;
  }

  // Whether entry `n` carries the owner's client number (the field at offset 0 of every
  // chained record of a client).
  bool ownersEntry(RecordFile& file, long n, const std::uint8_t* clientNumber) {
    if (std::memcmp(file.view(n), clientNumber, 8) == 0) return true;
    const auto theirs = wholeNumber(file.view(n), 8, 53);
    const auto ours = wholeNumber(clientNumber, 8, 53);
    if (theirs && ours && *theirs == *ours) return true;
    damage(label(file, n) + ": clientNumber " +
           (theirs ? clientNumberShown(*theirs, options_.decimals) : std::string("(no number)")) +
           " is not the number of the chain's client " +
           (ours ? clientNumberShown(*ours, options_.decimals) : std::string("(no number)")));
    return false;
  }

  // A description chain from `field` of record `owner` of `ownerFile`.
  void lines(RecordFile& ownerFile, long owner, const RecordField& field,
             const std::unique_ptr<RecordFile>& file, Reached& reached, std::size_t table,
             std::optional<long long> client) {
    auto p = follow(ownerFile, owner, field, file, reached);
    long line = 0;
    while (p && *p != 0) {
      const long n = *p;
      reached.mark(n);
      row(table, *file, n, client ? Keys{owner, client, ++line} : Keys{owner, ++line, {}});
      p = follow(*file, n, table == kCodeDescriptions ? desc::kCodeLineNext : desc::kLineNext, file,
                 reached);
    }
  }

  void exportClient(long c) {
    row(kClients, *clients_, c, {});
    std::uint8_t number[8];
    std::memcpy(number, clients_->view(c) + client::kClientNumber.offset, 8);

    // Fees, then costs/payments, each with its description lines.
    auto entries = [&](const RecordField& head, const std::unique_ptr<RecordFile>& file,
                       Reached& reached, const RecordField& next, std::size_t table,
                       const RecordField& firstLine, const std::unique_ptr<RecordFile>& lineFile,
                       Reached& lineReached, std::size_t lineTable) {
      auto p = follow(*clients_, c, head, file, reached);
      long reference = 0;
      while (p && *p != 0) {
        const long n = *p;
        if (!ownersEntry(*file, n, number)) break;
        reached.mark(n);
        row(table, *file, n, {c, ++reference, {}});
        lines(*file, n, firstLine, lineFile, lineReached, lineTable, c);
        p = follow(*file, n, next, file, reached);
      }
    };
    entries(client::kFirstFee, fees_, *feesReached_, fee::kNextFee, kFees, fee::kFirstFeeDesc,
            feeLines_, *feeLinesReached_, kFeeDescriptions);
    entries(client::kFirstCost, costs_, *costsReached_, cost::kNextCost, kCosts,
            cost::kFirstCostDesc, costLines_, *costLinesReached_, kCostDescriptions);

    // The ledger, each payment with its allocations; the back links must agree.
    {
      auto p = follow(*clients_, c, client::kFirstLedger, ledger_, *ledgerReached_);
      long reference = 0;
      long previous = 0;
      while (p && *p != 0) {
        const long n = *p;
        if (!ownersEntry(*ledger_, n, number)) break;
        const auto back = wholeNumber(ledger_->view(n) + ledger::kPrevLedger.offset, 8, 31);
        if (!back || *back != previous) {
          damage(label(*ledger_, n) + ": prevLedger " +
                 (back ? std::to_string(*back) : std::string("(no record number)")) +
                 ", not the record before it in the chain (" + std::to_string(previous) + ")");
          break;
        }
        ledgerReached_->mark(n);
        const std::size_t table = ledgerTable(n);
        row(table, *ledger_, n, {c, ++reference, {}});
        if (table == kLedgerPayments) {
          auto a =
              follow(*ledger_, n, ledger::kFirstPaymentAllocation, paymentAllocs_, *allocsReached_);
          long k = 0;
          while (a && *a != 0) {
            allocsReached_->mark(*a);
            row(kPaymentAllocations, *paymentAllocs_, *a, {n, c, ++k});
            a = follow(*paymentAllocs_, *a, pymalc::kNext, paymentAllocs_, *allocsReached_);
          }
        }
        previous = n;
        p = follow(*ledger_, n, ledger::kNextLedger, ledger_, *ledgerReached_);
      }
    }

    // Receipt allocations: pointer p is record p + 1.
    {
      auto p = follow(*clients_, c, client::kFirstAllocationRecord, receipts_, *receiptsReached_,
                      pymt::kPointerBias);
      long reference = 0;
      while (p && *p != 0) {
        const long n = *p;
        if (n < 2) {
          damage(label(*clients_, c) + ": the receipt allocation chain leads to the header");
          break;
        }
        if (!ownersEntry(*receipts_, n, number)) break;
        receiptsReached_->mark(n);
        row(kReceiptAllocations, *receipts_, n, {n - 1, c, ++reference});
        p = follow(*receipts_, n, pymt::kNext, receipts_, *receiptsReached_, pymt::kPointerBias);
      }
    }
  }

  std::size_t ledgerTable(long n) {
    const char type = static_cast<char>(ledger_->view(n)[ledger::kLedgerEntryType.offset]);
    return LedgerRecord::isPaymentType(type) ? kLedgerPayments
           : type == 'W'                     ? kLedgerAdjustments
                                             : kLedgerBills;
  }

  void exportCode(long n) {
    row(kTransactionCodes, *codes_, n, {});
    lines(*codes_, n, tcode::kFirstDesc, codeLines_, *codeLinesReached_, kCodeDescriptions,
          std::nullopt);
  }

  // One row per slot in use of every client record (record 1 is the header).
  void exportRates() {
    for (long n = 2; n <= count(rates_); ++n) {
      const std::uint8_t* b = rates_->view(n);
      for (int slot = 1; slot <= clientrate::kSlots; ++slot) {
        const std::string_view keeper(
            reinterpret_cast<const char*>(b + clientrate::slotTimekeeper(slot)),
            clientrate::kSlotTimekeeper.width);
        const std::uint8_t* rate = b + clientrate::slotRate(slot);
        if (keeper == "   " && rate[3] == 0) continue;
        row(kClientRates, *rates_, n, {slot, {}, {}}, slot);
        b = rates_->view(n);
      }
    }
  }

  template <class Emit>
  void unowned(const std::unique_ptr<RecordFile>& file, const Reached& reached, Emit emit) {
    for (long n = 1; n <= count(file); ++n)
      if (!reached.has(n)) emit(n);
  }

  std::string dataPath_;
  Database& db_;
  const ExportOptions& options_;
  ExportResult result_;
  std::array<long, kTables.size()> rowCounts_{};
  const std::array<std::size_t, kTables.size()> ownerCounts_ = [] {
    std::array<std::size_t, kTables.size()> n{};
    for (std::size_t t = 0; t < kTables.size(); ++t) n[t] = ownerColumns(kTables[t].owner).size();
    return n;
  }();
  std::shared_ptr<Integrity> integrity_ = std::make_shared<Integrity>();
  std::unique_ptr<RecordFile> clients_, fees_, feeLines_, costs_, costLines_, ledger_,
      paymentAllocs_, receipts_, timekeepers_, codes_, codeLines_, rates_;
  Reached* feesReached_ = nullptr;
  Reached* feeLinesReached_ = nullptr;
  Reached* costsReached_ = nullptr;
  Reached* costLinesReached_ = nullptr;
  Reached* ledgerReached_ = nullptr;
  Reached* allocsReached_ = nullptr;
  Reached* receiptsReached_ = nullptr;
  Reached* codeLinesReached_ = nullptr;
};

// ---------------------------------------------------------------------------------
// Copying.

[[noreturn]] void failed(const std::string& what, int err) {
  throw IoError(errorCodeFromErrno(err, false), what + ": " + std::strerror(err));
}

using sysio::Descriptor;

long long copyFile(const std::string& from, const std::string& to, mode_t mode) {
  Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) failed(from, errno);
  Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.get() < 0) failed(to, errno);
  long long total = 0;
  bool kernelCopy = true;
  std::vector<char> buffer;
  for (;;) {
    ssize_t n = -1;
    if (kernelCopy) {
      n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) &&
          total == 0) {
        kernelCopy = false;
        buffer.resize(1 << 20);
        continue;
      }
    } else {
      n = ::read(in.get(), buffer.data(), buffer.size());
      if (n > 0 && sysio::pwriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n),
                                    static_cast<off_t>(total)) != 0)
        failed(to, errno);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      failed(from, errno);
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

}  // namespace

std::span<const Table> tables() {
  return kTables;
}

std::string schemaSql() {
  std::string sql;
  for (std::size_t t = 0; t < kTables.size(); ++t) {
    const Table& table = kTables[t];
    sql += std::string("CREATE TABLE ") + table.name + " (\n  record INTEGER" +
           (recordIsRowId(t) ? " PRIMARY KEY" : " NOT NULL");
    for (const OwnerColumn& o : ownerColumns(table.owner)) {
      sql += std::string(",\n  ") + o.name + " INTEGER";
      if (o.references != nullptr) sql += std::string(" REFERENCES ") + o.references;
    }
    for (const RecordField& f : table.fields)
      if (f.kind != FieldKind::NotUsed) sql += ",\n  " + quoted(f.name) + " " + sqlType(f.kind);
    sql += "\n);\n";
    // The view in currency units.
    sql += std::string("CREATE VIEW ") + table.name + "_v AS SELECT record";
    for (const OwnerColumn& o : ownerColumns(table.owner)) sql += std::string(", ") + o.name;
    for (const RecordField& f : table.fields) {
      if (f.kind == FieldKind::NotUsed) continue;
      sql += ", ";
      sql += isAmount(f.kind) ? quoted(f.name) + " / 100.0 AS " + quoted(f.name) : quoted(f.name);
    }
    sql += std::string(" FROM ") + table.name + ";\n";
  }
  return sql;
}

std::string indexSql() {
  std::string sql;
  for (std::size_t t = 0; t < kTables.size(); ++t) {
    const Table& table = kTables[t];
    const std::string name = table.name;
    if (!recordIsRowId(t) && table.owner != Owner::Rate)
      sql += "CREATE UNIQUE INDEX " + name + "_record ON " + name + "(record);\n";
    switch (table.owner) {
      case Owner::Client:
      case Owner::Receipt:
        sql += "CREATE INDEX " + name + "_client ON " + name + "(client_record, reference);\n";
        break;
      case Owner::Fee:
        sql += "CREATE INDEX " + name + "_owner ON " + name + "(fee_record, line);\n";
        break;
      case Owner::Cost:
        sql += "CREATE INDEX " + name + "_owner ON " + name + "(cost_record, line);\n";
        break;
      case Owner::Payment:
        sql += "CREATE INDEX " + name + "_owner ON " + name + "(ledger_record, reference);\n";
        break;
      case Owner::Code:
        sql += "CREATE INDEX " + name + "_owner ON " + name + "(tcode_record, line);\n";
        break;
      case Owner::Rate:
        sql += "CREATE INDEX " + name + "_client ON " + name + "(rateClientNumber);\n";
        sql += "CREATE INDEX " + name + "_record ON " + name + "(record, slot);\n";
        break;
      case Owner::None:
        break;
    }
  }
  sql += "CREATE INDEX clients_number ON clients(clientNumber);\n";
  sql += "CREATE INDEX fees_timekeeper ON fees(timekeeperNumber, entryDate);\n";
  return sql;
}

CopyResult copyDataSet(const std::string& dataPath, const std::string& target, bool durable) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kFileIdCount; ++i) {
    const std::string name = fileInfo(static_cast<FileId>(i)).name;
    names.push_back(name);
    names.push_back(name + ".before");  // kept by a file replacement until its commit
  }
  names.push_back(kJournalFileName);
  names.push_back("audit.log");

  CopyResult result;
  const std::string to = target.back() == '/' ? target : target + "/";
  const auto start = std::chrono::steady_clock::now();
  {
    NetworkLock lock(dataPath);
    for (const std::string& name : names) {
      struct stat st {};
      if (::stat((dataPath + name).c_str(), &st) != 0) {
        if (errno == ENOENT) continue;
        failed(dataPath + name, errno);
      }
      if (!S_ISREG(st.st_mode)) throw IoError(kErrBadFileName, dataPath + name + " is not a file");
      result.bytes += copyFile(dataPath + name, to + name, st.st_mode & 0666);
      result.files.push_back(name);
      if (name == kJournalFileName) result.journal = true;
    }
    // One sync of the copy's file system makes every copied file durable, then the
    // folder's entries.
    if (durable) {
      Descriptor folder(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (folder.get() < 0 || ::syncfs(folder.get()) != 0) failed(to, errno);
      if (sysio::syncDirectory(to) != 0) failed(to, errno);
    }
  }
  result.lockSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

ExportResult exportDataSet(const std::string& dataPath, const std::string& dbPath,
                           const ExportOptions& options, bool replace) {
  struct stat st {};
  if (!replace && ::lstat(dbPath.c_str(), &st) == 0)
    throw IoError(kErrBadFileName, dbPath + " exists (--force replaces it)");
  const std::string part = dbPath + ".part";
  // A part left by an interrupted export is replaced, never followed.
  {
    Descriptor fd(sysio::createFresh(part, O_WRONLY, 0644));
    if (fd.get() < 0) failed(part, errno);
  }
  try {
    ExportResult result;
    {
      Database db(part);
      // The file is renamed into place only when complete and fsynced, so it needs no
      // journal of its own.
      db.exec(
          "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
          "PRAGMA cache_size=-32768; PRAGMA temp_store=FILE; PRAGMA page_size=8192;");
      db.exec("BEGIN;");
      db.exec(schemaSql());
      db.prepareInserts();
      Exporter exporter(dataPath, db, options);
      result = exporter.run();
      if (options.progress) options.progress("indexes", 0, 1);
      db.exec(indexSql());
      db.exec("COMMIT;");
      if (options.progress) options.progress("indexes", 1, 1);
      db.close();
    }
    Descriptor fd(::open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0 || sysio::fsyncFile(fd.get()) != 0) failed(part, errno);
    if (::rename(part.c_str(), dbPath.c_str()) != 0) failed(dbPath, errno);
    if (sysio::syncDirectory(sysio::directoryOf(dbPath)) != 0)
      failed(sysio::directoryOf(dbPath), errno);
    return result;
  } catch (...) {
    ::unlink(part.c_str());
    throw;
  }
}

}  // namespace korva::exporter
