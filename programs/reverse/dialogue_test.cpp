// VXREVPYM run headless from key scripts: the screen while choosing a payment, a
// reversal from the client field to the printed or saved verification list, and the
// ways of leaving. Every script must be used up exactly (runScript fails otherwise).
#include <gtest/gtest.h>

#include "firm_fixture.h"
#include "reverse.h"
#include "runtime/program.h"
#include "testing/headless.h"

namespace korva::reverse {
namespace {

using testing::BillAmounts;
using testing::Firm;
using testing::Line;
using testing::Payment;

HeadlessResult run(const MenuContext& context, const std::string& script) {
  return korva::testing::runScript(context, script, vxrevpym);
}

std::string row(const std::string& screen, int n) {
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

// Client 100.00: bill 12 (fees and expenses partly paid), the payment applied to it,
// an adjustment, a deleted payment and an unapplied fee payment.
struct PaymentFirm : Firm {
  long acme = client(10000, "ACME TOOLS");
  long bill12 = bill(
      acme, 12, {.feesBilled = 8000, .feesDue = 3000, .expensesBilled = 2000, .expensesDue = 0});
  long pay = payment(acme, {.amount = 10000,
                            .unapplied = 3000,
                            .applyTo = 12,
                            .statement = 15,
                            .allocations = {{"PR ", 5000}, {"CE ", 2000}}});
  long adjust = ledger(acme, {.type = 'W', .date = "020524", .subtype = "F "});
  long deleted = payment(acme, {.amount = 4400, .unapplied = 4400}, 'D');
  long feePay = payment(acme, {.type = 'F', .amount = 2500, .unapplied = 2500, .date = "030524"});
  long pr = receipt(acme, "PR ", 6000);
  long ce = receipt(acme, "CE ", 2000);
};

const std::string kLeave = "<Esc><Enter>";  // escape in the client field, confirmed

std::string listHeading(const std::string& margin = "", const std::string& terminal = "") {
  return margin +
         Line()
             .at(1, "KORVA REVERSE PAYMENT VERIFICATION LIST:   03/15/24")
             .at(73, "PAGE: 1")
             .str() +
         terminal + "\n";
}

std::string blockOfPayment(const std::string& m) {
  return testing::blockHeading(m) + m +
         testing::paymentLine("2", "REGULAR", "03/01/24", "15", "12", "70.00") + "\n" +
         testing::billHeading(m) + m +
         Line().at(3, "12").at(11, "50.00").at(22, "20.00").at(75, "70.00").str();
}

TEST(Dialogue, ReversesAPaymentAndSavesTheList) {
  PaymentFirm firm;
  firm.context.lastClientNumber = 12.5;
  const HeadlessResult r =
      run(firm.context, "100<Enter>2<Enter>Y<Enter>" + kLeave +
                            "S<Enter>LIST.TXT<Enter>N<Enter><Enter><Enter><Enter><Enter>");
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(r.context.lastClientNumber, 0);
  EXPECT_EQ(korva::testing::readFile(firm.dir.file("LIST.TXT")),
            listHeading() + blockOfPayment(""));
  EXPECT_FALSE(std::filesystem::exists(firm.dir.file("qzpver01.dta")));
  EXPECT_EQ(firm.onDisk(FileId::Ledger, firm.pay)[8], 'D');
}

// A run that ends abnormally keeps what its list holds: saved to a file, the list is
// there as printed even when the key wait after it is never answered; cut off before
// it was written whole (at the pause before its page), the list stays and the next run
// offers it.
TEST(Dialogue, ListOutlivesARunThatEndsAbnormally) {
  const std::string reverse = "100<Enter>2<Enter>Y<Enter>" + kLeave;
  const std::string save = "S<Enter>LIST.TXT<Enter>N<Enter><Enter><Enter><Enter>";
  // The list saved whole, and its work file gone.
  auto savedWhole = [](const PaymentFirm& firm, const HeadlessResult& r, int status) {
    EXPECT_EQ(r.status, status) << r.errors;
    EXPECT_EQ(korva::testing::readFile(firm.dir.file("LIST.TXT")),
              listHeading() + blockOfPayment(""));
    EXPECT_FALSE(std::filesystem::exists(firm.dir.file("qzpver01.dta")));
  };
  {
    PaymentFirm firm;
    savedWhole(firm, run(firm.context, reverse + save), kExitScriptRanOut);
  }
  PaymentFirm firm;
  const HeadlessResult cut = run(firm.context, reverse + "D<Enter><Enter><Enter>");
  EXPECT_EQ(cut.status, kExitScriptRanOut) << cut.errors;
  EXPECT_NE(cut.screen.find("DEPRESS ANY KEY TO CONTINUE"), std::string::npos) << cut.screen;
  EXPECT_TRUE(std::filesystem::exists(firm.dir.file("qzpver01.dta")));
  savedWhole(firm, run(firm.context, kLeave + save + "<Enter>"), kExitMenu);
}

// On paper the left margin is added once to every line, headings included.
TEST(Dialogue, PrintsTheListWithTheMarginOnce) {
  PaymentFirm firm;
  firm.context.leftMargin = 3;
  firm.context.topMargin = 2;
  firm.context.terminalCount = 2;
  const HeadlessResult r =
      run(firm.context, "100<Enter>2<Enter>y<Enter>" + kLeave + "<Enter><Enter><Enter><Enter>");
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  std::string expected =
      "\n\n" + listHeading("   ", Line().at(56, "TERMINAL #: 01")) + blockOfPayment("   ") + "\f";
  std::string printed;
  for (char c : expected) {
    if (c == '\n') printed += '\r';
    printed += c;
  }
  EXPECT_EQ(korva::testing::readFile(firm.context.printerDevice), printed);
}

TEST(Dialogue, NothingReversedNothingOffered) {
  PaymentFirm firm;
  const HeadlessResult r = run(firm.context, "100<Enter>2<Enter>N<Enter>" + kLeave);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_NE(r.screen.find("...RELOADING MENU..."), std::string::npos);
  EXPECT_EQ(firm.onDisk(FileId::Ledger, firm.pay)[8], 'P');
  EXPECT_FALSE(std::filesystem::exists(firm.dir.file("qzpver01.dta")));
}

// The screen where the script ends: reference field, status and payment form.
struct ScreenCase {
  const char* keys;
  const char* reference;  // row 5 from column 1
  const char* date;       // row 8, empty when the form is clear
  int bells;
};

TEST(Dialogue, BrowsingAndTypedReferences) {
  const ScreenCase cases[] = {
      // F4 from a new client passes over the bill to the first payment.
      {"<F4>", "REFERENCE:   00002  REGULAR PAYMENT", "DATE: 03/01/24", 0},
      // PgDn passes over the adjustment and the deleted payment.
      {"<F4><PgDn>", "REFERENCE:   00005  FEE PAYMENT", "DATE: 03/05/24", 0},
      {"<F4><F4><F4>", "REFERENCE:   00006  * NOT ON FILE *", "", 1},
      {"<F4><F4><F4><F4>", "REFERENCE:   00006  * NOT ON FILE *", "", 2},
      {"<F4><F4><F4><F3>", "REFERENCE:   00005  FEE PAYMENT", "DATE: 03/05/24", 1},
      {"<F4><F4><PgUp>", "REFERENCE:   00002  REGULAR PAYMENT", "DATE: 03/01/24", 0},
      {"99<Enter>", "REFERENCE:   00006  * NOT ON FILE *", "", 1},
      {"4<Enter>", "REFERENCE:   00004  * DELETED *", "", 1},
      {"3<Enter>", "REFERENCE:   00003  * NOT A PAYMENT", "", 1},
      {"1<Enter>", "REFERENCE:   00001  * NOT A PAYMENT", "", 1},
      // Escape takes the reference that last reached the confirmation: none yet.
      {"<Esc>", "REFERENCE:   00000  * NOT ON FILE *", "", 1},
  };
  for (const ScreenCase& c : cases) {
    PaymentFirm firm;
    const HeadlessResult r = run(firm.context, std::string("100<Enter>") + c.keys);
    EXPECT_EQ(r.status, kExitScriptRanOut) << c.keys;
    EXPECT_EQ(row(r.screen, 5), c.reference) << c.keys;
    EXPECT_EQ(row(r.screen, 8).substr(0, 14), c.date) << c.keys;
    EXPECT_EQ(r.bells, c.bells) << c.keys;
  }
}

TEST(Dialogue, PaymentFormRows) {
  PaymentFirm firm;
  const HeadlessResult r = run(firm.context, "100<Enter>2<Enter>");
  EXPECT_EQ(r.status, kExitScriptRanOut);
  EXPECT_EQ(row(r.screen, 7), "");
  EXPECT_EQ(row(r.screen, 8),
            Line().at(1, "DATE: 03/01/24").at(31, "STATEMENT #: 0015").str().substr(0, 47));
  EXPECT_EQ(row(r.screen, 9), Line()
                                  .at(1, "PAYMENT AMOUNT:      100.00")
                                  .at(31, "UNAPPLIED AMOUNT:       30.00")
                                  .str()
                                  .substr(0, 59));
  EXPECT_EQ(row(r.screen, 10), "APPLY TO STATEMENT #:  0012");
  EXPECT_EQ(row(r.screen, 12), "OK? (Y/N):");

  Firm blank;  // a payment without a date
  blank.payment(blank.client(10000, "ACME TOOLS"), {.amount = 500, .unapplied = 500, .date = ""});
  EXPECT_EQ(row(run(blank.context, "100<Enter>1<Enter>").screen, 8).substr(0, 14),
            "DATE: MM/DD/YY");
}

// An applied payment without allocation records is refused; the reference is asked
// again and nothing changes.
TEST(Dialogue, AppliedPaymentWithoutAllocationsIsRefused) {
  Firm firm;
  const long c = firm.client(10000, "ACME TOOLS");
  const long pay = firm.payment(c, {.amount = 10000, .unapplied = 2500});
  const HeadlessResult r = run(firm.context, "100<Enter>1<Enter><Left>" + kLeave);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(r.bells, 1);
  EXPECT_EQ(firm.onDisk(FileId::Ledger, pay)[8], 'P');
  // Leaving happened from the screen that showed the refusal.
  const HeadlessResult shown = run(firm.context, "100<Enter>1<Enter>");
  EXPECT_EQ(row(shown.screen, 21), "THIS PAYMENT CANNOT BE REVERSED.  REFER TO YOUR KORVA MANUAL.");
}

// Two payments in one run, each its own block; escape in the reference field takes
// back the reference of the last confirmation.
TEST(Dialogue, SeveralPaymentsInOneRun) {
  PaymentFirm firm;
  const HeadlessResult r =
      run(firm.context,
          "100<Enter>2<Enter>Y<Enter>"
          "<Enter><Esc>N<Enter>"  // same client: 2 again, declined
          "<Enter><F4>5<Enter>Y<Enter>" +
              kLeave + "S<Enter>LIST.TXT<Enter>N<Enter><Enter><Enter><Enter><Enter>");
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  const std::string second =
      testing::blockHeading() + testing::paymentLine("5", "FEE", "03/05/24", "0", "0", "0.00");
  EXPECT_EQ(korva::testing::readFile(firm.dir.file("LIST.TXT")),
            listHeading() + blockOfPayment("") + "\n\n" + second);
  EXPECT_EQ(firm.onDisk(FileId::Ledger, firm.feePay)[8], 'D');
}

// The same two reversals saved as CSV: one row per reversal, the statements given
// back to and the sums per category; the second gave back to no bill.
TEST(Dialogue, ListSavedAsCsvHasOneRowPerReversal) {
  PaymentFirm firm;
  const HeadlessResult r =
      run(firm.context,
          "100<Enter>2<Enter>Y<Enter>"
          "<Enter><F4>5<Enter>Y<Enter>" +
              kLeave + "S<Enter>LIST.CSV<Enter>Y<Enter><Enter>N<Enter><Enter><Enter>");
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(korva::testing::readFile(firm.dir.file("LIST.CSV")),
            "KIND,CLIENT #,REF #,TYPE,DATE,STMT #,APPLY TO STMT #,STATEMENTS,NOTES,TOTAL APPLIED,"
            "FEES,EXPENSES,ADVANCES,FEE TAX,EXP TAX,ADV TAX,FIN CHG,TOTAL\r\n"
            "reversal,100.00,2,REGULAR,2024-03-01,15,12,12,,70.00,50.00,20.00,0.00,0.00,0.00,"
            "0.00,0.00,70.00\r\n"
            "reversal,100.00,5,FEE,2024-03-05,0,0,,,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
            "0.00\r\n");
}

}  // namespace
}  // namespace korva::reverse

namespace korva::reverse {
namespace {

using testing::Firm;
using testing::Line;

// Off paper a page holds 20 lines below its heading start; the empty lines between
// blocks are written before the next block, and a new page starts when the count is
// past 20.
TEST(Dialogue, ListPagesOffPaper) {
  Firm firm;
  const long c = firm.client(10000, "ACME TOOLS");
  std::string keys = "100<Enter>";
  for (int i = 1; i <= 5; ++i) {
    firm.payment(c, {.amount = 1000, .unapplied = 1000});
    keys += (i > 1 ? "<Enter>" : "") + std::to_string(i) + "<Enter>Y<Enter>";
  }
  const HeadlessResult r = run(firm.context, keys +
                                                 "<Esc><Enter>S<Enter>LIST.TXT<Enter>N<Enter>"
                                                 "<Enter><Enter><Enter><Enter>");
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  auto heading = [](int page) {
    return Line()
               .at(1, "KORVA REVERSE PAYMENT VERIFICATION LIST:   03/15/24")
               .at(73, "PAGE: " + std::to_string(page))
               .str() +
           "\n";
  };
  const std::string head = testing::blockTitles();
  const std::string rule = testing::blockRule();
  auto payment = [](int ref) {
    return testing::paymentLine(std::to_string(ref), "REGULAR", "03/01/24", "0", "0", "0.00") +
           "\n\n\n";
  };
  // Lines 1-2 the heading, 3-8 the first block with its empty lines, 9-14 and 15-20
  // the next two; the fourth block's heading is line 21, so its rule starts page 2.
  EXPECT_EQ(korva::testing::readFile(firm.dir.file("LIST.TXT")),
            heading(1) + head + rule + payment(1) + head + rule + payment(2) + head + rule +
                payment(3) + head + heading(2) + rule + payment(4) + head + rule +
                payment(5).substr(0, payment(5).size() - 3));
}

// Shown on the screen: single pages, a pause before the page, and the key wait at
// the end.
TEST(Dialogue, ListOnTheScreen) {
  const std::string keys =
      "100<Enter>1<Enter>Y<Enter><Esc><Enter>"
      "D<Enter><Enter><Enter>"  // single pages, OK
      "<Enter>";                // the pause before the page
  Firm firm;
  const long c = firm.client(10000, "ACME TOOLS");
  firm.payment(c, {.amount = 1000, .unapplied = 1000});
  Firm again;
  again.payment(again.client(10000, "ACME TOOLS"), {.amount = 1000, .unapplied = 1000});
  const HeadlessResult r = run(firm.context, keys + "<Enter>");  // the key wait at the end
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  const HeadlessResult shown = run(again.context, keys);
  EXPECT_EQ(shown.status, kExitScriptRanOut);
  EXPECT_NE(shown.screen.find("KORVA REVERSE PAYMENT VERIFICATION LIST:   03/15/24"),
            std::string::npos)
      << shown.screen;
  EXPECT_NE(shown.screen.find("0.00\n\nDEPRESS ANY KEY TO CONTINUE"), std::string::npos)
      << shown.screen;
  // The answered pause before the page is gone: the list starts on its row, 14.
  EXPECT_EQ(row(shown.screen, 13), "");
  EXPECT_EQ(row(shown.screen, 14) + "\n" + row(shown.screen, 15) + "\n", listHeading());
}

}  // namespace
}  // namespace korva::reverse
