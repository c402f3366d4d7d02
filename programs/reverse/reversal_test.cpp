// Reversals on small firms: the record bytes on disk afterwards, worked out from the
// layouts (MBF doubles and singles encoded by hand), and the verification list block
// laid out by hand from its columns.
#include "reversal.h"

#include <gtest/gtest.h>

#include <map>

#include "data/transaction.h"
#include "firm_fixture.h"
#include "testing/headless.h"
#include "verification_list.h"

namespace korva::reverse {
namespace {

using testing::BillAmounts;
using testing::Firm;
using testing::Line;
using testing::patched;
using testing::Payment;
using Bytes = std::vector<int>;

// MBF doubles and singles of the amounts below, low byte first.
const Bytes kZero8 = {0, 0, 0, 0, 0, 0, 0, 0};
const Bytes k1000 = {0, 0, 0, 0, 0, 0, 0x7A, 0x8A};  // 0.1111101 x 2^10
const Bytes k2000 = {0, 0, 0, 0, 0, 0, 0x7A, 0x8B};
const Bytes k2500 = {0, 0, 0, 0, 0, 0x40, 0x1C, 0x8C};  // 0.100111000100 x 2^12
const Bytes k4000 = {0, 0, 0, 0, 0, 0, 0x7A, 0x8C};
const Bytes k5000 = {0, 0, 0, 0, 0, 0x40, 0x1C, 0x8D};  // 0.1001110001000 x 2^13
const Bytes k8000 = {0, 0, 0, 0, 0, 0, 0x7A, 0x8D};
const Bytes kSingle500 = {0, 0, 0x7A, 0x89};  // 0.111110100 x 2^9
const Bytes kDeleted = {'D'};

const std::string kTotalRule = testing::totalRule();

// Client 100.00 with its receipt allocation records; the payment of the case is
// reversed in a transaction of its own, as the program does it.
struct Case {
  Firm firm;
  long client = firm.client(10000, "ACME TOOLS");
  std::map<std::pair<FileId, long>, std::vector<unsigned char>> before;

  // Remembers records as they are before the reversal.
  void keep(FileId id, std::initializer_list<long> records) {
    for (long n : records) before[{id, n}] = firm.onDisk(id, n);
  }
  // Record n on disk is what it was before with the given bytes replaced.
  void expectOnDisk(FileId id, long n,
                    std::initializer_list<std::pair<std::size_t, std::vector<int>>> changes = {}) {
    EXPECT_EQ(firm.onDisk(id, n), patched(before.at({id, n}), changes))
        << fileInfo(id).name << " record " << n;
  }

  ReversalOutcome reverse(long paymentRecord, long reference) {
    const LedgerRecord p(firm.files.file(FileId::Ledger).read(paymentRecord));
    Transaction tx(firm.files, "vxrevpym", "reverse payment");
    std::optional<ReversalOutcome> out =
        reversePayment(firm.files, client, paymentRecord, reference, appliedAmount(p));
    tx.commit();
    EXPECT_TRUE(out.has_value());
    return out.value_or(ReversalOutcome{});
  }
};

const std::vector<std::pair<std::string, long long>> kFeesAndExpenses = {{"PR ", 5000},
                                                                         {"CE ", 2000}};

// 100.00 with 30.00 unapplied, fees 50.00 and expenses 20.00 applied to statement 12.
TEST(Reversal, GivesBackToTheStatementItWasAppliedTo) {
  Case c;
  const long bill =
      c.firm.bill(c.client, 12,
                  {.feesBilled = 8000, .feesDue = 3000, .expensesBilled = 2000, .expensesDue = 0});
  const long pay = c.firm.payment(c.client, {.amount = 10000,
                                             .unapplied = 3000,
                                             .applyTo = 12,
                                             .statement = 15,
                                             .allocations = kFeesAndExpenses});
  const long pr = c.firm.receipt(c.client, "PR ", 6000);
  const long ce = c.firm.receipt(c.client, "CE ", 2000);
  c.keep(FileId::Ledger, {bill, pay});
  c.keep(FileId::Allocation, {pr, ce});
  c.keep(FileId::Client, {c.client});
  c.keep(FileId::PaymentAlloc, {1, 2});

  const ReversalOutcome out = c.reverse(pay, 2);

  c.expectOnDisk(FileId::Ledger, pay, {{8, kDeleted}});
  c.expectOnDisk(FileId::Ledger, bill, {{57, k8000}, {97, k2000}});
  c.expectOnDisk(FileId::Allocation, pr, {{75, k1000}});
  c.expectOnDisk(FileId::Allocation, ce, {{75, kZero8}});
  c.expectOnDisk(FileId::Client, c.client);  // neither the client nor the payment's
  c.expectOnDisk(FileId::PaymentAlloc, 1);   // allocations change
  c.expectOnDisk(FileId::PaymentAlloc, 2);
  EXPECT_EQ(formatBlock(out, c.firm.context),
            testing::blockHeading() +
                testing::paymentLine("2", "REGULAR", "03/01/24", "15", "12", "70.00") + "\n" +
                testing::billHeading() +
                Line().at(3, "12").at(11, "50.00").at(22, "20.00").at(75, "70.00").str() + "\n\n");
}

// Only 20.00 of the fees of statement 12 were paid: the rest goes to the earlier bill,
// then to the later one, and what no bill shows as paid is given back nowhere.
TEST(Reversal, GivesTheRestToEarlierThenLaterBills) {
  Case c;
  const long earlier = c.firm.bill(c.client, 10, {.feesBilled = 4000, .feesDue = 3000});
  const long bill =
      c.firm.bill(c.client, 12,
                  {.feesBilled = 8000, .feesDue = 6000, .expensesBilled = 2000, .expensesDue = 0});
  const long pay = c.firm.payment(c.client, {.amount = 10000,
                                             .unapplied = 3000,
                                             .applyTo = 12,
                                             .statement = 15,
                                             .allocations = kFeesAndExpenses});
  const long later = c.firm.bill(c.client, 14, {.feesBilled = 5000, .feesDue = 4000});
  const long pr = c.firm.receipt(c.client, "PR ", 6000);
  const long ce = c.firm.receipt(c.client, "CE ", 2000);
  c.keep(FileId::Ledger, {earlier, bill, pay, later});
  c.keep(FileId::Allocation, {pr, ce});

  const ReversalOutcome out = c.reverse(pay, 3);

  c.expectOnDisk(FileId::Ledger, pay, {{8, kDeleted}});
  c.expectOnDisk(FileId::Ledger, bill, {{57, k8000}, {97, k2000}});
  c.expectOnDisk(FileId::Ledger, earlier, {{57, k4000}});
  c.expectOnDisk(FileId::Ledger, later, {{57, k5000}});
  c.expectOnDisk(FileId::Allocation, pr, {{75, k1000}});
  c.expectOnDisk(FileId::Allocation, ce, {{75, kZero8}});
  EXPECT_EQ(
      formatBlock(out, c.firm.context),
      testing::blockHeading() +
          testing::paymentLine("3", "REGULAR", "03/01/24", "15", "12", "70.00") + "\n" +
          testing::billHeading() +
          Line().at(3, "12").at(11, "20.00").at(22, "20.00").at(75, "40.00").str() +
          Line().at(3, "10").at(11, "10.00").at(75, "10.00").str() +
          Line().at(3, "14").at(11, "10.00").at(75, "10.00").str() + kTotalRule +
          testing::totalsLine({"40.00", "20.00", "0.00", "0.00", "0.00", "0.00", "0.00", "60.00"}) +
          "A/R (LEDGER RECORDS) WAS PREVIOUSLY EDITED.\n"
          "MANUAL ADJUSTMENTS MAY BE NECESSARY.\n\n\n");
}

// A progress bill takes its fees from the payment's progress fees; the fee allocation
// goes to the earlier ordinary bill.
TEST(Reversal, ProgressBillTakesTheProgressFees) {
  Case c;
  const long ordinary = c.firm.bill(c.client, 19, {.feesBilled = 3000, .feesDue = 0});
  const long progress =
      c.firm.bill(c.client, 20,
                  {.feesBilled = 5000, .feesDue = 1000, .feeTaxBilled = 500, .feeTaxDue = 0}, 'P');
  const long pay = c.firm.payment(c.client, {.amount = 5500,
                                             .applyTo = 20,
                                             .statement = 21,
                                             .progressFees = 4000,
                                             .allocations = {{"PR ", 1000}, {"FT ", 500}}});
  const long pr = c.firm.receipt(c.client, "PR ", 1000);
  const long ft = c.firm.receipt(c.client, "FT ", 500);
  c.keep(FileId::Ledger, {ordinary, progress, pay});
  c.keep(FileId::Allocation, {pr, ft});

  const ReversalOutcome out = c.reverse(pay, 3);

  c.expectOnDisk(FileId::Ledger, pay, {{8, kDeleted}});
  c.expectOnDisk(FileId::Ledger, progress, {{57, k5000}, {173, kSingle500}});
  c.expectOnDisk(FileId::Ledger, ordinary, {{57, k1000}});
  c.expectOnDisk(FileId::Allocation, pr, {{75, kZero8}});
  c.expectOnDisk(FileId::Allocation, ft, {{75, kZero8}});
  EXPECT_EQ(
      formatBlock(out, c.firm.context),
      testing::blockHeading() +
          testing::paymentLine("3", "REGULAR", "03/01/24", "21", "20", "55.00") + "\n" +
          testing::billHeading() +
          Line().at(3, "20").at(11, "40.00").at(16, "P").at(41, "5.00").at(75, "45.00").str() +
          Line().at(3, "19").at(11, "10.00").at(75, "10.00").str() + kTotalRule +
          testing::totalsLine({"50.00", "0.00", "0.00", "5.00", "0.00", "0.00", "0.00", "55.00"}) +
          "\n\n");
}

// The CSV of stored blocks: a block with bills (one progress bill), totals and notes,
// and one without bills, each one row; a progress bill's statement is marked "P".
TEST(VerificationListCsv, OneRowPerStoredBlock) {
  Firm firm;
  ReversalOutcome withBills;
  withBills.clientNumber = 10000;
  withBills.reference = 3;
  withBills.typeWord = "REGULAR";
  withBills.date = "030124";
  withBills.statement = "  21";
  withBills.applyTo = "  20";
  withBills.applied = 5500;
  BillGiveBack progress;
  progress.statement = "  20";
  progress.progress = true;
  progress.total = 4500;
  progress.amounts[kFees] = 4000;
  progress.amounts[kFeeTax] = 500;
  BillGiveBack ordinary;
  ordinary.statement = "  19";
  ordinary.total = 1025;
  ordinary.amounts[kFees] = 1000;
  ordinary.amounts[kFinanceCharge] = 25;
  withBills.bills = {progress, ordinary};
  withBills.warnings = {"A/R (LEDGER RECORDS) WAS PREVIOUSLY EDITED.",
                        "MANUAL ADJUSTMENTS MAY BE NECESSARY."};
  ReversalOutcome bare;
  bare.clientNumber = 20050;
  bare.reference = 12345;
  bare.typeWord = "FEE";
  bare.date = "123169";
  const std::string list = formatBlock(withBills, firm.context) + formatBlock(bare, firm.context);
  const korva::HeadlessResult r = korva::testing::runScript(firm.context, "", [&](Frame& frame) {
    ReportOutput out(frame);
    out.destination = "S";
    out.displayToo = "N";
    out.filePrefix = firm.dir.path() + "/";
    out.reportFileName = "LIST.CSV";
    out.open();
    writeListCsv(out, frame.context(), list);
    out.close();
    frame.returnToMenu();
  });
  ASSERT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(korva::testing::readFile(firm.dir.file("LIST.CSV")),
            "KIND,CLIENT #,REF #,TYPE,DATE,STMT #,APPLY TO STMT #,STATEMENTS,NOTES,TOTAL APPLIED,"
            "FEES,EXPENSES,ADVANCES,FEE TAX,EXP TAX,ADV TAX,FIN CHG,TOTAL\r\n"
            "reversal,100.00,3,REGULAR,2024-03-01,21,20,20P 19,A/R (LEDGER RECORDS) WAS "
            "PREVIOUSLY EDITED. MANUAL ADJUSTMENTS MAY BE NECESSARY.,55.00,50.00,0.00,0.00,5.00,"
            "0.00,0.00,0.25,55.25\r\n"
            "reversal,200.50,12345,FEE,2069-12-31,,,,,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
            "0.00\r\n");
}

// Wholly unapplied: only the payment entry changes; the receipt record is written
// back as it was.
TEST(Reversal, UnappliedPaymentChangesNoBill) {
  Case c;
  const long bill = c.firm.bill(c.client, 7, {.feesBilled = 5000, .feesDue = 0});
  const long pay =
      c.firm.payment(c.client, {.type = 'C', .subtype = 'E', .amount = 5000, .unapplied = 5000});
  const long pr = c.firm.receipt(c.client, "PR ", 3000);
  c.keep(FileId::Ledger, {bill, pay});
  c.keep(FileId::Allocation, {pr});

  const ReversalOutcome out = c.reverse(pay, 2);

  c.expectOnDisk(FileId::Ledger, pay, {{8, kDeleted}});
  c.expectOnDisk(FileId::Ledger, bill);
  c.expectOnDisk(FileId::Allocation, pr);
  EXPECT_EQ(formatBlock(out, c.firm.context),
            testing::blockHeading() +
                testing::paymentLine("2", "EXPENSE", "03/01/24", "0", "0", "0.00") + "\n\n\n");
}

// Processed payments of 10.00 below the slot's 25.00 end at 0.00 and only 10.00
// counts; an applied amount above the allocations is the first warning.
TEST(Reversal, ReceiptRecordBelowItsSlotAmount) {
  Case c;
  const long bill = c.firm.bill(c.client, 30, {.expensesBilled = 2500, .expensesDue = 0});
  const long pay = c.firm.payment(c.client, {.type = 'F',
                                             .amount = 3000,
                                             .applyTo = 30,
                                             .statement = 31,
                                             .allocations = {{"CE ", 2500}}});
  const long ce = c.firm.receipt(c.client, "CE ", 1000);
  c.keep(FileId::Ledger, {bill, pay});
  c.keep(FileId::Allocation, {ce});

  const ReversalOutcome out = c.reverse(pay, 2);

  c.expectOnDisk(FileId::Ledger, bill, {{97, k2500}});
  c.expectOnDisk(FileId::Allocation, ce, {{75, kZero8}});
  EXPECT_EQ(formatBlock(out, c.firm.context),
            testing::blockHeading() +
                testing::paymentLine("2", "FEE", "03/01/24", "31", "30", "30.00") + "\n" +
                testing::billHeading() + Line().at(3, "30").at(22, "25.00").at(75, "25.00").str() +
                "THE PAYMENT RECORD WAS PREVIOUSLY EDITED.\n"
                "RECEIPT ALLOCATION INFORMATION WAS PREVIOUSLY EDITED.\n"
                "MANUAL ADJUSTMENTS MAY BE NECESSARY.\n\n\n");
}

// Codes to slots: timekeepers by number, letter codes on their first two characters.
TEST(Reversal, AllocationSlots) {
  const std::pair<const char*, int> cases[] = {
      {"001", 1},    {"5  ", 5},    {"999", 999},  {"PR ", 1000}, {"SE ", 1001}, {"OR ", 1002},
      {"CE ", 1003}, {"CA ", 1004}, {"FC ", 1005}, {"FT ", 1006}, {"ET ", 1007}, {"AT ", 1008},
      {"ATX", 1008}, {"000", 0},    {"XX ", 0},    {"   ", 0}};
  for (const auto& [code, slot] : cases) EXPECT_EQ(allocationSlot(code), slot) << code;
}

// Under the lock the payment is read again: one already reversed is left alone.
TEST(Reversal, PaymentReversedMeanwhileIsLeftAlone) {
  Case c;
  const long pay = c.firm.payment(c.client, {.amount = 1000, .unapplied = 1000}, 'D');
  c.keep(FileId::Ledger, {pay});
  EXPECT_FALSE(reversePayment(c.firm.files, c.client, pay, 1, 0).has_value());
  c.expectOnDisk(FileId::Ledger, pay);
}

}  // namespace
}  // namespace korva::reverse
