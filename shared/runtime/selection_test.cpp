#include "runtime/selection.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "runtime/editor_test_support.h"
#include "runtime/report.h"

namespace korva {
namespace {

using fieldtest::cellsAt;
using fieldtest::RecordingTerminal;
using fieldtest::typed;

MenuContext testContext() {
  MenuContext ctx;
  ctx.todayDate = "031524";
  ctx.clientLabel = "CLIENT";        // L = 6
  ctx.timekeeperLabel = "ATTORNEY";  // T = 8
  ctx.highestTimekeeper = 20;
  // Two implied decimals: a typed 12 is stored as 1200, and the largest number is 999999, meaning
  // 9999.99.
  ctx.clientNumberFormat = 7.2;
  return ctx;
}

// Members are initialised in declaration order, whatever the initialiser list says, so terminal
// must stay ahead of frame and frame ahead of a. The context is moved into the frame, which is why
// the answers are built from frame.context().
struct Prompts {
  explicit Prompts(std::string_view keys, MenuContext ctx = testContext())
      : terminal(typed(keys)), frame(std::move(ctx), terminal), a(frame.context()) {}
  std::string cells(int code, int count) const { return cellsAt(frame.screen(), code, count); }
  RecordingTerminal terminal;
  Frame frame;
  SelectionAnswers a;
};

TEST(SelectionAnswers, StartFromTheContext) {
  MenuContext ctx = testContext();
  // Three decimals instead of two give the same six nines, but here they stand for 999.999.
  ctx.clientNumberFormat = 7.3;
  const SelectionAnswers a(ctx);
  EXPECT_EQ(a.beginDate.shown(), "03/01/24");
  EXPECT_EQ(a.endDate.shown(), "03/15/24");
  EXPECT_EQ(a.lastTimekeeper, 20);
  EXPECT_EQ(a.lastClient, 999999);  // 999.999
  EXPECT_EQ(a.kindWord, "PRIMARY ");
  EXPECT_EQ(zPaddedName(a.lastName), "ZZZZZZZZ");
}

TEST(LargestClientNumber, HasOneNineFewerWhenThereAreDecimals) {
  EXPECT_EQ(largestClientNumber(7.3), 999999);
  EXPECT_EQ(largestClientNumber(7.2), 999999);
  EXPECT_EQ(largestClientNumber(7.0), 9999999);
  EXPECT_EQ(largestClientNumber(5.1), 9999);
}

TEST(ZPaddedName, TrailingBlanksBecomeZ) {
  EXPECT_EQ(zPaddedName("SMITH   "), "SMITHZZZ");
  EXPECT_EQ(zPaddedName("SMITH"), "SMITHZZZ");
  EXPECT_EQ(zPaddedName("        "), "ZZZZZZZZ");
  EXPECT_EQ(zPaddedName("DE LA   "), "DE LAZZZ");  // only the trailing ones
  EXPECT_EQ(zPaddedName("ABCDEFGH"), "ABCDEFGH");
}

// --- Questions ---------------------------------------------------------------

TEST(SelectionQuestions, TotalsOnlyBlanksTheSubtotalRow) {
  Prompts run("y<Enter>");
  // The row is filled beforehand so that an empty row 7 proves the blanking. subtotalByClient
  // starts as Y, so its change shows too.
  run.frame.writeAt(700, "SUBTOTAL BY CLIENT? (Y/N): Y     PRINT SUBTOTAL ONLY? (Y/N): N");
  ASSERT_EQ(askTotalsOnly(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.a.totalsOnly, "Y");
  EXPECT_EQ(run.a.subtotalByClient, "N");
  EXPECT_EQ(run.a.subtotalsOnly, "N");
  EXPECT_EQ(run.cells(620, 1), "Y");
  EXPECT_EQ(run.frame.screen().rowText(7), "");
}

TEST(SelectionQuestions, NoSubtotalByClientBlanksTheSubtotalOnlyQuestion) {
  Prompts run("N<Enter>");
  // Set to Y first, because the default N would hide a missing reset.
  run.a.subtotalsOnly = "Y";
  run.frame.writeAt(740, "PRINT SUBTOTAL ONLY? (Y/N): Y");
  ASSERT_EQ(askSubtotalByClient(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.cells(700, 26), "SUBTOTAL BY CLIENT? (Y/N):");
  EXPECT_EQ(run.cells(727, 1), "N");  // field at 721 + L
  EXPECT_EQ(run.a.subtotalsOnly, "N");
  EXPECT_EQ(run.cells(740, 38), blanks(38));
}

TEST(SelectionQuestions, EndingDateBeforeTheBeginningDateIsAskedAgain) {
  // 02/01/24 before 03/01/24: bell and again; 04/01/24 is taken.
  Prompts run("020124<Enter>040124<Enter>");
  // The context already gives 03/01/24 as the beginning date, but it counts only once this is Y.
  run.a.useBeginDate = "Y";
  ASSERT_EQ(askEndDate(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.terminal.bells(), 1);
  EXPECT_EQ(run.a.endDate.shown(), "04/01/24");
  EXPECT_EQ(run.cells(840, 21), "ENDING DATE: 04/01/24");

  // Without a beginning date there is nothing to be before.
  Prompts free("020124<Enter>");
  ASSERT_EQ(askEndDate(free.frame, free.a), Flow::Next);
  EXPECT_EQ(free.terminal.bells(), 0);
  EXPECT_EQ(free.a.endDate.shown(), "02/01/24");
}

TEST(SelectionQuestions, TimekeeperKindSetsTheKindWord) {
  Prompts run("w<Enter>");
  ASSERT_EQ(askTimekeeperKind(run.frame, run.a, true), Flow::Next);
  EXPECT_EQ(run.a.timekeeperKind, "W");
  EXPECT_EQ(run.a.kindWord, "WORKING ");
  EXPECT_EQ(run.cells(964, 1), "W");  // 956 + T

  // The W entry uses up its keys without being taken, and the o that follows ends the same call.
  Prompts three("W<Enter>o<Enter>");  // "W" is not offered here
  ASSERT_EQ(askTimekeeperKind(three.frame, three.a, false), Flow::Next);
  EXPECT_EQ(three.a.kindWord, "ORIGINATING ");
  EXPECT_EQ(three.cells(900, 54), "PRIMARY, SECONDARY OR ORIGINATING ATTORNEY? (P/S/O): O");
}

TEST(SelectionQuestions, BeginningTimekeeperClearsTheLongerKindQuestion) {
  // The row holds only the beginning question and its field, whichever kind question
  // (with or without "W", up to column 65) was there before.
  const struct {
    const char* keys;
    bool withWorking;
    std::string row;
  } cases[] = {
      {"p<Enter><Enter>", false, "BEGINNING PRIMARY ATTORNEY:   1"},
      {"s<Enter><Enter>", false, "BEGINNING SECONDARY ATTORNEY:   1"},
      {"o<Enter><Enter>", false, "BEGINNING ORIGINATING ATTORNEY:   1"},
      {"p<Enter><Enter>", true, "BEGINNING PRIMARY ATTORNEY:   1"},
      {"w<Enter><Enter>", true, "BEGINNING WORKING ATTORNEY:   1"},
  };
  for (const auto& c : cases) {
    Prompts run(c.keys);
    ASSERT_EQ(askTimekeeperKind(run.frame, run.a, c.withWorking), Flow::Next);
    ASSERT_EQ(askFirstTimekeeper(run.frame, run.a), Flow::Next);
    EXPECT_EQ(run.terminal.shown.back().rowText(9), c.row) << c.keys;  // as the field waited
    EXPECT_EQ(run.frame.screen().rowText(9), c.row) << c.keys;
  }
}

TEST(SelectionQuestions, EndingTimekeeperDefaultsToTheHighestAndStaysInRange) {
  // The first two entries go to the two beginning questions and the third, a bare Enter, to the
  // first ending question. The last three belong to one call, which refuses 21 and 4 before it
  // takes 7.
  Prompts run(
      "<Enter>"
      "5<Enter>"
      "<Enter>"
      "21<Enter>"
      "4<Enter>"
      "7<Enter>");
  ASSERT_EQ(askFirstTimekeeper(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.a.firstTimekeeper, 1);
  ASSERT_EQ(askFirstTimekeeper(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.a.firstTimekeeper, 5);
  EXPECT_EQ(run.cells(900, 31), "BEGINNING PRIMARY ATTORNEY:   5");
  ASSERT_EQ(askLastTimekeeper(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.a.lastTimekeeper, 20);
  EXPECT_EQ(run.terminal.bells(), 0);
  // 21 is above the highest, 4 below the beginning: both ring and are asked again.
  ASSERT_EQ(askLastTimekeeper(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.terminal.bells(), 2);
  EXPECT_EQ(run.a.lastTimekeeper, 7);
  EXPECT_EQ(run.cells(940, 28), "ENDING PRIMARY ATTORNEY:   7");  // field at 949 + K + T
}

TEST(SelectionQuestions, WorkingKindSkipsTheOrderQuestion) {
  Prompts run("");
  // N first, so that the change to Y is visible.
  run.a.timekeeperOrder = "N";
  run.frame.writeAt(1040, "ATTORNEY ORDER? (Y/N): N");
  skipTimekeeperOrder(run.frame, run.a);
  EXPECT_EQ(run.a.timekeeperOrder, "Y");
  EXPECT_EQ(run.frame.screen().rowText(10), "");
}

TEST(SelectionQuestions, NewBeginningNameProposesItselfAsTheEndingName) {
  // Four calls share these keys: smith, then Enter for the proposed ending name; Enter to keep
  // SMITH, then abc refused and T taken. T passes because TZZZZZZZ sorts after SMITH.
  Prompts run(
      "smith<Enter><Enter>"
      "<Enter>abc<Enter>T<Enter>");
  ASSERT_EQ(askFirstName(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.a.firstName, "SMITH   ");
  EXPECT_EQ(run.cells(1116, 8), "SMITH   ");
  EXPECT_EQ(run.a.lastName, "SMITH   ");
  ASSERT_EQ(askLastName(run.frame, run.a), Flow::Next);
  EXPECT_EQ(zPaddedName(run.a.lastName), "SMITHZZZ");

  // The same beginning name again keeps the ending name; "ABC" is below it.
  run.a.lastName = "TAYLOR  ";
  ASSERT_EQ(askFirstName(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.a.lastName, "TAYLOR  ");
  ASSERT_EQ(askLastName(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.terminal.bells(), 1);
  EXPECT_EQ(run.a.lastName, "T       ");
  EXPECT_EQ(run.cells(1140, 21), "ENDING NAME: T       ");
}

TEST(SelectionQuestions, NewBeginningNumberProposesItselfAsTheEndingNumber) {
  // Format 7.2: "12" is 12.00; the ending number below it is refused.
  Prompts run(
      "12<Enter>"
      "5<Enter>"
      "13.5<Enter>");
  ASSERT_EQ(askFirstClient(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.a.firstClient, 1200);
  EXPECT_EQ(run.a.lastClient, 1200);
  EXPECT_EQ(run.cells(1200, 25), "BEGINNING CLIENT:   12.00");  // field at 1212 + L
  ASSERT_EQ(askLastClient(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.terminal.bells(), 1);
  EXPECT_EQ(run.a.lastClient, 1350);
  EXPECT_EQ(run.cells(1240, 22), "ENDING CLIENT:   13.50");
}

TEST(SelectionQuestions, FrequencyChoiceAndLetter) {
  // "4" rings and is asked again; "1" asks the letter; "m" is stored as "M".
  Prompts run("4<Enter>1<Enter>m<Enter>");
  ASSERT_EQ(askFrequency(run.frame, run.a), Flow::Next);
  // Only the 4 rings; the lower-case m is converted, not refused.
  EXPECT_EQ(run.terminal.bells(), 1);
  EXPECT_EQ(run.a.freqChoice, "1");
  EXPECT_EQ(run.a.freqCode, "M");
  EXPECT_EQ(run.cells(1400, 50), "SELECT FREQ (1-SPECIFIC,2-ALL BUT SPECIFIC,3-ALL):");
  EXPECT_EQ(run.cells(1460, 13), "ENTER FREQ: M");
}

TEST(SelectionQuestions, FrequencyLetterBacksUpToTheChoiceAndAllBlanksIt) {
  // "2", letter "7" refused, then back to the choice; "3" blanks the letter area.
  Prompts run("2<Enter>7<Enter><Left>3<Enter>");
  // A stored letter to start from: the refused 7 does not replace it, so the field opens with Q
  // again when Left is pressed.
  run.a.freqCode = "Q";
  ASSERT_EQ(askFrequency(run.frame, run.a), Flow::Next);
  EXPECT_EQ(run.terminal.bells(), 1);
  EXPECT_EQ(run.a.freqChoice, "3");
  EXPECT_EQ(run.cells(1460, 14), blanks(14));

  // Left at the choice leaves the question altogether, unlike Left at the letter.
  Prompts back("<Left>");
  EXPECT_EQ(askFrequency(back.frame, back.a), Flow::Back);
}

TEST(SelectionQuestions, WideColumnsAreAskedOnlyOnPaperWithDetail) {
  Prompts run("");
  ReportOutput out(run.frame);
  struct Case {
    const char* destination;
    const char* formFeed;
    const char* totalsOnly;
    bool asked;
  } cases[] = {{"P", "N", "N", true},
               {"S", "Y", "N", true},
               {"S", "N", "N", false},
               {"D", "N", "N", false},
               {"P", "N", "Y", false}};
  // One set of answers serves all the cases, so each case sets all three inputs that
  // wideColumnsAsked reads. The message shows those values when a case fails.
  for (const auto& c : cases) {
    out.destination = c.destination;
    out.formFeed = c.formFeed;
    run.a.totalsOnly = c.totalsOnly;
    EXPECT_EQ(wideColumnsAsked(out, run.a), c.asked) << c.destination << c.formFeed << c.totalsOnly;
  }
  // The default 40 blanks from 1600 cover the question and its answer at 1626, so row 16 reads as
  // empty.
  run.frame.writeAt(1600, "PRINT 132 COLUMNS? (Y/N): Y");
  skipWideColumns(run.frame, run.a);
  EXPECT_EQ(run.a.wideColumns, "N");
  EXPECT_EQ(run.frame.screen().rowText(16), "");
}

TEST(SelectionQuestions, OkNeedsAnAnswerAndEscapes) {
  // The first Enter is refused because there is no default, so y still belongs to the first call;
  // n and Esc serve one call each.
  Prompts run(
      "<Enter>y<Enter>"
      "n<Enter>"
      "<Esc>");
  bool confirmed = false;
  ASSERT_EQ(askOk(run.frame, confirmed), Flow::Next);
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(run.cells(1800, 12), "OK? (Y/N): Y");
  // The flag is still true from the call before, so the N answer has to clear it.
  ASSERT_EQ(askOk(run.frame, confirmed), Flow::Next);
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(askOk(run.frame, confirmed), Flow::Escape);
  EXPECT_TRUE(run.frame.escape);
}

}  // namespace
}  // namespace korva
