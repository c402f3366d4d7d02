// The cash receipts report, run headless from key scripts against small firms; the
// expected report text is laid out by hand from the column rules.
#include <gtest/gtest.h>

#include "receipts.h"
#include "runtime/program.h"
#include "testing/csv.h"
#include "testing/firm.h"
#include "testing/headless.h"
#include "testing/report_lines.h"

namespace korva::receipts {
namespace {

using testing::Line;
using testing::pad;
using testing::TestFirm;

HeadlessResult run(TestFirm& firm, const std::string& script) {
  return testing::runScript(firm.context, script, vxrecwud);
}

// Answers up to "OK?" for a report saved to a file: by default OUT.TXT without form
// feeds, all clients and timekeepers in numeric order, no timekeeper order.
struct CashKeys {
  std::string file = "OUT.TXT<Enter>";
  std::string formFeed = "N<Enter>";
  std::string totals = "<Enter><Enter><Enter>";  // totals only, subtotal by, subtotals only
  std::string dates = "<Enter><Enter>";          // no beginning, no ending date
  std::string kind = "<Enter>";
  std::string order = "N<Enter>";
  std::string clients = "<Enter><Enter><Enter>";  // numeric, all client numbers
  std::string wide;                               // only when the question is asked
  std::string script() const {
    return "S<Enter>" + file + formFeed +
           "<Enter><Enter>"                            // display, headings
           "<Enter>"                                   // report date
           + totals + dates + kind + "<Enter><Enter>"  // all timekeepers
           + order + clients + "<Enter>"               // all frequencies
           + wide + "Y<Enter>";                        // OK
  }
};

const std::string kAfterReport = "<Enter>N<Enter>";  // key wait, no other report

// The 80-column heading; `dates` is the FROM/THRU line when dates limit the payments.
std::string pageHeading(int page, const std::string& selection, const std::string& dates = "") {
  return Line()
             .at(1, "DATE: 03/15/24")
             .at(23, "KORVA CASH RECEIPTS REPORT")
             .at(66, "PAGE: " + std::to_string(page))
             .str() +
         Line().at(28, "BAKER & PARTNERS").str() + dates + Line().at(1, selection).str() + "\n" +
         Line()
             .at(7, "CLIENT")
             .at(24, "REG PYMTS")
             .at(34, "FEE PYMTS")
             .at(44, "EXP PYMTS")
             .at(54, "ADV PYMTS")
             .at(68, "TOTAL")
             .str() +
         Line()
             .at(7, "------")
             .at(24, "---------")
             .at(34, "---------")
             .at(44, "---------")
             .at(54, "---------")
             .at(68, "-----")
             .str();
}

// Acme (two matters: a group), a client without a primary timekeeper, Core (a lone
// client, frequency N) and Delta without payments.
struct SmallFirm : TestFirm {
  SmallFirm() {
    timekeeper(1, "ANNA ABEL", "AAB");
    timekeeper(2, "BRUNO BECK", "BBE");
    timekeeper(3, "CARLA CRUZ", "CCR");
    timekeeper(4, "DORA DUNN", "DDU");
    const long acme = client({.number = 10000,
                              .name = "ACME TOOLS",
                              .sortName = "ACME",
                              .re = "GENERAL MATTERS",
                              .primary = 1});
    const long lease = client({.number = 10001,
                               .name = "ACME TOOLS - LEASE",
                               .sortName = "ACMELEAS",
                               .re = "LEASE OF PLANT",
                               .primary = 2});
    const long beta = client({.number = 20000,
                              .name = "BETA BAKERY",
                              .sortName = "BETA",
                              .re = "OVEN DISPUTE",
                              .secondary = 1,
                              .originating = 1});
    const long core = client({.number = 30000,
                              .name = "CORE CAFE",
                              .sortName = "CORE",
                              .re = "FRANCHISE",
                              .primary = 3,
                              .billingFrequency = 'N'});
    client({.number = 40000,
            .name = "DELTA DENTAL",
            .sortName = "DELTA",
            .re = "NOTHING PAID",
            .primary = 4});
    // Acme: an unposted regular payment, a posted cost payment (counted through the
    // ledger only), a ledger regular payment and the ledger cost payment.
    cost(acme, {.kind = '1', .date = "020124", .amount = 5000});
    cost(acme, {.kind = '3', .date = "020324", .amount = 1250, .status = 'D'});
    ledger(acme, {.type = 'R', .date = "020524", .amount = 2000});
    ledger(acme, {.type = 'C', .date = "020324", .subtype = "E ", .amount = 1250});
    // Lease: a fee payment not yet posted; a deleted ledger payment never counts.
    cost(lease, {.kind = '2', .date = "021024", .amount = 30000, .status = 'U'});
    ledger(lease, {.type = 'F', .date = "021124", .status = 'D', .amount = 99900});
    // A payment transferred away (its copy is another client's) is skipped.
    cost(lease, {.kind = '1', .date = "021024", .amount = 88800, .transferred = 'Y'});
    // Beta has no primary timekeeper: never listed.
    cost(beta, {.kind = '1', .date = "021224", .amount = 10000});
    // Core: advance payments from both chains; a cost and a bill are no payments.
    cost(core, {.kind = '3', .date = "021324", .amount = 4000, .costType = 'A'});
    ledger(core, {.type = 'C', .date = "021424", .subtype = "A ", .amount = 600});
    cost(core, {.kind = '0', .date = "021524", .amount = 777, .status = 'U'});
    ledger(core, {.date = "021624", .expensesBilled = 5555});
    finish();
  }
};

// A level's rules in 80 columns, each ending where its figure's field ends.
std::string rules80(const std::string& rule) {
  Line line;
  for (int end : {32, 42, 52, 62, 72}) line.at(end + 1 - static_cast<int>(rule.size()), rule);
  return line.str();
}

// The report total's line in 80 columns.
std::string totalLine80(const std::string& figures) {
  return Line().at(1, "TOTAL PAYMENTS:").at(23, figures).str();
}

TEST(CashReceiptsReport, ListsPaymentsOfBothChainsWithGroupSubtotalAndTotal) {
  SmallFirm firm;
  auto r = run(firm, CashKeys().script() + kAfterReport);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  const std::string expected =
      pageHeading(1, "PRIMARY ATTORNEY:   1 TO 3") +
      Line()
          .at(1, "      100.00M " + pad("ACME TOOLS", 25) + " " + pad("GENERAL MATTERS", 34))
          .str() +
      Line().at(23, "     70.00      0.00     12.50      0.00     82.50").at(74, "001 AAB").str() +
      Line()
          .at(1, "      100.01M " + pad("ACME TOOLS - LEASE", 25) + " " + pad("LEASE OF PLANT", 34))
          .str() +
      Line().at(23, "      0.00    300.00      0.00      0.00    300.00").at(74, "002 BBE").str() +
      // Group 100: the sum 382.50 is " 38250" in numeric print form, so rules of 7.
      rules80("-------") + Line().at(1, "         100 " + pad("ACME TOOLS", 50)).str() +
      Line().at(23, "     70.00    300.00     12.50      0.00    382.50").str() + "\n" +
      // Core's frequency N prints as a blank; its lone-client group has no subtotal.
      Line().at(1, "      300.00  " + pad("CORE CAFE", 25) + " " + pad("FRANCHISE", 34)).str() +
      Line().at(23, "      0.00      0.00      0.00     46.00     46.00").at(74, "003 CCR").str() +
      rules80("=======") + totalLine80("     70.00    300.00     12.50     46.00    428.50");
  EXPECT_EQ(firm.read("OUT.TXT"), expected);
  EXPECT_FALSE(firm.exists("qzord01.key"));
}

// A CSV name gives one header row and one row per client, subtotal and total: plain
// decimals, client numbers as shown, no page furniture; form feeds and headings "N"
// and the 132-column layout are ignored for the file.
TEST(CashReceiptsReport, SavedAsCsvHasOneRowPerPrintedEntry) {
  SmallFirm firm;
  CashKeys keys;
  keys.file = "out.csv<Enter>";
  keys.formFeed = "Y<Enter>";
  const std::string script = "S<Enter>" + keys.file + keys.formFeed + "<Enter>N<Enter><Enter>" +
                             keys.totals + keys.dates + keys.kind + "<Enter><Enter>" + keys.order +
                             keys.clients + "<Enter>Y<Enter>Y<Enter>";
  auto r = run(firm, script + kAfterReport);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  EXPECT_EQ(firm.read("OUT.CSV"),
            testing::csvLine({"KIND", "CLIENT", "NAME", "REG PYMTS", "FEE PYMTS", "EXP PYMTS",
                              "ADV PYMTS", "TOTAL"}) +
                testing::csvLine(
                    {"client", "100.00", "ACME TOOLS", "70.00", "0.00", "12.50", "0.00", "82.50"}) +
                testing::csvLine({"client", "100.01", "ACME TOOLS - LEASE", "0.00", "300.00",
                                  "0.00", "0.00", "300.00"}) +
                testing::csvLine({"subtotal", "100", "ACME TOOLS", "70.00", "300.00", "12.50",
                                  "0.00", "382.50"}) +
                testing::csvLine(
                    {"client", "300.00", "CORE CAFE", "0.00", "0.00", "0.00", "46.00", "46.00"}) +
                testing::csvLine({"total", "", "", "70.00", "300.00", "12.50", "46.00", "428.50"}));
}

// The 132-column heading on paper: two top-margin lines first.
std::string wideHeading(int page, const std::string& selection) {
  return "\n\n" +
         Line()
             .at(1, "DATE: 03/15/24")
             .at(48, "KORVA CASH RECEIPTS REPORT")
             .at(116, "PAGE: " + std::to_string(page))
             .str() +
         Line().at(53, "BAKER & PARTNERS").str() + Line().at(1, selection).str() + "\n" +
         Line()
             .at(7, "CLIENT")
             .at(15, "NAME")
             .at(41, "DESCRIPTION")
             .at(76, "REG PYMTS")
             .at(86, "FEE PYMTS")
             .at(96, "EXP PYMTS")
             .at(106, "ADV PYMTS")
             .at(120, "TOTAL")
             .str() +
         Line()
             .at(7, "------")
             .at(15, "----")
             .at(41, "-----------")
             .at(76, "---------")
             .at(86, "---------")
             .at(96, "---------")
             .at(106, "---------")
             .at(120, "-----")
             .str();
}

std::string wideTotal(const std::string& rule, const std::string& figures) {
  return Line()
             .at(85 - static_cast<int>(rule.size()), rule)
             .at(95 - static_cast<int>(rule.size()), rule)
             .at(105 - static_cast<int>(rule.size()), rule)
             .at(115 - static_cast<int>(rule.size()), rule)
             .at(125 - static_cast<int>(rule.size()), rule)
             .str() +
         Line().at(1, "TOTAL PAYMENTS:").at(75, figures).str();
}

TEST(CashReceiptsReport, TimekeeperSectionsEachStartOnPageOneFromTheOrderFile) {
  SmallFirm firm;
  firm.context.highestTimekeeper = 4;  // Dora's only client has no payments
  CashKeys keys;
  keys.formFeed = "<Enter>";  // form feeds: paper layout, so 132 columns are offered
  keys.order = "<Enter>";     // timekeeper order
  keys.wide = "<Enter>";
  auto r = run(firm, keys.script() + kAfterReport);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  const std::string acme =
      "      100.00M " + pad("ACME TOOLS", 25) + " " + pad("GENERAL MATTERS", 34);
  const std::string lease =
      "      100.01M " + pad("ACME TOOLS - LEASE", 25) + " " + pad("LEASE OF PLANT", 34);
  const std::string core = "      300.00  " + pad("CORE CAFE", 25) + " " + pad("FRANCHISE", 34);
  const std::string expected =
      wideHeading(1, "PRIMARY ATTORNEY: 1 " + pad("ANNA ABEL", 20)) +
      Line().at(1, acme).at(75, "     70.00      0.00     12.50      0.00     82.50").str() +
      wideTotal("======", "     70.00      0.00     12.50      0.00     82.50") + "\f" +
      wideHeading(1, "PRIMARY ATTORNEY: 2 " + pad("BRUNO BECK", 20)) +
      Line().at(1, lease).at(75, "      0.00    300.00      0.00      0.00    300.00").str() +
      wideTotal("=======", "      0.00    300.00      0.00      0.00    300.00") + "\f" +
      wideHeading(1, "PRIMARY ATTORNEY: 3 " + pad("CARLA CRUZ", 20)) +
      Line().at(1, core).at(75, "      0.00      0.00      0.00     46.00     46.00").str() +
      wideTotal("======", "      0.00      0.00      0.00     46.00     46.00") + "\f";
  EXPECT_EQ(firm.read("OUT.TXT"), expected);
  EXPECT_FALSE(firm.exists("qzord01.key"));
}

TEST(CashReceiptsReport, TotalsOnlyPrintsTheHeadingAndTheTotalLine) {
  SmallFirm firm;
  CashKeys keys;
  keys.totals = "Y<Enter>";  // the subtotal questions are skipped
  auto r = run(firm, keys.script() + kAfterReport);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  EXPECT_EQ(firm.read("OUT.TXT"),
            pageHeading(1, "PRIMARY ATTORNEY:   1 TO 3") +
                totalLine80("     70.00    300.00     12.50     46.00    428.50"));
}

// Two matters of client 12 and a lone client 13, with three decimals in the numbers.
struct MatterFirm : TestFirm {
  MatterFirm() {
    context.clientNumberFormat = 7.3;
    context.highestTimekeeper = 1;
    timekeeper(1, "ANNA ABEL", "AAB");
    const long echo = client({.number = 12001,
                              .name = "ECHO ENERGY",
                              .sortName = "ECHO",
                              .re = "SOLAR PARK",
                              .primary = 1});
    const long wind = client({.number = 12002,
                              .name = "ECHO ENERGY - WIND",
                              .sortName = "ECHOWIND",
                              .re = "WIND FARM",
                              .primary = 1});
    const long fox = client({.number = 13000,
                             .name = "FOX FARMS",
                             .sortName = "FOX",
                             .re = "WATER RIGHTS",
                             .primary = 1});
    ledger(echo, {.type = 'R', .date = "020124", .amount = 1000});
    ledger(wind, {.type = 'R', .date = "020224", .amount = 2000});
    ledger(fox, {.type = 'F', .date = "020324", .amount = 500});
    finish();
  }
};

TEST(CashReceiptsReport, ThreeDecimalNumbersAndASecondRunWithTheFirstRunsAnswers) {
  MatterFirm firm;
  // The second report keeps every answer of the first (destination, form feeds, no
  // timekeeper order ...) and only asks for subtotals only.
  const std::string second =
      "Y<Enter>"                                    // print another
      "<Enter>SUB.TXT<Enter><Enter><Enter><Enter>"  // S kept, new name, rest kept
      "<Enter>"                                     // report date
      "<Enter><Enter>Y<Enter>"                      // subtotals only
      "<Enter><Enter><Enter><Enter><Enter><Enter>"  // dates, role, timekeepers, order
      "<Enter><Enter><Enter><Enter>Y<Enter>";       // numeric, clients, frequency, OK
  auto r = run(firm, CashKeys().script() + "<Enter>" + second + kAfterReport);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  const std::string heading = pageHeading(1, "PRIMARY ATTORNEY:   1 TO 1");
  EXPECT_EQ(
      firm.read("OUT.TXT"),
      heading +
          Line()
              .at(1, "      12.001M " + pad("ECHO ENERGY", 25) + " " + pad("SOLAR PARK", 34))
              .str() +
          Line()
              .at(23, "     10.00      0.00      0.00      0.00     10.00")
              .at(74, "001 AAB")
              .str() +
          Line()
              .at(1, "      12.002M " + pad("ECHO ENERGY - WIND", 25) + " " + pad("WIND FARM", 34))
              .str() +
          Line()
              .at(23, "     20.00      0.00      0.00      0.00     20.00")
              .at(74, "001 AAB")
              .str() +
          rules80("------") + Line().at(1, "          12 " + pad("ECHO ENERGY", 50)).str() +
          Line().at(23, "     30.00      0.00      0.00      0.00     30.00").str() + "\n" +
          Line()
              .at(1, "      13.000M " + pad("FOX FARMS", 25) + " " + pad("WATER RIGHTS", 34))
              .str() +
          Line()
              .at(23, "      0.00      5.00      0.00      0.00      5.00")
              .at(74, "001 AAB")
              .str() +
          rules80("======") + totalLine80("     30.00      5.00      0.00      0.00     35.00"));
  // Subtotals only: every group, even a lone client, without rules or empty lines.
  EXPECT_EQ(firm.read("SUB.TXT"),
            heading + Line().at(1, "          12 " + pad("ECHO ENERGY", 50)).str() +
                Line().at(23, "     30.00      0.00      0.00      0.00     30.00").str() +
                Line().at(1, "          13 " + pad("FOX FARMS", 50)).str() +
                Line().at(23, "      0.00      5.00      0.00      0.00      5.00").str() +
                rules80("======") +
                totalLine80("     30.00      5.00      0.00      0.00     35.00"));
}

TEST(CashReceiptsReport, BackingUpThroughTheQuestionsReachesTheQuestionAskedBefore) {
  SmallFirm firm;
  const std::string script =
      "S<Enter>OUT.TXT<Enter>N<Enter><Enter><Enter>"
      "<Enter>"                // report date
      "Y<Enter>"               // totals only ...
      "<Left>"                 // back from the beginning-date question to totals only
      "N<Enter>N<Enter>"       // no totals only, no subtotals
      "<Left>"                 // back to subtotal by client
      "Y<Enter><Enter>"        // subtotals, not only
      "Y<Enter>021424<Enter>"  // beginning date 02/14/24
      "<Left>"                 // from the ending-date question back to the date
      "<Enter>"                // date kept as shown
      "<Enter>"                // no ending date
      "<Enter><Enter><Enter>N<Enter>"
      "<Enter><Enter><Enter><Enter>"  // numeric, client numbers, frequency
      "<Left><Left><Left>"            // OK -> ending, beginning number -> client order
      "A<Enter>CORE<Enter><Enter>"    // alphabetical from CORE; the ending name proposes CORE
      "<Enter><Enter><Enter>"         // client numbers, frequency
      "Y<Enter>" +
      kAfterReport;
  auto r = run(firm, script);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  // Core only, and only its payments from 02/14/24 on (not the one of 02/13).
  EXPECT_EQ(
      firm.read("OUT.TXT"),
      pageHeading(1, "PRIMARY ATTORNEY:   1 TO 3", Line().at(1, "FROM: 02/14/24")) +
          Line().at(1, "      300.00  " + pad("CORE CAFE", 25) + " " + pad("FRANCHISE", 34)).str() +
          Line()
              .at(23, "      0.00      0.00      0.00      6.00      6.00")
              .at(74, "003 CCR")
              .str() +
          rules80("=====") + totalLine80("      0.00      0.00      0.00      6.00      6.00"));
}

TEST(CashReceiptsReport, EscapeTypedAheadAbandonsTheReportAndDeletesTheOrderFile) {
  SmallFirm firm;
  CashKeys keys;
  keys.order = "<Enter>";  // timekeeper order: the order file is in use
  // The escape pauses the report, the second one abandons it; no key wait follows,
  // only the question for another report.
  auto r = run(firm, keys.script() + "<Ahead><Esc><Esc>N<Enter>");
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  EXPECT_EQ(firm.read("OUT.TXT"), "");
  EXPECT_FALSE(firm.exists("qzord01.key"));
  EXPECT_NE(r.screen.find("...RELOADING MENU..."), std::string::npos);
}

TEST(CashReceiptsReport, AnotherReportIsAskedUntilTheAnswerIsYesOrNo) {
  SmallFirm firm;
  auto r = run(firm, CashKeys().script() + "<Enter>X<Enter><Left><Esc>");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.screen.find("...RELOADING MENU..."), std::string::npos);
}

TEST(CashReceiptsReport, PrintsToThePrinterDeviceWithMarginsAndAFormFeed) {
  SmallFirm firm;
  const std::string script =
      "P<Enter><Enter>"                              // printer, continuous pages
      "<Enter>Y<Enter>"                              // report date, totals only
      "<Enter><Enter><Enter><Enter><Enter>N<Enter>"  // dates, role, timekeepers, no order
      "<Enter><Enter><Enter><Enter>Y<Enter>" +       // numeric, clients, frequency, OK
      kAfterReport;
  auto r = run(firm, script);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  // Printer lines end with CR LF; two top-margin lines; a form feed ends the report.
  std::string expected = "\n\n" + pageHeading(1, "PRIMARY ATTORNEY:   1 TO 3") +
                         totalLine80("     70.00    300.00     12.50     46.00    428.50");
  std::string crlf;
  for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(firm.read("printer.out"), crlf + "\f");
}

TEST(CashReceiptsReport, ShowsTheReportOnTheScreenAndWaitsAtItsEnd) {
  SmallFirm firm;
  const std::string script =
      "D<Enter>C<Enter>"  // display, continuous pages
      "<Enter>Y<Enter>"
      "<Enter><Enter><Enter><Enter><Enter>N<Enter>"
      "<Enter><Enter><Enter><Enter>Y<Enter>";  // the script ends at the key wait
  auto r = run(firm, script);
  EXPECT_EQ(r.status, 3);
  const std::string total = totalLine80("     70.00    300.00     12.50     46.00    428.50");
  EXPECT_NE(r.screen.find(total), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("DEPRESS ANY KEY TO CONTINUE"), std::string::npos) << r.screen;
}

TEST(CashReceiptsReport, ALoopingPaymentChainIsAFatalErrorThatLeavesNoOrderFile) {
  SmallFirm firm;
  CostRecord first(firm.files.file(FileId::Cost).read(1));
  first.setNextCost(1);
  firm.files.file(FileId::Cost).write(1, first);
  CashKeys keys;
  keys.order = "<Enter>";
  auto r = run(firm, keys.script() + "<Enter>");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.screen.find("...RELOADING MENU..."), std::string::npos);
  EXPECT_FALSE(firm.exists("qzord01.key"));
}

// The figures may be added up ahead on other threads: the report is the same with
// none and with three, in one pass and in timekeeper sections.
TEST(CashReceiptsReport, IsTheSameWhicheverThreadsAddUpTheFigures) {
  TestFirm firm;
  for (int t = 1; t <= 3; ++t) firm.timekeeper(t, "KEEPER " + std::to_string(t));
  for (int i = 1; i <= 400; ++i) {
    const long c = firm.client({.number = 10000 + i / 3 * 10 + i % 3,
                                .name = "CLIENT " + std::to_string(i),
                                .primary = 1 + i % 3});
    firm.cost(c, {.kind = static_cast<char>('1' + i % 3), .amount = i * 101LL});
    if (i % 4 != 0) firm.ledger(c, {.type = 'R', .amount = i * 7LL});
  }
  firm.finish();
  for (const char* order : {"N<Enter>", "<Enter>"}) {
    std::string texts[2];
    for (int k = 0; k < 2; ++k) {
      testing::ReportThreads threads(k == 0 ? 0 : 3);
      CashKeys keys;
      keys.order = order;
      const auto r = run(firm, keys.script() + kAfterReport);
      EXPECT_EQ(r.status, 0) << r.screen;
      texts[k] = firm.read("OUT.TXT");
    }
    EXPECT_GT(texts[0].size(), 400u * 80);
    EXPECT_EQ(texts[0], texts[1]) << order;
  }
}

TEST(ClientNumberText, PutsThePointBeforeTheMatterDigits) {
  EXPECT_EQ(clientNumberText(12001, 3), "      12.001");
  EXPECT_EQ(clientNumberText(10001, 2), "      100.01");
  EXPECT_EQ(clientNumberText(5, 2), "        0.05");
  EXPECT_EQ(clientNumberText(4711, 0), "        4711");
}

}  // namespace
}  // namespace korva::receipts
