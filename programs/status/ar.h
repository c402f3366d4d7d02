// The A/R calculation of one client as of a report date: the client's ledger (bills
// and posted payments) and its payments not yet posted (still in the cost/payment
// chain) are copied into a work copy held in memory, credits are moved between bills,
// the payments are applied to the bills in the order of the client's payment
// allocation method (sales tax split off), and what is left is aged by bill date into
// the periods of the menu context's agingDays. No data file is changed.
//
// Amounts are whole hundredths throughout; "less than 1" means less than a cent.
//
// A payment allocation method outside 1-5 (a blank or damaged option) counts as
// method 1, so every payment is applied in one bounded pass and the client's figures
// stay meaningful.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/dates.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "runtime/context.h"

namespace korva::status {

inline constexpr int kCategories = 4;  // fees, expenses, advances, finance charges
inline constexpr int kPeriods = 6;     // at most five boundaries and the older period

// What the calculation takes from the menu context.
struct ArSettings {
  std::array<int, 5> agingDays{};     // b1..b5; 0 (or less) = not set
  std::array<double, 10> taxRates{};  // by tax code 0-9, fractions
  static ArSettings of(const MenuContext& context);
};

// n: the highest i (1-5) whose boundary is above 0; 0 when none is set.
int agingPeriodCount(const std::array<int, 5>& agingDays);

// The aging period (1 .. n+1) of a bill `age` days old.
int agingPeriod(const std::array<int, 5>& agingDays, long age);

// Adds v to `total`; a sum beyond the range of whole numbers is damaged data.
void addAmount(long long& total, long long v);

struct ClientAR {
  // arAging[c][p]: due in category c (0 fees incl. fee tax, 1 expenses incl. tax,
  // 2 advances incl. tax, 3 finance charges) and period p (0 = period 1).
  std::array<std::array<long long, kPeriods>, kCategories> arAging{};
  long long feesDueTotal = 0;          // feesDue + feeTaxDue of the bills as stored
  long long progressFeesBilled = 0;    // feesBilled of progress bills
  long long progressFeeTaxBilled = 0;  // feeTaxBilled of progress bills
  long long excessReceipts = 0;        // regular payments that found no balance
};

// One client's calculation, fed entry by entry so that a caller walking the chains
// for other purposes as well walks each only once:
//   ArCalculator ar(settings);
//   ar.start(client, reportDate);
//   for each ledger entry in chain order: ar.addLedgerEntry(entry);
//   for each cost/payment entry in chain order: ar.addCostEntry(entry);
//   ClientAR result = ar.finish();
// The work copy's buffers are kept from client to client.
class ArCalculator {
 public:
  explicit ArCalculator(const ArSettings& settings);

  void start(const ClientRecord& client, const DateParts& reportDate);
  void addLedgerEntry(const LedgerRecord& entry);
  // Takes the entry when it is an unposted payment dated up to the report date.
  void addCostEntry(const CostRecord& entry);
  ClientAR finish();

  // One entry of the work copy (public for the implementation's helpers).
  struct Entry {
    bool payment = false;  // payment entry ("R", "F", "C"), else a bill
    char type = ' ';       // "R", "F", "C"
    char subtype = ' ';    // cost payment: "E" expense, else advance
    char status = 'P';     // "P" posted, "W" made from an unposted payment
    long day = 0;          // day number of the bill date
    long statement = 0;    // bill: statementNumber; payment: applyToStatement (> 0) or 0
    // feesDue, feeTaxDue, expensesDue, expenseTaxDue, advancesDue, advanceTaxDue,
    // financeChargeDue; a payment's unappliedAmount is the third.
    std::array<long long, 7> due{};
  };

 private:
  void moveCredits();
  void applyPayments();
  void applyPayment(Entry& payment);
  void age(ClientAR& out);

  ArSettings settings_;
  std::array<long long, 10> rateMillionths_{};
  DateParts reportDate_;  // the date reportDay_ and reportKey_ are of, once haveDate_
  bool haveDate_ = false;
  long reportDay_ = 0;
  std::string reportKey_;
  int method_ = 1;
  std::array<int, 3> taxCode_{};  // fees, expenses, advances
  std::vector<Entry> work_;
  int credits_ = 0;
  int pending_ = 0;
  int directed_ = 0;
  ClientAR result_;
};

// The whole calculation for one client from its chains in `files` (ledger and
// cost/payment files open).
ClientAR calculateClientAR(FileSet& files, const ClientRecord& client, const DateParts& reportDate,
                           const ArSettings& settings);

}  // namespace korva::status
