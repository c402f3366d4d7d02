// The A/R calculation on small hand-worked clients. Aging boundaries 30, 60, 90 (four
// periods), report date 03/31/24; tax code 1 is 6 %, code 2 is 10 %, code 0 none.
#include "ar.h"

#include <gtest/gtest.h>

#include "testing/firm.h"

namespace korva::status {
namespace {

using Aging = std::array<std::array<long long, kPeriods>, kCategories>;
enum { F = 0, E = 1, A = 2, FC = 3 };  // categories

const DateParts kReportDate = splitDate("033124");

ArSettings settings() {
  ArSettings s;
  s.agingDays = {30, 60, 90, 0, 0};
  s.taxRates[1] = 0.06;
  s.taxRates[2] = 0.10;
  return s;
}

// Options: payment allocation method and the fee, expense and advance tax codes.
ClientRecord client(char method, char feeTax = '1', char expenseTax = '2', char advanceTax = '0') {
  ClientRecord c;
  c.setClientNumber(10000);
  c.set<client::kOptFeeTaxCode>(feeTax);
  c.set<client::kOptExpenseTaxCode>(expenseTax);
  c.set<client::kOptPaymentAllocation>(method);
  c.set<client::kOptAdvanceTaxCode>(advanceTax);
  return c;
}

struct Due {
  long long fees = 0, feeTax = 0, expenses = 0, expenseTax = 0, advances = 0, advanceTax = 0,
            finance = 0;
};

LedgerRecord bill(const std::string& date, long statement, const Due& d, char status = 'P') {
  LedgerRecord r;
  r.setClientNumber(10000);
  r.setLedgerStatus(status);
  r.setLedgerDate(date);
  r.setStatementNumber(statement);
  r.setFeesDue(d.fees);
  r.setFeeTaxDue(d.feeTax);
  r.setExpensesDue(d.expenses);
  r.setExpenseTaxDue(d.expenseTax);
  r.setAdvancesDue(d.advances);
  r.setAdvanceTaxDue(d.advanceTax);
  r.setFinanceChargeDue(d.finance);
  return r;
}

// A posted payment entry of the ledger with `unapplied` still to apply.
LedgerRecord payment(char type, long long unapplied, long statement = 0,
                     const char* subtype = "  ") {
  LedgerRecord r;
  r.setClientNumber(10000);
  r.setLedgerStatus('P');
  r.setLedgerDate("032024");
  r.setLedgerEntryType(type);
  r.setLedgerSubtype(subtype);
  r.setApplyToStatement(statement);
  r.setPaymentAmount(unapplied);
  r.setUnappliedAmount(unapplied);
  return r;
}

CostRecord costEntry(char kind, long long amount, const std::string& date, char status = 'P',
                     char costType = 'E', long statement = 0) {
  CostRecord c;
  c.setClientNumber(10000);
  c.setEntryKind(kind);
  c.setAmount(amount);
  c.setEntryDate(date);
  c.setEntryStatus(status);
  c.setCostType(costType);
  c.setApplyToStatement(statement);
  return c;
}

ClientAR calculate(const ClientRecord& c, const std::vector<LedgerRecord>& ledger,
                   const std::vector<CostRecord>& costs = {}, const ArSettings& s = settings()) {
  ArCalculator ar(s);
  ar.start(c, kReportDate);
  for (const LedgerRecord& r : ledger) ar.addLedgerEntry(r);
  for (const CostRecord& r : costs) ar.addCostEntry(r);
  return ar.finish();
}

// Amounts by category and period (1-based periods), the rest zero.
struct Cell {
  int category;
  int period;
  long long amount;
};
Aging aging(std::initializer_list<Cell> cells) {
  Aging a{};
  for (const Cell& c : cells)
    a[static_cast<std::size_t>(c.category)][static_cast<std::size_t>(c.period - 1)] = c.amount;
  return a;
}

// Three bills: A 11/15/23 (137 days, period 4), B 01/15/24 (76 days, period 3),
// C 03/15/24 (16 days, period 1).
std::vector<LedgerRecord> threeBills() {
  return {
      bill("111523", 101,
           {.fees = 10000,
            .feeTax = 600,
            .expenses = 2000,
            .expenseTax = 200,
            .advances = 1000,
            .finance = 500}),
      bill("011524", 102, {.fees = 20000, .feeTax = 1200, .advances = 3000, .finance = 300}),
      bill("031524", 103, {.fees = 5000, .feeTax = 300, .expenses = 1000, .expenseTax = 100}),
  };
}

struct MethodCase {
  char method;
  long long paid;
  Aging expected;
  long long excess;
};

TEST(ArCalculation, RegularPaymentFollowsEachAllocationMethod) {
  // Due: A fin 5.00, adv 10.00, exp 20.00 + 2.00, fees 100.00 + 6.00; B fin 3.00,
  // adv 30.00, fees 200.00 + 12.00; C exp 10.00 + 1.00, fees 50.00 + 3.00.
  const MethodCase cases[] = {
      // 40.00, bill by bill: A fin 5.00, adv 10.00, exp 22.00 leave 3.00 for A's fees:
      // tax 3.00 - INT(3.00 / 1.06 + .005) = 0.17, fees 2.83: A keeps 97.17 + 5.83.
      {'1', 4000,
       aging(
           {{F, 1, 5300}, {F, 3, 21200}, {F, 4, 10300}, {E, 1, 1100}, {A, 3, 3000}, {FC, 3, 300}}),
       0},
      // Pass 1 fin, adv, exp: A 5.00 + 10.00 + 22.00, then B's fin takes the last 3.00.
      {'2', 4000, aging({{F, 1, 5300}, {F, 3, 21200}, {F, 4, 10600}, {E, 1, 1100}, {A, 3, 3000}}),
       0},
      // Pass 1 fin, adv: A 5.00 + 10.00, B 3.00, then B's adv 30.00 takes 22.00.
      {'3', 4000,
       aging({{F, 1, 5300}, {F, 3, 21200}, {F, 4, 10600}, {E, 1, 1100}, {E, 4, 2200}, {A, 3, 800}}),
       0},
      // Pass 1 adv before fin: A 10.00 + 5.00, B's adv takes 25.00, B's fin is left.
      {'4', 4000,
       aging({{F, 1, 5300},
              {F, 3, 21200},
              {F, 4, 10600},
              {E, 1, 1100},
              {E, 4, 2200},
              {A, 3, 500},
              {FC, 3, 300}}),
       0},
      // Pass 1 advances only: A 10.00, B 30.00.
      {'5', 4000,
       aging({{F, 1, 5300},
              {F, 3, 21200},
              {F, 4, 10600},
              {E, 1, 1100},
              {E, 4, 2200},
              {FC, 3, 300},
              {FC, 4, 500}}),
       0},
      // 150.00 through all four passes: adv 40.00, exp 33.00, fin 8.00, then 69.00 on A's
      // fees: tax 69.00 - INT(69.00 / 1.06 + .005) = 3.91, fees 65.09: 34.91 + 2.09 left.
      {'5', 15000, aging({{F, 1, 5300}, {F, 3, 21200}, {F, 4, 3700}}), 0},
      // 500.00 is more than everything due (452.00): 48.00 is left over.
      {'1', 50000, aging({}), 4800},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(std::string("method ") + c.method + ", paid " + std::to_string(c.paid));
    std::vector<LedgerRecord> ledger = threeBills();
    ledger.push_back(payment('R', c.paid));
    const ClientAR ar = calculate(client(c.method), ledger);
    EXPECT_EQ(ar.arAging, c.expected);
    EXPECT_EQ(ar.excessReceipts, c.excess);
    EXPECT_EQ(ar.feesDueTotal, 10600 + 21200 + 5300);
  }
}

TEST(ArCalculation, MethodOutsideOneToFiveCountsAsMethodOne) {
  // The method 1 figures of the 40.00 payment above, for every value that is no method.
  const Aging method1 =
      aging({{F, 1, 5300}, {F, 3, 21200}, {F, 4, 10300}, {E, 1, 1100}, {A, 3, 3000}, {FC, 3, 300}});
  for (char method : {' ', '0', '6', '9', 'X', '\0'}) {
    SCOPED_TRACE(std::string("method code ") + std::to_string(int(method)));
    std::vector<LedgerRecord> ledger = threeBills();
    ledger.push_back(payment('R', 4000));
    const ClientAR ar = calculate(client(method), ledger);
    EXPECT_EQ(ar.arAging, method1);
    EXPECT_EQ(ar.excessReceipts, 0);
  }
}

TEST(ArCalculation, SalesTaxIsSplitOffWhenThePaymentDoesNotCoverTheBill) {
  struct Case {
    Due first;  // bill 1, period 2; bill 2 (period 1) owes fees 50.00 untaxed
    long long paid;
    long long left1, left2;
  };
  const Case cases[] = {
      // 106.00 covers fees 100.00 and tax 6.00; 53.00 pays tax 3.00 and fees 50.00.
      {{.fees = 10000, .feeTax = 600}, 10600, 0, 5000},
      {{.fees = 10000, .feeTax = 600}, 5300, 5300, 5000},
      // 105.99: tax 105.99 - INT(105.99 / 1.06 + .005) = 6.00, fees 99.99.
      {{.fees = 10000, .feeTax = 600}, 10599, 1, 5000},
      // Fees 1.00 with tax 60.00 (more than 53.00): 53.00 splits into tax 3.00 and
      // fees 50.00, of which only 1.00 is due; 49.00 goes on to bill 2.
      {{.fees = 100, .feeTax = 6000}, 5300, 5700, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paid);
    const ClientAR ar = calculate(
        client('1'),
        {bill("021524", 1, c.first), bill("031524", 2, {.fees = 5000}), payment('R', c.paid)});
    EXPECT_EQ(ar.arAging, aging({{F, 2, c.left1}, {F, 1, c.left2}}));
    EXPECT_EQ(ar.excessReceipts, 0);
  }
}

TEST(ArCalculation, FeeAndCostPaymentsTakeTheirOwnCategories) {
  struct Case {
    const char* what;
    LedgerRecord pay;
    char method;
    Aging expected;
  };
  // One bill in period 1, no tax: fees 30.00, exp 30.00, adv 30.00, fin 10.00.
  const Case cases[] = {
      {"fee payment: fin, then fees", payment('F', 2000), '1',
       aging({{F, 1, 2000}, {E, 1, 3000}, {A, 1, 3000}})},
      {"expense payment, method 1: fin, then expenses", payment('C', 2000, 0, "E "), '1',
       aging({{F, 1, 3000}, {E, 1, 2000}, {A, 1, 3000}})},
      {"expense payment, method 5: expenses, then fin", payment('C', 2000, 0, "E "), '5',
       aging({{F, 1, 3000}, {E, 1, 1000}, {A, 1, 3000}, {FC, 1, 1000}})},
      {"advance payment, method 3: fin, then advances", payment('C', 2000, 0, "A "), '3',
       aging({{F, 1, 3000}, {E, 1, 3000}, {A, 1, 2000}})},
      {"advance payment, method 4: advances, then fin", payment('C', 2000, 0, "A "), '4',
       aging({{F, 1, 3000}, {E, 1, 3000}, {A, 1, 1000}, {FC, 1, 1000}})},
      // 50.00 pays fin and fees; the 10.00 left shows as a fee credit, not as excess.
      {"fee payment left over", payment('F', 5000), '2',
       aging({{F, 1, -1000}, {E, 1, 3000}, {A, 1, 3000}})},
      // Method 5 takes expenses, then fin: the 10.00 left shows against fin.
      {"expense payment left over, method 5", payment('C', 5000, 0, "E "), '5',
       aging({{F, 1, 3000}, {A, 1, 3000}, {FC, 1, -1000}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ClientAR ar = calculate(
        client(c.method, '0', '0', '0'),
        {bill("031524", 1, {.fees = 3000, .expenses = 3000, .advances = 3000, .finance = 1000}),
         c.pay});
    EXPECT_EQ(ar.arAging, c.expected);
    EXPECT_EQ(ar.excessReceipts, 0);
  }
}

TEST(ArCalculation, StatementDirectedPaymentGoesToItsBillFirst) {
  struct Case {
    const char* what;
    std::vector<LedgerRecord> payments;
    std::vector<CostRecord> unposted;
    Aging expected;
  };
  // Fees only, no tax: A (101, period 4) 100.00, B (102, period 1) 80.00, C (103,
  // period 2) 50.00.
  const Case cases[] = {
      {"to 102", {payment('R', 7000, 102)}, {}, aging({{F, 4, 10000}, {F, 1, 1000}, {F, 2, 5000}})},
      {"to a statement that is not there: as undirected",
       {payment('R', 7000, 999)},
       {},
       aging({{F, 4, 3000}, {F, 1, 8000}, {F, 2, 5000}})},
      {"more than its bill: the rest over all bills",
       {payment('R', 10000, 102)},
       {},
       aging({{F, 4, 8000}, {F, 1, 0}, {F, 2, 5000}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LedgerRecord> ledger = {bill("111523", 101, {.fees = 10000}),
                                        bill("031524", 102, {.fees = 8000}),
                                        bill("021524", 103, {.fees = 5000})};
    ledger.insert(ledger.end(), c.payments.begin(), c.payments.end());
    const ClientAR ar = calculate(client('1', '0'), ledger, c.unposted);
    EXPECT_EQ(ar.arAging, c.expected);
  }
}

TEST(ArCalculation, StatementDirectedPaymentsAreAppliedBeforeTheOthers) {
  // Method 1, no tax: A (101, period 4) fees 100.00; B (102, period 1) expenses 50.00.
  // The ledger's undirected 120.00 comes first in the records, the unposted expense
  // payment of 50.00 for statement 102 after it. Directed first: B's expenses are
  // paid by the expense payment, A's fees by the receipt, and 20.00 is excess. (The
  // other way round the receipt would take 20.00 of B's expenses and the expense
  // payment's 20.00 left would show as an expense credit.)
  const ClientAR ar = calculate(client('1', '0', '0', '0'),
                                {bill("111523", 101, {.fees = 10000}),
                                 bill("031524", 102, {.expenses = 5000}), payment('R', 12000)},
                                {costEntry('3', 5000, "032524", 'U', 'E', 102)});
  EXPECT_EQ(ar.arAging, aging({}));
  EXPECT_EQ(ar.excessReceipts, 2000);
}

TEST(ArCalculation, CreditsMoveToTheNearestEarlierBillsThenToLaterOnes) {
  // 1 (period 3): fees 100.00, exp 20.00. 2 (period 2): fees 50.00, exp -30.00.
  // 3 (period 1): fees -80.00, exp 15.00.
  // Bill 2's expense credit takes bill 1's 20.00, then 10.00 of bill 3's 15.00. Bill
  // 3's fee credit takes bill 2's 50.00, then 30.00 of bill 1's fees.
  const ClientAR ar =
      calculate(client('1', '0', '0'), {bill("011524", 1, {.fees = 10000, .expenses = 2000}),
                                        bill("021524", 2, {.fees = 5000, .expenses = -3000}),
                                        bill("031524", 3, {.fees = -8000, .expenses = 1500})});
  EXPECT_EQ(ar.arAging, aging({{F, 3, 7000}, {E, 1, 500}}));
  EXPECT_EQ(ar.feesDueTotal, 10000 + 5000 - 8000);
}

TEST(ArCalculation, CreditLeftInAPeriodOffsetsOlderPeriodsAndTheRestShowsAsCurrent) {
  // A fee credit of 100.00 (period 1) cannot move to a bill that owes only fee tax
  // (60.00, period 2); in the aging it clears period 2 and -40.00 stays current.
  const ClientAR ar = calculate(
      client('1'), {bill("031524", 1, {.fees = -10000}), bill("021524", 2, {.feeTax = 6000})});
  EXPECT_EQ(ar.arAging, aging({{F, 1, -4000}}));
}

TEST(ArCalculation, ReceiptThatFindsNoBalanceIsExcessAndLeavesTheAging) {
  struct Case {
    const char* what;
    std::vector<LedgerRecord> ledger;
    Aging expected;
  };
  const Case cases[] = {
      {"no bills", {payment('R', 2500)}, aging({})},
      {"only a credit",
       {bill("031524", 1, {.fees = -5000}), payment('R', 2500)},
       aging({{F, 1, -5000}})},
      {"fully paid bill", {bill("031524", 1, {}), payment('R', 2500)}, aging({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ClientAR ar = calculate(client('3'), c.ledger);
    EXPECT_EQ(ar.arAging, c.expected);
    EXPECT_EQ(ar.excessReceipts, 2500);
  }
}

TEST(ArCalculation, ProgressBillsCountWhetherPaidOrNot) {
  LedgerRecord open = bill("021524", 1, {.fees = 20000, .feeTax = 1200});
  open.setProgressBill('P');
  open.setFeesBilled(50000);
  open.setFeeTaxBilled(3000);
  LedgerRecord paid = bill("011524", 2, {});
  paid.setProgressBill('P');
  paid.setFeesBilled(10000);
  paid.setFeeTaxBilled(600);
  LedgerRecord ordinary = bill("011524", 3, {.fees = 4000});
  ordinary.setFeesBilled(4000);
  LedgerRecord deleted = bill("011524", 4, {.fees = 9900}, 'D');
  deleted.setProgressBill('P');
  deleted.setFeesBilled(9900);
  const ClientAR ar = calculate(client('1'), {open, paid, ordinary, deleted});
  EXPECT_EQ(ar.progressFeesBilled, 60000);
  EXPECT_EQ(ar.progressFeeTaxBilled, 3600);
  EXPECT_EQ(ar.feesDueTotal, 21200 + 4000);
  EXPECT_EQ(ar.arAging, aging({{F, 2, 21200}, {F, 3, 4000}}));
}

TEST(ArCalculation, BillsAgeByTheBoundaries) {
  struct Case {
    const char* date;
    int period;
  };
  // Report date 03/31/24 (2024 is a leap year).
  const Case cases[] = {
      {"040124", 1},  // after the report date
      {"033124", 1},  // 0 days
      {"030224", 1},  // 29
      {"030124", 1},  // 30
      {"022924", 2},  // 31
      {"013124", 2},  // 60
      {"013024", 3},  // 61
      {"010124", 3},  // 90
      {"123123", 4},  // 91
      {"010170", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const ClientAR ar = calculate(client('1'), {bill(c.date, 1, {.expenses = 1234})});
    EXPECT_EQ(ar.arAging, aging({{E, c.period, 1234}}));
  }
  // Without any boundary everything is current; five boundaries make six periods.
  ArSettings none = settings();
  none.agingDays = {0, 0, 0, 0, 0};
  EXPECT_EQ(calculate(client('1'), {bill("010170", 1, {.expenses = 1234})}, {}, none).arAging,
            aging({{E, 1, 1234}}));
  ArSettings five = settings();
  five.agingDays = {30, 60, 90, 120, 150};
  EXPECT_EQ(calculate(client('1'), {bill("110223", 1, {.expenses = 1234})}, {}, five).arAging,
            aging({{E, 5, 1234}}));  // 150 days
  EXPECT_EQ(calculate(client('1'), {bill("110123", 1, {.expenses = 1234})}, {}, five).arAging,
            aging({{E, 6, 1234}}));  // 151 days
}

TEST(ArCalculation, UnpostedPaymentsComeFromTheCostChain) {
  testing::TestFirm firm;
  ClientRecord c = client('1', '0', '0', '0');
  const long record = appendClient(firm.files, c);
  c = firm.files.readClient(record);
  appendLedger(
      firm.files, record, c,
      bill("031524", 1, {.fees = 10000, .expenses = 5000, .advances = 4000, .finance = 1000}));
  const CostRecord costs[] = {
      costEntry('2', 1500, "032024", 'U'),       // fee payment: fin 10.00, fees 5.00
      costEntry('3', 2500, "032124", 'P', 'A'),  // advance payment: 25.00
      costEntry('3', 500, "032124", 'D', 'E'),   // posted already
      costEntry('1', 3000, "040124", 'P'),       // after the report date
      costEntry('1', 0, "032224", 'P'),          // no amount
      costEntry('0', 9999, "032224", 'U'),       // a cost, not a payment
  };
  for (const CostRecord& r : costs) appendCost(firm.files, record, c, r);
  const ClientAR ar =
      calculateClientAR(firm.files, firm.files.readClient(record), kReportDate, settings());
  EXPECT_EQ(ar.arAging, aging({{F, 1, 9500}, {E, 1, 5000}, {A, 1, 1500}}));
  EXPECT_EQ(ar.excessReceipts, 0);
}

}  // namespace
}  // namespace korva::status
