// The status report run headless from key scripts on a small firm; the expected
// report text is laid out by hand from the column rules.
#include <gtest/gtest.h>

#include <string>

#include "status.h"
#include "status_firm.h"
#include "testing/headless.h"

namespace korva::status {
namespace {

using testing::billedWipLine;
using testing::excessLine;
using testing::Firm;
using testing::Line;
using testing::secondarySummary;

// Saved to OUT.TXT without form feeds, not displayed, with headings; the report date
// (today) and then `answers` up to "OK?", `during` while it runs, and no other report.
std::string savedReport(const std::string& answers, const std::string& during = "") {
  return "S<Enter>OUT.TXT<Enter>N<Enter>N<Enter><Enter><Enter>" + answers + "Y<Enter>" + during +
         "N<Enter>";
}

TEST(StatusReport, DetailFormOfPrimaryTimekeepers) {
  Firm firm;
  // Detail, primary, timekeepers 1 to 3.
  const HeadlessResult r = korva::testing::runScript(
      firm.context, savedReport("<Enter><Enter><Enter>3<Enter>"), vxemstat);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;

  // Width 77 + 3 x 11 = 110: periods at 43, 54, 65, 76; balance at 87, WIP + A/R at 99.
  // The banner: k = 33 + 4 - 11 = 26, 13 dashes on each side of "- ACCOUNTS
  // RECEIVABLE -", from column 54 - 4 to the end of the balance column.
  auto heading = [](int page) {
    return Line()
               .at(1, "DATE: 03/31/24")
               .at(38, "KORVA DETAIL ATTORNEY STATUS REPORT")
               .at(104, "PAGE: " + std::to_string(page))
               .str() +
           Line().at(47, "BAKER & PARTNERS").str() + "\n" +
           Line()
               .at(1, "PRIMARY ")
               .at(27, "----- WIP ------")
               .at(50, "-------------- ACCOUNTS RECEIVABLE --------------")
               .at(106, "TOTAL")
               .str() +
           Line()
               .at(1, "ATTORNEY")
               .at(27, "HOURS")
               .at(37, "AMOUNT")
               .at(50, "0-30")
               .at(60, "31-60")
               .at(71, "61-90")
               .at(84, "91+")
               .at(92, "BALANCE")
               .at(102, "WIP + A/R")
               .str() +
           Line()
               .at(1, "--------")
               .at(27, "-----")
               .at(37, "------")
               .at(50, "----")
               .at(60, "-----")
               .at(71, "-----")
               .at(84, "---")
               .at(92, "-------")
               .at(102, "---------")
               .str();
  };
  // One category row: label, hours (fees only), WIP (not for finance charges), the four
  // periods, the A/R total and the total with the WIP.
  auto row = [](int col, const char* label, const char* hours, const char* wip,
                std::array<const char*, 4> periods, const char* balance, const char* total) {
    Line l;
    l.at(col, label);
    if (hours) l.at(23, padLeft(hours, 9));
    if (wip) l.at(32, padLeft(wip, 11));
    for (int p = 0; p < 4; ++p)
      l.at(43 + 11 * p, padLeft(periods[static_cast<std::size_t>(p)], 11));
    return l.at(87, padLeft(balance, 12)).at(99, padLeft(total, 12)).str();
  };
  const char* z = "0.00";
  const std::string expected =
      heading(1) + Line().at(1, "001 ANNA ABEL").str() +
      row(14, "    FEES:", "2.00", "300.00", {"80.00", z, z, "70.00"}, "150.00", "450.00") +
      row(14, "EXPENSES:", nullptr, "40.00", {z, z, z, z}, z, "40.00") +
      row(14, "ADVANCES:", nullptr, "25.00", {z, z, z, z}, z, "25.00") +
      row(14, "FIN CHRG:", nullptr, nullptr, {z, z, z, z}, z, z) +
      row(17, "TOTAL:", nullptr, "365.00", {"80.00", z, z, "70.00"}, "150.00", "515.00") +
      Line().at(1, "PROG WIP:").at(10, padLeft("150.00", 11)).str() + "\n" +
      // 14 lines so far: 14 + 4 + 8 is more than 22, so CARLA CRUZ starts page 2.
      heading(2) + Line().at(1, "003 CARLA CRUZ").str() +
      row(14, "    FEES:", "1.50", "225.00", {z, z, z, z}, z, "225.00") +
      row(14, "EXPENSES:", nullptr, z, {z, "20.00", z, z}, "20.00", "20.00") +
      row(14, "ADVANCES:", nullptr, z, {z, z, z, z}, z, z) +
      row(14, "FIN CHRG:", nullptr, nullptr, {z, z, z, z}, z, z) +
      row(17, "TOTAL:", nullptr, "225.00", {z, "20.00", z, z}, "20.00", "245.00") +
      excessLine(44, "40.00", "-20.00") + billedWipLine(nullptr, "500.00", "300.00") + "\n" +
      // 15 lines: 15 + 2 + 4 fits the page.
      "GRAND TOTALS:" +
      row(14, "    FEES:", "3.50", "525.00", {"80.00", z, z, "70.00"}, "150.00", "675.00")
          .substr(13) +
      row(14, "EXPENSES:", nullptr, "40.00", {z, "20.00", z, z}, "20.00", "60.00") +
      row(14, "ADVANCES:", nullptr, "25.00", {z, z, z, z}, z, "25.00") +
      row(14, "FIN CHRG:", nullptr, nullptr, {z, z, z, z}, z, z) +
      row(17, "TOTAL:", nullptr, "590.00", {"80.00", "20.00", z, "70.00"}, "170.00", "760.00") +
      excessLine(44, "40.00", "130.00") + billedWipLine("150.00", "500.00", "300.00");
  EXPECT_EQ(firm.read("OUT.TXT"), expected);
}

TEST(StatusReport, SummaryFormOfSecondaryTimekeepersWithOneBoundary) {
  Firm firm;
  firm.context.agingDays = {45, 0, 0, 0, 0};
  // Summary, secondary, timekeepers 1 to 4.
  const HeadlessResult r = korva::testing::runScript(
      firm.context, savedReport("S<Enter>S<Enter><Enter><Enter>"), vxemstat);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  EXPECT_EQ(firm.read("OUT.TXT"), secondarySummary());
}

// The summary saved as CSV with headings "N": a row per timekeeper and the grand
// totals all the same (the headings answer does not change the file); the lines below
// a total are its last fields, empty where the text prints nothing.
TEST(StatusReport, SummarySavedAsCsvHasARowPerTimekeeperAndTheGrandTotals) {
  Firm firm;
  firm.context.agingDays = {45, 0, 0, 0, 0};
  const HeadlessResult r = korva::testing::runScript(
      firm.context,
      "S<Enter>STATUS.CSV<Enter>N<Enter>N<Enter>N<Enter><Enter>S<Enter>S<Enter><Enter><Enter>"
      "Y<Enter>N<Enter>",
      vxemstat);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  EXPECT_EQ(firm.read("STATUS.CSV"),
            "ATTORNEY,KIND,LINE,WIP HOURS,WIP AMOUNT,ACCOUNTS RECEIVABLE 0-45,"
            "ACCOUNTS RECEIVABLE 46+,BALANCE,TOTAL WIP + A/R,EXCESS PAYMENTS,BALANCE DUE,"
            "PROG WIP,BILLED WIP,BILLED WIP PAID\r\n"
            "001 ANNA ABEL,timekeeper,TOTAL,1.50,225.00,0.00,0.00,0.00,225.00,40.00,-40.00,,"
            "500.00,300.00\r\n"
            "003 CARLA CRUZ,timekeeper,TOTAL,2.00,365.00,80.00,70.00,150.00,515.00,,,150.00,,\r\n"
            "004 DORA DUNN,timekeeper,TOTAL,0.00,0.00,0.00,0.00,0.00,0.00,,,,,\r\n"
            ",grand total,TOTAL,3.50,590.00,80.00,70.00,150.00,740.00,40.00,110.00,150.00,"
            "500.00,300.00\r\n");
}

TEST(StatusReport, PrintedOnPaperWithTopMarginAndFinalFormFeed) {
  Firm firm;
  firm.context.agingDays = {45, 0, 0, 0, 0};
  // Printer, continuous pages; summary, secondary, 1 to 4; no key wait after printing.
  const HeadlessResult r = korva::testing::runScript(
      firm.context, "P<Enter>C<Enter><Enter>S<Enter>S<Enter><Enter><Enter>Y<Enter>N<Enter>",
      vxemstat);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  // Two top-margin lines, printer line ends, the whole report on one 56-line page.
  std::string expected = "\r\n\r\n";
  for (char c : secondarySummary()) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(firm.read("printer.out"), expected + "\f");
}

TEST(StatusReport, NoHeadingsMeansNoGrandTotals) {
  Firm firm;
  firm.context.agingDays = {45, 0, 0, 0, 0};
  const HeadlessResult r =
      korva::testing::runScript(firm.context,
                                "S<Enter>OUT.TXT<Enter>N<Enter>N<Enter>N<Enter><Enter>S<Enter>S<"
                                "Enter><Enter><Enter>Y<Enter>N<Enter>",
                                vxemstat);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  // The timekeeper blocks as in the report with headings, from the first block to the
  // grand totals, which are left out.
  const std::string full = secondarySummary();
  const std::size_t first = full.find("001 ANNA ABEL");
  const std::string blocks = full.substr(first, full.find("GRAND TOTALS:") - first);
  EXPECT_EQ(firm.read("OUT.TXT"), blocks);
}

TEST(StatusReport, EscapeDuringTheScanAbandonsTheReport) {
  Firm firm;
  // Escape pauses the report, a second escape abandons it: nothing is written, there
  // is no key wait, and the next question is whether to print another.
  const HeadlessResult r = korva::testing::runScript(
      firm.context, savedReport("<Enter><Enter><Enter><Enter>", "<Ahead><Esc><Esc>"), vxemstat);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  EXPECT_EQ(firm.read("OUT.TXT"), "");
}

std::string screenRow(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int r = 1; r < row; ++r) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

TEST(StatusReport, QuestionsBackUpAndKeepTheirAnswersForTheNextReport) {
  Firm firm;
  const std::string script =
      "D<Enter>C<Enter><Enter>"         // displayed, continuous; today's date
      "S<Enter><Left>D<Enter>O<Enter>"  // summary, back from the role to detail, originating
      "<Enter>1<Enter>N<Enter>"         // 1 to 1; "N" asks everything again
      "<Enter><Enter><Enter>S<Enter><Enter><Enter><Enter>Y<Enter>"  // now summary
      "<Enter>Y<Enter>"  // the key wait after the display; another report
      "<Enter><Enter><Enter><Enter><Enter><Enter><Enter>";  // every default, up to "OK?"
  const HeadlessResult r = korva::testing::runScript(firm.context, script, vxemstat);
  // The script runs out at "OK?" of the third round; the screen shows its answers.
  ASSERT_EQ(r.status, kExitScriptRanOut) << r.errors << r.screen;
  const std::string& s = r.screen;
  EXPECT_NE(screenRow(s, 1).find("< ATTORNEY STATUS REPORT >"), std::string::npos) << s;
  EXPECT_EQ(screenRow(s, 4), "DISPLAY CONTINUOUS PAGES") << s;
  EXPECT_EQ(screenRow(s, 6), Line()
                                 .at(1, "REPORT DATE:")
                                 .at(15, "03/31/24")
                                 .at(41, "DETAIL OR SUMMARY REPORT? (D,S): S")
                                 .str()
                                 .substr(0, 74))
      << s;
  EXPECT_EQ(screenRow(s, 8), Line()
                                 .at(1, "BEGINNING ORIGINATING ATTORNEY:   1")
                                 .at(41, "ENDING ORIGINATING ATTORNEY:   1")
                                 .str()
                                 .substr(0, 72))
      << s;
  EXPECT_EQ(screenRow(s, 10),
            Line().at(1, "OK? (Y/N): Y").at(31, "REPORT WIDTH: 110").str().substr(0, 47))
      << s;
  // Width 110 on the screen: the note.
  EXPECT_EQ(screenRow(s, 12), "NOTE:") << s;
  EXPECT_EQ(screenRow(s, 13),
            "      Because this report is more than 80 columns wide, it will not be as")
      << s;
  EXPECT_EQ(screenRow(s, 14), "      readable when it is displayed on the screen.") << s;
}

// The clients' figures may be added up on other threads: the report is the same with
// none and with three, over clients with bills, payments and work in process across
// every aging period.
TEST(StatusReport, IsTheSameWhicheverThreadsAddUpTheFigures) {
  Firm firm;
  using korva::testing::CostFields;
  using korva::testing::FeeFields;
  using korva::testing::LedgerFields;
  const char* dates[] = {"033024", "021524", "011024", "110123"};
  for (int i = 1; i <= 900; ++i) {
    const long c = firm.client({.number = 60000 + i,
                                .name = "CLIENT " + std::to_string(i),
                                .primary = 1 + i % 4,
                                .secondary = 1 + i % 3,
                                .more = testing::method(i % 2 == 0 ? '1' : '2')});
    firm.fee(c, FeeFields{.hours = i, .amount = i * 37LL});
    firm.cost(c, CostFields{.amount = i * 11LL, .status = 'U', .costType = i % 2 ? 'E' : 'A'});
    if (i % 3 != 0)
      firm.ledger(c, LedgerFields{.date = dates[i % 4], .feesDue = i * 53LL, .expensesDue = i});
    if (i % 5 == 0)
      firm.cost(c, CostFields{.kind = '1', .date = "032024", .amount = i * 7LL, .status = 'U'});
  }
  firm.finish();
  std::string texts[2];
  for (int k = 0; k < 2; ++k) {
    korva::testing::ReportThreads threads(k == 0 ? 0 : 3);
    const HeadlessResult r = korva::testing::runScript(
        firm.context, savedReport("<Enter><Enter><Enter>4<Enter>"), vxemstat);
    ASSERT_EQ(r.status, 0) << r.errors << r.screen;
    texts[k] = firm.read("OUT.TXT");
  }
  EXPECT_NE(texts[0].find("GRAND TOTALS:"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[0], texts[1]);
}

TEST(StatusReport, LedgerChainThatLoopsEndsInTheErrorScreen) {
  Firm firm;
  // ACME's second bill (ledger record 2) points back to its first.
  LedgerRecord second(firm.files.file(FileId::Ledger).read(2));
  second.setNextLedger(1);
  firm.files.file(FileId::Ledger).write(2, second);
  // After "OK?" the error screen waits for one key, then the program returns to the
  // menu: no question whether to print another.
  const HeadlessResult r =
      korva::testing::runScript(firm.context,
                                "S<Enter>OUT.TXT<Enter>N<Enter>N<Enter><Enter><Enter><Enter><Enter>"
                                "<Enter><Enter>Y<Enter><Enter>",
                                vxemstat);
  EXPECT_EQ(r.status, kExitFatal) << r.errors << r.screen;
  EXPECT_NE(r.errors.find("qzledger.dta record"), std::string::npos) << r.errors;
}

}  // namespace
}  // namespace korva::status
