// The example report on a small firm, through every kind of section and level the
// engine decides; the expected pages are laid out by hand from the report's columns.
#include "report/example_report.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/program.h"
#include "testing/files.h"
#include "testing/firm.h"
#include "testing/headless.h"
#include "testing/report_lines.h"

namespace korva::example {
namespace {

using korva::testing::Line;

// Acme has three matters (a group of 100), Beta no fees, Core one matter. Anna Abel
// (1) is primary for 100.00 and 100.02, Bruno Beck (2) for 100.01 and 300.00.
struct FeeFirm : korva::testing::TestFirm {
  // The order matters: a fee needs the record number that client() returned, and finish() comes
  // after the last record is written.
  FeeFirm() {
    timekeeper(1, "ANNA ABEL");
    timekeeper(2, "BRUNO BECK");
    const long acme = client(10000, "ACME", "ACME TOOLS", 1);
    const long lease = client(10001, "ACMELEAS", "ACME LEASE", 2);
    const long plant = client(10002, "ACMEPLNT", "ACME PLANT", 1);
    client(20000, "BETA", "BETA BAKERY", 1);
    // Frequency 'N' prints as a blank after the client number in kCore, where the other clients
    // show their M.
    const long core = client(30000, "CORE", "CORE CAFE", 2, 'N');
    // Hours are in hundredths and amounts in cents. Acme's two fees add up to 175 and 18000, the
    // 1.75 and 180.00 of kAcme.
    fee(acme, 150, 15000);
    fee(acme, 25, 3000);
    fee(lease, 200, 40000);
    fee(plant, 100, 10000);
    fee(core, 50, 7500);
    finish();
    context.dataPath = dir.dataPath();
    context.todayDate = "031524";
    context.firmName = "BAKER & PARTNERS";
    context.clientNumberFormat = 7.2;
    context.highestTimekeeper = 2;
  }
  // The timekeeper's number is also the record number it is written under.
  void timekeeper(int n, const std::string& name) {
    TimekeeperRecord t;
    t.setTimekeeperName(name);
    files.file(FileId::Timekeeper).write(n, t);
  }
  // Returns the record number in the client file, not the client number; fee() takes the former.
  long client(long long number, const std::string& sortName, const std::string& name, int primary,
              char frequency = 'M') {
    ClientRecord c;
    c.setClientNumber(number);
    c.setSortName(sortName);
    c.setClientName(name);
    c.setPrimaryTimekeeper(primary);
    c.setCharacter(523, frequency);
    return appendClient(files, c);
  }
  void fee(long clientRecord, long long hours, long long amount) {
    // Read afresh for each fee, so that a client's second fee starts from the record as the file
    // now holds it.
    ClientRecord c = files.readClient(clientRecord);
    FeeRecord f;
    f.setClientNumber(c.clientNumber());
    f.setHours(hours);
    f.setAmount(amount);
    appendFee(files, clientRecord, c, f);
  }
  MenuContext context;
};

// The page is 1 in every heading because each section counts its own pages. CLIENT ends at column
// 12, above the last digit of the client numbers, and so starts at 7.
std::string heading(const std::string& selection) {
  return Line().at(1, "DATE: 03/15/24").at(24, "KORVA FEE SUMMARY REPORT").at(66, "PAGE: 1").str() +
         Line().at(28, "BAKER & PARTNERS").str() + Line().at(1, selection).str() + "\n" +
         Line().at(7, "CLIENT").at(41, "HOURS").at(55, "AMOUNT").str() +
         Line().at(7, "------").at(41, "-----").at(55, "------").str();
}

// The texts must come padded to the full field widths, 10 for hours and 14 for the amount, because
// they are placed at the start of the field.
std::string figures(Line line, const char* hours, const char* amount) {
  return line.at(36, hours).at(47, amount);
}

// The trailing blanks fill the name to 20 characters and have to stay, as the output is compared
// exactly. A section names its one timekeeper; a single pass prints the range in kRange instead.
const std::string kAnna = "PRIMARY ATTORNEY: 1 ANNA ABEL           ";
const std::string kBruno = "PRIMARY ATTORNEY: 2 BRUNO BECK          ";
const std::string kRange = "PRIMARY ATTORNEY:   1 TO 2";
// The number fills columns 1 to 12, the frequency follows in 13 and the name starts at 15.
const std::string kAcme =
    figures(Line().at(1, "      100.00M ACME TOOLS"), "      1.75", "        180.00");
const std::string kLease =
    figures(Line().at(1, "      100.01M ACME LEASE"), "      2.00", "        400.00");
const std::string kPlant =
    figures(Line().at(1, "      100.02M ACME PLANT"), "      1.00", "        100.00");
const std::string kCore =
    figures(Line().at(1, "      300.00  CORE CAFE"), "      0.50", "         75.00");

// The answers are passed to the report as they stand; expected is the whole output file, all
// sections joined.
struct Case {
  const char* name;
  const char* timekeeperOrder;
  const char* totalsOnly;
  const char* subtotalByClient;
  const char* subtotalsOnly;
  const char* headings;
  std::string expected;
};

// Each case runs under every thread setting and must give the same text, so printing a section on
// another thread may not show in the output.
TEST(FeeSummaryReport, PrintsTheSectionsAndLevelsTheAnswersAskFor) {
  // The totals follow from the fees: Anna has 1.75 + 1.00 = 2.75 hours, Bruno 2.00 + 0.50 = 2.50,
  // and one pass over both 5.25. A subtotal's group is the client number without its decimals, so
  // 100.00 to 100.02 are group 100.
  const Case cases[] = {
      {"sections with subtotals", "Y", "N", "Y", "N", "Y",
       // Anna: both her Acme matters make a subtotal. Bruno: his lone Acme matter and
       // Core get none; the group is named after its first client in his section.
       heading(kAnna) + kAcme + kPlant +
           figures(Line().at(1, "         100 ACME TOOLS"), "      2.75", "        280.00") +
           figures(Line().at(1, "TOTAL:"), "      2.75", "        280.00") + heading(kBruno) +
           kLease + kCore + figures(Line().at(1, "TOTAL:"), "      2.50", "        475.00")},
      {"one pass", "N", "N", "Y", "N", "Y",
       heading(kRange) + kAcme + kLease + kPlant +
           figures(Line().at(1, "         100 ACME TOOLS"), "      4.75", "        680.00") +
           kCore + figures(Line().at(1, "TOTAL:"), "      5.25", "        755.00")},
      {"totals only per section", "Y", "Y", "N", "N", "Y",
       heading(kAnna) + figures(Line().at(1, "TOTAL:"), "      2.75", "        280.00") +
           heading(kBruno) + figures(Line().at(1, "TOTAL:"), "      2.50", "        475.00")},
      {"subtotals only: a lone matter too, Beta without fees not", "N", "N", "Y", "Y", "Y",
       heading(kRange) +
           figures(Line().at(1, "         100 ACME TOOLS"), "      4.75", "        680.00") +
           figures(Line().at(1, "         300 CORE CAFE"), "      0.50", "         75.00") +
           figures(Line().at(1, "TOTAL:"), "      5.25", "        755.00")},
      {"no headings: details only", "N", "N", "Y", "N", "N", kAcme + kLease + kPlant + kCore},
  };
  // Without other threads; with two, Bruno's section printed on one of them; and with
  // too little memory for it there, printed by the report's own thread after all.
  const struct {
    int threads;
    std::size_t aheadBytes;
    int printedAhead;  // in timekeeper order
  } runs[] = {{0, 1 << 20, 0}, {2, 1 << 20, 1}, {2, 100, 0}};
  for (const auto& run : runs)
    for (const Case& c : cases) {
      // Set up before the report starts and kept for this round only, so the next round begins
      // with its own count.
      korva::testing::ReportThreads threads(run.threads);
      // A new firm each time gives the round its own directory, so no output or order file of an
      // earlier run can satisfy the checks.
      FeeFirm firm;
      // This and the -1 below are values that no successful run leaves, so a report that was never
      // reached fails the checks.
      bool finished = false;
      int printedAhead = -1;
      const HeadlessResult r = runHeadless(firm.context, "", [&](Frame& frame) {
        ReportState state(frame);
        state.output.destination = "S";
        // The expected text joins the sections directly, with no form feed between them.
        state.output.formFeed = "N";
        state.output.headings = c.headings;
        state.output.filePrefix = firm.dir.dataPath();
        state.output.reportFileName = "OUT.TXT";
        state.selection.timekeeperOrder = c.timekeeperOrder;
        state.selection.totalsOnly = c.totalsOnly;
        state.selection.subtotalByClient = c.subtotalByClient;
        state.selection.subtotalsOnly = c.subtotalsOnly;
        finished = printFeeSummary(frame, state, {.aheadBytes = run.aheadBytes}, &printedAhead);
        frame.returnToMenu();
      });
      const std::string what = std::string(c.name) + ", threads " + std::to_string(run.threads) +
                               ", memory " + std::to_string(run.aheadBytes);
      // Stops the test here, since the checks below mean little when the program itself failed.
      ASSERT_EQ(r.status, 0) << what << r.errors;
      EXPECT_TRUE(finished) << what;
      EXPECT_EQ(korva::testing::readFile(firm.dir.file("OUT.TXT")), c.expected) << what;
      // Only a later section can be printed ahead. In timekeeper order that is Bruno's; without
      // that order there is a single section and the count stays 0.
      EXPECT_EQ(printedAhead, *c.timekeeperOrder == 'Y' ? run.printedAhead : 0) << what;
      // The order file is temporary and must be gone after every run, including those that used no
      // other threads.
      EXPECT_FALSE(std::filesystem::exists(firm.dir.file("qzord01.key"))) << what;
    }
}

}  // namespace
}  // namespace korva::example
