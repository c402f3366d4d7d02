// The aged work-in-process report, run headless from key scripts against small firms;
// the expected report text is laid out by hand from the column rules.
#include <gtest/gtest.h>

#include <array>

#include "agedwip.h"
#include "base/text.h"
#include "testing/firm.h"
#include "testing/headless.h"
#include "testing/report_lines.h"

namespace korva::agedwip {
namespace {

using korva::testing::FeeFields;
using korva::testing::Line;
using korva::testing::pad;

// The kit's firm with three categories.
struct WipFirm : korva::testing::TestFirm {
  WipFirm() { context.highestCategory = 3; }
};

// A client of the progress billing option "Y".
void progressBilled(ClientRecord& c) {
  c.setCharacter(client::kOptProgressBilling.offset, 'Y');
}

HeadlessResult run(WipFirm& firm, const std::string& script) {
  return korva::testing::runScript(firm.context, script, vxwipage);
}

// Answers up to "OK?" for a report saved to OUT.TXT without form feeds (page length 23).
struct WipKeys {
  std::string cutOff = "032024<Enter>";           // 03/20/24
  std::string totals = "<Enter>Y<Enter><Enter>";  // totals only N, subtotals by client Y, only N
  std::string feesOrCosts = "<Enter>";            // B
  std::string kind = "<Enter><Enter><Enter>";     // primary, timekeepers 1 to 3
  std::string order = "N<Enter>";
  std::string clients = "<Enter><Enter><Enter>";  // numeric, all client numbers
  std::string progress = "B<Enter>";
  std::string script() const {
    return "S<Enter>OUT.TXT<Enter>N<Enter><Enter><Enter>"  // form feed N, display N, headings Y
           "<Enter>" +                                     // report date 03/15/24
           cutOff +
           totals + feesOrCosts + kind + order + clients +
           "<Enter><Enter>"  // categories 1 to 3
           "<Enter>" +       // all frequencies
           progress +
           "Y<Enter>";
  }
};

// The key wait after a finished report.
const std::string kWait = "<Enter>";

std::string figure(std::string_view text) {
  return padLeft(text, 10);
}

std::string heading(int page, const std::string& selection, const std::string& thru) {
  std::string h = Line()
                      .at(1, "DATE: 03/15/24")
                      .at(23, "KORVA AGED WORK-IN-PROCESS REPORT")
                      .at(73, "PAGE: " + std::to_string(page))
                      .str() +
                  Line().at(32, "BAKER & PARTNERS").str() +
                  Line().at(1, selection).at(64, "CATEGORY: 1 TO 3").str() +
                  Line().at(1, "THRU: " + thru).str() + "\n" +
                  Line()
                      .at(16, "0-30")
                      .at(25, "31-60")
                      .at(35, "61-90")
                      .at(44, "91-120")
                      .at(53, "121-180")
                      .at(62, "181+days")
                      .at(75, "TOTAL")
                      .str() +
                  Line()
                      .at(16, "----")
                      .at(25, "-----")
                      .at(35, "-----")
                      .at(44, "------")
                      .at(53, "-------")
                      .at(62, "--------")
                      .at(75, "-----")
                      .str();
  return h;
}

// An aged line: six periods at 10, 20, ..., 60 and the total at 70.
std::string aged(const char* label, std::array<const char*, 6> periods, const char* total) {
  Line l;
  l.at(1, label);
  for (int p = 0; p < 6; ++p) l.at(10 + 10 * p, figure(periods[static_cast<std::size_t>(p)]));
  return l.at(70, figure(total)).str();
}
const std::array<const char*, 6> kZero{"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"};

std::string clientLine(const std::string& number, char frequency, const std::string& name,
                       const std::string& re) {
  return Line()
      .at(1, padLeft(number, 12) + frequency + " " + pad(name, 25) + " RE: " + pad(re, 35))
      .str();
}

std::string progressLine(const char* wip, const char* billed, const char* difference) {
  return Line()
      .at(1, "FEE WIP:")
      .at(10, figure(wip))
      .at(23, "BILLED WIP:")
      .at(35, figure(billed))
      .at(46, "DIFF IN WIP:")
      .at(59, figure(difference))
      .str();
}

// Saved as CSV: the aged lines of a client spread over one row, payments and progress
// fields empty where the text prints nothing, and the name with its comma quoted. A
// fee 5 days old is in 0-30, an expense of 01/01/24 (74 days) in 61-90 (aged from the
// report date 03/15/24).
TEST(AgedWipReport, SavedAsCsvHasOneRowPerClientAndTheTotal) {
  WipFirm firm;
  firm.timekeeper(1, "ANNA ABEL");
  const long c =
      firm.client({.number = 10001, .name = "O'HARE, KATE", .primary = 1, .category = 1});
  firm.fee(c, {.timekeeper = 1, .date = "031024", .hours = 100, .rate = 10000, .amount = 10000});
  firm.cost(c, {.kind = '0', .date = "010124", .amount = 2500, .status = 'U'});
  firm.finish();
  const std::string script = WipKeys().script();
  auto r = run(
      firm, "S<Enter>WIP.CSV" + script.substr(script.find("<Enter>N<Enter>")) + kWait + "N<Enter>");
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  std::string header = "KIND,CLIENT,NAME";
  for (const char* line : {"FEES", "EXPENSES", "ADVANCES"}) {
    for (const char* p : {"0-30", "31-60", "61-90", "91-120", "121-180", "181+days", "TOTAL"})
      header += std::string(",") + line + " " + p;
  }
  header += ",PYMTS,FEE CREDS,EXP CREDS,ADV CREDS,FEE WIP,BILLED WIP,DIFF IN WIP\r\n";
  const std::string figures =
      "100.00,0.00,0.00,0.00,0.00,0.00,100.00,"
      "0.00,0.00,25.00,0.00,0.00,0.00,25.00,"
      "0.00,0.00,0.00,0.00,0.00,0.00,0.00,,,,,,,\r\n";
  EXPECT_EQ(firm.read("WIP.CSV"),
            header + "client,100.01,\"O'HARE, KATE\"," + figures + "total,,," + figures);
}

// Alpha (two matters of client 100) with an entry on each side of every period
// boundary, Beta (a lone progress-billed client of timekeeper 2), Core without a
// primary timekeeper and Delta with billed work only.
struct AgingFirm : WipFirm {
  AgingFirm() {
    timekeeper(1, "ANNA ABEL");
    timekeeper(2, "BRUNO BECK");
    timekeeper(3, "CARLA CRUZ");
    const long alpha = client({.number = 10001,
                               .name = "ALPHA LTD",
                               .re = "GENERAL MATTERS",
                               .primary = 1,
                               .category = 1});
    const long lease = client({.number = 10002,
                               .name = "ALPHA LTD - LEASE",
                               .re = "LEASE OF PLANT",
                               .primary = 1,
                               .category = 1});
    const long beta = client({.number = 20000,
                              .name = "BETA LLC",
                              .re = "PATENT FILING",
                              .primary = 2,
                              .category = 2,
                              .billingFrequency = 'N',
                              .more = progressBilled});
    const long core =
        client({.number = 30000, .name = "CORE CAFE", .re = "FRANCHISE", .category = 1});
    const long delta = client({.number = 40000,
                               .name = "DELTA DENTAL",
                               .re = "BILLED WORK",
                               .primary = 3,
                               .category = 3});
    // Report date 03/15/24, cut-off 03/20/24. Ages 0, 1, 30 and an entry after the
    // report date: 0-30; 31, 60: 31-60; 61, 90; 91, 120; 121, 180; 181.
    for (const FeeFields& e : std::initializer_list<FeeFields>{
             {.date = "031524", .amount = 1000},
             {.date = "031424", .amount = 2000},
             {.date = "021424", .amount = 4000},
             {.date = "031624", .amount = 8000},
             {.date = "021324", .amount = 100},
             {.date = "011524", .amount = 200},
             {.date = "011424", .amount = 300},
             {.date = "121623", .amount = 400},
             {.date = "121523", .amount = 500},
             {.date = "111623", .amount = 600},
             {.date = "111523", .amount = 700},
             {.date = "091723", .amount = 800},
             {.date = "091623", .amount = 900},
             {.date = "032124", .amount = 99900},                 // after the cut-off
             {.date = "030124", .amount = 55500, .status = 'D'},  // billed
             // bill code 1: not work in process
             {.date = "030124", .amount = 44400, .billCode = '1'},
             {.date = "030124", .amount = 77700, .kind = '6'},  // a progress fee
             {.date = "030124", .amount = -2500},               // a fee credit
             // transferred away
             {.date = "030124", .hours = 100, .amount = 12000, .status = 'P', .transferred = 'Y'},
         })
      fee(alpha, e);
    cost(alpha, {.date = "030124", .amount = 1234, .status = 'U'});  // expense, age 14
    cost(alpha,
         {.date = "010124", .amount = 5000, .status = 'U', .costType = 'A'});  // advance, age 74
    cost(alpha, {.date = "030524", .amount = -300, .status = 'U'});            // expense credit
    cost(alpha,
         {.kind = '1', .date = "030224", .amount = 10000, .status = 'U'});  // an unposted payment
    cost(alpha, {.date = "030124", .amount = 6600, .status = 'D'});         // billed
    cost(alpha, {.date = "032524", .amount = 7700, .status = 'U'});         // after the cut-off
    // Transferred away: an advance and a payment that no figure shows.
    cost(alpha, {.date = "030124", .amount = 1500, .costType = 'A', .transferred = 'Y'});
    cost(alpha, {.kind = '1', .date = "030224", .amount = 3000, .transferred = 'Y'});
    fee(lease, {.date = "030124", .amount = 5000});
    fee(beta, {.date = "030524", .amount = 30000});
    fee(beta, {.date = "030524", .amount = 5000, .kind = '6'});
    ledger(beta, {.date = "020124", .feesBilled = 12000, .progress = 'P'});
    ledger(beta, {.date = "020124", .feesBilled = 99999});
    fee(core, {.date = "030124", .amount = 1111});
    fee(delta, {.date = "020124", .amount = 2222, .status = 'D'});
    finish();
  }
};

const std::string kPrimaryRange = "PRIMARY ATTORNEY:   1 TO 3";

// A payments line: payments, and the credits given (nullptr: not on the line).
std::string paymentsLine(const char* payments, const char* feeCredits, const char* expenseCredits) {
  Line line;
  line.at(1, "PYMTS:").at(7, figure(payments));
  if (feeCredits != nullptr) line.at(18, "FEE CREDS:").at(28, figure(feeCredits));
  if (expenseCredits != nullptr) line.at(39, "EXP CREDS:").at(49, figure(expenseCredits));
  return line.str();
}

const std::string kGroupPayments = paymentsLine("-100.00", "-25.00", "-3.00");

const std::string kAlphaBlock =
    clientLine("100.01", 'M', "ALPHA LTD", "GENERAL MATTERS") +
    aged("FEES:", {"150.00", "3.00", "7.00", "11.00", "15.00", "9.00"}, "195.00") +
    aged("EXPENSES:", {"12.34", "0.00", "0.00", "0.00", "0.00", "0.00"}, "12.34") +
    aged("ADVANCES:", {"0.00", "0.00", "50.00", "0.00", "0.00", "0.00"}, "50.00") + kGroupPayments +
    "\n";

TEST(AgedWipReport, AgesEveryPeriodWithGroupSubtotalProgressLineAndTotals) {
  AgingFirm firm;
  // The second report takes every answer of the first as its default.
  std::string defaults;
  for (int i = 0; i < 25; ++i) defaults += "<Enter>";
  auto r = run(
      firm, WipKeys().script() + kWait + "Y<Enter>" + defaults + "Y<Enter>" + kWait + "N<Enter>");
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  const std::string expected =
      heading(1, kPrimaryRange, "03/20/24") + kAlphaBlock +
      clientLine("100.02", 'M', "ALPHA LTD - LEASE", "LEASE OF PLANT") +
      aged("FEES:", {"50.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, "50.00") +
      aged("EXPENSES:", kZero, "0.00") + aged("ADVANCES:", kZero, "0.00") + "\n" +
      // The subtotal block needs 8 lines; 18 are used of 23.
      heading(2, kPrimaryRange, "03/20/24") +
      Line().at(1, "         100  " + pad("ALPHA LTD", 50)).str() +
      aged("FEES:", {"200.00", "3.00", "7.00", "11.00", "15.00", "9.00"}, "245.00") +
      aged("EXPENSES:", {"12.34", "0.00", "0.00", "0.00", "0.00", "0.00"}, "12.34") +
      aged("ADVANCES:", {"0.00", "0.00", "50.00", "0.00", "0.00", "0.00"}, "50.00") +
      kGroupPayments + "\n" +
      // Beta's frequency N prints as a blank; as a lone matter it gets no subtotal.
      clientLine("200.00", ' ', "BETA LLC", "PATENT FILING") +
      aged("FEES:", {"300.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, "300.00") +
      aged("EXPENSES:", kZero, "0.00") + aged("ADVANCES:", kZero, "0.00") +
      progressLine("300.00", "120.00", "180.00") + "\n" + heading(3, kPrimaryRange, "03/20/24") +
      "GRAND TOTALS\n" +
      aged("FEES:", {"500.00", "3.00", "7.00", "11.00", "15.00", "9.00"}, "545.00") +
      aged("EXPENSES:", {"12.34", "0.00", "0.00", "0.00", "0.00", "0.00"}, "12.34") +
      aged("ADVANCES:", {"0.00", "0.00", "50.00", "0.00", "0.00", "0.00"}, "50.00") +
      kGroupPayments + progressLine("300.00", "120.00", "180.00");
  EXPECT_EQ(firm.read("OUT.TXT"), expected);
  EXPECT_FALSE(firm.exists("qzord01.key"));
}

// Per timekeeper with totals only: each section only its GRAND TOTALS block, Beta
// (timekeeper 2) read back from the order file; timekeeper 3 has nothing and no section.
TEST(AgedWipReport, TotalsOnlyPerTimekeeperSectionsFromTheOrderFile) {
  AgingFirm firm;
  WipKeys keys;
  keys.totals = "Y<Enter>";
  keys.order = "<Enter>";  // timekeeper order Y
  auto r = run(firm, keys.script() + kWait + "N<Enter>");
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  const std::string expected =
      heading(1, "PRIMARY ATTORNEY: 1 " + pad("ANNA ABEL", 20), "03/20/24") + "GRAND TOTALS\n" +
      aged("FEES:", {"200.00", "3.00", "7.00", "11.00", "15.00", "9.00"}, "245.00") +
      aged("EXPENSES:", {"12.34", "0.00", "0.00", "0.00", "0.00", "0.00"}, "12.34") +
      aged("ADVANCES:", {"0.00", "0.00", "50.00", "0.00", "0.00", "0.00"}, "50.00") +
      kGroupPayments + heading(1, "PRIMARY ATTORNEY: 2 " + pad("BRUNO BECK", 20), "03/20/24") +
      "GRAND TOTALS\n" +
      aged("FEES:", {"300.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, "300.00") +
      aged("EXPENSES:", kZero, "0.00") + aged("ADVANCES:", kZero, "0.00") +
      progressLine("300.00", "120.00", "180.00");
  EXPECT_EQ(firm.read("OUT.TXT"), expected);
  EXPECT_FALSE(firm.exists("qzord01.key"));
}

// Escape typed ahead abandons the report before its first client and removes the
// order file; the next report starts from every answer of the abandoned one.
TEST(AgedWipReport, EscapeAbandonsAndPrintAnotherKeepsTheAnswers) {
  AgingFirm firm;
  WipKeys keys;
  keys.totals = "Y<Enter>";
  keys.order = "<Enter>";
  std::string defaults;
  for (int i = 0; i < 21; ++i) defaults += "<Enter>";
  auto r = run(firm, keys.script() + "<Ahead><Esc><Esc>Y<Enter>" + defaults + "Y<Enter>" + kWait +
                         "N<Enter>");
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  EXPECT_FALSE(firm.exists("qzord01.key"));
  // The second run, all defaults, prints the two sections of the test above.
  const std::string out = firm.read("OUT.TXT");
  EXPECT_EQ(out.find("PRIMARY ATTORNEY: 1 ANNA ABEL"), out.find("PRIMARY ATTORNEY:"));
  EXPECT_NE(out.find("PRIMARY ATTORNEY: 2 BRUNO BECK"), std::string::npos);
  EXPECT_EQ(out.find("ALPHA LTD"), std::string::npos);  // totals only
}

// Per working timekeeper: Gamma's fees of timekeepers 1 and 3 each in their own
// section, without costs or payments; timekeeper 2 did no work and has no section.
TEST(AgedWipReport, WorkingTimekeeperSectionsTakeOnlyTheirOwnFees) {
  WipFirm firm;
  firm.timekeeper(1, "ANNA ABEL");
  firm.timekeeper(2, "BRUNO BECK");
  firm.timekeeper(3, "CARLA CRUZ");
  const long gamma = firm.client(
      {.number = 50000, .name = "GAMMA CO", .re = "CONTRACTS", .primary = 2, .category = 1});
  const long hotel = firm.client(
      {.number = 60000, .name = "HOTEL LTD", .re = "LEASES", .primary = 1, .category = 1});
  firm.fee(gamma, {.date = "031024", .amount = 1000});
  firm.fee(gamma, {.timekeeper = 3, .date = "010124", .amount = 2000});
  firm.fee(gamma, {.date = "030124", .amount = -500});
  firm.cost(gamma, {.date = "030124", .amount = 3000, .status = 'U'});
  firm.cost(gamma, {.kind = '1', .date = "030124", .amount = 4000, .status = 'U'});
  firm.fee(hotel, {.timekeeper = 3, .date = "031524", .amount = 4000});
  firm.finish();
  WipKeys keys;
  keys.cutOff = "<Enter>";
  keys.totals = "<Enter><Enter>";  // subtotals by client N
  keys.kind = "W<Enter><Enter><Enter>";
  keys.order = "";  // not asked
  keys.progress = "<Enter>";
  auto r = run(firm, keys.script() + kWait + "N<Enter>");
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  const std::string gammaLine = clientLine("500.00", 'M', "GAMMA CO", "CONTRACTS");
  const std::string expected =
      heading(1, "WORKING ATTORNEY: 1 " + pad("ANNA ABEL", 20), "03/15/24") + gammaLine +
      aged("FEES:", {"10.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, "10.00") +
      Line().at(18, "FEE CREDS:").at(28, figure("-5.00")).str() + "\n" + "GRAND TOTALS\n" +
      aged("FEES:", {"10.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, "10.00") +
      Line().at(18, "FEE CREDS:").at(28, figure("-5.00")).str() +
      heading(1, "WORKING ATTORNEY: 3 " + pad("CARLA CRUZ", 20), "03/15/24") + gammaLine +
      aged("FEES:", {"0.00", "0.00", "20.00", "0.00", "0.00", "0.00"}, "20.00") + "\n" +
      clientLine("600.00", 'M', "HOTEL LTD", "LEASES") +
      aged("FEES:", {"40.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, "40.00") + "\n" +
      "GRAND TOTALS\n" + aged("FEES:", {"40.00", "0.00", "20.00", "0.00", "0.00", "0.00"}, "60.00");
  EXPECT_EQ(firm.read("OUT.TXT"), expected);
}

// Costs only: "C" asks expenses or advances; backing up from the role question returns
// to that question, so the second answer counts. Only expenses, their credits and the
// payments are reported.
TEST(AgedWipReport, CostsOnlyExpensesAfterBackingUp) {
  AgingFirm firm;
  WipKeys keys;
  keys.totals = "<Enter><Enter>";
  keys.feesOrCosts = "C<Enter>A<Enter><Left>E<Enter>";
  keys.order = "N<Enter>";
  keys.progress = "N<Enter>";
  auto r = run(firm, keys.script() + kWait + "N<Enter>");
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  const std::string expected =
      heading(1, kPrimaryRange, "03/20/24") +
      clientLine("100.01", 'M', "ALPHA LTD", "GENERAL MATTERS") +
      aged("EXPENSES:", {"12.34", "0.00", "0.00", "0.00", "0.00", "0.00"}, "12.34") +
      paymentsLine("-100.00", nullptr, "-3.00") + "\n" + "GRAND TOTALS\n" +
      aged("EXPENSES:", {"12.34", "0.00", "0.00", "0.00", "0.00", "0.00"}, "12.34") +
      paymentsLine("-100.00", nullptr, "-3.00");
  EXPECT_EQ(firm.read("OUT.TXT"), expected);
}

// Alphabetical order asks only the name range; backing up from the beginning category
// returns to the ending name, so its second answer counts: ALPHA to BETA (Z-padded)
// takes both Alpha matters and Beta.
TEST(AgedWipReport, AlphabeticalOrderBacksUpFromTheCategoryToTheEndingName) {
  AgingFirm firm;
  WipKeys keys;
  keys.totals = "<Enter><Enter>";
  keys.clients = "A<Enter>ALPHA<Enter><Enter><Left>BETA<Enter>";
  auto r = run(firm, keys.script() + kWait + "N<Enter>");
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  const std::string expected =
      heading(1, kPrimaryRange, "03/20/24") + kAlphaBlock +
      clientLine("100.02", 'M', "ALPHA LTD - LEASE", "LEASE OF PLANT") +
      aged("FEES:", {"50.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, "50.00") +
      aged("EXPENSES:", kZero, "0.00") + aged("ADVANCES:", kZero, "0.00") + "\n" +
      clientLine("200.00", ' ', "BETA LLC", "PATENT FILING") +
      aged("FEES:", {"300.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, "300.00") +
      aged("EXPENSES:", kZero, "0.00") + aged("ADVANCES:", kZero, "0.00") +
      progressLine("300.00", "120.00", "180.00") + "\n" +
      // 24 lines are used: the totals start a page.
      heading(2, kPrimaryRange, "03/20/24") + "GRAND TOTALS\n" +
      aged("FEES:", {"500.00", "3.00", "7.00", "11.00", "15.00", "9.00"}, "545.00") +
      aged("EXPENSES:", {"12.34", "0.00", "0.00", "0.00", "0.00", "0.00"}, "12.34") +
      aged("ADVANCES:", {"0.00", "0.00", "50.00", "0.00", "0.00", "0.00"}, "50.00") +
      kGroupPayments + progressLine("300.00", "120.00", "180.00");
  EXPECT_EQ(firm.read("OUT.TXT"), expected);
}

// Damaged data ends the report with the error screen, names the record, and leaves no
// order file behind: amounts whose sum passes a 64-bit figure, a fee chain that points
// past the end of its file, a timekeeper file cut short before a client's timekeeper.
TEST(AgedWipReport, DamagedAmountsAndChainsAreReportedWithTheirRecord) {
  {
    WipFirm firm;
    firm.timekeeper(1, "ANNA ABEL");
    const long big = firm.client(
        {.number = 10000, .name = "BIG LTD", .re = "HUGE", .primary = 1, .category = 1});
    // 1025 amounts of 2^53 - 1 add up to more than 2^63 - 1.
    for (int i = 0; i < 1025; ++i) firm.fee(big, {.date = "030124", .amount = 9007199254740991LL});
    firm.finish();
    WipKeys keys;
    keys.order = "<Enter>";
    auto r = run(firm, keys.script() + "<Enter>");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("qzfee.dta record 1025"), std::string::npos) << r.errors;
    EXPECT_FALSE(firm.exists("qzord01.key"));
  }
  {
    WipFirm firm;
    firm.timekeeper(1, "ANNA ABEL");
    const long broken = firm.client(
        {.number = 10000, .name = "BROKEN LTD", .re = "CUT", .primary = 1, .category = 1});
    firm.fee(broken, {.date = "030124", .amount = 100});
    ClientRecord c = firm.files.readClient(broken);
    c.setFirstFee(99);
    firm.files.writeClient(broken, c);
    firm.finish();
    WipKeys keys;
    keys.order = "<Enter>";
    auto r = run(firm, keys.script() + "<Enter>");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("qzfee.dta record"), std::string::npos) << r.errors;
    EXPECT_FALSE(firm.exists("qzord01.key"));
  }
  {
    WipFirm firm;
    firm.timekeeper(1, "ANNA ABEL");
    firm.timekeeper(2, "BRUNO BECK");  // qzempl.dta ends with timekeeper 2
    const long alpha = firm.client(
        {.number = 10000, .name = "ALPHA LTD", .re = "ONE", .primary = 1, .category = 1});
    const long gamma = firm.client(
        {.number = 20000, .name = "GAMMA CO", .re = "THREE", .primary = 3, .category = 1});
    firm.fee(alpha, {.date = "030124", .amount = 100});
    firm.fee(gamma, {.date = "030124", .amount = 200});
    firm.finish();
    WipKeys keys;
    keys.order = "<Enter>";
    auto r = run(firm, keys.script() + "<Enter>");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("qzempl.dta record 3: timekeeper 3 is named by a client but lies past "
                            "the end of the file (2 records)"),
              std::string::npos)
        << r.errors;
    EXPECT_FALSE(firm.exists("qzord01.key"));
  }
}

// The figures may be added up ahead, and later sections printed, on other threads: the
// report is the same with none and with three, in one pass and in timekeeper sections.
TEST(AgedWipReport, IsTheSameWhicheverThreadsAddUpAndPrint) {
  WipFirm firm;
  for (int t = 1; t <= 3; ++t) firm.timekeeper(t, "KEEPER " + std::to_string(t));
  const char* dates[] = {"031524", "020124", "121523", "090123", "030123"};
  for (int i = 1; i <= 400; ++i) {
    const long c =
        firm.client({.number = 10000 + i / 3 * 10 + i % 3,
                     .name = "CLIENT " + std::to_string(i),
                     .primary = 1 + i % 3,
                     .category = 1 + i % 3,
                     .more = i % 7 == 0 ? std::function<void(ClientRecord&)>(progressBilled)
                                        : std::function<void(ClientRecord&)>()});
    firm.fee(c, {.date = dates[i % 5], .amount = 1000 + i * 13});
    if (i % 3 != 0)
      firm.cost(c, {.date = dates[(i + 2) % 5],
                    .amount = 200 + i,
                    .status = 'U',
                    .costType = i % 2 ? 'E' : 'A'});
  }
  firm.finish();
  for (const char* order : {"N<Enter>", "<Enter>"}) {
    std::string texts[2];
    for (int k = 0; k < 2; ++k) {
      korva::testing::ReportThreads threads(k == 0 ? 0 : 3);
      WipKeys keys;
      keys.order = order;
      auto r = run(firm, keys.script() + kWait + "N<Enter>");
      ASSERT_EQ(r.status, 0) << r.errors << r.screen;
      texts[k] = firm.read("OUT.TXT");
    }
    EXPECT_GT(texts[0].size(), 400u * 80) << order;
    EXPECT_EQ(texts[0], texts[1]) << order;
  }
}

}  // namespace
}  // namespace korva::agedwip
