// The sample firm: planning (clients, numbers, chains, indexes), the per-client
// simulation of work, bills and payments, and the sequential writing of the files.
#include "generator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>
#include <utility>

#include "calendar.h"
#include "base/error.h"
#include "data/layouts.h"
#include "names.h"
#include "prng.h"
#include "data/client_rate.h"
#include "data/fileset.h"
#include "data/operations.h"
#include "data/recordfile.h"
#include "data/transaction.h"

namespace korva::mkdata {
namespace {

// ---------------------------------------------------------------------------------
// Sequential output: records are collected in a large buffer and written in a few
// big writes. Header records are written afterwards through RecordFile::write.

class SequentialFile {
 public:
  SequentialFile(std::string dir, std::string name, std::size_t length)
      : path_(std::move(dir) + name), name_(std::move(name)), length_(length) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) fail("cannot create");
    buffer_.reserve(kBufferSize);
  }
  ~SequentialFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;

  // Appends one record; returns its record number.
  long append(const Record& record) {
    if (record.size() != length_)
      throw IoError(kErrInternal, name_ + ": record of " + std::to_string(record.size()) +
                                      " bytes, expected " + std::to_string(length_));
    buffer_.insert(buffer_.end(), record.data(), record.data() + length_);
    if (buffer_.size() >= kBufferSize) flush();
    return ++records_;
  }
  long records() const { return records_; }
  const std::string& path() const { return path_; }

  void finish() {
    flush();
    if (::close(fd_) != 0) {
      fd_ = -1;
      fail("cannot close");
    }
    fd_ = -1;
  }

 private:
  static constexpr std::size_t kBufferSize = 8u << 20;

  void flush() {
    const std::uint8_t* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("cannot write");
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }
  [[noreturn]] void fail(const char* what) {
    const int err = errno;
    throw IoError(errorCodeFromErrno(err, false),
                  std::string(what) + " " + path_ + ": " + std::strerror(err));
  }

  std::string path_;
  std::string name_;
  std::size_t length_;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  long records_ = 0;
};

void writeHeader(const std::string& dir, const std::string& name, std::size_t length,
                 const Record& header) {
  RecordFile file(dir + name, name, length, Access::ReadWrite);
  file.write(1, header);
}

void clear(Record& r, std::uint8_t fill = 0) { std::fill(r.bytes().begin(), r.bytes().end(), fill); }

// ---------------------------------------------------------------------------------
// Transaction codes.

enum class CodeKind { Fee, Progress, Expense, Advance, Payment };

struct CodeDef {
  const char* description;
  const char* more1;  // further lines in qztcdesc.dta, may be null
  const char* more2;
  CodeKind kind;
  long long low, high;  // amount range of a cost, in hundredths
};

constexpr std::array<CodeDef, 40> kCodes{{
    {"CONFERENCE WITH CLIENT", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"TELEPHONE CONFERENCE", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"LEGAL RESEARCH", "AND ANALYSIS OF APPLICABLE STATUTES", "AND CASE LAW", CodeKind::Fee, 0, 0},
    {"DRAFTING OF DOCUMENTS", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"REVIEW OF DOCUMENTS", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"COURT APPEARANCE", "INCLUDING TRAVEL TO AND FROM COURTHOUSE", nullptr, CodeKind::Fee, 0, 0},
    {"DEPOSITION", "PREPARATION FOR AND ATTENDANCE AT DEPOSITION", nullptr, CodeKind::Fee, 0, 0},
    {"TRAVEL TIME", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"CORRESPONDENCE", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"NEGOTIATIONS", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"TRIAL PREPARATION", "REVIEW OF EXHIBITS AND WITNESS OUTLINES",
     "PRETRIAL CONFERENCE WITH CO-COUNSEL", CodeKind::Fee, 0, 0},
    {"PROGRESS BILLING", nullptr, nullptr, CodeKind::Progress, 0, 0},
    {"ABSTRACT EXAMINATION", nullptr, nullptr, CodeKind::Fee, 0, 0},  // deleted (13)
    {"CLOSING", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"ESTATE ADMINISTRATION", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"MEDIATION", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"OFFICE CONFERENCE", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"FILING AND SERVICE", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"CLIENT MEETING", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"PARALEGAL SERVICES", nullptr, nullptr, CodeKind::Fee, 0, 0},
    {"PHOTOCOPIES", nullptr, nullptr, CodeKind::Expense, 500, 8000},
    {"POSTAGE", nullptr, nullptr, CodeKind::Expense, 100, 2500},
    {"COURIER SERVICE", nullptr, nullptr, CodeKind::Expense, 1500, 6000},
    {"LONG DISTANCE CALLS", nullptr, nullptr, CodeKind::Expense, 200, 3000},
    {"TRAVEL EXPENSES", nullptr, nullptr, CodeKind::Expense, 2000, 40000},
    {"COMPUTER RESEARCH", nullptr, nullptr, CodeKind::Expense, 2500, 25000},
    {"FILING FEES", nullptr, nullptr, CodeKind::Advance, 5000, 40000},
    {"COURT REPORTER", "TRANSCRIPT AND APPEARANCE FEE", nullptr, CodeKind::Advance, 15000, 90000},
    {"RECORDING FEES", nullptr, nullptr, CodeKind::Advance, 1000, 9000},
    {"SERVICE OF PROCESS", nullptr, nullptr, CodeKind::Advance, 3500, 12000},
    {"EXPERT WITNESS FEES", "PER ENGAGEMENT LETTER", nullptr, CodeKind::Advance, 50000, 350000},
    {"TITLE SEARCH", nullptr, nullptr, CodeKind::Advance, 10000, 45000},
    {"WITNESS FEES", nullptr, nullptr, CodeKind::Advance, 4000, 10000},
    {"MEDIATOR FEES", nullptr, nullptr, CodeKind::Advance, 30000, 120000},
    {"APPRAISAL FEES", nullptr, nullptr, CodeKind::Advance, 25000, 80000},
    {"MESSENGER", nullptr, nullptr, CodeKind::Expense, 1000, 4000},
    {"FAX CHARGES", nullptr, nullptr, CodeKind::Expense, 100, 1500},
    {"PAYMENT - THANK YOU", nullptr, nullptr, CodeKind::Payment, 0, 0},
    {"FEE PAYMENT", nullptr, nullptr, CodeKind::Payment, 0, 0},
    {"COST PAYMENT", nullptr, nullptr, CodeKind::Payment, 0, 0},
}};
constexpr int kDeletedCode = 13;
constexpr int kProgressCode = 12;
constexpr int kRegularPaymentCode = 38;
constexpr int kFeePaymentCode = 39;
constexpr int kCostPaymentCode = 40;
constexpr int kCategories = 10;

// Sales tax rates by tax code, in hundredths of a percent (600 = 6 %).
constexpr std::array<long long, 10> kTaxBasisPoints{0, 600, 500, 725, 0, 0, 0, 0, 0, 0};

// ---------------------------------------------------------------------------------
// The plan of the firm.

struct Timekeeper {
  std::string name;
  std::string initials;
  long long rate = 0;  // standard hourly rate, hundredths
  bool deleted = false;
};

struct Account {
  long long number = 0;  // stored form (x 100)
  long record = 0;
  int matter = 0;
  bool late = false;  // added after the indexes were built: in neither index
  bool empty = false;
  bool inactive = false;
  bool progress = false;
  bool roleCodes = false;  // fees allocated to "PR " rather than per timekeeper
  bool financeCharge = false;
  char frequency = 'M';
  int method = 1;
  int feeTax = 0, expenseTax = 0, advanceTax = 0;
  int primary = 0, secondary = 0, originating = 0;
  bool secondaryBlank = false;
  bool zeroPadTimekeeper = false;  // fee entries written as "005"
  int category = 1;
  std::string name, sortName, re, contact, street, city;
  std::string options;  // the 25 option bytes
  bool updateMark = false;
  std::vector<std::pair<int, long long>> rates;  // client rate slots
  long numberNext = 0, numberPrev = 0, nameNext = 0, namePrev = 0;
  // Filled when the account's transactions are written.
  long firstFee = 0, lastFee = 0, feeCount = 0;
  long firstCost = 0, lastCost = 0, costCount = 0;
  long firstLedger = 0;
  long firstAllocation = 0, lastAllocation = 0;
};

struct Firm {
  Options options;
  int today = 0, windowStart = 0, lastUpdate = 0, yearStart = 0, monthStart = 0;
  int departure = 0;  // the deleted timekeeper left the firm on this day
  std::vector<Timekeeper> timekeepers;  // index 1..T
  int deletedTimekeeper = 0;
  std::vector<int> active;              // timekeepers on file
  std::vector<Account> accounts;        // in client-number order
  std::vector<int> byRecord;            // record number - 1 -> account index
  std::vector<int> byName;              // accounts in name-chain order
};

std::string initialsOf(const std::string& first, char middle, const std::string& last) {
  return std::string{first[0], middle, last[0]};
}

void planTimekeepers(Firm& firm, Prng& rng, FirmShape& shape) {
  const long n = firm.options.clients;
  const int count = static_cast<int>(std::clamp(6L + n / 2000, 8L, 60L));
  firm.timekeepers.assign(static_cast<std::size_t>(count) + 1, Timekeeper{});
  std::vector<std::string> used;
  for (int t = 1; t <= count; ++t) {
    Timekeeper& tk = firm.timekeepers[static_cast<std::size_t>(t)];
    std::string first, last, initials;
    for (int attempt = 0;; ++attempt) {
      first = words::kFirstNames[static_cast<std::size_t>(rng.between(0, words::kFirstNames.size() - 1))];
      last = words::kLastNames[static_cast<std::size_t>(rng.between(0, words::kLastNames.size() - 1))];
      const char middle = static_cast<char>('A' + rng.between(0, 25));
      initials = initialsOf(first, middle, last);
      if (std::find(used.begin(), used.end(), initials) == used.end()) break;
      if (attempt > 1000) throw IoError(kErrInternal, "no free timekeeper initials");
    }
    used.push_back(initials);
    tk.name = last + ", " + first;
    tk.initials = initials;
    // Partners first: the first fifth bill at the top rates.
    tk.rate = t <= std::max(2, count / 5) ? 100 * (350 + 25 * rng.between(0, 8))
                                          : 100 * (120 + 10 * rng.between(0, 18));
  }
  // A timekeeper who left the firm a year ago: deleted, but with old fees on file.
  firm.deletedTimekeeper = std::min(4, count);
  Timekeeper& gone = firm.timekeepers[static_cast<std::size_t>(firm.deletedTimekeeper)];
  gone.deleted = true;
  gone.name = "*" + gone.name;
  for (int t = 1; t <= count; ++t)
    if (!firm.timekeepers[static_cast<std::size_t>(t)].deleted) firm.active.push_back(t);
  shape.timekeepers = count;
  shape.deletedTimekeeper = firm.deletedTimekeeper;
}

template <class List>
std::string pickWord(Prng& rng, const List& list) {
  return list[static_cast<std::size_t>(rng.between(0, static_cast<long long>(list.size()) - 1))];
}

std::string lettersOnly(const std::string& s, std::size_t n) {
  std::string out;
  for (char c : s)
    if (c >= 'A' && c <= 'Z' && out.size() < n) out += c;
  return out;
}

// One statement option by its code and position in the table.
void setOptionText(std::string& options, std::size_t index, const std::string& value) {
  const StatementOption& o = kStatementOptions[index];
  std::string v = value;
  v.resize(o.width, ' ');
  options.replace(o.offset - client::kStatementOptions, o.width, v);
}

void planOptions(Account& a, Prng& rng) {
  a.options.assign(client::kStatementOptionsWidth, ' ');
  const int f = rng.betweenInt(1, 100);
  a.frequency = f <= 55 ? 'M' : f <= 70 ? 'Q' : f <= 75 ? 'A' : f <= 83 ? 'B' : f <= 91 ? 'N' : 'I';
  a.inactive = a.frequency == 'I';
  a.progress = !a.inactive && rng.chance(9);
  a.financeCharge = rng.chance(20);
  const int m = rng.betweenInt(1, 100);
  a.method = m <= 60 ? 1 : m <= 70 ? 2 : m <= 80 ? 3 : m <= 90 ? 4 : 5;
  a.feeTax = rng.chance(15) ? 1 : 0;
  a.expenseTax = rng.chance(10) ? 2 : 0;
  a.advanceTax = rng.chance(5) ? 3 : 0;
  const char* ynd = "DSN";
  setOptionText(a.options, 0, a.progress ? "Y" : "N");                                   // PB
  setOptionText(a.options, 1, std::string(1, rng.chance(70) ? 'N' : ynd[rng.between(0, 1)]));  // CS
  setOptionText(a.options, 2, std::string(1, a.frequency));                              // BF
  setOptionText(a.options, 3, rng.chance(80) ? "N" : "D");                               // AT
  setOptionText(a.options, 4, std::string(1, ynd[rng.between(0, 2)]));                   // PD
  setOptionText(a.options, 5, a.financeCharge ? " 18" : "N");                            // FC
  setOptionText(a.options, 6, rng.chance(70) ? "Y" : "N");                               // PI
  setOptionText(a.options, 7, std::to_string(a.feeTax));                                 // FT
  setOptionText(a.options, 8, rng.chance(80) ? "S" : "I");                               // SI
  setOptionText(a.options, 9, std::to_string(a.expenseTax));                             // ET
  setOptionText(a.options, 10, std::to_string(a.method));                                // PA
  setOptionText(a.options, 11, std::to_string(a.advanceTax));                            // AT
  setOptionText(a.options, 12, rng.chance(75) ? "Y" : "N");                              // FD
  setOptionText(a.options, 13, "N");                                                     // CC
  setOptionText(a.options, 14, rng.chance(95) ? "B" : "N");                              // BN
  setOptionText(a.options, 15, "N");                                                     // TI
  setOptionText(a.options, 16, rng.chance(85) ? "N" : "Y");                              // BT
  for (std::size_t i = 17; i < kStatementOptionCount; ++i)
    setOptionText(a.options, i, std::to_string(rng.between(1, 3)));
}

int pickActive(const Firm& firm, Prng& rng) {
  return firm.active[static_cast<std::size_t>(
      rng.between(0, static_cast<long long>(firm.active.size()) - 1))];
}

void planAccounts(Firm& firm, Prng& rng, FirmShape& shape) {
  const long n = firm.options.clients;
  // Client numbers: 7 characters with 2 decimals hold 100.00 .. 9999.99. Large firms
  // need more matters per client number to fit.
  const long scale = std::max(1L, (n + 11999) / 12000);
  long base = 100;
  long made = 0;
  firm.accounts.reserve(static_cast<std::size_t>(n));
  while (made < n) {
    const int d = rng.betweenInt(1, 100);
    long matters = (d <= 60 ? 1 : d <= 85 ? 2 : d <= 95 ? 3 : 4) * scale;
    matters = std::min({matters, 99L, n - made});
    // Person or company, shared by all matters of the client number.
    std::string name, sortName;
    if (rng.chance(45)) {
      const std::string last = pickWord(rng, words::kLastNames);
      const std::string first = pickWord(rng, words::kFirstNames);
      name = last + ", " + first + " " + static_cast<char>('A' + rng.between(0, 25)) + ".";
      sortName = lettersOnly(last + first, 8);
    } else {
      name = pickWord(rng, words::kCompanyWords) + " " + pickWord(rng, words::kCompanyTrades) +
             " " + pickWord(rng, words::kCompanySuffixes);
      sortName = lettersOnly(name, 8);
    }
    const std::string contact = pickWord(rng, words::kFirstNames) + " " + pickWord(rng, words::kLastNames);
    const std::string street = std::to_string(rng.between(10, 9999)) + " " + pickWord(rng, words::kStreets);
    const std::string city = pickWord(rng, words::kCities);
    for (long m = 0; m < matters; ++m) {
      Account a;
      a.number = base * 100 + m;
      a.matter = static_cast<int>(m);
      a.name = name;
      a.sortName = sortName;
      a.contact = "ATTN: " + contact;
      a.street = street;
      a.city = city;
      a.re = pickWord(rng, words::kMatters);
      planOptions(a, rng);
      const int p = rng.betweenInt(1, 100);
      a.primary = p <= 3 ? 0 : p <= 5 ? firm.deletedTimekeeper : pickActive(firm, rng);
      a.secondary = rng.chance(40) ? 0 : pickActive(firm, rng);
      a.secondaryBlank = a.secondary == 0 && rng.chance(50);
      a.originating = pickActive(firm, rng);
      a.zeroPadTimekeeper = rng.chance(10);
      a.category = rng.betweenInt(1, kCategories);
      a.empty = rng.chance(3);
      a.roleCodes = rng.chance(10);
      a.updateMark = rng.chance(20);
      if (a.progress) ++shape.progressClients;
      firm.accounts.push_back(std::move(a));
      ++made;
    }
    ++shape.baseClients;
    // Leave gaps between client numbers while there is room for the rest.
    const long needed = (n - made) / (scale * 16 / 10 + 1) + 1;
    base += (9999 - base > 2 * needed && rng.chance(25)) ? rng.between(2, 4) : 1;
    if (base > 9999 && made < n) throw IoError(kErrInternal, "client numbers exhausted");
  }

  // A few clients were opened after the indexes were last built: their records are
  // appended at the end of qzclient.dta and they are found only through the chains.
  const long late = n >= 3 ? std::max(2L, n / 500) : 0;
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::vector<char> isLate(static_cast<std::size_t>(n), 0);
  for (long i = 0; i < late;) {
    const auto k = static_cast<std::size_t>(rng.between(1, n - 1));
    if (isLate[k]) continue;
    isLate[k] = 1;
    ++i;
  }
  long record = 0;
  std::vector<int> lateAccounts;
  for (std::size_t i = 0; i < order.size(); ++i) {
    Account& a = firm.accounts[i];
    if (isLate[i]) {
      a.late = true;
      a.inactive = false;
      a.empty = false;
      a.frequency = 'M';
      setOptionText(a.options, 2, "M");
      lateAccounts.push_back(static_cast<int>(i));
    } else {
      a.record = ++record;
    }
  }
  // Late records in an order of their own (newest client numbers are not last).
  for (std::size_t i = lateAccounts.size(); i > 1; --i)
    std::swap(lateAccounts[i - 1], lateAccounts[static_cast<std::size_t>(rng.between(0, static_cast<long long>(i) - 1))]);
  for (int k : lateAccounts) firm.accounts[static_cast<std::size_t>(k)].record = ++record;
  shape.lateClients = late;

  firm.byRecord.assign(static_cast<std::size_t>(n), 0);
  for (std::size_t i = 0; i < firm.accounts.size(); ++i)
    firm.byRecord[static_cast<std::size_t>(firm.accounts[i].record - 1)] = static_cast<int>(i);

  // Number chain: the accounts are in number order.
  for (std::size_t i = 0; i < firm.accounts.size(); ++i) {
    Account& a = firm.accounts[i];
    a.numberPrev = i == 0 ? 0 : firm.accounts[i - 1].record;
    a.numberNext = i + 1 == firm.accounts.size() ? 0 : firm.accounts[i + 1].record;
  }
  // Name chain: by sort name, equal names by client number.
  firm.byName.resize(firm.accounts.size());
  std::iota(firm.byName.begin(), firm.byName.end(), 0);
  std::stable_sort(firm.byName.begin(), firm.byName.end(), [&](int x, int y) {
    return firm.accounts[static_cast<std::size_t>(x)].sortName <
           firm.accounts[static_cast<std::size_t>(y)].sortName;
  });
  for (std::size_t i = 0; i < firm.byName.size(); ++i) {
    Account& a = firm.accounts[static_cast<std::size_t>(firm.byName[i])];
    a.namePrev = i == 0 ? 0 : firm.accounts[static_cast<std::size_t>(firm.byName[i - 1])].record;
    a.nameNext = i + 1 == firm.byName.size()
                     ? 0
                     : firm.accounts[static_cast<std::size_t>(firm.byName[i + 1])].record;
  }

  // Special rates for some clients, at a discount from the standard rate.
  for (Account& a : firm.accounts) {
    if (a.empty || !(rng.chance(15) || a.number == 10000)) continue;
    std::vector<int> tks;
    if (a.primary > 0 && a.primary != firm.deletedTimekeeper) tks.push_back(a.primary);
    if (a.secondary > 0 && a.secondary != a.primary) tks.push_back(a.secondary);
    const int extra = rng.betweenInt(0, 2);
    for (int i = 0; i < extra; ++i) {
      const int t = pickActive(firm, rng);
      if (std::find(tks.begin(), tks.end(), t) == tks.end()) tks.push_back(t);
    }
    for (int t : tks) {
      const long long standard = firm.timekeepers[static_cast<std::size_t>(t)].rate;
      a.rates.emplace_back(t, standard * rng.between(80, 95) / 100 / 500 * 500);
    }
  }
}

// ---------------------------------------------------------------------------------
// The simulation of one client.

// Balances of a bill, in this order.
enum Balance { kFees, kFeeTax, kExpenses, kExpenseTax, kAdvances, kAdvanceTax, kFinance, kBalances };

struct FeeItem {
  int day = 0, entered = 0, seq = 0;
  int timekeeper = 0;
  char billCode = ' ', rcCode = '1', kind = '0', status = ' ', tCode = '0', transferred = ' ';
  bool held = false;
  int transCode = 1;
  long long hours = 0, amount = 0, rate = 0;
  int category = 1;
  long transferClient = 0;
  long transferTo = 0;  // client record the fee is moved to once the files are written
  std::vector<std::string> desc;
  long record = 0, next = 0;
};

struct CostItem {
  int day = 0, entered = 0, seq = 0;
  char billCode = ' ', rcCode = '1', kind = '0', status = ' ', tCode = '0', transferred = ' ';
  char costType = 'E';
  bool held = false;
  int transCode = 21;
  long long amount = 0, base = 0;
  long applyTo = 0;
  long transferClient = 0;
  std::vector<std::string> desc;
  long record = 0, next = 0;
};

struct FeeShare {
  int timekeeper;
  long long amount;
  long long hours;
};

struct LedgerItem {
  int day = 0, seq = 0;
  bool payment = false;
  // Bill.
  long statement = 0;
  int lastPayDay = -1;
  long long lastPayAmount = 0;
  std::array<long long, kBalances> billed{}, due{};
  bool progress = false;
  long long previousBalance = 0, hoursBilled = 0, feeStandard = 0;
  long long expenseBase = 0, expenseEntries = 0, advanceBase = 0, advanceEntries = 0;
  std::vector<FeeShare> shares;
  // Payment entry.
  char status = 'P', type = 'R', subtype = ' ';
  long applyTo = 0;
  long long amount = 0, unapplied = 0, progressApplied = 0;
  std::map<std::string, long long> allocations;
  long record = 0, next = 0, prev = 0;
};

struct ReceiptItem {
  std::string code;
  long long mtdHours = 0, mtdAmount = 0, ytdHours = 0, ytdAmount = 0, tdHours = 0, tdAmount = 0;
  long long paid = 0, paidThisMonth = 0, paidThisYear = 0;
};

struct AccountWork {
  std::vector<FeeItem> fees;
  std::vector<CostItem> costs;
  std::vector<LedgerItem> ledger;
  std::vector<ReceiptItem> receipts;
  long bills = 0, payments = 0, deletedPayments = 0, unposted = 0;
};

struct PendingPayment {
  int day;
  char type, subtype;
  long applyTo;
  long long amount;
  int seq;
};

class Simulation {
 public:
  Simulation(const Firm& firm, Account& account, Prng& rng, AccountWork& work)
      : firm_(firm), a_(account), rng_(rng), w_(work) {}

  void run() {
    const int open = a_.late ? firm_.today - rng_.betweenInt(3, 45)
                             : firm_.windowStart + std::min(rng_.betweenInt(0, 640), rng_.betweenInt(0, 640));
    int end = firm_.today;
    if (a_.inactive) end = std::max(open, std::min(firm_.today - 200, open + rng_.betweenInt(90, 360)));
    open_ = open;
    makeWork(open, end);
    bill();
    settleReceipts();
  }

 private:
  int seq() { return ++seq_; }

  long long rateFor(int tk) const {
    for (const auto& [t, r] : a_.rates)
      if (t == tk) return r;
    return firm_.timekeepers[static_cast<std::size_t>(tk)].rate;
  }

  int workingTimekeeper(int day) {
    const int r = rng_.betweenInt(1, 100);
    int tk = 0;
    if (r <= 60 && a_.primary > 0) tk = a_.primary;
    else if (r <= 80 && a_.secondary > 0) tk = a_.secondary;
    else tk = pickActive(firm_, rng_);
    if (tk == firm_.deletedTimekeeper && day > firm_.departure) tk = pickActive(firm_, rng_);
    return tk;
  }

  void makeWork(int open, int end) {
    const int nFees = a_.empty ? 0 : a_.late ? rng_.betweenInt(0, 4) : rng_.betweenInt(4, 28);
    for (int i = 0; i < nFees; ++i) {
      FeeItem f;
      f.day = rng_.betweenInt(open, end);
      f.entered = std::min(firm_.today, f.day + rng_.betweenInt(0, 3));
      f.seq = seq();
      f.timekeeper = workingTimekeeper(f.day);
      f.hours = 25 * rng_.between(1, 32);
      f.rate = rateFor(f.timekeeper);
      f.kind = rng_.chance(15) ? '5' : '0';
      do {
        f.transCode = rng_.betweenInt(1, 20);
      } while (f.transCode == kProgressCode || (f.transCode == kDeletedCode && f.day > firm_.departure));
      f.category = rng_.betweenInt(1, kCategories);
      const long long standard = (f.rate * f.hours + 50) / 100;
      const int v = rng_.betweenInt(1, 100);
      if (v <= 78) f.amount = standard;
      else if (v <= 88) f.amount = standard + standard * rng_.between(5, 20) / 100;  // write-up
      else if (v <= 97) f.amount = standard - standard * rng_.between(5, 30) / 100;  // write-down
      else {  // a courtesy credit: no hours, a negative amount
        f.hours = 0;
        f.rate = 0;
        f.amount = -100 * rng_.between(25, 400);
      }
      const int b = rng_.betweenInt(1, 100);
      f.billCode = b <= 92 ? ' ' : b <= 95 ? '0' : b <= 98 ? '1' : '2';
      f.rcCode = static_cast<char>('0' + rng_.between(0, 3));
      f.tCode = rng_.chance(85) ? '0' : '1';
      f.held = rng_.chance(4);
      if (f.entered > firm_.lastUpdate && rng_.chance(20)) f.status = 'U';
      if (rng_.chance(12)) {
        const int lines = rng_.betweenInt(1, 3);
        for (int k = 0; k < lines; ++k) f.desc.push_back(pickWord(rng_, words::kNarratives));
      }
      w_.fees.push_back(std::move(f));
    }
    const int nCosts = a_.empty ? 0 : a_.late ? rng_.betweenInt(0, 2) : rng_.betweenInt(0, 12);
    for (int i = 0; i < nCosts; ++i) {
      CostItem c;
      c.day = rng_.betweenInt(open, end);
      c.entered = std::min(firm_.today, c.day + rng_.betweenInt(0, 5));
      c.seq = seq();
      c.transCode = rng_.betweenInt(21, 37);
      const CodeDef& code = kCodes[static_cast<std::size_t>(c.transCode - 1)];
      c.costType = code.kind == CodeKind::Expense ? 'E' : 'A';
      c.base = rng_.between(code.low, code.high);
      const int v = rng_.betweenInt(1, 100);
      c.amount = v <= 85 ? c.base : v <= 95 ? c.base + c.base / 10 : c.base - c.base / 5;
      if (rng_.chance(2)) {  // a refund credited to the client
        c.amount = -c.amount;
        c.base = c.amount;
      }
      const int b = rng_.betweenInt(1, 100);
      c.billCode = b <= 94 ? ' ' : b <= 97 ? '1' : '2';
      c.rcCode = static_cast<char>('0' + rng_.between(0, 3));
      c.tCode = rng_.chance(85) ? '0' : '1';
      c.held = rng_.chance(4);
      if (rng_.chance(10)) c.desc.push_back(pickWord(rng_, words::kCostNarratives));
      w_.costs.push_back(std::move(c));
    }
  }

  // Cycle ends of the client's billing frequency between its opening and the last
  // statement update.
  std::vector<int> cycleEnds() const {
    std::vector<int> ends;
    const CivilDate from = civilFromDays(open_);
    const CivilDate to = civilFromDays(firm_.lastUpdate);
    for (int y = from.year, m = from.month; y < to.year || (y == to.year && m <= to.month);) {
      const bool take = a_.frequency == 'Q'   ? m % 3 == 0
                        : a_.frequency == 'A' ? m % 6 == 0
                                              : true;
      if (a_.frequency == 'B') {
        const int mid = daysFromCivil(y, m, 15);
        if (mid >= open_ && mid <= firm_.lastUpdate) ends.push_back(mid);
      }
      const int last = daysFromCivil(y, m, lastDayOfMonth(y, m));
      if (take && last >= open_ && last <= firm_.lastUpdate) ends.push_back(last);
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
    return ends;
  }

  static long long taxOf(long long amount, int code) {
    const long long bp = kTaxBasisPoints[static_cast<std::size_t>(code)];
    if (amount <= 0 || bp == 0) return 0;
    return (amount * bp + 5000) / 10000;
  }

  void bill() {
    std::vector<PendingPayment> pending;
    statement_ = rng_.betweenInt(1, 300);
    const std::vector<int> ends = cycleEnds();
    for (int e : ends) {
      processPayments(pending, e - 1);
      if (a_.progress) {  // the agreed progress fee of the period
        FeeItem f;
        f.day = e - 1;
        f.entered = e - 1;
        f.seq = seq();
        f.timekeeper = a_.primary > 0 && a_.primary != firm_.deletedTimekeeper ? a_.primary
                                                                               : firm_.active.front();
        f.kind = '6';
        f.transCode = kProgressCode;
        f.amount = 100 * 250 * rng_.between(4, 20);
        f.category = 1;
        w_.fees.push_back(std::move(f));
      }
      if (!a_.inactive && rng_.chance(15)) continue;  // this cycle was not billed
      LedgerItem b;
      b.day = e;
      b.seq = seq();
      b.progress = a_.progress;
      std::map<int, FeeShare> shares;
      for (FeeItem& f : w_.fees) {
        if (f.entered > e || f.status != ' ' || f.billCode == '1' || f.billCode == '2' || f.held) continue;
        if (a_.progress ? f.kind != '6' : f.kind == '6') continue;
        f.status = 'D';
        b.billed[kFees] += f.amount;
        b.hoursBilled += f.hours;
        b.feeStandard += (f.rate * f.hours + 50) / 100;
        FeeShare& s = shares.try_emplace(f.timekeeper, FeeShare{f.timekeeper, 0, 0}).first->second;
        s.amount += f.amount;
        s.hours += f.hours;
      }
      for (CostItem& c : w_.costs) {
        if (c.entered > e || c.status != ' ' || c.billCode == '1' || c.billCode == '2' || c.held) continue;
        c.status = 'D';
        if (c.costType == 'E') {
          b.billed[kExpenses] += c.amount;
          b.expenseBase += c.base;
          ++b.expenseEntries;
        } else {
          b.billed[kAdvances] += c.amount;
          b.advanceBase += c.base;
          ++b.advanceEntries;
        }
      }
      for (auto& [tk, s] : shares) b.shares.push_back(s);
      b.billed[kFeeTax] = taxOf(b.billed[kFees], a_.feeTax);
      b.billed[kExpenseTax] = taxOf(b.billed[kExpenses], a_.expenseTax);
      b.billed[kAdvanceTax] = taxOf(b.billed[kAdvances], a_.advanceTax);
      long long overdue = 0, open = 0;
      for (const LedgerItem& old : w_.ledger) {
        if (old.payment) continue;
        for (long long d : old.due) {
          open += d;
          if (old.day <= e - 30 && d > 0) overdue += d;
        }
      }
      if (a_.financeCharge && overdue > 0) b.billed[kFinance] = (overdue * 15 + 500) / 1000;
      b.previousBalance = std::max(0LL, open);
      bool any = false;
      for (long long v : b.billed) any = any || v != 0;
      if (!any) continue;
      b.due = b.billed;
      b.statement = ++statement_;
      w_.ledger.push_back(b);
      ++w_.bills;
      schedulePayment(pending, w_.ledger.back());
      if (rng_.chance(1)) {  // a credit memo on fees, not yet used up
        LedgerItem c;
        c.day = std::min(e + rng_.betweenInt(1, 5), firm_.lastUpdate);
        c.seq = seq();
        c.billed[kFees] = -100 * rng_.between(50, 300);
        c.due = c.billed;
        c.statement = ++statement_;
        w_.ledger.push_back(c);
        ++w_.bills;
      }
    }
    // A retainer received this month, before any bill takes it.
    if (!a_.empty && rng_.chance(2)) {
      pending.push_back(PendingPayment{firm_.today - rng_.betweenInt(0, 4), 'R', ' ', 0,
                                       100 * 500 * rng_.between(1, 6), seq()});
    }
    processPayments(pending, firm_.today);
    // Progress work in process of this month.
    if (a_.progress) {
      FeeItem f;
      f.day = firm_.today - 2;
      f.entered = f.day;
      f.seq = seq();
      f.timekeeper = a_.primary > 0 && a_.primary != firm_.deletedTimekeeper ? a_.primary
                                                                             : firm_.active.front();
      f.kind = '6';
      f.transCode = kProgressCode;
      f.amount = 100 * 250 * rng_.between(4, 20);
      w_.fees.push_back(std::move(f));
    }
  }

  void schedulePayment(std::vector<PendingPayment>& pending, const LedgerItem& b) {
    long long total = 0;
    for (long long d : b.due) total += std::max(0LL, d);
    if (total <= 0) return;
    const int day = b.day + rng_.betweenInt(8, 75);
    if (day > firm_.today) return;
    const int r = a_.inactive ? 1 : rng_.betweenInt(1, 100);
    PendingPayment p{day, 'R', ' ', 0, total, seq()};
    if (r <= 62) {
      if (rng_.chance(50)) p.applyTo = b.statement;
    } else if (r <= 77) {
      p.amount = std::max(100LL, total * rng_.between(30, 80) / 100 / 100 * 100);
    } else if (r <= 81) {
      p.amount = total + 100 * 50 * rng_.between(1, 5);  // overpaid: part stays unapplied
    } else if (r <= 88) {
      const long long fees = b.due[kFees] + b.due[kFeeTax];
      if (fees > 0) {
        p.type = 'F';
        p.amount = fees;
        p.applyTo = b.statement;
      }
    } else if (r <= 94) {
      const long long exp = b.due[kExpenses] + b.due[kExpenseTax];
      const long long adv = b.due[kAdvances] + b.due[kAdvanceTax];
      if (exp > 0 || adv > 0) {
        p.type = 'C';
        p.subtype = exp > 0 ? 'E' : 'A';
        p.amount = exp > 0 ? exp : adv;
      }
    } else {
      return;  // not paid yet
    }
    pending.push_back(p);
  }

  // Takes the payments received up to `until`, oldest first.
  void processPayments(std::vector<PendingPayment>& pending, int until) {
    for (;;) {
      auto it = std::min_element(pending.begin(), pending.end(), [](const auto& x, const auto& y) {
        return x.day != y.day ? x.day < y.day : x.seq < y.seq;
      });
      if (it == pending.end() || it->day > until) return;
      const PendingPayment p = *it;
      pending.erase(it);
      receive(p, pending);
    }
  }

  void receive(const PendingPayment& p, std::vector<PendingPayment>& pending) {
    CostItem c;
    c.day = p.day;
    c.entered = p.day;
    c.seq = seq();
    c.kind = p.type == 'R' ? '1' : p.type == 'F' ? '2' : '3';
    c.transCode = p.type == 'R' ? kRegularPaymentCode : p.type == 'F' ? kFeePaymentCode : kCostPaymentCode;
    c.costType = p.type == 'C' ? p.subtype : ' ';
    c.amount = p.amount;
    c.base = p.amount;
    c.applyTo = p.applyTo;
    if (p.day > firm_.lastUpdate) {  // not yet posted to the ledger
      c.status = rng_.chance(70) ? 'P' : 'U';
      w_.costs.push_back(std::move(c));
      ++w_.unposted;
      return;
    }
    c.status = 'D';
    w_.costs.push_back(std::move(c));
    LedgerItem pay;
    pay.payment = true;
    pay.day = p.day;
    pay.seq = seq();
    pay.type = p.type;
    pay.subtype = p.subtype;
    pay.applyTo = p.applyTo;
    pay.amount = p.amount;
    // A reversed payment (a returned check): marked deleted, its application
    // already given back; the client pays again a little later.
    const bool reversed = !a_.inactive && rng_.chance(2);
    apply(pay, !reversed);
    if (reversed) {
      pay.status = 'D';
      ++w_.deletedPayments;
      if (p.day + 10 <= firm_.today)
        pending.push_back(PendingPayment{p.day + rng_.betweenInt(3, 10), p.type, p.subtype, p.applyTo, p.amount, seq()});
    }
    w_.ledger.push_back(std::move(pay));
    ++w_.payments;
  }

  void allocateFees(LedgerItem& pay, const LedgerItem& bill, long long part) {
    if (part <= 0) return;
    if (bill.progress) {
      pay.progressApplied += part;
      return;
    }
    if (a_.roleCodes) {
      pay.allocations[kAllocationPrimary] += part;
      return;
    }
    long long total = 0;
    for (const FeeShare& s : bill.shares) total += std::max(0LL, s.amount);
    if (total <= 0) {
      const int tk = a_.primary > 0 ? a_.primary : firm_.active.front();
      pay.allocations[timekeeperAllocationCode(tk)] += part;
      return;
    }
    long long given = 0;
    const FeeShare* largest = nullptr;
    for (const FeeShare& s : bill.shares) {
      if (s.amount <= 0) continue;
      const long long x = part * s.amount / total;
      if (x > 0) pay.allocations[timekeeperAllocationCode(s.timekeeper)] += x;
      given += x;
      if (largest == nullptr || s.amount > largest->amount) largest = &s;
    }
    if (part > given) pay.allocations[timekeeperAllocationCode(largest->timekeeper)] += part - given;
  }

  // Applies payment `pay` to the bills on file, statement-directed bill first, then
  // oldest first; with commit false only the allocations are worked out.
  void apply(LedgerItem& pay, bool commit) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < w_.ledger.size(); ++i)
      if (!w_.ledger[i].payment && w_.ledger[i].statement == pay.applyTo && pay.applyTo > 0) order.push_back(i);
    for (std::size_t i = 0; i < w_.ledger.size(); ++i)
      if (!w_.ledger[i].payment && (order.empty() || order.front() != i)) order.push_back(i);
    long long left = pay.amount;
    for (std::size_t i : order) {
      if (left < 1) break;
      LedgerItem& bill = w_.ledger[i];
      std::array<long long, kBalances> due = bill.due;
      long long applied = 0;
      auto finance = [&] {
        if (due[kFinance] < 1 || left < 1) return;
        const long long x = std::min(due[kFinance], left);
        due[kFinance] -= x;
        left -= x;
        applied += x;
        pay.allocations[kAllocationFinanceCharge] += x;
      };
      auto category = [&](Balance bal, Balance tax, int taxCode, const char* code, const char* taxName) {
        const long long b = std::max(0LL, due[bal]);
        const long long t = std::max(0LL, due[tax]);
        if (b + t < 1 || left < 1) return;
        long long balPart = b, taxPart = t;
        if (b + t > left) {
          const long long bp = kTaxBasisPoints[static_cast<std::size_t>(taxCode)];
          const long long net = (2 * left * 10000 + (10000 + bp)) / (2 * (10000 + bp));
          taxPart = std::min(left - net, t);
          balPart = std::min(left - taxPart, b);
        }
        due[bal] -= balPart;
        due[tax] -= taxPart;
        left -= balPart + taxPart;
        applied += balPart + taxPart;
        if (taxPart > 0) pay.allocations[taxName] += taxPart;
        if (bal == kFees) allocateFees(pay, bill, balPart);
        else if (balPart > 0) pay.allocations[code] += balPart;
      };
      auto fees = [&] { category(kFees, kFeeTax, a_.feeTax, nullptr, kAllocationFeeTax); };
      auto expenses = [&] {
        category(kExpenses, kExpenseTax, a_.expenseTax, kAllocationExpenses, kAllocationExpenseTax);
      };
      auto advances = [&] {
        category(kAdvances, kAdvanceTax, a_.advanceTax, kAllocationAdvances, kAllocationAdvanceTax);
      };
      finance();
      if (pay.type == 'R') {
        advances();
        expenses();
        fees();
      } else if (pay.type == 'F') {
        fees();
      } else if (pay.subtype == 'E') {
        expenses();
      } else {
        advances();
      }
      if (commit && applied > 0) {
        bill.due = due;
        if (bill.lastPayDay == pay.day) bill.lastPayAmount += applied;
        else {
          bill.lastPayDay = pay.day;
          bill.lastPayAmount = applied;
        }
      }
    }
    pay.unapplied = left;
  }

  // Receipt allocation totals: billed per timekeeper and category, and what the
  // live ledger payments allocated to each code.
  void settleReceipts() {
    std::map<std::string, ReceiptItem> items;
    auto item = [&](const std::string& code) -> ReceiptItem& {
      ReceiptItem& r = items[code];
      r.code = code;
      return r;
    };
    auto addBilled = [&](const std::string& code, long long hours, long long amount, int day) {
      if (hours == 0 && amount == 0) return;
      ReceiptItem& r = item(code);
      r.tdHours += hours;
      r.tdAmount += amount;
      if (day >= firm_.yearStart) {
        r.ytdHours += hours;
        r.ytdAmount += amount;
      }
      if (day >= firm_.monthStart) {
        r.mtdHours += hours;
        r.mtdAmount += amount;
      }
    };
    for (const LedgerItem& l : w_.ledger) {
      if (l.payment) {
        if (l.status != 'P') continue;
        for (const auto& [code, amount] : l.allocations) {
          ReceiptItem& r = item(code);
          r.paid += amount;
          if (l.day >= firm_.yearStart) r.paidThisYear += amount;
          if (l.day >= firm_.monthStart) r.paidThisMonth += amount;
        }
        continue;
      }
      for (const FeeShare& s : l.shares)
        addBilled(a_.roleCodes ? std::string(kAllocationPrimary) : timekeeperAllocationCode(s.timekeeper),
                  s.hours, s.amount, l.day);
      addBilled(kAllocationExpenses, 0, l.billed[kExpenses], l.day);
      addBilled(kAllocationAdvances, 0, l.billed[kAdvances], l.day);
      addBilled(kAllocationFinanceCharge, 0, l.billed[kFinance], l.day);
      addBilled(kAllocationFeeTax, 0, l.billed[kFeeTax], l.day);
      addBilled(kAllocationExpenseTax, 0, l.billed[kExpenseTax], l.day);
      addBilled(kAllocationAdvanceTax, 0, l.billed[kAdvanceTax], l.day);
    }
    for (auto& [code, r] : items) w_.receipts.push_back(r);
  }

  const Firm& firm_;
  Account& a_;
  Prng& rng_;
  AccountWork& w_;
  int open_ = 0;
  int seq_ = 0;
  long statement_ = 0;
};

// Picks one unbilled fee of client `from` to be moved to client `to`; the move itself
// is made on the written files by the transfer code of the data library.
bool chooseTransfer(AccountWork& from, const Account& toAccount) {
  if (toAccount.options[14] == 'N') return false;  // a non-billable client takes no work
  for (FeeItem& f : from.fees) {
    if (f.status != ' ' || f.billCode != ' ' || f.kind == '6' || f.held || f.transferTo != 0)
      continue;
    f.transferTo = toAccount.record;
    return true;
  }
  return false;
}

// Moves the chosen fees (record in qzfee.dta, receiving client record) as the
// transfer program does, in one update.
void transferChosen(const std::string& dir, const std::vector<std::pair<long, long>>& chosen,
                    FirmShape& shape) {
  if (chosen.empty()) return;
  FileSet files = openFileSet(dir, {FileId::ClientKey, FileId::Client, FileId::Fee, FileId::FeeDesc},
                              Access::ReadWrite);
  Transaction tx(files, "vxmkdata", "transfer");
  for (const auto& [record, to] : chosen) {
    const TransferredEntry moved = transferEntry(files, EntryKind::Fee, record, to);
    ++shape.fees;
    shape.feeDescs += moved.descriptionLines;
  }
  tx.commit();
}

// ---------------------------------------------------------------------------------
// Writing.

struct Output {
  explicit Output(const std::string& dir)
      : clients(dir, "qzclient.dta", client::kLength),
        fees(dir, "qzfee.dta", fee::kLength),
        feeDescs(dir, "qzfdesc1.dta", desc::kLineLength),
        costs(dir, "qzexp.dta", cost::kLength),
        costDescs(dir, "qzedesc1.dta", desc::kLineLength),
        ledger(dir, "qzledger.dta", ledger::kLength),
        paymentAllocations(dir, "qzpymalc.dta", pymalc::kLength),
        receipts(dir, "qzpymt.dta", pymt::kLength),
        rates(dir, "qzclrate.dta", clientrate::kLength) {}

  SequentialFile clients, fees, feeDescs, costs, costDescs, ledger, paymentAllocations, receipts, rates;
  FeeRecord fee;
  CostRecord cost;
  LedgerRecord entry;
  DescriptionLine line;
  PaymentAllocationRecord allocation;
  ReceiptAllocationRecord receipt;
  ClientRecord clientRecord;
  ClientRateRecord rate;
};

long writeDescription(SequentialFile& file, DescriptionLine& line, const std::vector<std::string>& lines) {
  const long first = lines.empty() ? 0 : file.records() + 1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    clear(line);
    line.setDescText(lines[i]);
    line.setDescNext(i + 1 < lines.size() ? file.records() + 2 : 0);
    file.append(line);
  }
  return first;
}

struct ItemRef {
  int day;
  int account;  // index within the block
  int seq;
  std::size_t index;
};

template <class Item, class DayOf>
std::vector<ItemRef> chainOrder(std::vector<AccountWork>& block, std::vector<Item> AccountWork::*items,
                                DayOf dayOf) {
  std::vector<ItemRef> refs;
  for (std::size_t k = 0; k < block.size(); ++k) {
    const auto& list = block[k].*items;
    for (std::size_t i = 0; i < list.size(); ++i)
      refs.push_back(ItemRef{dayOf(list[i]), static_cast<int>(k), list[i].seq, i});
  }
  std::sort(refs.begin(), refs.end(), [](const ItemRef& x, const ItemRef& y) {
    if (x.day != y.day) return x.day < y.day;
    if (x.account != y.account) return x.account < y.account;
    return x.seq < y.seq;
  });
  return refs;
}

void writeBlock(std::vector<Account*>& accounts, std::vector<AccountWork>& block, Output& out,
                FirmShape& shape) {
  const std::size_t n = block.size();
  // Fees, interleaved across the clients of the block in order of entry.
  {
    auto refs = chainOrder(block, &AccountWork::fees, [](const FeeItem& f) { return f.entered; });
    long next = out.fees.records();
    std::vector<FeeItem*> lastItem(n, nullptr);
    for (const ItemRef& r : refs) {
      FeeItem& f = block[static_cast<std::size_t>(r.account)].fees[r.index];
      f.record = ++next;
      Account& a = *accounts[static_cast<std::size_t>(r.account)];
      FeeItem*& tail = lastItem[static_cast<std::size_t>(r.account)];
      if (tail == nullptr) a.firstFee = f.record;
      else tail->next = f.record;
      tail = &f;
      a.lastFee = f.record;
      ++a.feeCount;
    }
    for (const ItemRef& r : refs) {
      const FeeItem& f = block[static_cast<std::size_t>(r.account)].fees[r.index];
      const Account& a = *accounts[static_cast<std::size_t>(r.account)];
      FeeRecord& rec = out.fee;
      clear(rec);
      rec.setClientNumber(a.number);
      if (a.zeroPadTimekeeper) rec.setText(fee::kTimekeeperNumber, 3, timekeeperAllocationCode(f.timekeeper));
      else rec.setTimekeeperNumber(f.timekeeper);
      rec.setEntryDate(mmddyy(f.day));
      rec.setBillCode(f.billCode);
      rec.setRcCode(f.rcCode);
      rec.setTransCode(f.transCode);
      rec.setFeeKind(f.kind);
      rec.setHours(f.hours);
      rec.setAmount(f.amount);
      rec.setEntryStatus(f.status);
      rec.setTCode(f.tCode);
      rec.setRate(f.rate);
      rec.setFeeCategory(f.category);
      rec.setNextFee(f.next);
      rec.setFirstFeeDesc(writeDescription(out.feeDescs, out.line, f.desc));
      rec.setTransferClientRecord(f.transferClient);
      rec.setTransferredFlag(f.transferred);
      rec.setCharacter(73, ' ');
      out.fees.append(rec);
    }
    shape.fees += static_cast<long>(refs.size());
  }
  // Costs and payments received.
  {
    auto refs = chainOrder(block, &AccountWork::costs, [](const CostItem& c) { return c.entered; });
    long next = out.costs.records();
    std::vector<long> last(n, 0);
    std::vector<CostItem*> lastItem(n, nullptr);
    for (const ItemRef& r : refs) {
      CostItem& c = block[static_cast<std::size_t>(r.account)].costs[r.index];
      c.record = ++next;
      Account& a = *accounts[static_cast<std::size_t>(r.account)];
      CostItem*& tail = lastItem[static_cast<std::size_t>(r.account)];
      if (tail == nullptr) a.firstCost = c.record;
      else tail->next = c.record;
      tail = &c;
      a.lastCost = c.record;
      ++a.costCount;
    }
    for (const ItemRef& r : refs) {
      const CostItem& c = block[static_cast<std::size_t>(r.account)].costs[r.index];
      const Account& a = *accounts[static_cast<std::size_t>(r.account)];
      CostRecord& rec = out.cost;
      clear(rec);
      rec.setClientNumber(a.number);
      rec.setEntryDate(mmddyy(c.day));
      rec.setBillCode(c.billCode);
      rec.setRcCode(c.rcCode);
      rec.setTransCode(c.transCode);
      rec.setEntryKind(c.kind);
      rec.setAmount(c.amount);
      rec.setEntryStatus(c.status);
      rec.setTCode(c.tCode);
      rec.setNextCost(c.next);
      rec.setFirstCostDesc(writeDescription(out.costDescs, out.line, c.desc));
      rec.setTransferClientRecord(c.transferClient);
      rec.setTransferredFlag(c.transferred);
      if (c.applyTo > 0) rec.setApplyToStatement(c.applyTo);
      else rec.setText(cost::kApplyToStatement, 4, "");
      rec.setCostType(c.costType);
      rec.setCharacter(56, ' ');
      rec.setBaseAmount(c.base);
      out.costs.append(rec);
    }
    shape.costs += static_cast<long>(refs.size());
  }
  // Ledger: bills and payment entries, doubly linked, with the payments'
  // allocation chains.
  {
    auto refs = chainOrder(block, &AccountWork::ledger, [](const LedgerItem& l) { return l.day; });
    long next = out.ledger.records();
    std::vector<LedgerItem*> lastItem(n, nullptr);
    for (const ItemRef& r : refs) {
      LedgerItem& l = block[static_cast<std::size_t>(r.account)].ledger[r.index];
      l.record = ++next;
      Account& a = *accounts[static_cast<std::size_t>(r.account)];
      LedgerItem*& tail = lastItem[static_cast<std::size_t>(r.account)];
      if (tail == nullptr) a.firstLedger = l.record;
      else {
        tail->next = l.record;
        l.prev = tail->record;
      }
      tail = &l;
    }
    for (const ItemRef& r : refs) {
      const LedgerItem& l = block[static_cast<std::size_t>(r.account)].ledger[r.index];
      const Account& a = *accounts[static_cast<std::size_t>(r.account)];
      LedgerRecord& rec = out.entry;
      clear(rec);
      rec.setClientNumber(a.number);
      rec.setLedgerStatus(l.status);
      rec.setLedgerDate(mmddyy(l.day));
      rec.setNextLedger(l.next);
      rec.setPrevLedger(l.prev);
      if (l.payment) {
        rec.setText(ledger::kStatementNumber, 4, "");
        rec.setText(ledger::kLastPaymentDate, 6, "");
        rec.setLedgerEntryType(l.type);
        rec.setLedgerSubtype(std::string(1, l.subtype));
        if (l.applyTo > 0) rec.setApplyToStatement(l.applyTo);
        else rec.setText(ledger::kApplyToStatement, 4, "");
        rec.setProgressFeesApplied(l.progressApplied);
        rec.setPaymentAmount(l.amount);
        rec.setUnappliedAmount(l.unapplied);
        rec.setProgressBill(' ');
        long first = 0;
        std::size_t i = 0;
        for (const auto& [code, amount] : l.allocations) {
          if (amount == 0) continue;
          PaymentAllocationRecord& pa = out.allocation;
          clear(pa);
          pa.setAllocationCode(code);
          pa.setAllocatedAmount(amount);
          const long at = out.paymentAllocations.records() + 1;
          if (first == 0) first = at;
          ++i;
          const bool lastOne = std::none_of(std::next(l.allocations.find(code)), l.allocations.end(),
                                            [](const auto& kv) { return kv.second != 0; });
          pa.setNextPaymentAllocation(lastOne ? 0 : at + 1);
          out.paymentAllocations.append(pa);
        }
        shape.paymentAllocations += static_cast<long>(i);
        rec.setFirstPaymentAllocation(first);
      } else {
        rec.setStatementNumber(l.statement);
        if (l.lastPayDay >= 0) rec.setLastPaymentDate(mmddyy(l.lastPayDay));
        else rec.setText(ledger::kLastPaymentDate, 6, "");
        rec.setLastPaymentAmount(l.lastPayAmount);
        // Figures of the statement printing that this system only carries along.
        rec.setWholeDouble(33, l.previousBalance);
        rec.setWholeDouble(41, l.hoursBilled);
        rec.setFeesBilled(l.billed[kFees]);
        rec.setFeesDue(l.due[kFees]);
        rec.setWholeDouble(65, l.hoursBilled);
        rec.setWholeDouble(73, l.feeStandard);
        rec.setExpensesBilled(l.billed[kExpenses]);
        rec.setExpensesDue(l.due[kExpenses]);
        rec.setWholeDouble(105, l.expenseBase);
        rec.setWholeDouble(113, l.expenseEntries);
        rec.setAdvancesBilled(l.billed[kAdvances]);
        rec.setAdvancesDue(l.due[kAdvances]);
        rec.setWholeDouble(145, l.advanceBase);
        rec.setWholeDouble(153, l.advanceEntries);
        rec.setFeeTaxBilled(l.billed[kFeeTax]);
        rec.setFeeTaxDue(l.due[kFeeTax]);
        rec.setExpenseTaxBilled(l.billed[kExpenseTax]);
        rec.setExpenseTaxDue(l.due[kExpenseTax]);
        rec.setAdvanceTaxBilled(l.billed[kAdvanceTax]);
        rec.setAdvanceTaxDue(l.due[kAdvanceTax]);
        rec.setFinanceChargeBilled(l.billed[kFinance]);
        rec.setFinanceChargeDue(l.due[kFinance]);
        rec.setProgressBill(l.progress ? 'P' : ' ');
      }
      out.ledger.append(rec);
    }
    shape.ledger += static_cast<long>(refs.size());
  }
  // Receipt allocation totals, one chain per client; pointer p is record p + 1.
  for (std::size_t k = 0; k < n; ++k) {
    Account& a = *accounts[k];
    const auto& items = block[k].receipts;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const ReceiptItem& r = items[i];
      const long pointer = out.receipts.records();  // record 1 is the header
      ReceiptAllocationRecord& rec = out.receipt;
      clear(rec);
      rec.setClientNumber(a.number);
      rec.setAllocationCode(r.code);
      rec.setMtdHours(r.mtdHours);
      rec.setMtdAmount(r.mtdAmount);
      rec.setPaidAtMonthStart(r.paid - r.paidThisMonth);
      rec.setYtdHours(r.ytdHours);
      rec.setYtdAmount(r.ytdAmount);
      rec.setPaidAtYearStart(r.paid - r.paidThisYear);
      rec.setTdHours(r.tdHours);
      rec.setTdAmount(r.tdAmount);
      rec.setProcessedPayments(r.paid);
      rec.setTdPaid(r.paid);
      rec.setNextAllocationRecord(i + 1 < items.size() ? pointer + 1 : 0);
      if (i == 0) a.firstAllocation = pointer;
      a.lastAllocation = pointer;
      out.receipts.append(rec);
    }
    shape.receiptAllocations += static_cast<long>(items.size());
  }
  for (const AccountWork& w : block) {
    shape.bills += w.bills;
    shape.payments += w.payments;
    shape.deletedPayments += w.deletedPayments;
    shape.unpostedPayments += w.unposted;
  }
}

void encodeClient(const Account& a, ClientRecord& rec) {
  clear(rec);
  rec.setClientNumber(a.number);
  rec.setClientName(a.name);
  rec.setSortName(a.sortName);
  // Address block of the client maintenance (outside this system): 5 lines of 35.
  rec.setText(66, 35, a.contact);
  rec.setText(101, 35, a.name);
  rec.setText(136, 35, a.street);
  rec.setText(171, 35, a.city);
  rec.setText(206, 35, "");
  rec.setReDescription(a.re);
  rec.setText(291, 120, "");
  rec.setPrimaryTimekeeper(a.primary);
  if (a.secondaryBlank) rec.setText(client::kSecondaryTimekeeper, 3, "");
  else rec.setSecondaryTimekeeper(a.secondary);
  rec.setOriginatingTimekeeper(a.originating);
  rec.setText(420, 9, "");
  rec.setClientCategory(a.category);
  rec.setText(432, 89, "");
  rec.setText(client::kStatementOptions, client::kStatementOptionsWidth, a.options);
  rec.setText(546, 32, "");
  rec.setStatementUpdateMark(a.updateMark ? "UPDATE" : "");
  rec.setNumberNext(a.numberNext);
  rec.setNumberPrev(a.numberPrev);
  rec.setNameNext(a.nameNext);
  rec.setNamePrev(a.namePrev);
  rec.setFirstFee(a.firstFee);
  rec.setLastFee(a.lastFee);
  rec.setFirstCost(a.firstCost);
  rec.setLastCost(a.lastCost);
  rec.setFeeCount(a.feeCount);
  rec.setCostCount(a.costCount);
  rec.setFirstAllocationRecord(a.firstAllocation);
  rec.setLastAllocationRecord(a.lastAllocation);
  rec.setFirstLedger(a.firstLedger);
}

void encodeRate(long long number, const std::vector<std::pair<int, long long>>& slots, ClientRateRecord& rec) {
  rec.clearAll();
  rec.setRateClientNumber(number);
  for (std::size_t i = 0; i < slots.size() && static_cast<int>(i) < clientrate::kSlots; ++i)
    rec.setSlot(static_cast<int>(i) + 1, slots[i].first, slots[i].second);
}

void writeTables(const Firm& firm, const std::string& dir) {
  // Timekeepers and their initials index.
  {
    SequentialFile file(dir, "qzempl.dta", timekeeper::kLength);
    TimekeeperRecord rec;
    for (std::size_t t = 1; t < firm.timekeepers.size(); ++t) {
      clear(rec, ' ');
      rec.setTimekeeperName(firm.timekeepers[t].name);
      rec.setTimekeeperInitials(firm.timekeepers[t].initials);
      file.append(rec);
    }
    file.finish();
    std::vector<std::pair<std::string, int>> keys;
    for (std::size_t t = 1; t < firm.timekeepers.size(); ++t)
      keys.emplace_back(firm.timekeepers[t].initials, static_cast<int>(t));
    std::sort(keys.begin(), keys.end());
    SequentialFile index(dir, "qzempl.key", initials::kLength);
    InitialsRecord head;
    clear(head, ' ');
    head.setInitialsKeyCount(static_cast<long>(keys.size()));
    index.append(head);
    for (const auto& [initials, t] : keys) {
      InitialsRecord e;
      e.setInitialsKey(initials);
      e.setInitialsRecord(t);
      index.append(e);
    }
    index.finish();
  }
  // Transaction codes with their further description lines.
  {
    SequentialFile codes(dir, "qztcode.dta", tcode::kLength);
    SequentialFile lines(dir, "qztcdesc.dta", desc::kCodeLineLength);
    TransactionCodeRecord rec;
    CodeDescriptionLine line;
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
      const CodeDef& c = kCodes[i];
      clear(rec, ' ');
      rec.setTcodeStatus(static_cast<int>(i) + 1 == kDeletedCode ? '*' : ' ');
      rec.setTcodeDescription(c.description);
      long first = 0;
      for (const char* more : {c.more1, c.more2}) {
        if (more == nullptr) continue;
        const long at = lines.records() + 1;
        if (first == 0) first = at;
        clear(line, ' ');
        line.setDescText(more);
        const bool another = more == c.more1 && c.more2 != nullptr;
        line.setDescNext(another ? at + 1 : 0);
        lines.append(line);
      }
      rec.setTcodeFirstDesc(first);
      codes.append(rec);
    }
    codes.finish();
    lines.finish();
  }
}

void writeIndexes(const Firm& firm, const std::string& dir, const Output& out, FirmShape& shape, Prng& rng) {
  // Client-number index. One key is stale: the client was renumbered after the
  // index was built (the key stays between its neighbours, so the order holds).
  std::vector<std::pair<long long, long>> numbers;
  for (const Account& a : firm.accounts)
    if (!a.late) numbers.emplace_back(a.number, a.record);
  if (numbers.size() >= 3) {
    for (std::size_t tries = 0; tries < numbers.size(); ++tries) {
      const auto i = static_cast<std::size_t>(rng.between(0, static_cast<long long>(numbers.size()) - 2));
      if (numbers[i + 1].first - numbers[i].first >= 2) {
        numbers[i].first += 1;
        shape.staleNumberKey = numbers[i].first;
        break;
      }
    }
  }
  // Sort-name index, with one stale key: a client whose sort name was changed.
  std::vector<std::pair<std::string, long>> names;
  for (int k : firm.byName) {
    const Account& a = firm.accounts[static_cast<std::size_t>(k)];
    if (!a.late) names.emplace_back(a.sortName, a.record);
  }
  if (names.size() >= 3) {
    const auto i = static_cast<std::size_t>(rng.between(0, static_cast<long long>(names.size()) - 1));
    std::string old = names[i].first;
    old.resize(8, ' ');
    old[7] = old[7] == 'A' ? 'B' : 'A';
    names[i].first = old;
    shape.staleNameKey = old;
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
  }
  auto writeIndex = [&](const char* name, std::size_t count, auto&& setEntry) {
    SequentialFile file(dir, name, keyfile::kLength);
    KeyHeader header;
    clear(header, ' ');
    file.append(header);  // placeholder; written below through RecordFile
    Record rec(keyfile::kLength);
    for (std::size_t i = 0; i < count; i += keyfile::kEntriesPerRecord) {
      clear(rec);
      for (std::size_t j = 0; j < keyfile::kEntriesPerRecord && i + j < count; ++j)
        setEntry(rec, j * keyfile::kEntrySize, i + j);
      file.append(rec);
    }
    file.finish();
  };
  writeIndex("qzclient.key", numbers.size(), [&](Record& rec, std::size_t at, std::size_t i) {
    rec.setWholeDouble(at + keyfile::kEntryKey, numbers[i].first);
    rec.setPointer(at + keyfile::kEntryRecord, numbers[i].second);
  });
  writeIndex("qzname.key", names.size(), [&](Record& rec, std::size_t at, std::size_t i) {
    rec.setText(at + keyfile::kEntryKey, keyfile::kNameKeyWidth, names[i].first);
    rec.setPointer(at + keyfile::kEntryRecord, names[i].second);
  });
  KeyHeader header;
  clear(header, ' ');
  header.setKeyCount(static_cast<long>(numbers.size()));
  header.setClientRecordCount(out.clients.records());
  header.setFeeRecordCount(out.fees.records());
  header.setFeeDescRecordCount(out.feeDescs.records());
  header.setExpRecordCount(out.costs.records());
  header.setExpDescRecordCount(out.costDescs.records());
  writeHeader(dir, "qzclient.key", keyfile::kLength, header);
  KeyHeader nameHeader;
  clear(nameHeader, ' ');
  nameHeader.setKeyCount(static_cast<long>(names.size()));
  writeHeader(dir, "qzname.key", keyfile::kLength, nameHeader);
  shape.numberKeys = static_cast<long>(numbers.size());
  shape.nameKeys = static_cast<long>(names.size());
}

}  // namespace

const std::vector<std::string>& dataFileNames() {
  static const std::vector<std::string> names{
      "qzclient.key", "qzname.key",   "qzclient.dta", "qzfee.dta",    "qzexp.dta",
      "qzledger.dta", "qzfdesc1.dta", "qzedesc1.dta", "qzempl.dta",   "qzempl.key",
      "qztcode.dta",  "qztcdesc.dta", "qzpymt.dta",   "qzpymalc.dta", "qzclrate.dta"};
  return names;
}

FirmShape generateFirm(const Options& options) {
  if (options.clients < 1 || options.clients > kMaxClients)
    throw IoError(kErrInternal, "client count out of range");
  std::string dir = options.dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';

  FirmShape shape;
  Firm firm;
  firm.options = options;
  firm.today = dayFromMmddyy(kFirmToday);
  firm.lastUpdate = dayFromMmddyy(kFirmLastUpdate);
  firm.windowStart = firm.today - 730;
  firm.departure = firm.today - 365;
  const CivilDate t = civilFromDays(firm.today);
  firm.yearStart = daysFromCivil(t.year, 1, 1);
  firm.monthStart = daysFromCivil(t.year, t.month, 1);
  Prng rng(options.seed);
  planTimekeepers(firm, rng, shape);
  planAccounts(firm, rng, shape);
  shape.clients = static_cast<long>(firm.accounts.size());
  shape.transCodes = static_cast<int>(kCodes.size());
  shape.deletedTransCode = kDeletedCode;
  shape.categories = kCategories;

  writeTables(firm, dir);

  Output out(dir);
  {
    ReceiptAllocationHeader head;  // placeholder, written at the end
    clear(head, ' ');
    out.receipts.append(head);
    ClientRateRecord rateHead;
    clear(rateHead, ' ');
    out.rates.append(rateHead);
  }
  std::map<long, std::vector<std::uint8_t>> lateClients;  // record -> bytes
  std::vector<std::pair<long long, std::vector<std::pair<int, long long>>>> lateRates;

  constexpr std::size_t kBlock = 256;
  std::vector<AccountWork> block;
  std::vector<Account*> blockAccounts;
  std::vector<std::pair<long, long>> chosen;  // fees to transfer: record, receiving client
  long sortedRates = 0;
  for (std::size_t start = 0; start < firm.accounts.size(); start += kBlock) {
    const std::size_t end = std::min(start + kBlock, firm.accounts.size());
    block.assign(end - start, AccountWork{});
    blockAccounts.clear();
    for (std::size_t i = start; i < end; ++i) {
      Prng clientRng = Prng::forItem(options.seed, i);
      Simulation(firm, firm.accounts[i], clientRng, block[i - start]).run();
      blockAccounts.push_back(&firm.accounts[i]);
    }
    // Now and then an unbilled fee was moved to another client of the block.
    Prng blockRng = Prng::forItem(options.seed ^ 0x5bd1e995ULL, start);
    const std::size_t attempts = std::max<std::size_t>(1, block.size() / 64);
    for (std::size_t attempt = 0; block.size() >= 2 && attempt < attempts; ++attempt) {
      // The first block always gets one, so that even a small firm has a transfer.
      const bool forced = start == 0 && attempt == 0;
      if (!forced && !blockRng.chance(60)) continue;
      for (int tries = forced ? 50 : 1; tries > 0; --tries) {
        const auto x = static_cast<std::size_t>(blockRng.between(0, static_cast<long long>(block.size()) - 1));
        auto y = static_cast<std::size_t>(blockRng.between(0, static_cast<long long>(block.size()) - 2));
        if (y >= x) ++y;
        if (chooseTransfer(block[x], *blockAccounts[y])) {
          ++shape.transfers;
          break;
        }
      }
    }
    writeBlock(blockAccounts, block, out, shape);
    for (const AccountWork& w : block)
      for (const FeeItem& f : w.fees)
        if (f.transferTo != 0) chosen.emplace_back(f.record, f.transferTo);
    for (Account* a : blockAccounts) {
      encodeClient(*a, out.clientRecord);
      if (a->late) {
        lateClients[a->record] = out.clientRecord.bytes();
        if (!a->rates.empty()) lateRates.emplace_back(a->number, a->rates);
      } else {
        if (out.clients.records() + 1 != a->record)
          throw IoError(kErrInternal, "client records out of order");
        out.clients.append(out.clientRecord);
        if (!a->rates.empty()) {
          encodeRate(a->number, a->rates, out.rate);
          out.rates.append(out.rate);
          ++sortedRates;
        }
      }
    }
  }
  for (auto& [record, bytes] : lateClients) {
    if (out.clients.records() + 1 != record) throw IoError(kErrInternal, "late client records out of order");
    out.clients.append(Record(bytes));
  }
  // Rate records appended by maintenance runs since the last organize: the new
  // clients' rates, a client entered twice by a run that ended in the error trap,
  // and a client whose rates were all cleared.
  long appended = 0;
  for (const auto& [number, slots] : lateRates) {
    encodeRate(number, slots, out.rate);
    out.rates.append(out.rate);
    ++appended;
  }
  for (const Account& a : firm.accounts) {
    if (a.late || a.rates.empty()) continue;
    auto slots = a.rates;
    slots.front().second += 1000;
    encodeRate(a.number, slots, out.rate);
    out.rates.append(out.rate);
    encodeRate(a.number, {}, out.rate);
    out.rates.append(out.rate);
    appended += 2;
    break;
  }
  shape.sortedRates = sortedRates;
  shape.rateRecords = sortedRates + appended;

  shape.feeDescs = out.feeDescs.records();
  shape.costDescs = out.costDescs.records();
  const long receiptPointers = out.receipts.records() - 1;
  for (SequentialFile* f : {&out.clients, &out.fees, &out.feeDescs, &out.costs, &out.costDescs, &out.ledger,
                            &out.paymentAllocations, &out.receipts, &out.rates})
    f->finish();

  ReceiptAllocationHeader receiptHeader;
  clear(receiptHeader, ' ');
  receiptHeader.setAllocationRecordCount(receiptPointers);
  writeHeader(dir, "qzpymt.dta", pymt::kLength, receiptHeader);
  ClientRateRecord rateHeader;
  clear(rateHeader, ' ');
  rateHeader.setSortedRateCount(sortedRates);
  writeHeader(dir, "qzclrate.dta", clientrate::kLength, rateHeader);

  writeIndexes(firm, dir, out, shape, rng);
  transferChosen(dir, chosen, shape);
  for (const Account& a : firm.accounts)
    if (a.firstFee == 0 && a.firstCost == 0) ++shape.emptyClients;
  return shape;
}

MenuContext firmContext(const Options& options, const FirmShape& shape, const std::string& dataPath) {
  MenuContext ctx;
  ctx.stationNumber = options.station;
  ctx.todayDate = kFirmToday;
  ctx.firmName = "HARGROVE, PELL & OKAFOR";
  ctx.dataPath = dataPath;
  ctx.clientLabel = "CLIENT";
  ctx.timekeeperLabel = "ATTORNEY";
  ctx.clientNumberFormat = 7.2;
  ctx.highestTimekeeper = static_cast<int>(shape.timekeepers);
  ctx.highestTransCode = shape.transCodes;
  ctx.highestCategory = shape.categories;
  ctx.agingDays = {30, 60, 90, 0, 0};
  ctx.feeTaxFlag = "Y";
  ctx.expenseTaxFlag = "Y";
  ctx.advanceTaxFlag = "Y";
  ctx.taxRates = {};
  for (std::size_t i = 0; i < kTaxBasisPoints.size(); ++i)
    ctx.taxRates[i] = static_cast<double>(kTaxBasisPoints[i]) / 10000.0;
  ctx.printerDevice = dataPath + "printer.out";
  return ctx;
}

}  // namespace korva::mkdata
