#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "testing/csv.h"
#include "testing/firm.h"
#include "testing/golden.h"
#include "testing/headless.h"

namespace korva::testing {
namespace {

// Reads keys until "e", then goes back to the menu.
void untilE(Frame& f) {
  // Nothing but 'e' ends this loop, so with the script "ab" it is readKey that must break out once
  // the keys are used up.
  while (f.readKey().code != 'e') {
  }
  f.returnToMenu();
}

TEST(RunScript, KeysLeftOverFailTheTest) {
  // The loop eats a, b and e, so <Enter> and x are left, and the failure text quotes them in
  // script notation.
  EXPECT_NONFATAL_FAILURE(runScript(MenuContext{}, "abe<Enter>x", untilE),
                          "keys of its script unread: <Enter>x");
  HeadlessResult allowed = runScript(MenuContext{}, "ae<Enter>", untilE, Leftover::Allowed);
  EXPECT_EQ(allowed.status, kExitMenu);
  EXPECT_EQ(allowed.keysLeft, "<Enter>");
  HeadlessResult exact = runScript(MenuContext{}, "abe", untilE);
  EXPECT_EQ(exact.keysLeft, "");
  HeadlessResult short_ = runScript(MenuContext{}, "ab", untilE);
  EXPECT_EQ(short_.status, kExitScriptRanOut);
}

TEST(ParseCsv, ReadsQuotedFieldsAndRefusesWhatIsNotRfc4180) {
  const auto table = parseCsv("A,\"B,1\",\"say \"\"hi\"\"\"\r\n,\"two\r\nlines\",\r\n");
  ASSERT_TRUE(table);
  EXPECT_EQ(*table, (CsvTable{{"A", "B,1", "say \"hi\""}, {"", "two\r\nlines", ""}}));
  for (const char* bad : {"A,B\n", "A,B", "A,\"B\r\n", "A,B\"C\r\n", "\"A\"B\r\n", "A,"}) {
    std::string error;
    EXPECT_FALSE(parseCsv(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(TestFirm, NamedFieldsLandInTheirRecordsAndChainsKeepTheirOrder) {
  TestFirm firm;
  firm.timekeeper(2, "BECK, BRUNO", "BBE");
  const long acme =
      firm.client({.number = 10001, .name = "acme tools", .primary = 2, .billingFrequency = 'Q'});
  firm.fee(acme, {.timekeeper = 2, .date = "031524", .hours = 150, .amount = 15000, .status = 'D'});
  firm.fee(acme, {.amount = 700, .more = [](FeeRecord& f) { f.setFeeCategory(4); }});
  firm.cost(acme, {.kind = '1', .amount = 5000});
  firm.ledger(acme, {.date = "020124", .feesBilled = 15000, .feesDue = 9000, .progress = 'P'});
  firm.ledger(acme, {.type = 'W', .amount = -250});
  firm.finish();

  ClientRecord c = firm.files.readClient(acme);
  EXPECT_EQ(c.clientNumber(), 10001);
  // The sort name was derived from "acme tools": capitals, cut to eight characters.
  EXPECT_EQ(c.sortName(), "ACME TOO");
  EXPECT_EQ(c.primaryTimekeeper(), 2);
  EXPECT_EQ(c.optBillingFrequency(), 'Q');
  EXPECT_EQ(c.feeCount(), 2);
  EXPECT_EQ(TimekeeperRecord(firm.files.file(FileId::Timekeeper).read(2)).timekeeperInitials(),
            "BBE");

  std::vector<FeeRecord> fees;
  // Walks from the client's first fee along the next pointers, so the order of the two fees is
  // proved by the links, not by their record numbers.
  ChainWalk walk(firm.files.file(FileId::Fee), c.firstFee(), fee::kNextFee);
  for (Record r; walk.next(r);) fees.emplace_back(r);
  ASSERT_EQ(fees.size(), 2u);
  EXPECT_EQ(fees[0].entryDate(), "031524");
  EXPECT_EQ(fees[0].hours(), 150);
  EXPECT_EQ(fees[0].entryStatus(), 'D');
  EXPECT_EQ(fees[1].amount(), 700);
  EXPECT_EQ(fees[1].feeCategory(), 4);
  EXPECT_EQ(fees[1].clientNumber(), 10001);

  EXPECT_TRUE(CostRecord(firm.files.file(FileId::Cost).read(c.firstCost())).isPayment());
  LedgerRecord bill(firm.files.file(FileId::Ledger).read(c.firstLedger()));
  EXPECT_TRUE(bill.isBill());
  EXPECT_EQ(bill.feesDue(), 9000);
  EXPECT_EQ(bill.progressBill(), 'P');
  LedgerRecord adjustment(firm.files.file(FileId::Ledger).read(bill.nextLedger()));
  EXPECT_EQ(adjustment.adjustmentAmount(), -250);
  EXPECT_EQ(positionByNumber(firm.files, 10001), acme);
  // The lookup key is just the start of the stored sort name "ACME TOO".
  EXPECT_EQ(positionByName(firm.files, "ACME"), acme);
}

TEST(GoldenFirm, SetUpLinesBuildTheFirmAndFaultsNameTheirLine) {
  TestFirm firm;
  const auto changes = buildFirm(firm,
                                 "# a comment\n"
                                 "context highestTimekeeper=4 firmName=\"SMITH & CO\"\n"
                                 "client number=10001 name=\"ACME \\\"A\\\" TOOLS\" primary=2\n"
                                 "fee client=1 hours=150 amount=-300 status=D\n");
  // firmName comes first here though the set-up line gives it second.
  EXPECT_EQ(changes, (std::vector<std::string>{"firmName = SMITH & CO", "highestTimekeeper = 4"}));
  const ClientRecord c = firm.files.readClient(1);
  EXPECT_EQ(c.clientName().substr(0, 16), "ACME \"A\" TOOLS  ");
  EXPECT_EQ(c.primaryTimekeeper(), 2);
  const FeeRecord f(firm.files.file(FileId::Fee).read(c.firstFee()));
  EXPECT_EQ(f.amount(), -300);
  EXPECT_EQ(f.entryStatus(), 'D');

  struct Case {
    const char* setup;
    const char* message;
  };
  const Case kCases[] = {
      {"fee client=1 amount=5", "firm.txt line 1: client=1 names no client given before it"},
      {"client number=1O", "firm.txt line 1: number=1O is not a whole number"},
      {"\nclient nmae=ACME", "firm.txt line 2: no field \"nmae\" for client"},
      {"widget a=1", "firm.txt line 1: no entry kind \"widget\""},
      {"client name=\"ACME", "firm.txt line 1: a quoted value of name is not closed"},
      {"client number=1\nfee client=1 status=DD",
       "firm.txt line 2: status=\"DD\" is not one character"},
      {"client number=1 number=2", "firm.txt line 1: \"number\" given twice"},
      {"timekeeper name=X", "firm.txt line 1: timekeeper needs n="},
  };
  for (const Case& bad : kCases) {
    // A fresh firm for each case, so entries made before a fault do not reach the next one.
    TestFirm other;
    try {
      buildFirm(other, bad.setup);
      ADD_FAILURE() << "accepted: " << bad.setup;
    } catch (const CaseError& e) {
      EXPECT_EQ(std::string(e.what()), bad.message);
    }
  }
}

}  // namespace
}  // namespace korva::testing
