// The status report run headless from key scripts on a small firm; the expected
// report text is laid out by hand from the column rules.
#include <gtest/gtest.h>

#include "testing/firm.h"
#include "data/operations.h"
#include "runtime/program.h"
#include "status.h"

namespace korva::status {
namespace {

struct Outcome {
  HeadlessResult result;
  std::size_t keysLeft;
};

Outcome run(const MenuContext& context, const std::string& script) {
  HeadlessTerminal terminal(parseKeyScript(script, context.keys));
  Frame frame(context, terminal);
  Outcome r{{kExitRefused, "", 0}, 0};
  r.result.status = runJob(frame, vxemstat, r.result.errors);
  r.result.screen = frame.screen().text();
  r.keysLeft = terminal.keysLeft();
  return r;
}

// A report line built item by item at the columns the layout gives.
class Line {
 public:
  Line& at(int column, std::string_view text) {
    const std::size_t start = static_cast<std::size_t>(column - 1);
    if (s_.size() < start) s_.resize(start, ' ');
    s_ += text;
    return *this;
  }
  // A figure right-aligned in a field of `width` starting at `column`.
  Line& num(int column, int width, std::string_view figure) {
    return at(column, std::string(static_cast<std::size_t>(width) - figure.size(), ' ') + std::string(figure));
  }
  std::string str() const { return s_ + "\n"; }

 private:
  std::string s_;
};

// Timekeepers 1 ANNA ABEL, 2 (deleted), 3 CARLA CRUZ, 4 DORA DUNN (no clients);
// report date 03/31/24.
//   ACME  (P1 S3 O3, method 1): WIP fees 2.00 h 300.00, a progress fee 150.00, a billed
//         fee; expense 40.00 and advance 25.00. Bills 11/15/23 fees 100.00 + exp 20.00
//         and 03/15/24 fees 80.00; unposted receipt 50.00 pays the old bill's exp 20.00
//         and 30.00 of its fees: fees 70.00 (137 days) and 80.00 (16 days) are due.
//   BETA  (P3 S1 O1, method 2): WIP fees 1.50 h 225.00. Progress bill 02/15/24 (45
//         days), billed fees 500.00, due fees 200.00 + exp 10.00; posted receipt
//         250.00 pays both, 40.00 is excess. Paid of the progress billing: 500.00 -
//         200.00 = 300.00.
//   CORE  (no primary, S1): fees 777.77 never counted.
//   DELTA (P3, method "X": taken as 1): bills 01/15/24 fees 60.00, 02/15/24 exp
//         30.00; unposted receipt 70.00 pays the fees and 10.00 of the expenses.
//   ECHO  (P2, a deleted timekeeper): fees 123.45 shown nowhere.
struct Firm : testing::TestFirm {
  Firm() {
    context.dataPath = dir.dataPath();
    context.todayDate = "033124";
    context.firmName = "BAKER & PARTNERS";
    context.timekeeperLabel = "ATTORNEY";
    context.highestTimekeeper = 4;
    context.topMargin = 2;
    context.printerDevice = dir.file("printer.out");
    context.agingDays = {30, 60, 90, 0, 0};
    context.taxRates[1] = 0.06;
    timekeeper(1, "ANNA ABEL");
    timekeeper(2, "*BRUNO BECK");
    timekeeper(3, "CARLA CRUZ");
    timekeeper(4, "DORA DUNN");

    const long acme = client(10000, "ACME", 1, 3, 3, '1');
    fee(acme, 200, 30000);
    fee(acme, 0, 15000, '6');
    fee(acme, 300, 99999, '0', 'D');
    cost(acme, '0', 4000, 'E');
    cost(acme, '0', 2500, 'A');
    cost(acme, '1', 5000, 'E');
    bill(acme, "111523", 10000, 2000);
    bill(acme, "031524", 8000, 0);

    const long beta = client(20000, "BETA", 3, 1, 1, '2');
    fee(beta, 150, 22500);
    const long progress = bill(beta, "021524", 20000, 1000);
    LedgerRecord p(files.file(FileId::Ledger).read(progress));
    p.setProgressBill('P');
    p.setFeesBilled(50000);
    files.file(FileId::Ledger).write(progress, p);
    ClientRecord c = files.readClient(beta);
    LedgerRecord receipt;
    receipt.setClientNumber(20000);
    receipt.setLedgerStatus('P');
    receipt.setLedgerDate("032024");
    receipt.setLedgerEntryType('R');
    receipt.setPaymentAmount(25000);
    receipt.setUnappliedAmount(25000);
    appendLedger(files, beta, c, receipt);

    const long core = client(30000, "CORE", 0, 1, 0, '1');
    fee(core, 100, 77777);

    const long delta = client(40000, "DELTA", 3, 0, 0, 'X');
    bill(delta, "011524", 6000, 0);
    bill(delta, "021524", 0, 3000);
    cost(delta, '1', 7000, 'E');

    const long echo = client(50000, "ECHO", 2, 0, 0, '1');
    fee(echo, 100, 12345);
    finish();
  }

  void timekeeper(int n, const std::string& name) {
    TimekeeperRecord t;
    t.setTimekeeperName(name);
    files.file(FileId::Timekeeper).write(n, t);
  }
  long client(long long number, const std::string& name, int primary, int secondary, int originating,
              char method) {
    ClientRecord c;
    c.setClientNumber(number);
    c.setClientName(name);
    c.setSortName(name);
    c.setPrimaryTimekeeper(primary);
    c.setSecondaryTimekeeper(secondary);
    c.setOriginatingTimekeeper(originating);
    c.setOption(10, std::string(1, method));
    return appendClient(files, c);
  }
  void fee(long record, long long hours, long long amount, char kind = '0', char status = ' ') {
    ClientRecord c = files.readClient(record);
    FeeRecord f;
    f.setClientNumber(c.clientNumber());
    f.setTimekeeperNumber(1);
    f.setEntryDate("031024");
    f.setHours(hours);
    f.setAmount(amount);
    f.setFeeKind(kind);
    f.setEntryStatus(status);
    appendFee(files, record, c, f);
  }
  void cost(long record, char kind, long long amount, char type) {
    ClientRecord c = files.readClient(record);
    CostRecord r;
    r.setClientNumber(c.clientNumber());
    r.setEntryDate("032024");
    r.setEntryKind(kind);
    r.setAmount(amount);
    r.setEntryStatus('U');
    r.setCostType(type);
    appendCost(files, record, c, r);
  }
  long bill(long record, const std::string& date, long long fees, long long expenses) {
    ClientRecord c = files.readClient(record);
    LedgerRecord r;
    r.setClientNumber(c.clientNumber());
    r.setLedgerStatus('P');
    r.setLedgerDate(date);
    r.setFeesDue(fees);
    r.setExpensesDue(expenses);
    return appendLedger(files, record, c, r);
  }

  MenuContext context;
};

// Saved to OUT.TXT without form feeds, not displayed, with headings; the report date
// (today) and then `answers` up to "OK?", `during` while it runs, and no other report.
std::string savedReport(const std::string& answers, const std::string& during = "") {
  return "S<Enter>OUT.TXT<Enter>N<Enter>N<Enter><Enter><Enter>" + answers + "Y<Enter>" + during + "N<Enter>";
}

TEST(StatusReport, DetailFormOfPrimaryTimekeepers) {
  Firm firm;
  // Detail, primary, timekeepers 1 to 3.
  const Outcome r = run(firm.context, savedReport("<Enter><Enter><Enter>3<Enter>"));
  ASSERT_EQ(r.result.status, 0) << r.result.errors << r.result.screen;
  EXPECT_EQ(r.keysLeft, 0u);

  // Width 77 + 3 x 11 = 110: periods at 43, 54, 65, 76; balance at 87, WIP + A/R at 99.
  // The banner: k = 33 + 4 - 11 = 26, 13 dashes on each side of "- ACCOUNTS
  // RECEIVABLE -", from column 54 - 4 to the end of the balance column.
  auto heading = [](int page) {
    return Line().at(1, "DATE: 03/31/24").at(38, "KORVA DETAIL ATTORNEY STATUS REPORT").at(104, "PAGE: " + std::to_string(page)).str() +
           Line().at(47, "BAKER & PARTNERS").str() + "\n" +
           Line().at(1, "PRIMARY ").at(27, "----- WIP ------")
               .at(50, "-------------- ACCOUNTS RECEIVABLE --------------").at(106, "TOTAL").str() +
           Line().at(1, "ATTORNEY").at(27, "HOURS").at(37, "AMOUNT").at(50, "0-30").at(60, "31-60")
               .at(71, "61-90").at(84, "91+").at(92, "BALANCE").at(102, "WIP + A/R").str() +
           Line().at(1, "--------").at(27, "-----").at(37, "------").at(50, "----").at(60, "-----")
               .at(71, "-----").at(84, "---").at(92, "-------").at(102, "---------").str();
  };
  // One category row: label, hours (fees only), WIP (not for finance charges), the four
  // periods, the A/R total and the total with the WIP.
  auto row = [](int col, const char* label, const char* hours, const char* wip,
                std::array<const char*, 4> periods, const char* balance, const char* total) {
    Line l;
    l.at(col, label);
    if (hours) l.num(23, 9, hours);
    if (wip) l.num(32, 11, wip);
    for (int p = 0; p < 4; ++p) l.num(43 + 11 * p, 11, periods[static_cast<std::size_t>(p)]);
    return l.num(87, 12, balance).num(99, 12, total).str();
  };
  const char* z = "0.00";
  const std::string expected =
      heading(1) +
      Line().at(1, "001 ANNA ABEL").str() +
      row(14, "    FEES:", "2.00", "300.00", {"80.00", z, z, "70.00"}, "150.00", "450.00") +
      row(14, "EXPENSES:", nullptr, "40.00", {z, z, z, z}, z, "40.00") +
      row(14, "ADVANCES:", nullptr, "25.00", {z, z, z, z}, z, "25.00") +
      row(14, "FIN CHRG:", nullptr, nullptr, {z, z, z, z}, z, z) +
      row(17, "TOTAL:", nullptr, "365.00", {"80.00", z, z, "70.00"}, "150.00", "515.00") +
      Line().at(1, "PROG WIP:").num(10, 11, "150.00").str() + "\n" +
      // 14 lines so far: 14 + 4 + 8 is more than 22, so CARLA CRUZ starts page 2.
      heading(2) +
      Line().at(1, "003 CARLA CRUZ").str() +
      row(14, "    FEES:", "1.50", "225.00", {z, z, z, z}, z, "225.00") +
      row(14, "EXPENSES:", nullptr, z, {z, "20.00", z, z}, "20.00", "20.00") +
      row(14, "ADVANCES:", nullptr, z, {z, z, z, z}, z, z) +
      row(14, "FIN CHRG:", nullptr, nullptr, {z, z, z, z}, z, z) +
      row(17, "TOTAL:", nullptr, "225.00", {z, "20.00", z, z}, "20.00", "245.00") +
      Line().at(44, "EXCESS PAYMENTS:").num(60, 11, "40.00").at(75, "BALANCE DUE:").num(87, 12, "-20.00").str() +
      Line().at(26, "BILLED WIP:").num(37, 11, "500.00").at(53, "BILLED WIP PAID:").num(69, 11, "300.00").str() +
      "\n" +
      // 15 lines: 15 + 2 + 4 fits the page.
      "GRAND TOTALS:" +
      row(14, "    FEES:", "3.50", "525.00", {"80.00", z, z, "70.00"}, "150.00", "675.00").substr(13) +
      row(14, "EXPENSES:", nullptr, "40.00", {z, "20.00", z, z}, "20.00", "60.00") +
      row(14, "ADVANCES:", nullptr, "25.00", {z, z, z, z}, z, "25.00") +
      row(14, "FIN CHRG:", nullptr, nullptr, {z, z, z, z}, z, z) +
      row(17, "TOTAL:", nullptr, "590.00", {"80.00", "20.00", z, "70.00"}, "170.00", "760.00") +
      Line().at(44, "EXCESS PAYMENTS:").num(60, 11, "40.00").at(75, "BALANCE DUE:").num(87, 12, "130.00").str() +
      Line().at(1, "PROG WIP:").num(10, 11, "150.00").at(26, "BILLED WIP:").num(37, 11, "500.00")
          .at(53, "BILLED WIP PAID:").num(69, 11, "300.00").str();
  EXPECT_EQ(testing::readFile(firm.dir.file("OUT.TXT")), expected);
}

// The summary report of secondary timekeepers 1 to 4 with one aging boundary (45
// days), as saved to a file. Width 88: periods at 43 and 54, balance at 65, WIP + A/R
// at 77. ACME is CARLA CRUZ's as secondary; its old bill (137 days) is in the period
// over 45 days. BETA is ANNA ABEL's; DELTA has no secondary timekeeper; DORA DUNN has
// no clients and gets a block of zeros.
std::string secondarySummary() {
  auto total = [](int col, const char* label, const char* hours, const char* wip, const char* p1,
                  const char* p2, const char* balance, const char* all) {
    return Line().at(col, label).num(23, 9, hours).num(32, 11, wip).num(43, 11, p1).num(54, 11, p2)
        .num(65, 12, balance).num(77, 12, all).str();
  };
  return
      Line().at(1, "DATE: 03/31/24").at(26, "KORVA SUMMARY ATTORNEY STATUS REPORT").at(82, "PAGE: 1").str() +
      Line().at(36, "BAKER & PARTNERS").str() + "\n" +
      Line().at(1, "SECONDARY ").at(27, "----- WIP ------").at(50, "--- ACCOUNTS RECEIVABLE ---").at(84, "TOTAL").str() +
      Line().at(1, "ATTORNEY").at(27, "HOURS").at(37, "AMOUNT").at(50, "0-45").at(62, "46+")
          .at(70, "BALANCE").at(80, "WIP + A/R").str() +
      Line().at(1, "--------").at(27, "-----").at(37, "------").at(50, "----").at(62, "---")
          .at(70, "-------").at(80, "---------").str() +
      Line().at(1, "001 ANNA ABEL").str() +
      total(17, "TOTAL:", "1.50", "225.00", "0.00", "0.00", "0.00", "225.00") +
      Line().at(22, "EXCESS PAYMENTS:").num(38, 11, "40.00").at(53, "BALANCE DUE:").num(65, 12, "-40.00").str() +
      Line().at(26, "BILLED WIP:").num(37, 11, "500.00").at(53, "BILLED WIP PAID:").num(69, 11, "300.00").str() +
      "\n" +
      Line().at(1, "003 CARLA CRUZ").str() +
      total(17, "TOTAL:", "2.00", "365.00", "80.00", "70.00", "150.00", "515.00") +
      Line().at(1, "PROG WIP:").num(10, 11, "150.00").str() + "\n" +
      Line().at(1, "004 DORA DUNN").str() +
      total(17, "TOTAL:", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00") + "\n" +
      "GRAND TOTALS:" +
      total(17, "TOTAL:", "3.50", "590.00", "80.00", "70.00", "150.00", "740.00").substr(13) +
      Line().at(22, "EXCESS PAYMENTS:").num(38, 11, "40.00").at(53, "BALANCE DUE:").num(65, 12, "110.00").str() +
      Line().at(1, "PROG WIP:").num(10, 11, "150.00").at(26, "BILLED WIP:").num(37, 11, "500.00")
          .at(53, "BILLED WIP PAID:").num(69, 11, "300.00").str();
}

TEST(StatusReport, SummaryFormOfSecondaryTimekeepersWithOneBoundary) {
  Firm firm;
  firm.context.agingDays = {45, 0, 0, 0, 0};
  // Summary, secondary, timekeepers 1 to 4.
  const Outcome r = run(firm.context, savedReport("S<Enter>S<Enter><Enter><Enter>"));
  ASSERT_EQ(r.result.status, 0) << r.result.errors << r.result.screen;
  EXPECT_EQ(r.keysLeft, 0u);
  EXPECT_EQ(testing::readFile(firm.dir.file("OUT.TXT")), secondarySummary());
}


TEST(StatusReport, PrintedOnPaperWithTopMarginAndFinalFormFeed) {
  Firm firm;
  firm.context.agingDays = {45, 0, 0, 0, 0};
  // Printer, continuous pages; summary, secondary, 1 to 4; no key wait after printing.
  const Outcome r = run(firm.context, "P<Enter>C<Enter><Enter>S<Enter>S<Enter><Enter><Enter>Y<Enter>N<Enter>");
  ASSERT_EQ(r.result.status, 0) << r.result.errors << r.result.screen;
  EXPECT_EQ(r.keysLeft, 0u);
  // Two top-margin lines, printer line ends, the whole report on one 56-line page.
  std::string expected = "\r\n\r\n";
  for (char c : secondarySummary()) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(testing::readFile(firm.dir.file("printer.out")), expected + "\f");
}

TEST(StatusReport, NoHeadingsMeansNoGrandTotals) {
  Firm firm;
  firm.context.agingDays = {45, 0, 0, 0, 0};
  const Outcome r =
      run(firm.context, "S<Enter>OUT.TXT<Enter>N<Enter>N<Enter>N<Enter><Enter>S<Enter>S<Enter><Enter><Enter>Y<Enter>N<Enter>");
  ASSERT_EQ(r.result.status, 0) << r.result.errors << r.result.screen;
  EXPECT_EQ(r.keysLeft, 0u);
  // The timekeeper blocks as in the report with headings, from the first block to the
  // grand totals, which are left out.
  const std::string full = secondarySummary();
  const std::size_t first = full.find("001 ANNA ABEL");
  const std::string blocks = full.substr(first, full.find("GRAND TOTALS:") - first);
  EXPECT_EQ(testing::readFile(firm.dir.file("OUT.TXT")), blocks);
}

TEST(StatusReport, EscapeDuringTheScanAbandonsTheReport) {
  Firm firm;
  // Escape pauses the report, a second escape abandons it: nothing is written, there
  // is no key wait, and the next question is whether to print another.
  const Outcome r = run(firm.context, savedReport("<Enter><Enter><Enter><Enter>", "<Ahead><Esc><Esc>"));
  ASSERT_EQ(r.result.status, 0) << r.result.errors << r.result.screen;
  EXPECT_EQ(r.keysLeft, 0u);
  EXPECT_EQ(testing::readFile(firm.dir.file("OUT.TXT")), "");
}

std::string screenRow(const std::string& screen, int row) {
  std::size_t at = 0;
  for (int r = 1; r < row; ++r) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

TEST(StatusReport, QuestionsBackUpAndKeepTheirAnswersForTheNextReport) {
  Firm firm;
  const std::string script =
      "D<Enter>C<Enter><Enter>"        // displayed, continuous; today's date
      "S<Enter><Left>D<Enter>O<Enter>"  // summary, back from the role to detail, originating
      "<Enter>1<Enter>N<Enter>"        // 1 to 1; "N" asks everything again
      "<Enter><Enter><Enter>S<Enter><Enter><Enter><Enter>Y<Enter>"  // now summary
      "<Enter>Y<Enter>"                // the key wait after the display; another report
      "<Enter><Enter><Enter><Enter><Enter><Enter><Enter>";  // every default, up to "OK?"
  const Outcome r = run(firm.context, script);
  // The script runs out at "OK?" of the third round; the screen shows its answers.
  ASSERT_EQ(r.result.status, kExitScriptRanOut) << r.result.errors << r.result.screen;
  const std::string& s = r.result.screen;
  EXPECT_NE(screenRow(s, 1).find("< ATTORNEY STATUS REPORT >"), std::string::npos) << s;
  EXPECT_EQ(screenRow(s, 4), "DISPLAY CONTINUOUS PAGES") << s;
  EXPECT_EQ(screenRow(s, 6), Line().at(1, "REPORT DATE:").at(15, "03/31/24").at(41, "DETAIL OR SUMMARY REPORT? (D,S): S").str().substr(0, 74)) << s;
  EXPECT_EQ(screenRow(s, 8), Line().at(1, "BEGINNING ORIGINATING ATTORNEY:   1").at(41, "ENDING ORIGINATING ATTORNEY:   1").str().substr(0, 72)) << s;
  EXPECT_EQ(screenRow(s, 10), Line().at(1, "OK? (Y/N): Y").at(31, "REPORT WIDTH: 110").str().substr(0, 47)) << s;
  // Width 110 on the screen: the note.
  EXPECT_EQ(screenRow(s, 12), "NOTE:") << s;
  EXPECT_EQ(screenRow(s, 13), "      Because this report is more than 80 columns wide, it will not be as") << s;
  EXPECT_EQ(screenRow(s, 14), "      readable when it is displayed on the screen.") << s;
}

}  // namespace
}  // namespace korva::status
