// The billing statement options: the checks of the options form, the bytes of client
// records after a single and a range update, and the list of changes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/layouts.h"
#include "options.h"
#include "testing/files.h"
#include "testing/firm.h"
#include "testing/headless.h"
#include "testing/report_lines.h"

namespace korva::options {
namespace {

using testing::Line;
using testing::runScript;
using testing::TestFirm;

// Offsets 521-545 of a client record: PB CS BF AT PD FC(3) PI FT SI ET PA AT FD CC BN
// TI BT FF SF FP FR EF AF.
constexpr const char* kInitial = "NNMND10 Y0S010YNBNNDEDTSS";
constexpr const char* kInactive = "NNIND10 Y0S010YNBNNDEDTSS";
static_assert(std::char_traits<char>::length(kInitial) == 25);

long addClient(TestFirm& firm, long long number, const std::string& name, int primary,
               const char* options, const char* mark) {
  return firm.client(
      {.number = number, .name = name, .primary = primary, .more = [=](ClientRecord& c) {
         for (std::size_t i = 0; i < 25; ++i) c.setCharacter(521 + i, options[i]);
         c.setStatementUpdateMark(mark);
       }});
}

// Record n of qzclient.dta as it lies on disk.
std::vector<std::uint8_t> recordBytes(TestFirm& firm, long n) {
  const auto file = testing::fileBytes(firm.path(FileId::Client));
  const auto from = file.begin() + (n - 1) * static_cast<long>(client::kLength);
  return {from, from + static_cast<long>(client::kLength)};
}

// The record with bytes 521-545 replaced by `options`.
std::vector<std::uint8_t> withOptions(std::vector<std::uint8_t> bytes, const char* options) {
  for (std::size_t i = 0; i < 25; ++i) bytes[521 + i] = static_cast<std::uint8_t>(options[i]);
  return bytes;
}

std::string enters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<Enter>";
  return s;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The legend page of a range list (topMargin 2, the attorney label), without its
// closing form feed.
std::string legendText() {
  std::string legend;
  for (int i = 0; i < 14; ++i) legend += "\n";
  legend += Line().at(23, "*** BILLING STATEMENT OPTIONS ***").str() + "\n";
  const std::pair<std::string, std::string> names[] = {
      {"PB - PROGRESS BILLING", "CS - COVER STATEMENT"},
      {"BF - BILLING FREQUENCY", "AT - ARCHIVE TRANSACTIONS"},
      {"PD - PRINT PAST DUE", "FC - FINANCE CHARGE"},
      {"PI - PRINT INITIALS", "FT - FEE SALES TAX"},
      {"SI - STATEMENT/INVOICE FORMAT", "ET - EXPENSE SALES TAX"},
      {"PA - PAYMENT ALLOCATION METHOD", "AT - ADVANCE SALES TAX"},
      {"FD - PRINT FEE DATE", "CC - COMBINE CLIENT FILES"},
      {"BN - BILLABLE/NON-BILLABLE", "TI - TRUST INTEGRATION"},
      {"BT - BILLTO", ""},
      {"FF - FEE FORMAT CODE", "SF - FEE SUBTOTAL FORMAT CODE"},
      {"FP - PARAGRAPH FORMAT", "FR - FEE RECAP CODE"},
      {"EF - EXPENSE FORMAT CODE", "AF - ADVANCE FORMAT CODE"}};
  for (const auto& [left, right] : names) {
    Line l;
    l.at(10, left);
    if (!right.empty()) l.at(43, right);
    legend += l.str();
  }
  legend +=
      "\n" + Line().at(16, "*** FORMAT CODE VALUES (for FF,EF,AF,SF,FR,FP above) ***").str() + "\n";
  legend += Line()
                .at(1, "FEE: D-detail desc,total amount")
                .at(43, "EXP/ADV: S-subtotal trans codes")
                .str();
  legend +=
      Line().at(6, "E-detail desc,total time & amount").at(52, "X-summary desc,total amount").str();
  legend +=
      Line().at(6, "T-detail desc,time,total time & amount").at(52, "Y-description & amount").str();
  legend += Line().at(6, "A-detail desc,amount,total amount").at(52, "N-don't bill costs").str();
  legend += Line().at(6, "B-desc,time,amount & totals").str();
  legend += Line().at(6, "P-progress billing (desc only)").at(46, "FEE SUBTOTAL: E-attorney").str();
  legend += Line().at(6, "C-contingency (desc & time)").at(60, "T-transaction code").str();
  legend += Line().at(6, "X-summary desc,total amount").at(60, "C-category").str();
  legend += Line().at(6, "Z-summary desc,total time & amount").at(60, "N-no subtotaling").str();
  legend += Line().at(6, "N-don't bill fees").str();
  legend += Line().at(46, "FEE RECAP: T-attorney").str();
  legend += Line().at(1, "PARAGRAPH FORMAT: D-date").at(57, "R-rate").str();
  legend += Line().at(19, "T-total").at(57, "B-both attorney & rate").str();
  legend += Line().at(19, "N-no paragraph format").at(57, "S-name & hours only").str();
  legend += Line().at(57, "L-attorney level").str();
  legend += Line().at(57, "N-no recap").str();

  return legend;
}

// A page heading of the list of changes (80 columns, topMargin 2, 03/15/24).
std::string headingText(int page) {
  std::string text = "\n\n";
  text += Line()
              .at(1, "KORVA BILLING STATEMENT OPTIONS SELECTED - 03/15/24")
              .at(72, "PAGE:" + padLeft(std::to_string(page), 4))
              .str();
  text += "\n";
  text += Line().at(34, "P C B A P F   P F S E P A F C B T B F S F F E A").str();
  text += Line()
              .at(1, "      CLIENT")
              .at(14, "NAME")
              .at(34, "B S F T D C   I T I T A T D C N I T F F P R F F")
              .str();
  text += Line()
              .at(1, "      ------")
              .at(14, "----")
              .at(34, "- - - - - -   - - - - - - - - - - - - - - - - -")
              .str();
  return text;
}

std::string clientLine(const char* number, const char* name, const char* values) {
  return Line().at(1, number).at(14, name).at(34, values).str();
}

TEST(OptionChecks, RefusedAndStoredValues) {
  MenuContext ctx;
  ctx.feeTaxFlag = "N";
  ctx.expenseTaxFlag = "Y";
  ctx.advanceTaxFlag = "N";
  struct Case {
    Mode mode;
    std::size_t row;
    std::string entry;
    std::string paragraph, feeDates;  // the form's other values
    std::string mark;                 // single mode: the client's update mark (PB stored "N")
    std::string message;              // "" = accepted
    std::string stored;
  };
  const std::string invalid = "INVALID STATEMENT OPTION";
  const Case cases[] = {
      {Mode::Single, kFinanceCharge, "007", "D", "Y", "", "", "7  "},
      {Mode::Single, kFinanceCharge, "N", "D", "Y", "", "", "N  "},
      {Mode::Single, kFinanceCharge, "0", "D", "Y", "", "", "0  "},
      {Mode::Single, kFinanceCharge, "0.5", "D", "Y", "", invalid, ""},
      {Mode::Single, kFinanceCharge, "", "D", "Y", "", invalid, ""},
      {Mode::Range, kFinanceCharge, "", "D", "Y", "", "", "   "},
      {Mode::Single, kProgressBilling, "Y", "D", "Y", "",
       "* You must UPDATE STATEMENTS before changing this field.", ""},
      {Mode::Single, kProgressBilling, "N", "D", "Y", "", "", "N"},
      {Mode::Single, kProgressBilling, "Y", "D", "Y", "UPDATE", "", "Y"},
      {Mode::Range, kProgressBilling, "Y", "D", "Y", "", "", "Y"},
      {Mode::Range, kBillingFrequency, "I", "D", "Y", "",
       "You cannot make a range of clients INACTIVE", ""},
      {Mode::Single, kBillingFrequency, "I", "D", "Y", "", "", "I"},
      {Mode::Single, kBillingFrequency, "1", "D", "Y", "", invalid, ""},
      {Mode::Single, kFeeTax, "3", "D", "Y", "", "SYSTEM NOT CONFIGURED FOR FEE SALES TAX", ""},
      {Mode::Single, kFeeTax, "0", "D", "Y", "", "", "0"},
      {Mode::Single, kFeeTax, "", "D", "Y", "", "", " "},
      {Mode::Single, kExpenseTax, "3", "D", "Y", "", "", "3"},
      {Mode::Single, kAdvanceTax, "9", "D", "Y", "", "SYSTEM NOT CONFIGURED FOR ADVANCE SALES TAX",
       ""},
      {Mode::Single, kAdvanceTax, "A", "D", "Y", "", invalid, ""},
      {Mode::Single, kParagraphFormat, "T", "D", "Y", "",
       "PARAGRAPH FORMAT CANNOT BE SET TO 'T' IF PRINTING DATES ON FEES", ""},
      {Mode::Single, kParagraphFormat, "T", "D", "N", "", "", "T"},
      {Mode::Single, kPrintFeeDates, "Y", "T", "N", "",
       "FEE DATES CANNOT BE PRINTED IF PARAGRAPH FORMAT IS SET TO 'T'", ""},
      {Mode::Single, kPrintFeeDates, "N", "T", "Y", "", "", "N"},
      {Mode::Single, 10, "6", "D", "Y", "", invalid, ""},  // PA 1-5
      {Mode::Single, 10, "5", "D", "Y", "", "", "5"},
      {Mode::Single, kFeeFormat, "Q", "D", "Y", "", invalid, ""},
      {Mode::Single, kFeeFormat, "Z", "D", "Y", "", "", "Z"},
      {Mode::Single, 18, "D", "D", "Y", "", invalid, ""},  // SF: E T C N
      {Mode::Single, 20, "L", "D", "Y", "", "", "L"},      // FR
      {Mode::Single, 22, "T", "D", "Y", "", invalid, ""},  // AF: S X Y N
      {Mode::Single, 16, "D", "D", "Y", "", "", "D"},      // BT: Y D N
      {Mode::Single, 8, "X", "D", "Y", "", invalid, ""},   // SI: I S
      {Mode::Range, 14, "", "D", "Y", "", "", " "},
      {Mode::Single, 14, "", "D", "Y", "", invalid, ""},
  };
  for (const Case& c : cases) {
    OptionValues form;
    form[kParagraphFormat] = c.paragraph;
    form[kPrintFeeDates] = c.feeDates;
    CheckContext check{c.mode, &ctx, "N", c.mark};
    std::string value = c.entry;
    const auto refusal = checkOption(c.row, value, form, check);
    SCOPED_TRACE("row " + std::to_string(c.row + 1) + " entry \"" + c.entry + "\"");
    EXPECT_EQ(refusal.value_or(""), c.message);
    if (!refusal) {
      EXPECT_EQ(value, c.stored);
    }
  }
}

TEST(OptionChecks, TaxRateTextBesideTheCode) {
  MenuContext ctx;
  ctx.taxRates[3] = 0.0825;
  ctx.taxRates[4] = 0.06;
  EXPECT_EQ(taxRateText(ctx, " "), "            ");
  EXPECT_EQ(taxRateText(ctx, "0"), "(nontaxable)");
  EXPECT_EQ(taxRateText(ctx, "3"), " 8.250 %    ");
  EXPECT_EQ(taxRateText(ctx, "4"), " 6.000 %    ");
}

TEST(SingleClient, OnlyTheOptionBytesChange) {
  TestFirm firm;
  firm.timekeeper(1, "ANNA ABEL");
  const long a = addClient(firm, 10001, "ACME TOOLS", 1, kInitial, "UPDATE");
  const long b = addClient(firm, 10002, "BRIGHT LEDGER", 1, kInitial, "");
  firm.finish();
  const auto beforeA = recordBytes(firm, a);
  const auto beforeB = recordBytes(firm, b);
  const std::string keys =
      "<Enter><Enter><Enter>"  // one client at a time, no list, OK
      "100.01<Enter>"          // the client
      "Y<Enter>S<Enter>q<Enter>" +
      enters(2) + "0.5<Enter>007<Enter>" +  // finance charge: refused, then 7
      enters(6) + "N<Enter>" + enters(6) + "T<Enter>" + enters(3) +
      "<Enter>"        // OK
      "<Esc><Enter>";  // END
  const HeadlessResult r = runScript(firm.context, keys, vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(r.bells, 1);
  EXPECT_EQ(recordBytes(firm, a), withOptions(beforeA, "YSQND7  Y0S010NNBNNDETTSS"));
  EXPECT_EQ(recordBytes(firm, b), beforeB);
}

// A refused entry left by back-up or Esc: the row shows what is stored, and the
// refusal's message does not stay for the next question.
TEST(SingleClient, ARefusedEntryLeftBehindShowsWhatIsStored) {
  TestFirm firm;
  firm.timekeeper(1, "ANNA ABEL");
  addClient(firm, 10001, "ACME TOOLS", 1, kInitial, "");  // no update mark
  firm.finish();
  struct Case {
    const char* what;
    std::string keys;
    std::size_t row, column;  // the option's entry, from 1
    char stored;
    const char* row20;
  };
  const Case cases[] = {
      {"progress billing refused, back to the client prompt", "Y<Enter><Bksp>", 7, 31, 'N', ""},
      {"paragraph format refused, Esc to the confirmation", enters(19) + "X<Enter><Esc>", 18, 22,
       'D', "OK? (Y/N): Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeadlessResult r =
        runScript(firm.context, "<Enter><Enter><Enter>100.01<Enter>" + c.keys, vxselpas);
    EXPECT_EQ(r.status, kExitScriptRanOut) << r.errors;
    EXPECT_EQ(r.bells, 1);
    std::vector<std::string> rows;
    std::istringstream in(r.screen);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[c.row - 1].at(c.column - 1), c.stored) << rows[c.row - 1];
    EXPECT_EQ(rows[19], c.row20);
  }
}

TEST(SingleClient, StepsPassOverAClientWithoutPrimaryAndRunOffTheChain) {
  TestFirm firm;
  firm.timekeeper(1, "ANNA ABEL");
  addClient(firm, 10001, "ACME TOOLS", 1, kInitial, "");
  addClient(firm, 10002, "BRIGHT LEDGER", 0, kInitial, "");
  addClient(firm, 10003, "CORNER CAFE", 1, kInitial, "");
  firm.finish();
  // F4 shows the first client, F4 again passes over 100.02, a third F4 runs off the
  // chain; 100.02 typed is not on file.
  const HeadlessResult r = runScript(firm.context, "<Enter><Enter><Enter><F4><F4><F4>100.02<Enter>",
                                     vxselpas, testing::Leftover::Allowed);
  EXPECT_EQ(r.status, kExitScriptRanOut);
  EXPECT_EQ(r.bells, 2);
  EXPECT_NE(r.screen.find("CLIENT:      100.02               NAME: NOT ON FILE"), std::string::npos)
      << r.screen;
}

TEST(RangeOfClients, OptionsStoredClientByClientAndListed) {
  TestFirm firm;
  firm.timekeeper(1, "ANNA ABEL");
  const long a = addClient(firm, 10001, "ACME TOOLS", 1, kInitial, "UPDATE");
  const long b = addClient(firm, 10002, "BRIGHT LEDGER PARTNERSHIP LLC", 1, kInitial, "");
  const long c = addClient(firm, 10003, "CORNER CAFE", 1, kInactive, "UPDATE");
  const long d = addClient(firm, 10004, "DORMANT", 0, kInitial, "UPDATE");
  const long e = addClient(firm, 20000, "ELSEWHERE", 1, kInitial, "UPDATE");
  firm.finish();
  std::vector<std::vector<std::uint8_t>> before;
  for (long n : {a, b, c, d, e}) before.push_back(recordBytes(firm, n));
  const std::string keys =
      "Y<Enter>100<Enter>199.99<Enter><Enter>"  // range 100.00-199.99, every frequency
      "Y<Enter>N<Enter><Enter>"                 // a list, 80 columns, OK
      "Y<Enter><Enter>I<Enter>B<Enter>" +
      enters(2) + "007<Enter>" + enters(17) +
      "<Enter>"  // OK
      "<Esc>";   // leave at row 1 of the range form
  const HeadlessResult r = runScript(firm.context, keys, vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(recordBytes(firm, a), withOptions(before[0], "YNBND7  Y0S010YNBNNDEDTSS"));
  EXPECT_EQ(recordBytes(firm, b), withOptions(before[1], "NNBND7  Y0S010YNBNNDEDTSS"));
  EXPECT_EQ(recordBytes(firm, c), withOptions(before[2], "YNIND7  Y0S010YNBNNDEDTSS"));
  EXPECT_EQ(recordBytes(firm, d), before[3]);
  EXPECT_EQ(recordBytes(firm, e), before[4]);

  std::string page = headingText(1);
  page +=
      clientLine("      100.01", "ACME TOOLS", "Y N B N D 7   Y 0 S 0 1 0 Y N B N N D E D T S S");
  page += clientLine("      100.02", "BRIGHT LEDGER PARTN",
                     "N N B N D 7   Y 0 S 0 1 0 Y N B N N D E D T S S");
  page +=
      clientLine("      100.03", "CORNER CAFE", "Y N I N D 7   Y 0 S 0 1 0 Y N B N N D E D T S S");
  const std::string legend = legendText();
  EXPECT_EQ(firm.read("printer.out"), crlf(legend) + "\f" + crlf(page) + "\f");

  const std::string audit = firm.read("audit.log");
  EXPECT_NE(audit.find("\"clients changed\":\"3\""), std::string::npos) << audit;
  EXPECT_EQ(std::count(audit.begin(), audit.end(), '\n'), 1);
}

// A single client's list, then a range list in the same run: the legend page ends its
// sheet, and the range's lines start a page of their own, with its heading.
TEST(ChangeList, ARangeListAfterASingleClientsStartsAPageAfterTheLegend) {
  TestFirm firm;
  firm.timekeeper(1, "ANNA ABEL");
  addClient(firm, 10001, "ACME TOOLS", 1, kInitial, "");
  addClient(firm, 10002, "BRIGHT LEDGER", 1, kInitial, "");
  firm.finish();
  const std::string keys =
      "<Enter>Y<Enter>N<Enter><Enter>"          // one client at a time, a list, 80 columns, OK
      "100.01<Enter><Esc><Enter>"               // the client, its options as they are, OK
      "<Bksp>"                                  // back to the range form
      "Y<Enter>100<Enter>199.99<Enter><Enter>"  // a range, every frequency
      "<Enter><Enter>"                          // the list again, OK
      "<Esc><Enter>"                            // every option as it is, OK
      "<Esc>";                                  // leave
  const HeadlessResult r = runScript(firm.context, keys, vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  const char* kValues = "N N M N D 10  Y 0 S 0 1 0 Y N B N N D E D T S S";
  const std::string single = headingText(1) + clientLine("      100.01", "ACME TOOLS", kValues);
  const std::string range = headingText(2) + clientLine("      100.01", "ACME TOOLS", kValues) +
                            clientLine("      100.02", "BRIGHT LEDGER", kValues);
  EXPECT_EQ(firm.read("printer.out"),
            crlf(single) + "\f" + crlf(legendText()) + "\f" + crlf(range) + "\f");
}

TEST(RangeOfClients, SpecificFrequencySelectsInactiveClientsAndBlankOptionsKeepBytes) {
  TestFirm firm;
  firm.timekeeper(1, "ANNA ABEL");
  const long a = addClient(firm, 10001, "ACME TOOLS", 1, kInitial, "UPDATE");
  const long c = addClient(firm, 10003, "CORNER CAFE", 1, kInactive, "");
  firm.finish();
  const auto beforeA = recordBytes(firm, a);
  const auto beforeC = recordBytes(firm, c);
  RangeSelection range{0, 999999, 1, 'I'};
  OptionValues form;
  form[kBillingFrequency] = "B";
  HeadlessResult r = runScript(firm.context, "", [&](Frame& frame) {
    frame.context().dataPath = firm.dataPath();
    const auto listed = updateRange(frame, firm.files, range, form);
    EXPECT_EQ(listed, std::vector<long>{c});
  });
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(recordBytes(firm, a), beforeA);
  EXPECT_EQ(recordBytes(firm, c), withOptions(beforeC, "NNBND10 Y0S010YNBNNDEDTSS"));

  // Every option blank: each selected client is listed and keeps its bytes.
  range = {0, 999999, 3, 'N'};
  r = runScript(firm.context, "", [&](Frame& frame) {
    const auto listed = updateRange(frame, firm.files, range, OptionValues{});
    EXPECT_EQ(listed, (std::vector<long>{a, c}));
  });
  EXPECT_EQ(recordBytes(firm, a), beforeA);
}

}  // namespace
}  // namespace korva::options
