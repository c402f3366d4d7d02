// The write-up/write-down report, run headless against a small firm; expected text
// laid out by hand from the column rules.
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

// Acme: a fee of 1.50 h at 10.00 billed 16.00 (write-up 1.00) and one billed 14.00
// (write-down 1.00, posted), an expense above and a posted advance below its base,
// and entries that never count. Beta: a kind "5" fee below its standard and a late
// fee above it. Core: only a fee at its standard value.
struct WudFirm : TestFirm {
  WudFirm() {
    context.functionNumber = 2;
    context.highestTimekeeper = 2;
    timekeeper(1, "ANNA ABEL", "AAB");
    timekeeper(2, "BRUNO BECK", "BBE");
    const long acme = client({.number = 10000,
                              .name = "ACME TOOLS",
                              .sortName = "ACME",
                              .re = "GENERAL MATTERS",
                              .primary = 1});
    const long beta = client({.number = 20000,
                              .name = "BETA BAKERY",
                              .sortName = "BETA",
                              .re = "OVEN DISPUTE",
                              .primary = 2});
    const long core = client({.number = 30000,
                              .name = "CORE CAFE",
                              .sortName = "CORE",
                              .re = "FRANCHISE",
                              .primary = 1});
    fee(acme, {.timekeeper = 1, .date = "020124", .hours = 150, .rate = 1000, .amount = 1600});
    fee(acme, {.timekeeper = 2,
               .date = "020124",
               .hours = 150,
               .rate = 1000,
               .amount = 1400,
               .status = 'D'});
    cost(acme, {.kind = '0', .date = "020224", .amount = 5000, .status = 'U', .base = 4500});
    cost(acme, {.kind = '0',
                .date = "020224",
                .amount = 2000,
                .status = 'D',
                .costType = 'A',
                .base = 2500});
    cost(acme, {.kind = '1', .date = "020224", .amount = 9999, .base = 0});  // a payment
    fee(acme, {.timekeeper = 1,
               .date = "020124",
               .hours = 100,
               .rate = 1000,
               .amount = 5000,
               .status = ' ',
               .kind = '6'});  // a progress fee
    fee(acme, {.timekeeper = 1,
               .date = "020124",
               .hours = 100,
               .rate = 1000,
               .amount = 5000,
               .status = ' ',
               .kind = '0',
               .billCode = '0',
               .transferred = 'Y'});  // transferred away
    fee(acme, {.timekeeper = 1,
               .date = "020124",
               .hours = 100,
               .rate = 1000,
               .amount = 5000,
               .status = ' ',
               .kind = '0',
               .billCode = '1'});  // not work in process
    cost(acme, {.kind = '0',
                .date = "020224",
                .amount = 7000,
                .status = 'U',
                .base = 100,
                .billCode = '2'});  // not work in process
    fee(beta, {.timekeeper = 2,
               .date = "020524",
               .hours = 100,
               .rate = 3333,
               .amount = 3000,
               .status = ' ',
               .kind = '5'});
    fee(beta, {.timekeeper = 1, .date = "030124", .hours = 100, .rate = 1000, .amount = 1200});
    fee(core, {.timekeeper = 1, .date = "020124", .hours = 200, .rate = 5000, .amount = 10000});
    finish();
  }
};

struct WudKeys {
  std::string file = "OUT.TXT<Enter>";
  std::string formFeed = "N<Enter>";
  std::string cutOff = "<Enter>";
  std::string kind = "<Enter>";
  std::string timekeepers = "<Enter><Enter>";  // 1 to the highest
  std::string order = "N<Enter>";              // not asked for kind W
  std::string billed = "<Enter>";
  std::string wide;
  std::string script() const {
    return "S<Enter>" + file + formFeed +
           "<Enter><Enter>"                // display, headings
           "<Enter><Enter><Enter><Enter>"  // report date, totals questions
           + cutOff + kind + timekeepers + order +
           "<Enter><Enter><Enter><Enter>"  // numeric, clients, frequency
           + billed + wide + "Y<Enter>";
  }
};

const std::string kAfterReport = "<Enter>N<Enter>";

std::string heading80(const std::string& selection) {
  return Line()
             .at(1, "DATE: 03/15/24")
             .at(20, "KORVA WRITE-UP/WRITE-DOWN REPORT")
             .at(65, "PAGE: 1")
             .str() +
         Line().at(28, "BAKER & PARTNERS").str() + Line().at(1, selection).str() + "\n" +
         Line().at(7, "------- WRITE-UP -------").at(37, "------ WRITE-DOWN ------").str() +
         Line()
             .at(7, "FEES")
             .at(13, "EXPENSES")
             .at(23, "ADVANCES")
             .at(37, "FEES")
             .at(43, "EXPENSES")
             .at(53, "ADVANCES")
             .at(69, "NET")
             .str() +
         Line()
             .at(7, "----")
             .at(13, "--------")
             .at(23, "--------")
             .at(37, "----")
             .at(43, "--------")
             .at(53, "--------")
             .at(69, "---")
             .str();
}

// Four-character rules, ending at columns 10, 20 ... 60 and 71.
std::string totalRule80() {
  return Line()
      .at(7, "====")
      .at(17, "====")
      .at(27, "====")
      .at(37, "====")
      .at(47, "====")
      .at(57, "====")
      .at(68, "====")
      .str();
}

const std::string kAcme =
    "      100.00M " + pad("ACME TOOLS", 25) + " RE: " + pad("GENERAL MATTERS", 36);
const std::string kBeta =
    "      200.00M " + pad("BETA BAKERY", 25) + " RE: " + pad("OVEN DISPUTE", 36);

// A client's three-line entry in 80 columns: its line, its figures with the
// timekeeper (none in timekeeper order), a blank line.
std::string entry80(const std::string& client, const char* figures, const char* keeper = nullptr) {
  Line line;
  line.at(1, figures);
  if (keeper != nullptr) line.at(73, keeper);
  return Line().at(1, client).str() + line.str() + "\n";
}
// The section total: its rules and figures.
std::string total80(const char* figures) {
  return totalRule80() + Line().at(1, figures).str();
}

// Beta's entry whenever its entries are not billed.
const std::string kBetaEntry = entry80(
    kBeta, "      2.00      0.00      0.00      3.33      0.00      0.00      -1.33", "002 BBE");

TEST(WriteUpDownReport, ComparesFeesAndCostsWithTheirStandardValuesInThreeLineEntries) {
  WudFirm firm;
  auto r = testing::runScript(firm.context, WudKeys().script() + kAfterReport, vxrecwud);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  EXPECT_EQ(
      firm.read("OUT.TXT"),
      heading80("PRIMARY ATTORNEY:   1 TO 2") +
          entry80(kAcme, "      1.00      5.00      0.00      1.00      0.00      5.00       0.00",
                  "001 AAB") +
          kBetaEntry +
          total80("      3.00      5.00      0.00      4.33      0.00      5.00      -1.33"));
}

TEST(WriteUpDownReport, BilledOrUnbilledEntriesOnly) {
  struct Case {
    const char* answer;
    std::string body;
  };
  const Case cases[] = {
      {"B",
       entry80(kAcme, "      0.00      0.00      0.00      1.00      0.00      5.00      -6.00",
               "001 AAB") +
           total80("      0.00      0.00      0.00      1.00      0.00      5.00      -6.00")},
      {"U",
       entry80(kAcme, "      1.00      5.00      0.00      0.00      0.00      0.00       6.00",
               "001 AAB") +
           kBetaEntry +
           total80("      3.00      5.00      0.00      3.33      0.00      0.00       4.67")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    WudFirm firm;
    WudKeys keys;
    keys.billed = std::string(c.answer) + "<Enter>";
    auto r = testing::runScript(firm.context, keys.script() + kAfterReport, vxrecwud);
    ASSERT_EQ(r.status, 0) << r.errors << r.screen;
    EXPECT_EQ(firm.read("OUT.TXT"), heading80("PRIMARY ATTORNEY:   1 TO 2") + c.body);
  }
}

std::string heading132(const std::string& selection) {
  return "\n\n" +
         Line()
             .at(1, "DATE: 03/15/24")
             .at(46, "KORVA WRITE-UP/WRITE-DOWN REPORT")
             .at(117, "PAGE: 1")
             .str() +
         Line().at(54, "BAKER & PARTNERS").str() + Line().at(1, "ENTRIES THRU 02/15/24").str() +
         Line().at(1, selection).str() + "\n" +
         Line().at(59, "------- WRITE-UP -------").at(89, "------ WRITE-DOWN ------").str() +
         Line()
             .at(7, "CLIENT")
             .at(15, "NAME")
             .at(32, "DESCRIPTION")
             .at(59, "FEES")
             .at(65, "EXPENSES")
             .at(75, "ADVANCES")
             .at(89, "FEES")
             .at(95, "EXPENSES")
             .at(105, "ADVANCES")
             .at(121, "NET")
             .str() +
         Line()
             .at(7, "------")
             .at(15, "----")
             .at(32, "-----------")
             .at(59, "----")
             .at(65, "--------")
             .at(75, "--------")
             .at(89, "----")
             .at(95, "--------")
             .at(105, "--------")
             .at(121, "---")
             .str();
}

std::string totalRule132() {
  return Line()
      .at(59, "====")
      .at(69, "====")
      .at(79, "====")
      .at(89, "====")
      .at(99, "====")
      .at(109, "====")
      .at(120, "====")
      .str();
}

TEST(WriteUpDownReport, WorkingTimekeeperSectionsCountEachFeeForWhoDidTheWork) {
  WudFirm firm;
  WudKeys keys;
  keys.formFeed = "<Enter>";              // paper layout: 132 columns are offered
  keys.cutOff = "Y<Enter>021524<Enter>";  // leaves out Beta's late fee
  keys.kind = "W<Enter>";
  keys.order = "";  // one section per working timekeeper anyway
  keys.wide = "<Enter>";
  auto r = testing::runScript(firm.context, keys.script() + kAfterReport, vxrecwud);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  // Costs do not count; Acme's second fee belongs to Bruno although Anna is primary.
  EXPECT_EQ(
      firm.read("OUT.TXT"),
      heading132("WORKING ATTORNEY: 1 " + pad("ANNA ABEL", 20)) +
          Line()
              .at(1, "      100.00M " + pad("ACME TOOLS", 16) + " " + pad("GENERAL MATTERS", 20))
              .at(53, "      1.00      0.00      0.00      0.00      0.00      0.00       1.00")
              .str() +
          totalRule132() +
          Line()
              .at(53, "      1.00      0.00      0.00      0.00      0.00      0.00       1.00")
              .str() +
          "\f" + heading132("WORKING ATTORNEY: 2 " + pad("BRUNO BECK", 20)) +
          Line()
              .at(1, "      100.00M " + pad("ACME TOOLS", 16) + " " + pad("GENERAL MATTERS", 20))
              .at(53, "      0.00      0.00      0.00      1.00      0.00      0.00      -1.00")
              .str() +
          Line()
              .at(1, "      200.00M " + pad("BETA BAKERY", 16) + " " + pad("OVEN DISPUTE", 20))
              .at(53, "      0.00      0.00      0.00      3.33      0.00      0.00      -3.33")
              .str() +
          totalRule132() +
          Line()
              .at(53, "      0.00      0.00      0.00      4.33      0.00      0.00      -4.33")
              .str() +
          "\f");
}

// The same run saved as CSV: a row per client and per section total, each in its
// working timekeeper's section; the paper and 132-column answers change nothing.
TEST(WriteUpDownReport, WorkingTimekeeperSectionsSavedAsCsv) {
  WudFirm firm;
  WudKeys keys;
  keys.file = "WUD.CSV<Enter>";
  keys.formFeed = "<Enter>";
  keys.cutOff = "Y<Enter>021524<Enter>";
  keys.kind = "W<Enter>";
  keys.order = "";
  keys.wide = "<Enter>";
  auto r = testing::runScript(firm.context, keys.script() + kAfterReport, vxrecwud);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  using testing::csvLine;
  EXPECT_EQ(firm.read("WUD.CSV"),
            csvLine({"ATTORNEY", "KIND", "CLIENT", "NAME", "WRITE-UP FEES", "WRITE-UP EXPENSES",
                     "WRITE-UP ADVANCES", "WRITE-DOWN FEES", "WRITE-DOWN EXPENSES",
                     "WRITE-DOWN ADVANCES", "NET"}) +
                csvLine({"001 ANNA ABEL", "client", "100.00", "ACME TOOLS", "1.00", "0.00", "0.00",
                         "0.00", "0.00", "0.00", "1.00"}) +
                csvLine({"001 ANNA ABEL", "total", "", "", "1.00", "0.00", "0.00", "0.00", "0.00",
                         "0.00", "1.00"}) +
                csvLine({"002 BRUNO BECK", "client", "100.00", "ACME TOOLS", "0.00", "0.00", "0.00",
                         "1.00", "0.00", "0.00", "-1.00"}) +
                csvLine({"002 BRUNO BECK", "client", "200.00", "BETA BAKERY", "0.00", "0.00",
                         "0.00", "3.33", "0.00", "0.00", "-3.33"}) +
                csvLine({"002 BRUNO BECK", "total", "", "", "0.00", "0.00", "0.00", "4.33", "0.00",
                         "0.00", "-4.33"}));
}

TEST(WriteUpDownReport, BackingUpFromTheClientOrderSkipsTheOrderQuestionOfKindW) {
  WudFirm firm;
  const std::string script =
      "S<Enter>OUT.TXT<Enter>N<Enter><Enter><Enter>"
      "<Enter><Enter><Enter><Enter>"         // report date, totals questions
      "<Enter>W<Enter><Enter><Enter>"        // no cut-off, working, timekeepers 1 to 2
      "<Left>"                               // from the client order back to the ending timekeeper
      "1<Enter>"                             // ending timekeeper 1
      "<Enter><Enter><Enter><Enter><Enter>"  // order, clients, frequency, billed
      "<Left>"                               // OK: 132 columns not asked, back to billed
      "U<Enter>Y<Enter>" +
      kAfterReport;
  auto r = testing::runScript(firm.context, script, vxrecwud);
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  // Anna's unbilled fees only: Acme's write-up and Beta's late fee.
  EXPECT_EQ(firm.read("OUT.TXT"),
            heading80("WORKING ATTORNEY: 1 " + pad("ANNA ABEL", 20)) +
                entry80(kAcme,
                        "      1.00      0.00      0.00      0.00      0.00      0.00       1.00") +
                entry80(kBeta,
                        "      2.00      0.00      0.00      0.00      0.00      0.00       2.00") +
                total80("      3.00      0.00      0.00      0.00      0.00      0.00       3.00"));
}

// The figures may be added up ahead, and later sections printed, on other threads: the
// report is the same with none and with three, in one pass and in timekeeper sections.
TEST(WriteUpDownReport, IsTheSameWhicheverThreadsAddUpAndPrint) {
  TestFirm firm;
  firm.context.functionNumber = 2;
  firm.context.highestTimekeeper = 3;
  for (int t = 1; t <= 3; ++t)
    firm.timekeeper(t, "KEEPER " + std::to_string(t), "K0" + std::to_string(t));
  for (int i = 1; i <= 400; ++i) {
    const long c = firm.client({.number = 10000 + i / 3 * 10 + i % 3,
                                .name = "CLIENT " + std::to_string(i),
                                .primary = 1 + i % 3});
    // Billed above, at or below the standard value of 1.00 h at 10.00.
    firm.fee(
        c,
        {.timekeeper = 1 + i % 3, .hours = 100, .rate = 1000, .amount = 1000 + (i % 5 - 2) * 37});
    if (i % 4 != 0)
      firm.cost(c, {.kind = '0',
                    .amount = 500 + i,
                    .status = 'U',
                    .costType = i % 2 ? 'E' : 'A',
                    .base = 500});
  }
  firm.finish();
  for (const char* order : {"N<Enter>", "<Enter>"}) {
    std::string texts[2];
    for (int k = 0; k < 2; ++k) {
      testing::ReportThreads threads(k == 0 ? 0 : 3);
      WudKeys keys;
      keys.order = order;
      keys.timekeepers = "<Enter>3<Enter>";
      auto r = testing::runScript(firm.context, keys.script() + kAfterReport, vxrecwud);
      ASSERT_EQ(r.status, 0) << r.errors << r.screen;
      texts[k] = firm.read("OUT.TXT");
    }
    EXPECT_GT(texts[0].size(), 400u * 80) << order;
    EXPECT_EQ(texts[0], texts[1]) << order;
  }
}

}  // namespace
}  // namespace korva::receipts
