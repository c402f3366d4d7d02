// What the generator plans and simulates before a byte is written: the firm's
// timekeepers and clients (plan.cpp), each client's work, bills and payments
// (simulation.cpp); records.cpp, tables.cpp and indexes.cpp write them.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generator.h"
#include "prng.h"

namespace korva::mkdata {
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
  int departure = 0;                    // the deleted timekeeper left the firm on this day
  std::vector<Timekeeper> timekeepers;  // index 1..T
  int deletedTimekeeper = 0;
  std::vector<int> active;        // timekeepers on file
  std::vector<Account> accounts;  // in client-number order
  std::vector<int> byRecord;      // record number - 1 -> account index
  std::vector<int> byName;        // accounts in name-chain order
};

// Plans the timekeepers, then the clients: numbers and matters, names, options,
// rates, the number and name chains.
void planTimekeepers(Firm& firm, Prng& rng, FirmShape& shape);
void planAccounts(Firm& firm, Prng& rng, FirmShape& shape);
// A timekeeper on file, at random.
int pickActive(const Firm& firm, Prng& rng);
// A word of `list`, at random.
template <class List>
inline std::string pickWord(Prng& rng, const List& list) {
  return list[static_cast<std::size_t>(rng.between(0, static_cast<long long>(list.size()) - 1))];
}

// ---------------------------------------------------------------------------------
// The simulation of one client.

// Balances of a bill, in this order.
enum Balance {
  kFees,
  kFeeTax,
  kExpenses,
  kExpenseTax,
  kAdvances,
  kAdvanceTax,
  kFinance,
  kBalances
};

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
  long record = 0, next = 0;
};

struct AccountWork {
  std::vector<FeeItem> fees;
  std::vector<CostItem> costs;
  std::vector<LedgerItem> ledger;
  std::vector<ReceiptItem> receipts;
  long bills = 0, payments = 0, deletedPayments = 0, unposted = 0;
};

// Simulates one client's two years: fees and costs entered, bills at its frequency,
// payments applied, the receipt allocation totals settled.
void simulateAccount(const Firm& firm, Account& account, Prng& rng, AccountWork& work);

// Picks one unbilled fee of client `from` to be moved to client `to`; the move itself
// is made on the written files by the transfer code of the data library.
bool chooseTransfer(AccountWork& from, const Account& toAccount);

}  // namespace korva::mkdata
