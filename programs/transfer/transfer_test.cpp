// The transfer program: the selection, the transfer of a whole run, the dialogue and
// the verification list, run headless from key scripts against small firms. Expected
// records and list text are laid out by hand from the layouts and column rules.
#include "transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "base/text.h"
#include "check/check.h"
#include "runtime/program.h"
#include "testing/firm.h"
#include "testing/headless.h"
#include "testing/report_lines.h"

namespace korva::transfer {
namespace {

using korva::testing::bytesOf;
using korva::testing::fileBytes;
using korva::testing::Line;
using korva::testing::readFile;

// The values of one test fee. Several tests fill this by position, so the order of the members is
// part of its use: a member put in between would shift the values of those cases.
struct FeeFields {
  int timekeeper = 1;
  std::string date = "030124";
  char billCode = ' ';
  char status = ' ';
  int transCode = 1;
  int category = 1;
  // Two decimals are implied in all three: the defaults are 1.00 hours at 100.00, which makes
  // 100.00.
  long long hours = 100, rate = 10000, amount = 10000;
  char rcCode = '0', tCode = '0';
  std::vector<std::string> description;
};

// A firm in a temporary directory with the menu context that points at it.
struct Firm {
  // Sets the context a menu would hand to the program. The tests depend on several of these
  // values, so a change here shows up in the expected screens and lists.
  Firm() {
    context.dataPath = data.dir.dataPath();
    context.todayDate = "031524";
    context.clientLabel = "CLIENT";
    context.timekeeperLabel = "ATTORNEY";
    context.clientNumberFormat = 7.2;
    // The test entries and key scripts stay within these three limits: the highest timekeeper used
    // is 12, the highest transaction code 40 and the highest category 11.
    context.highestTimekeeper = 20;
    context.highestTransCode = 50;
    context.highestCategory = 20;
    // The station number is part of the file names the tests look for, "qztver01.dta" and
    // "REPORT01.TXT".
    context.stationNumber = 1;
    // No blank lines above the heading; the test that sets 1 expects exactly one.
    context.topMargin = 0;
    context.printerDevice = data.dir.file("printer.out");
  }

  FileSet& files() { return data.files; }

  // Returns the client's record number, which the other helpers and the selection take. It is not
  // the client number: the first client added may have number 10000 (100.00) and sits in record 1.
  long client(long long number, const std::string& name, char billable = 'B', char frequency = 'M',
              int primary = 1) {
    ClientRecord c;
    c.setClientNumber(number);
    c.setClientName(name);
    c.setSortName(name.substr(0, 8));
    c.setReDescription("RE " + name);
    c.setPrimaryTimekeeper(primary);
    // A frequency of 'I' makes the dialogue refuse the client as INACTIVE.
    c.setCharacter(523, frequency);
    // This has to be the byte that optBillable reads, because the transfer takes its billable rule
    // for the new client from there.
    c.setCharacter(537, billable);
    const long r = appendClient(data.files, c);
    rebuildClientOrder(data.files);
    return r;
  }

  // Appends one fee to the client's chain and returns its record number. The client is read again
  // for each fee, so that the append starts from the count and chain ends on file and not from a
  // copy left over from the fee before.
  long fee(long clientRecord, const FeeFields& s) {
    ClientRecord c = data.files.readClient(clientRecord);
    FeeRecord f;
    f.setClientNumber(c.clientNumber());
    f.setTimekeeperNumber(s.timekeeper);
    f.setEntryDate(s.date);
    f.setBillCode(s.billCode);
    f.setRcCode(s.rcCode);
    f.setTransCode(s.transCode);
    f.setFeeKind('0');
    f.setHours(s.hours);
    f.setAmount(s.amount);
    f.setEntryStatus(s.status);
    f.setTCode(s.tCode);
    f.setRate(s.rate);
    f.setFeeCategory(s.category);
    f.setTransferredFlag(' ');
    // The description goes to its file first, because the fee has to carry the record number of
    // its first line when it is written.
    f.setFirstFeeDesc(appendDescription(data.files, FileId::FeeDesc, s.description));
    return appendFee(data.files, clientRecord, c, f);
  }

  // A cost has no timekeeper, category, hours or rate to set; otherwise this works as the fee
  // helper does, down to the client being read again and the description being written first.
  long cost(long clientRecord, const std::string& date, char billCode, char status, int transCode,
            long long amount, const std::vector<std::string>& description = {}) {
    ClientRecord c = data.files.readClient(clientRecord);
    CostRecord r;
    r.setClientNumber(c.clientNumber());
    r.setEntryDate(date);
    r.setBillCode(billCode);
    r.setRcCode(' ');
    r.setTransCode(transCode);
    r.setEntryKind('0');
    r.setAmount(amount);
    r.setEntryStatus(status);
    r.setTCode('0');
    r.setTransferredFlag(' ');
    r.setCostType('E');
    r.setFirstCostDesc(appendDescription(data.files, FileId::CostDesc, description));
    return appendCost(data.files, clientRecord, c, r);
  }

  // Transaction code n with its first line and further lines in "qztcdesc.dta".
  void code(int n, const std::string& first, const std::vector<std::string>& more = {}) {
    TransactionCodeRecord t;
    t.setTcodeStatus(' ');
    t.setTcodeDescription(first);
    RecordFile& lines = data.files.file(FileId::TransCodeDesc);
    long head = 0;
    // Runs from the last line to the first, so that the record number of the following line is
    // known when a line is written. With two further lines and an empty file, the second goes to
    // record 1 with link 0, the first to record 2 with link 1, and head ends as 2. The index is
    // tested before it is lowered, so an empty list skips the loop and head stays 0.
    for (std::size_t i = more.size(); i-- > 0;) {
      CodeDescriptionLine l;
      l.setDescText(more[i]);
      l.setDescNext(head);
      // One past the last record appends to the file. Records count from 1, which leaves 0 free to
      // mean the end of the lines.
      head = lines.recordCount() + 1;
      lines.write(head, l);
    }
    t.setTcodeFirstDesc(head);
    data.files.file(FileId::TransCode).write(n, t);
  }

  korva::testing::TestFirm data;
  MenuContext context;
};

// The data set passes the integrity check (check/check.h), and every entry up to the
// header marks belongs to a chain.
void expectSound(FileSet& files) {
  // The integrity check of the whole data set first, then the chains in detail.
  const check::Report report = check::checkDataSet(files.dataPath());
  // Any finding fails the test here, warnings included, and the loop goes on so that all of them
  // are shown.
  for (const check::Finding& f : report.findings) ADD_FAILURE() << f.line();
  files.dropCaches();  // a program run wrote through files of its own
  for (const check::Finding& f : check::checkDataSet(files.dataPath()).findings)
    if (!f.warning || f.what == "in no client's chain") ADD_FAILURE() << f.line();
}

// The record numbers in chain order. Entries marked deleted are listed too, since they stay
// linked; a transfer therefore leaves the old client's list as it was and makes the new client's
// longer.
std::vector<long> chainRecords(FileSet& files, long clientRecord) {
  files.dropCaches();
  std::vector<long> out;
  ChainWalk walk = feeChain(files, files.readClient(clientRecord));
  Record r;
  while (walk.next(r)) out.push_back(walk.recordNumber());
  return out;
}

// Everything else keeps its default: codes, timekeepers and categories from 1 to 999, no cut-off
// dates and references up to 9999999. What can still hold an entry back is its status or the
// billable rule.
Selection feesFromTo(long from, long to) {
  Selection s;
  s.oldClientRecord = from;
  s.newClientRecord = to;
  return s;
}

// --- Selecting and transferring a run ----------------------------------------------

TEST(TransferRun, ReferenceRangeCountsTheDeletedThirdEntryAndSkipsIt) {
  Firm firm;
  const long acme = firm.client(10000, "ACME TOOLS");
  const long beta = firm.client(20000, "BETA BAKERY");
  for (int i = 1; i <= 5; ++i) {
    FeeFields s;
    s.amount = 1000 * i;
    s.status = i == 3 ? 'D' : ' ';
    firm.fee(acme, s);
  }
  Selection s = feesFromTo(acme, beta);
  s.firstReference = 2;
  s.lastReference = 4;
  const TransferRun run = transferSelection(firm.files(), s, 2);
  ASSERT_EQ(run.moved.size(), 2u);
  EXPECT_EQ(run.moved[0].reference, 2);
  EXPECT_EQ(run.moved[0].oldRecord, 2);
  EXPECT_EQ(run.moved[0].newRecord, 6);
  EXPECT_EQ(run.moved[0].newCount, 1);
  EXPECT_EQ(run.moved[1].reference, 4);
  EXPECT_EQ(run.moved[1].newRecord, 7);
  EXPECT_EQ(run.moved[1].newCount, 2);
  EXPECT_EQ(run.moved[1].amount, 4000);
  EXPECT_EQ(chainRecords(firm.files(), acme), (std::vector<long>{1, 2, 3, 4, 5}));
  EXPECT_EQ(chainRecords(firm.files(), beta), (std::vector<long>{6, 7}));
  RecordFile& fees = firm.files().file(FileId::Fee);
  const std::string flags = [&] {
    std::string out;
    for (long r = 1; r <= 5; ++r) out += FeeRecord(fees.read(r)).transferredFlag();
    return out;
  }();
  EXPECT_EQ(flags, " Y Y ") << "only entries 2 and 4 are marked transferred";
  EXPECT_EQ(FeeRecord(fees.read(3)).billCode(), ' ') << "the deleted entry stays as it was";
  EXPECT_EQ(firm.files().readClient(acme).feeCount(), 5);
  expectSound(firm.files());
  // One audit line for the run, naming both clients and every entry moved.
  const std::string audit = readFile(firm.data.dir.file("audit.log"));
  EXPECT_EQ(std::count(audit.begin(), audit.end(), '\n'), 1);
  EXPECT_NE(
      audit.find("\"facts\":{\"old client\":\"100.00\",\"new client\":\"200.00\",\"kind\":\"fees\","
                 "\"entries\":\"2\",\"entry\":\"ref 2 record 2 -> 6 amount 20.00\","
                 "\"entry 2\":\"ref 4 record 4 -> 7 amount 40.00\"}"),
      std::string::npos)
      << audit;
}

TEST(TransferRun, NewClientNotBillableTakesOnlyEntriesWithBillCodeOneOrTwo) {
  const struct {
    char billable;
    // Given in the order of the old chain, with the blank code first. The cases for 'B' and for a
    // blank setting are equal because 'N' alone restricts the run.
    std::string moved;  // bill codes of the entries moved
  } kCases[] = {{'N', "12"}, {'B', " 0123"}, {' ', " 0123"}};
  for (const auto& c : kCases) {
    // A new firm for each case, so that no chain holds copies from the case before.
    Firm firm;
    const long acme = firm.client(10000, "ACME TOOLS");
    const long beta = firm.client(20000, "BETA BAKERY", c.billable);
    for (char code : std::string(" 0123")) {
      FeeFields s;
      s.billCode = code;
      firm.fee(acme, s);
    }
    const TransferRun run = transferSelection(firm.files(), feesFromTo(acme, beta), 2);
    std::string moved;
    // The codes are read from the new records, so this checks which entries were chosen and also
    // that the copies keep their bill codes.
    for (const MovedEntry& m : run.moved)
      moved += FeeRecord(firm.files().file(FileId::Fee).read(m.newRecord)).billCode();
    EXPECT_EQ(moved, c.moved) << "billable " << c.billable;
    expectSound(firm.files());
  }
}

TEST(TransferRun, NothingSelectedWritesNothingAndUsesNoNumber) {
  Firm firm;
  const long acme = firm.client(10000, "ACME TOOLS");
  const long beta = firm.client(20000, "BETA BAKERY");
  FeeFields billed;
  billed.status = 'D';
  firm.fee(acme, billed);
  FeeFields unposted;
  unposted.status = 'U';
  firm.fee(acme, unposted);
  const auto before = fileBytes(firm.data.path(FileId::Fee));
  const auto header = fileBytes(firm.data.path(FileId::ClientKey));
  EXPECT_TRUE(transferSelection(firm.files(), feesFromTo(acme, beta), 2).moved.empty());
  EXPECT_EQ(fileBytes(firm.data.path(FileId::Fee)), before);
  EXPECT_EQ(fileBytes(firm.data.path(FileId::ClientKey)), header);
  EXPECT_EQ(readFile(firm.data.dir.file("audit.log")), "") << "no update, no audit line";
  // The run took no transaction number: the next update is the first.
  firm.fee(acme, FeeFields{});
  EXPECT_EQ(transferSelection(firm.files(), feesFromTo(acme, beta), 2).moved.size(), 1u);
  const std::string audit = readFile(firm.data.dir.file("audit.log"));
  EXPECT_NE(audit.find(",\"transaction\":1,\"event\":\"commit\","), std::string::npos) << audit;
}

// Calls the check directly on records built in memory, so no firm or files are needed. Each
// refused case breaks a single rule and meets all the others, which ties a failure to the rule it
// names.
TEST(Selected, EachRangeOfTheSelection) {
  Selection s;
  s.firstCode = 5;
  s.lastCode = 9;
  s.firstTimekeeper = 2;
  s.lastTimekeeper = 3;
  s.firstCategory = 4;
  s.lastCategory = 4;
  // Both dates are included: the first two cases lie exactly on them and must pass.
  s.beginKey = "1240301";  // 03/01/24
  s.endKey = "1240331";    // 03/31/24
  const struct {
    const char* what;
    FeeFields fields;
    bool expected;
  } kCases[] = {
      {"inside every range", {2, "030124", ' ', ' ', 5, 4, 100, 10000, 10000, '0', '0', {}}, true},
      {"last day and last values",
       {3, "033124", ' ', 'P', 9, 4, 100, 10000, 10000, '0', '0', {}},
       true},
      {"status D", {2, "031024", ' ', 'D', 5, 4, 100, 10000, 10000, '0', '0', {}}, false},
      {"status U", {2, "031024", ' ', 'U', 5, 4, 100, 10000, 10000, '0', '0', {}}, false},
      {"code below", {2, "031024", ' ', ' ', 4, 4, 100, 10000, 10000, '0', '0', {}}, false},
      {"code above", {2, "031024", ' ', ' ', 10, 4, 100, 10000, 10000, '0', '0', {}}, false},
      {"timekeeper below", {1, "031024", ' ', ' ', 5, 4, 100, 10000, 10000, '0', '0', {}}, false},
      {"timekeeper above", {4, "031024", ' ', ' ', 5, 4, 100, 10000, 10000, '0', '0', {}}, false},
      {"category other", {2, "031024", ' ', ' ', 5, 5, 100, 10000, 10000, '0', '0', {}}, false},
      {"day before the beginning",
       {2, "022924", ' ', ' ', 5, 4, 100, 10000, 10000, '0', '0', {}},
       false},
      {"day after the end", {2, "040124", ' ', ' ', 5, 4, 100, 10000, 10000, '0', '0', {}}, false},
      {"year 1999 sorts before 2024",
       {2, "031599", ' ', ' ', 5, 4, 100, 10000, 10000, '0', '0', {}},
       false},
  };
  for (const auto& c : kCases) {
    // Hours, rate, rcCode, tCode and description of the case are not copied, since the selection
    // does not read them.
    FeeRecord f;
    f.setTimekeeperNumber(c.fields.timekeeper);
    f.setEntryDate(c.fields.date);
    f.setBillCode(c.fields.billCode);
    f.setEntryStatus(c.fields.status);
    f.setTransCode(c.fields.transCode);
    f.setFeeCategory(c.fields.category);
    // Reference 1 and billable 'B' pass in every case, so they cannot be the reason for a refusal.
    EXPECT_EQ(selected(s, f, 1, 'B'), c.expected) << c.what;
  }
  // Costs have no timekeeper or category; the other ranges apply alike.
  Selection costs = s;
  // The timekeeper and category ranges stay set from the fee cases. The cost below passes because
  // its kind leaves them out.
  costs.kind = EntryKind::Cost;
  CostRecord c;
  c.setEntryDate("031024");
  c.setEntryStatus('P');
  c.setTransCode(5);
  EXPECT_TRUE(selected(costs, c, 1, 'B'));
  // One below the first code, 5, to show that the code range still holds for costs.
  c.setTransCode(4);
  EXPECT_FALSE(selected(costs, c, 1, 'B'));
  // Reference bounds.
  Selection refs;
  // No cut-off is set here, so the fee needs no entry date; its code, timekeeper and category are
  // set to 1, where the default ranges begin.
  refs.firstReference = 2;
  refs.lastReference = 3;
  FeeRecord f;
  f.setTransCode(1);
  f.setTimekeeperNumber(1);
  f.setFeeCategory(1);
  EXPECT_FALSE(selected(refs, f, 1, 'B'));
  EXPECT_TRUE(selected(refs, f, 3, 'B'));
  EXPECT_FALSE(selected(refs, f, 4, 'B'));
}

TEST(TransferListFile, RecordsOfTwentySevenBytesDeletedWithTheList) {
  Firm firm;
  std::string path = firm.data.dir.file("qztver07.dta");
  korva::testing::writeFile(path, "left over from an earlier run");
  {
    TransferList list(firm.files(), "07");
    EXPECT_EQ(fileBytes(path).size(), 0u) << "emptied when the program starts";
    list.append('F', {2, 9, 3, 1, 500}, 10000);
    list.append('C', {12, 9, 13, 10, 500}, 10001);
    // 3 = 0.11b x 2^2; 13 = 0.1101b x 2^4; 10000 = 0.10011100010000b x 2^14;
    // 10001 = 0.10011100010001b x 2^14.
    std::vector<std::uint8_t> expected = bytesOf({'F', 0, 0, 0, 0, 0, 0, 0x40, 0x82});
    for (char ch : std::string("    2    1")) expected.push_back(static_cast<std::uint8_t>(ch));
    for (int b : {0, 0, 0, 0, 0, 0x40, 0x1C, 0x8E})
      expected.push_back(static_cast<std::uint8_t>(b));
    for (int b : {int('C'), 0, 0, 0, 0, 0, 0, 0x50, 0x84})
      expected.push_back(static_cast<std::uint8_t>(b));
    for (char ch : std::string("   12   10")) expected.push_back(static_cast<std::uint8_t>(ch));
    for (int b : {0, 0, 0, 0, 0, 0x44, 0x1C, 0x8E})
      expected.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(fileBytes(path), (std::vector<unsigned char>(expected.begin(), expected.end())));
    // Many at once are written several records a time: each lands in its own turn.
    std::vector<MovedEntry> many;
    for (long i = 1; i <= 600; ++i) many.push_back({i, 20 + i, 700 + i, 1, 100 * i});
    list.appendAll('C', many, 10002);
    ASSERT_EQ(list.count(), 602);
    EXPECT_EQ(fileBytes(path).size(), 602u * 27);
    for (long n : {3L, 258L, 259L, 514L, 602L}) {
      const TransferListRecord r(list.file().read(n));
      EXPECT_EQ(r.listKind(), 'C') << n;
      EXPECT_EQ(r.listOldReference(), n - 2) << n;
      EXPECT_EQ(r.listNewRecord(), 700 + n - 2) << n;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// --- Headless runs ------------------------------------------------------------------

// The program on a key script; a run that leaves keys of its script unread fails.
HeadlessResult run(const MenuContext& context, const std::string& script) {
  return korva::testing::runScript(context, script, vxtransf);
}

// Row n of the screen, counted from 1, without its line break: the start is found by skipping n -
// 1 line breaks, so the screen must have that many rows. The last row may lack a line break; the
// rest of the text is then returned.
std::string row(const std::string& screen, int n) {
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

// Answers from the kind question to the confirmation, all ranges as proposed.
const std::string kAllFees =
    "F<Enter>"
    "<Enter><Enter>"
    "<Enter><Enter>"
    "<Enter><Enter>"
    "<Enter><Enter>"
    "<Enter><Enter>"
    "Y<Enter>";
// Costs skip the timekeeper and category pairs, so three pairs of answers stand between the kind
// and the confirmation where fees have five.
const std::string kAllCosts =
    "C<Enter>"
    "<Enter><Enter>"
    "<Enter><Enter>"
    "<Enter><Enter>"
    "Y<Enter>";

// The list heading on 80 or 132 columns (the page number stays at column 79).
std::string listHeading(int page) {
  // Five printed lines: each Line ends its own line, and the single line break after the first
  // adds a blank one. The page break test counts on this number.
  return Line()
             .at(1, "KORVA TRANSFER TRANSACTIONS VERIFICATION LIST:   03/15/24")
             .at(72, "PAGE:  " + std::to_string(page))
             .str() +
         "\n" + Line().at(38, "H B R").str() +
         Line()
             .at(1, "REF#")
             .at(8, "    CLIENT")
             .at(19, "ATTY")
             .at(24, "CAT    DATE   P C C")
             .at(44, "TCODE    RATE    HOURS      AMOUNT T")
             .str() +
         Line()
             .at(1, "----")
             .at(8, "    ------")
             .at(19, "----")
             .at(24, "---    ----   - - -")
             .at(44, "-----    ----    -----      ------ -")
             .str();
}

struct TwoClientFirm {
  TwoClientFirm() {
    acme = firm.client(10000, "ACME TOOLS");
    beta = firm.client(20000, "BETA BAKERY");
    firm.code(7, "RESEARCH", {"CASE LAW"});
  }
  Firm firm;
  long acme = 0, beta = 0;
};
struct TwoClients : ::testing::Test, TwoClientFirm {};

TEST_F(TwoClients, FeesMovedFromTheMenuFlowAndListedOnEightyColumns) {
  FeeFields research{3, "030124", ' ', ' ', 7, 2, 150, 20000, 30000, '1', '0', {}};
  // Has values where the other fee has none and the reverse. The zeros in its bill code and rcCode
  // are expected as blanks in the list, as is the zero tCode of the first fee, while its tCode '2'
  // is printed in column 79.
  FeeFields bare{12, "030524", '0', 'P', 9, 11, 25, 10000, 2500, '0', '2', {}};
  firm.fee(acme, research);
  firm.fee(acme, bare);
  const HeadlessResult r =
      run(firm.context,
          "100<Enter>200<Enter>" + kAllFees +
              "<Esc>"
              "S<Enter>LIST.TXT<Enter>N<Enter>N<Enter><Enter>"  // no form feed, not shown
              "<Enter>"                                         // OK
              "<Enter>");                                       // key wait
  // Checked first and fatal, because the list file is worth comparing only when the program ran to
  // its end.
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  // The first fee has no description of its own: its code's two lines; the second
  // none at all (code 9 is not on file), so its columns stay empty.
  const std::string expected =
      listHeading(1) +
      Line()
          .at(1, "   1")
          .at(6, "      200.00")
          .at(20, "003")
          .at(24, "  2")
          .at(29, "03/01/24")
          .at(38, " ")
          .at(42, "1")
          .at(45, "  7")
          .at(49, "  200.00")
          .at(57, "     1.50")
          .at(66, "      300.00")
          .str() +
      Line().at(1, "   1").at(6, "      100.00").at(20, "OLD").at(28, "RESEARCH").str() +
      Line().at(28, "CASE LAW").str() + "\n" +
      Line()
          .at(1, "   2")
          .at(6, "      200.00")
          .at(20, "012")
          .at(24, " 11")
          .at(29, "03/05/24")
          .at(38, "P")
          .at(45, "  9")
          .at(49, "  100.00")
          .at(57, "     0.25")
          .at(66, "       25.00")
          .at(79, "2")
          .str() +
      Line().at(1, "   2").at(6, "      100.00").at(20, "OLD").str() + "\n";
  // The whole text is compared, so blank lines, column positions and line ends count as much as
  // the values.
  EXPECT_EQ(readFile(firm.data.dir.file("LIST.TXT")), expected);
  EXPECT_FALSE(std::filesystem::exists(firm.data.dir.file("qztver01.dta")));
  // The two originals are records 1 and 2, so the copies follow as 3 and 4.
  EXPECT_EQ(chainRecords(firm.files(), beta), (std::vector<long>{3, 4}));
  expectSound(firm.files());
}

TEST_F(TwoClients, CostOnOneHundredThirtyTwoColumnsCarriesTheSecondLineOnTheOldLine) {
  // Gives the single blank line at the start of the expected text.
  firm.context.topMargin = 1;
  // Three lines, to show where each goes on the wide list: the first beside the new entry, the
  // second beside the line marked OLD and the third on a line of its own.
  firm.cost(acme, "030224", '2', 'P', 5, 4500, {"LINE ONE", "LINE TWO", "LINE THREE"});
  const HeadlessResult r =
      run(firm.context,
          "100<Enter>200<Enter>" + kAllCosts +
              "<Esc>"
              "S<Enter>LIST.TXT<Enter>Y<Enter>N<Enter><Enter>"  // form feeds: on paper
              "Y<Enter>"                                        // 132 columns
              "<Enter>"                                         // OK
              "<Enter>");                                       // key wait
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  // The form feed at the end belongs to the first "Y" of the script; the lists answered "N" there
  // end without one.
  const std::string expected =
      "\n" + listHeading(1) +
      Line()
          .at(1, "   1")
          .at(6, "      200.00")
          .at(29, "03/02/24")
          .at(38, "P")
          .at(40, "2")
          .at(45, "  5")
          .at(52, "COST/PAYMENT")
          .at(66, "       45.00")
          .at(81, "LINE ONE")
          .str() +
      Line().at(1, "   1").at(6, "      100.00").at(20, "OLD").at(81, "LINE TWO").str() +
      Line().at(81, "LINE THREE").str() + "\n" + "\f";
  EXPECT_EQ(readFile(firm.data.dir.file("LIST.TXT")), expected);
  // Record 1 is the original, which stays in place with changed marks: its bill code goes from '2'
  // to '6', its status from 'P' to 'D', and the transferred flag is set.
  CostRecord left(firm.files().file(FileId::Cost).read(1));
  EXPECT_EQ(left.billCode(), '6');
  EXPECT_EQ(left.entryStatus(), 'D');
  EXPECT_EQ(left.transferredFlag(), 'Y');
  expectSound(firm.files());
}

// Saved as CSV: one row per entry moved, its description lines joined into one field,
// its date in ISO 8601; the form feed and 132-column answers change nothing.
TEST(TransferList, SavedAsCsvHasOneRowPerEntry) {
  const std::string header =
      "KIND,REF#,CLIENT,OLD REF#,OLD CLIENT,ATTY,CAT,DATE,H P,B C,R C,TCODE,T,DESCRIPTION,"
      "RATE,HOURS,AMOUNT\r\n";
  const std::string destination = "<Esc>S<Enter>LIST.CSV<Enter>";
  const struct {
    const char* what;
    std::function<void(TwoClientFirm&)> entries;
    std::string keys;
    std::string rows;
  } cases[] = {
      {"fees",
       [](TwoClientFirm& t) {
         t.firm.fee(t.acme, {3, "030124", ' ', ' ', 7, 2, 150, 20000, 30000, '1', '0', {}});
         t.firm.fee(t.acme, {12, "030524", '0', 'P', 9, 11, 25, 10000, 2500, '0', '2', {}});
       },
       kAllFees + destination + "N<Enter>N<Enter><Enter><Enter><Enter>",
       "fee,1,200.00,1,100.00,003,2,2024-03-01,,,1,7,,RESEARCH CASE LAW,200.00,1.50,300.00\r\n"
       "fee,2,200.00,2,100.00,012,11,2024-03-05,P,,,9,2,,100.00,0.25,25.00\r\n"},
      {"a cost",
       [](TwoClientFirm& t) {
         t.firm.cost(t.acme, "030224", '2', 'P', 5, 4500, {"LINE ONE", "LINE TWO", "LINE THREE"});
       },
       kAllCosts + destination + "Y<Enter>N<Enter><Enter>Y<Enter><Enter><Enter>",
       "cost,1,200.00,1,100.00,,,2024-03-02,P,2,,5,,LINE ONE LINE TWO LINE THREE,,,45.00\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TwoClientFirm t;
    c.entries(t);
    const HeadlessResult r = run(t.firm.context, "100<Enter>200<Enter>" + c.keys);
    ASSERT_EQ(r.status, 0) << r.errors << r.screen;
    EXPECT_EQ(readFile(t.firm.data.dir.file("LIST.CSV")), header + c.rows);
  }
}

TEST_F(TwoClients, MessagesForTheClientsAndTheKind) {
  firm.client(40000, "IDLE INC", 'B', 'I');
  // A fee and no cost for this client, which is why the answer "C" is refused with a message.
  firm.fee(acme, FeeFields{});
  const struct {
    std::string keys;
    int row;
    std::string text;
  } kCases[] = {
      {"300<Enter>", 3, "OLD CLIENT:       300.00         NOT ON FILE"},
      {"100<Enter>", 3, "OLD CLIENT:       100.00         ACME TOOLS"},
      {"100<Enter>", 4, "                                 RE ACME TOOLS"},
      {"100<Enter>100<Enter>", 6, "NEW CLIENT:       100.00         NEW CLIENT SAME AS OLD CLIENT"},
      {"100<Enter>300<Enter>", 6, "NEW CLIENT:       300.00         NOT ON FILE"},
      {"100<Enter>400<Enter>", 6, "NEW CLIENT:       400.00         INACTIVE"},
      {"100<Enter>200<Enter>C<Enter>", 9,
       "FEES OR COSTS/PAYMENTS? (F/C): C       THE CLIENT HAS NO COSTS/PAYMENTS"},
      // Backing out of the new client clears rows 6 and 7 and asks the old one again.
      {"100<Enter>200<Enter>C<Enter><Left><Left>", 6, ""},
  };
  // All cases share one firm. No script gets as far as the confirmation, so none of them changes
  // the data for the next.
  for (const auto& c : kCases) {
    // Each script stops in the middle of the dialogue. The run then ends with its own exit status
    // and leaves the screen as it stood, which is what the rows are read from.
    const HeadlessResult r = run(firm.context, c.keys);
    EXPECT_EQ(r.status, kExitScriptRanOut) << r.errors;
    EXPECT_EQ(row(r.screen, c.row), c.text) << c.keys << "\n" << r.screen;
  }
  // A client without a primary timekeeper is not on file either.
  firm.client(50000, "NOBODY", 'B', 'M', 0);
  const HeadlessResult r = run(firm.context, "500<Enter>");
  EXPECT_EQ(row(r.screen, 3), "OLD CLIENT:       500.00         NOT ON FILE");
  // The refusal sounds the bell once.
  EXPECT_EQ(r.bells, 1);
}

TEST_F(TwoClients, EndingCutOffBeforeTheBeginningIsAskedAgain) {
  firm.fee(acme, FeeFields{});
  const HeadlessResult r =
      run(firm.context,
          "100<Enter>200<Enter>F<Enter><Enter><Enter><Enter><Enter><Enter><Enter>"
          "Y<Enter>031024<Enter>"  // beginning 03/10/24
          "Y<Enter>030124<Enter>"  // ending 03/01/24: refused
          "032024<Enter>");        // ending 03/20/24
  EXPECT_EQ(r.status, kExitScriptRanOut);
  // The refused date was asked again without its Y/N question, so the script goes straight on with
  // 032024, and that date is the one shown.
  EXPECT_EQ(row(r.screen, 13),
            "BEGINNING CUT-OFF DATE: 03/10/24        ENDING CUT-OFF DATE: 03/20/24");
  EXPECT_EQ(row(r.screen, 14), "BEGINNING REF #:       1");
  // One bell for the one refused date; the two accepted dates are silent.
  EXPECT_EQ(r.bells, 1);
}

TEST_F(TwoClients, OkStartsANewPassWithThePreviousAnswers) {
  FeeFields s;
  // Lies between the codes 2 and 40 typed in the first pass, so the fee can move only as long as a
  // later pass keeps a range that includes it.
  s.transCode = 3;
  firm.fee(acme, s);
  const HeadlessResult r = run(firm.context,
                               "100<Enter>200<Enter>F<Enter>2<Enter>40<Enter>"
                               "<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>N<Enter>"
                               "<Left>"  // back from the old client: the screen is drawn again
                               "<Enter><Enter>F<Enter><Enter><Enter><Enter><Enter><Enter><Enter>"
                               "<Enter><Enter><Enter><Enter>Y<Enter>"
                               "ok<Enter>"
                               "<Enter><Enter><Enter>");  // both clients and the kind as before
  EXPECT_EQ(r.status, kExitScriptRanOut) << r.errors;
  EXPECT_EQ(row(r.screen, 3), "OLD CLIENT:       100.00         ACME TOOLS");
  EXPECT_EQ(row(r.screen, 6), "NEW CLIENT:       200.00         BETA BAKERY");
  // The 2 typed in the first pass is proposed again; a fresh start would propose 1.
  EXPECT_EQ(row(r.screen, 10), "BEGINNING TRANS CODE:   2") << r.screen;
  // The messages of a transfer appear in this row, so text left from the pass before would show
  // here.
  EXPECT_EQ(row(r.screen, 16), "") << "the new pass starts on a clean screen";
  // A single copy: the first time through was answered N, the second moved the fee, and the third
  // stops after the kind.
  EXPECT_EQ(chainRecords(firm.files(), beta), (std::vector<long>{2}));
}

TEST_F(TwoClients, PagesOfTwentyLinesOffPaperAndABreakInsideABlock) {
  // Four fees without any description (three lines each), then one with five lines:
  // the heading takes 5 lines, so the fifth block starts at line 17 and its fourth
  // line, the 21st, goes over the page: the rest of the block follows the next heading.
  for (int i = 1; i <= 4; ++i) {
    FeeFields s;
    // This code is not on file, so no text is borrowed from it and each block stays at three
    // lines: the new entry, the old one and a blank.
    s.transCode = 9;
    s.amount = 100 * i;
    firm.fee(acme, s);
  }
  FeeFields described;
  described.transCode = 9;
  described.amount = 500;
  described.description = {"ONE", "TWO", "THREE", "FOUR", "FIVE"};
  firm.fee(acme, described);
  const HeadlessResult r =
      run(firm.context, "100<Enter>200<Enter>" + kAllFees +
                            "<Esc>"
                            "S<Enter>LIST.TXT<Enter>N<Enter>N<Enter><Enter><Enter><Enter>");
  ASSERT_EQ(r.status, 0) << r.errors << r.screen;
  // The line of the new entry. The fees of this test differ in number and amount alone, so the
  // rest is fixed here.
  auto first = [](int n, const std::string& amount) {
    return Line()
        .at(1, "   " + std::to_string(n))
        .at(6, "      200.00")
        .at(20, "001")
        .at(24, "  1")
        .at(29, "03/01/24")
        .at(38, " ")
        .at(45, "  9")
        .at(49, "  100.00")
        .at(57, "     1.00")
        .at(66, amount)
        .str();
  };
  // Returns the Line and not its text, so that the caller can still add a description at column
  // 28.
  auto old = [](int n) {
    return Line().at(1, "   " + std::to_string(n)).at(6, "      100.00").at(20, "OLD");
  };
  std::string expected = listHeading(1);
  for (int i = 1; i <= 4; ++i)
    expected += first(i, "        " + std::to_string(i) + ".00") + old(i).str() + "\n";
  expected += first(5, "        5.00") + old(5).at(28, "ONE").str() + Line().at(28, "TWO").str() +
              Line().at(28, "THREE").str() + listHeading(2) + Line().at(28, "FOUR").str() +
              Line().at(28, "FIVE").str() + "\n";
  EXPECT_EQ(readFile(firm.data.dir.file("LIST.TXT")), expected);
}

TEST_F(TwoClients, NoneSelectedThenNoListAndEscapeAtTheListLeavesWithoutPrinting) {
  // The order matters: the fee with status 'D' is added first and becomes reference 1, and the one
  // that can move is reference 2, outside the range typed below.
  FeeFields billed;
  billed.status = 'D';
  firm.fee(acme, billed);
  firm.fee(acme, FeeFields{});
  // Only the billed fee lies in references 1 to 1: nothing moves, and a run without
  // transfers offers no list.
  const HeadlessResult none =
      run(firm.context,
          "100<Enter>200<Enter>F<Enter><Enter><Enter><Enter><Enter><Enter><Enter>"
          "<Enter><Enter><Enter>1<Enter>Y<Enter>");
  // This script ends while the program still waits for 'OK', so the messages of the run can be
  // read from the screen.
  EXPECT_EQ(none.status, kExitScriptRanOut);
  EXPECT_EQ(row(none.screen, 16), "< TRANSFERRING FEES >              NONE SELECTED");
  EXPECT_EQ(row(none.screen, 18), "TASK COMPLETE - ENTER 'OK' TO CONTINUE...");
  EXPECT_EQ(none.bells, 1);
  const HeadlessResult left =
      run(firm.context,
          "100<Enter>200<Enter>F<Enter><Enter><Enter><Enter><Enter><Enter><Enter>"
          "<Enter><Enter><Enter>1<Enter>Y<Enter><Esc>");
  // The same answers with Esc added. Status 0 shows that the program left without asking anything
  // about a list, as the script has no keys for that.
  EXPECT_EQ(left.status, 0) << left.errors;
  EXPECT_EQ(row(left.screen, 15), "                             ...RELOADING MENU...");
  EXPECT_TRUE(chainRecords(firm.files(), beta).empty());
  // The second fee moves; Esc at the list's first question prints nothing.
  const HeadlessResult moved = run(firm.context, "100<Enter>200<Enter>" + kAllFees + "<Esc><Esc>");
  EXPECT_EQ(moved.status, 0) << moved.errors;
  EXPECT_EQ(row(moved.screen, 15), "                             ...RELOADING MENU...");
  // Record 3 follows the two originals, so the runs before this one added no record.
  EXPECT_EQ(chainRecords(firm.files(), beta), (std::vector<long>{3}));
  EXPECT_FALSE(std::filesystem::exists(firm.data.dir.file("qztver01.dta")));
  // No report file either: Esc at the first question ends the offer before any output is made.
  EXPECT_FALSE(std::filesystem::exists(firm.data.dir.file("REPORT01.TXT")));
}

TEST_F(TwoClients, BackingOutReturnsToTheQuestionAnsweredBefore) {
  firm.fee(acme, FeeFields{});
  // Without a cost entry the program would refuse "C" in the second script.
  firm.cost(acme, "030224", ' ', 'P', 1, 100);
  // Fees with both cut-off dates: from OK back to the ending date (one was given),
  // from its month back to its Y/N question and on to the beginning date; then no
  // ending date, and back from the first reference to that Y/N question.
  const HeadlessResult fees =
      run(firm.context,
          "100<Enter>200<Enter>F<Enter><Enter><Enter><Enter><Enter><Enter><Enter>"
          "Y<Enter>031024<Enter>Y<Enter>032024<Enter><Enter><Enter>"
          "<Left><Left><Left>033124<Enter>"  // OK -> ending ref -> beginning ref -> ending date
          "<Left><Left><Left>"  // beginning ref -> ending date -> its Y/N -> beginning date
          "030524<Enter>N<Enter><Left><Enter>");
  EXPECT_EQ(fees.status, kExitScriptRanOut) << fees.errors;
  // The second beginning date has replaced 03/10/24, and no trace is left of the ending dates
  // 03/20/24 and 03/31/24 given before the answer N.
  EXPECT_EQ(row(fees.screen, 13),
            "BEGINNING CUT-OFF DATE: 03/05/24        ENDING CUT-OFF DATE? (Y/N): N");
  EXPECT_EQ(row(fees.screen, 14), "BEGINNING REF #:       1                ENDING REF #: 9999999");
  // Costs: no timekeeper or category rows; back from the cut-off question to the
  // ending code, and from the beginning code to the kind.
  const HeadlessResult costs = run(firm.context,
                                   "100<Enter>200<Enter>F<Enter><Enter><Enter><Left><Left><Left>"
                                   "C<Enter><Enter><Enter><Left>7<Enter>");
  EXPECT_EQ(costs.status, kExitScriptRanOut) << costs.errors;
  // The first three Left keys lead from the timekeeper question over the ending and the beginning
  // code to the kind, where C replaces F.
  EXPECT_EQ(row(costs.screen, 9), "FEES OR COSTS/PAYMENTS? (F/C): C");
  // The 7 was typed after going back from the cut-off question, and the beginning code kept its 1.
  EXPECT_EQ(row(costs.screen, 10),
            "BEGINNING TRANS CODE:   1               ENDING TRANS CODE:   7");
  // Fees use this row and the next for timekeeper and category. The script had reached the
  // timekeeper question before it changed to costs, so what was drawn there must be gone.
  EXPECT_EQ(row(costs.screen, 11), "");
  EXPECT_EQ(row(costs.screen, 12), "");
  EXPECT_EQ(row(costs.screen, 13), "BEGINNING CUT-OFF DATE? (Y/N): N");
}

// Cutting the three known words to four characters would give ATTO, ACCO and TIME, so they need
// headings of their own. LAWYER is cut to LAWY, and CPA, shorter than four, stays whole.
TEST(TimekeeperHeading, TheThreeWordsAndAnyOtherLabel) {
  const std::pair<const char*, const char*> kCases[] = {{"ATTORNEY", "ATTY"},
                                                        {"ACCOUNTANT", "ACCT"},
                                                        {"TIMEKEEPER", "TMKR"},
                                                        {"LAWYER", "LAWY"},
                                                        {"CPA", "CPA"}};
  for (const auto& [label, heading] : kCases) EXPECT_EQ(timekeeperHeading(label), heading);
}

}  // namespace
}  // namespace korva::transfer
