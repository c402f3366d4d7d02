/*
 * Drives a real frame with scripted keys and checks three things: the screens shown while it
 * waited, the screen left afterwards, and how many keys remain unread. The recorded copies matter
 * because a prompt can be erased as soon as its key arrives, so the final screen alone would not
 * show it. Keys marked as typed ahead are visible to a poll, while unmarked ones are left for a
 * read.
 */
#include "runtime/frame.h"

#include <gtest/gtest.h>

#include "runtime/terminal.h"

namespace korva {
namespace {

// Keeps a copy of the screen at every key wait.
class WaitRecorder : public HeadlessTerminal {
 public:
  using HeadlessTerminal::HeadlessTerminal;
  // The frame presents before it reads, so even a key that is then ignored adds an entry. Entries
  // are copies, and later writes do not change them.
  void present(const Screen& screen) override { shown.push_back(screen); }
  std::vector<Screen> shown;
};

struct Session {
  explicit Session(const std::string& script)
      : terminal(parseKeyScript(script, KeyCodes{})), frame(MenuContext{}, terminal) {}
  // Must stay declared before the frame: members are built in this order, and the frame keeps a
  // reference to the terminal.
  WaitRecorder terminal;
  Frame frame;
};

TEST(PollEscape, DrainsTypeAheadButLeavesLaterAnswers) {
  Session r(
      "<Ahead>a<Ahead>b<Ahead>c"
      "Y<Enter>");
  r.frame.pollEscape();
  EXPECT_FALSE(r.frame.escape);
  EXPECT_EQ(r.terminal.keysLeft(), 2u);  // "Y" and Enter wait for the next question
  // A second poll finds "Y" at the front, which is not typed ahead, and must leave it alone.
  r.frame.pollEscape();
  EXPECT_EQ(r.terminal.keysLeft(), 2u);
}

TEST(PollEscape, EscapeAmongTypeAheadPausesAndTheNextKeyDecides) {
  struct Case {
    const char* script;
    bool escape;
    std::size_t left;
  };
  // In the third script the poll takes the first escape, waitAnyKey drops q, the second escape
  // ends the wait and sets the flag, and z is left.
  const Case cases[] = {
      {"<Ahead>a<Ahead><Esc>x", false, 0},      // paused, any key resumes
      {"<Ahead><Esc><Esc>", true, 0},           // paused, escape abandons
      {"<Ahead><Esc><Ahead>q<Esc>z", true, 1},  // keys typed after the pause are dropped first
      {"<Ahead><Esc><Code 31><Esc>", true, 0},  // 31 does not end the pause
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Session r(c.script);
    r.frame.pollEscape();
    EXPECT_EQ(r.frame.escape, c.escape);
    EXPECT_EQ(r.terminal.keysLeft(), c.left);
  }
}

TEST(WaitAnyKey, IgnoresCode31) {
  Session r("<Code 31>x<Esc>");
  r.frame.waitAnyKey();
  EXPECT_FALSE(r.frame.escape);
  EXPECT_EQ(r.terminal.keysLeft(), 1u);  // 31 and x were read; the wait ended on x
  Session e("<Code 31><Esc>");
  e.frame.waitAnyKey();
  EXPECT_TRUE(e.frame.escape);
}

TEST(WaitAnyKey, PromptsAtRow22OnlyWhenTheReportIsNotOnTheScreen) {
  // A new frame reports to the display and shows it, the one combination tested here that must
  // give no prompt.
  Session shown("x");
  shown.frame.waitAnyKey();
  ASSERT_EQ(shown.terminal.shown.size(), 1u);
  EXPECT_EQ(shown.terminal.shown[0].rowText(22), "");

  Session printed("x");
  printed.frame.reportDestination = 'P';
  // The row is filled with 75 stars to show how far each write reaches: the 27-character prompt
  // leaves 48 of them, and the 70 blanks leave 5.
  printed.frame.writeAt(2200, std::string(75, '*'));
  printed.frame.waitAnyKey();
  ASSERT_EQ(printed.terminal.shown.size(), 1u);
  const Screen& during = printed.terminal.shown[0];
  EXPECT_EQ(during.rowText(22), "DEPRESS ANY KEY TO CONTINUE" + std::string(48, '*'));
  EXPECT_EQ(during.at(22, 1).fg, printed.frame.highlightColour());
  // Afterwards 70 blanks from column 1.
  EXPECT_EQ(printed.frame.screen().rowText(22), std::string(70, ' ') + "*****");
}

TEST(ErrorTrap, DiskMediaErrorOnAReportFileAsksOnANewLineAndRetries) {
  Session r("x");
  r.frame.reportDestination = 'S';
  // Puts the cursor on row 5, so the new line taken by the error trap brings its message to row 6.
  r.frame.writeAt(500, "LINE ONE");
  int calls = 0;
  int result = withRetry(&r.frame, [&] {
    // Only the first call fails. The key x counts as consent, so the second call supplies the 42.
    if (++calls == 1) throw IoError(kErrDiskMedia, "write failed");
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(r.frame.screen().rowText(6),
            "PRINTER NOT READY OR DISK MEDIA ERROR... DEPRESS ANY KEY TO CONTINUE");
  EXPECT_EQ(r.frame.screen().at(6, 1).fg, r.frame.highlightColour());
  EXPECT_EQ(r.frame.screen().fg, r.frame.normalColour());
}

TEST(ErrorTrap, PrinterNotReadyAtRow22AndEscapeAbandons) {
  Session r("<Code 31><Esc>");
  r.frame.reportDestination = 'P';
  int calls = 0;
  EXPECT_THROW(withRetry(&r.frame,
                         [&] {
                           ++calls;
                           throw IoError(kErrDeviceTimeout, "printer off line");
                         }),
               IoError);
  // Escape makes retry return false: the job is not run again and its IoError reaches the caller.
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(r.terminal.shown.size(), 2u);  // 31 was read and ignored
  EXPECT_EQ(r.terminal.shown[0].rowText(22), "PRINTER NOT READY... DEPRESS ANY KEY TO CONTINUE");
  EXPECT_EQ(r.frame.screen().rowText(22), "");
  // Escape here only refuses the retry; it must not look to later code like an abandoned report.
  EXPECT_FALSE(r.frame.escape);
}

TEST(ErrorTrap, FatalErrorScreenWaitsAtRow22EvenForAScreenReport) {
  Session r("x");
  // With these two settings waitAnyKey by itself would give no prompt, so the text on row 22 shows
  // that showFatal overrides them.
  r.frame.reportDestination = 'D';
  r.frame.reportDisplayed = true;
  r.frame.writeAt(1000, "SOME REPORT LINE");
  r.frame.showFatal(53, 120);
  ASSERT_EQ(r.terminal.shown.size(), 1u);
  const Screen& s = r.terminal.shown[0];
  EXPECT_EQ(s.rowText(1), "");
  EXPECT_EQ(s.rowText(2), "ERROR # 53  encountered in LINE # 120");
  EXPECT_EQ(s.rowText(3), "");
  EXPECT_EQ(s.rowText(4), "Refer to the HELP Section in your KORVA manual");
  EXPECT_EQ(s.rowText(10), "");
  EXPECT_EQ(s.rowText(22), "DEPRESS ANY KEY TO CONTINUE");
  EXPECT_EQ(s.at(2, 1).fg, r.frame.highlightColour());
  // The normal colour returns only after the manual line, so row 4 is still highlighted.
  EXPECT_EQ(s.at(4, 1).fg, r.frame.highlightColour());
  EXPECT_EQ(r.terminal.keysLeft(), 0u);
}

TEST(ErrorTrap, FatalErrorScreenNamesTheFileAndTheReasonBelowItsLines) {
  Session r("x");
  const std::string reason =
      "qzfee.dta record 1025: amounts add up beyond the largest figure a report can hold, "
      "and this sentence runs on past the eightieth column";
  // The first 80 characters end inside "hold,", so the cut moves back to the blank after "can".
  // That blank is dropped, and the rest fits on row 8.
  r.frame.showFatal(90, 17, reason);
  ASSERT_EQ(r.terminal.shown.size(), 1u);
  const Screen& s = r.terminal.shown[0];
  EXPECT_EQ(s.rowText(2), "ERROR # 90  encountered in LINE # 17");
  EXPECT_EQ(s.rowText(4), "Refer to the HELP Section in your KORVA manual");
  EXPECT_EQ(s.rowText(5), "");
  EXPECT_EQ(s.rowText(6), "");
  // Broken at the last blank before column 81.
  EXPECT_EQ(s.rowText(7),
            "qzfee.dta record 1025: amounts add up beyond the largest figure a report can");
  EXPECT_EQ(s.rowText(8), "hold, and this sentence runs on past the eightieth column");
  EXPECT_EQ(s.at(7, 1).fg, r.frame.normalColour());
  EXPECT_EQ(s.rowText(22), "DEPRESS ANY KEY TO CONTINUE");
}

TEST(ReturnToMenu, ShowsReloadingAndThrows) {
  // An empty script is enough, because the return to the menu shows the screen without reading a
  // key.
  Session r("");
  r.frame.writeAt(500, "OLD TEXT");
  EXPECT_THROW(r.frame.returnToMenu(), ReturnToMenu);
  EXPECT_EQ(r.frame.screen().rowText(5), "");
  EXPECT_EQ(r.frame.screen().rowText(15), std::string(29, ' ') + "...RELOADING MENU...");
}

}  // namespace
}  // namespace korva
