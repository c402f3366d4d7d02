/*
 * These tests drive the field editor, the letter question and the title box with scripted keys and
 * compare the results with the simulated screen. A Session takes a string of plain characters and
 * named keys in angle brackets; the call under test runs on its frame, and the test then reads the
 * Field, the final cells, the count of bells and the screens recorded at each wait for a key. Wait
 * 0 is the screen before the first key is taken, so wait n shows the effect of the first n keys.
 * Screen positions are row times 100 plus a column counted from 0, so 1811 is row 18, column 11.
 * Most tests are tables of cases, each run in a fresh Session so that nothing carries over from
 * one to the next.
 */
#include "runtime/editor.h"

#include <gtest/gtest.h>

#include "runtime/editor_test_support.h"

namespace korva {
namespace {

using fieldtest::Session;

constexpr std::uint8_t kHighlight = 15;  // default menu context colours
constexpr std::uint8_t kNormal = 7;

// Sets only position, type, format and initial value. Range check, escape and page keys stay off
// by default, so a test that needs them sets them after this call and before editField, which
// resets them.
Field makeField(int pos, std::string type, double format, std::string value) {
  Field f;
  f.fieldPos = pos;
  f.fieldType = std::move(type);
  f.fieldFormat = format;
  f.fieldValue = std::move(value);
  return f;
}

TEST(SplitFormat, WidthAndDecimalsWithoutBinaryDrift) {
  struct Case {
    double format;
    int width;
    int decimals;
  };
  // The last two rows widen a float to a double, which leaves a much larger error than a double
  // literal has: 10.2f becomes about 10.1999998 and must still split into 10 and 2.
  const Case cases[] = {{10.2, 10, 2},
                        {7.3, 7, 3},
                        {1, 1, 0},
                        {3, 3, 0},
                        {11.2, 11, 2},
                        {6.1, 6, 1},
                        {2.9, 2, 9},
                        {static_cast<double>(7.3f), 7, 3},
                        {static_cast<double>(10.2f), 10, 2}};
  for (const auto& c : cases) {
    const auto f = splitFormat(c.format);
    EXPECT_EQ(f.width, c.width) << c.format;
    EXPECT_EQ(f.decimals, c.decimals) << c.format;
  }
}

TEST(BasicVal, ReadsLikeTheOldVal) {
  struct Case {
    const char* text;
    double value;
  };
  // Reading stops at the first character that cannot continue the number and keeps what came
  // before: the second point ends "1.2.3" at 1.2, and the inner blank ends "1 2" at 1. Text with
  // no number at its start gives 0 rather than an error.
  const Case cases[] = {{"  12.5x", 12.5}, {"-3", -3},  {"+4", 4},  {"1.2.3", 1.2},    {"abc", 0},
                        {"", 0},           {".5", 0.5}, {"1 2", 1}, {"  -0.25", -0.25}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(basicVal(c.text), c.value) << c.text;
}

// The same digits can mean two amounts. With format 10.2 and the cursor at 0, "12345" means
// 123.45, while "12" with the cursor at 2 counts as typed and means 12.00. fieldDigits is the
// shown text with its point removed, so it is one character shorter than the field when there are
// decimals.
TEST(ShowField, DecimalTextsInBothReadings) {
  struct Case {
    double format;
    const char* value;
    int cursorPos;
    const char* shown;
    long long number;
    const char* digits;
  };
  // In the 4.2 row the text 1234.56 is cut to its last four characters, "4.56", and the digits
  // follow the cut text, yet fieldNumber keeps the full 123456. With no decimals, as in format 5,
  // both readings agree and the cursor position makes no difference.
  const Case cases[] = {
      // Implied decimals: digits without a point, cursor on the first position.
      {10.2, "5", 0, "       .05", 5, "       05"},
      {10.2, "50", 0, "       .50", 50, "       50"},
      {10.2, "12345", 0, "    123.45", 12345, "    12345"},
      {10.2, "0", 0, "      0.00", 0, "      000"},
      {10.2, "", 0, "      0.00", 0, "      000"},
      {10.2, "-5", 0, "      -.05", -5, "      -05"},
      {10.2, "  12abc", 0, "       .12", 12, "       12"},
      {7.3, "1234", 0, "  1.234", 1234, "  1234"},
      {4.2, "123456", 0, "4.56", 123456, "456"},  // only the last width characters
      // Typed: a point, or the cursor moved. Halves round up (towards plus).
      {10.2, "1.505", 0, "      1.51", 151, "      151"},
      {10.2, "-1.505", 0, "     -1.50", -150, "     -150"},
      {10.2, "-1.506", 0, "     -1.51", -151, "     -151"},
      {10.2, "      1.50", 0, "      1.50", 150, "      150"},
      {10.2, "12", 2, "     12.00", 1200, "     1200"},
      {5, "42", 0, "   42", 42, "42"},
      {5, "-7", 3, "   -7", -7, "-7"},
  };
  for (const auto& c : cases) {
    Session s("");
    Field f = makeField(512, "D", c.format, c.value);
    // A non-zero cursor is what marks a text without a point as typed, so it has to be set before
    // showField runs.
    f.cursorPos = c.cursorPos;
    showField(s.frame, f, false);
    const int width = splitFormat(c.format).width;
    EXPECT_EQ(f.fieldValue, c.shown) << c.value;
    EXPECT_EQ(f.fieldNumber, c.number) << c.value;
    EXPECT_EQ(f.fieldDigits, c.digits) << c.value;
    EXPECT_EQ(s.cells(512, width), c.shown) << c.value;
    EXPECT_EQ(s.cell(512).fg, kHighlight);
    EXPECT_EQ(s.frame.screen().fg, kNormal) << "the final drawing ends in the normal colour";
  }
}

// The answer comes back in the case it was typed; upper-casing is left to askLetter. A
// one-character "A" field also waits for Enter although its single position is full.
TEST(EditField, OneLetterFieldReturnsWhatWasTyped) {
  Session s("y<Enter>");
  Field f = makeField(1811, "A", 1, "N");
  editField(s.frame, f);
  EXPECT_EQ(f.fieldValue, "y");
  EXPECT_EQ(s.cellsAtWait(0, 1811, 1), "N");
  EXPECT_EQ(s.cells(1811, 1), "y");
  EXPECT_EQ(s.cell(1811).fg, kHighlight);
  EXPECT_EQ(s.terminal.bells(), 0);
}

// Format 10.2 leaves 10 - 2 - 1 = 7 places for whole digits, so the eighth digit of "12345678"
// rings the bell and is dropped. A minus sign uses one of those places, which is why "-1234567"
// stops at -123456.
TEST(EditField, DecimalDigitLimits) {
  struct Case {
    const char* type;
    double format;
    const char* keys;
    const char* value;
    long long number;
    const char* digits;
    int bells;
  };
  // A minus is taken only at the start of a "D" field and not at all in "AD". In the last row the
  // result is 12 with one bell: the point is accepted and the 3 after it refused, since a refused
  // point would have let the 3 through and given 123.
  const Case cases[] = {
      {"D", 10.2, "12345678<Enter>", "1234567.00", 123456700, "123456700", 1},
      {"D", 10.2, "-1234567<Enter>", "-123456.00", -12345600, "-12345600", 1},
      {"D", 10.2, "12.345<Enter>", "     12.34", 1234, "     1234", 1},
      {"D", 10.2, "9999999.99<Enter>", "9999999.99", 999999999, "999999999", 0},
      {"D", 10.2, "/5<Enter>", "      5.00", 500, "      500", 1},
      {"D", 10.2, "1-<Enter>", "      1.00", 100, "      100", 1},
      {"AD", 10.2, "-5<Enter>", "      5.00", 500, "      500", 1},
      {"D", 5, "12.3<Enter>", "   12", 12, "12", 1},
  };
  for (const auto& c : cases) {
    Session s(c.keys);
    Field f = makeField(500, c.type, c.format, "0");
    editField(s.frame, f);
    EXPECT_EQ(f.fieldValue, c.value) << c.keys;
    EXPECT_EQ(f.fieldNumber, c.number) << c.keys;
    EXPECT_EQ(f.fieldDigits, c.digits) << c.keys;
    EXPECT_EQ(s.cells(500, splitFormat(c.format).width), c.value) << c.keys;
    EXPECT_EQ(s.terminal.bells(), c.bells) << c.keys;
  }
}

TEST(EditField, NumberFieldsTakeDigitsOnly) {
  // The minus, the point and the letter each ring once and leave the field as it was. The
  // remaining 7 is padded with zeros to the width of 3, giving "007".
  Session s("-.a7<Enter>");
  Field f = makeField(600, "N", 3, "");
  editField(s.frame, f);
  EXPECT_EQ(f.fieldValue, "007");
  EXPECT_EQ(s.terminal.bells(), 3);
}

// A default without a point is read as implied decimals, so "150" is offered as 1.50, but a typed
// 5 means 5.00. The answer contains a point, so it can be passed back in as a default without
// being divided by 100 a second time.
TEST(EditField, ImpliedDecimalInitialValue) {
  struct Case {
    const char* initial;
    const char* keys;
    const char* value;
    long long number;
  };
  // In the last row seven moves right reach the point of "      1.50" and the 5 replaces it,
  // leaving 1550 with no point. The cursor is then back at 0, where the digits alone would read as
  // 15.50; the match with the field's buffer is what makes them read as typed, 1550.00.
  const Case cases[] = {
      {"150", "<Enter>", "      1.50", 150},
      {"150", "5<Enter>", "      5.00", 500},  // overwrite drops the old text
      {"-150", "<Enter>", "     -1.50", -150},
      {"      1.50", "<Enter>", "      1.50", 150},  // the last answer passed back in
      // Typed over the point: the text left in the field is read as typed.
      {"150", "<Right><Right><Right><Right><Right><Right><Right>5<CtrlLeft><Enter>", "   1550.00",
       155000},
  };
  for (const auto& c : cases) {
    Session s(c.keys);
    Field f = makeField(500, "D", 10.2, c.initial);
    editField(s.frame, f);
    // The first screen shows the default already formatted, before any key has been handled.
    EXPECT_EQ(s.cellsAtWait(0, 500, 10), c.initial[0] == '-' ? "     -1.50" : "      1.50")
        << c.initial;
    EXPECT_EQ(f.fieldValue, c.value) << c.initial << " " << c.keys;
    EXPECT_EQ(f.fieldNumber, c.number) << c.initial << " " << c.keys;
    EXPECT_EQ(s.cells(500, 10), c.value);
  }
}

TEST(EditField, SkipFieldsEndWhenFullOthersWaitForEnter) {
  {
    // The script has no Enter: the second digit fills the skip field and ends the edit, with the
    // cursor left one past the last position, equal to the width.
    Session s("12");
    Field f = makeField(700, "SN", 2, "05");
    editField(s.frame, f);
    EXPECT_EQ(f.fieldValue, "12");
    EXPECT_EQ(f.cursorPos, 2);
  }
  {
    Session s("<Right><Fwd>");  // moving onto the end of a skip field ends it too
    Field f = makeField(700, "SN", 2, "05");
    editField(s.frame, f);
    EXPECT_EQ(f.fieldValue, "05");
  }
  {
    Session s("abc");
    Field f = makeField(700, "SA", 3, "");
    editField(s.frame, f);
    EXPECT_EQ(f.fieldValue, "abc");
  }
  {
    // A plain "N" field that is full still asks for another key. The script has none left, and the
    // ScriptExhausted exception proves that the editor was waiting.
    Session s("12");
    Field f = makeField(700, "N", 2, "05");
    EXPECT_THROW(editField(s.frame, f), ScriptExhausted);
  }
  // The 1 overwrites the 0, and Enter then drops the untouched 5, so the rest is "1" padded to
  // "01" and not "15". Both number types treat an early Enter this way.
  for (const char* type : {"SN", "N"}) {
    Session s("1<Enter>");
    Field f = makeField(700, type, 2, "05");
    editField(s.frame, f);
    EXPECT_EQ(f.fieldValue, "01") << type;
    EXPECT_EQ(s.cells(700, 2), "01") << type;
  }
}

// Dots mark the open positions of the skip and prompted types while the field is empty; a plain
// "A" field shows blanks. The dots exist only on the screen and are not part of the value.
TEST(EditField, BlankSkipAndPromptedFieldsShowDots) {
  for (const char* type : {"SN", "SA", "PA"}) {
    Session s("<Enter>");
    Field f = makeField(900, type, 4, "    ");
    editField(s.frame, f);
    EXPECT_EQ(s.cellsAtWait(0, 900, 4), "....") << type;
  }
  Session s("<Enter>");
  Field f = makeField(900, "A", 4, "");
  editField(s.frame, f);
  EXPECT_EQ(s.cellsAtWait(0, 900, 4), "    ");
}

// Moving left from the first position ends the edit with backUp set, which tells the caller to
// return to the previous question. After "ab" two moves only bring the cursor home, and the third
// one leaves the field.
TEST(EditField, LeavingTheFirstPositionLeftwardsBacksUp) {
  struct Case {
    const char* type;
    double format;
    const char* keys;
  };
  const Case cases[] = {
      {"A", 1, "<Left>"},      {"A", 8, "<Left>"},  {"N", 3, "<Left>"},
      {"D", 10.2, "<Left>"},   {"SN", 2, "<Left>"}, {"PA", 5, "<Left>"},
      {"A", 8, "<Bs>"},        {"A", 8, "<Up>"},    {"A", 8, "ab<Left><Left><Left>"},
      {"A", 8, "<Ins><Left>"},  // the pure move backs up in insert mode too
  };
  for (const auto& c : cases) {
    Session s(c.keys);
    Field f = makeField(1000, c.type, c.format, "");
    editField(s.frame, f);
    EXPECT_TRUE(f.backUp) << c.type << " " << c.keys;
    EXPECT_FALSE(s.frame.escape);
    EXPECT_EQ(f.pageKey, 0);
    // The case that switched to insert mode must also leave the underline cursor behind, or the
    // next field would start with the wrong shape.
    EXPECT_EQ(s.frame.screen().cursorShape, CursorShape::Underline);
  }
  // In insert mode the back key deletes, and on the first position it waits.
  Session s("<Ins><Bs><Enter>");
  Field f = makeField(1000, "A", 8, "AB");
  editField(s.frame, f);
  EXPECT_FALSE(f.backUp);
  EXPECT_EQ(f.fieldValue, "AB      ");
  EXPECT_EQ(s.terminal.bells(), 0);
}

TEST(EditField, PageKeysEndTheFieldOnlyWhenAllowed) {
  struct Case {
    const char* keys;
    bool allowed;
    int pageKey;
    int bells;
  };
  // A refused page key rings the bell and the edit goes on, so those rows need an Enter to finish.
  // In the last row page keys are allowed, but the typed "a" has already moved the cursor off the
  // first position.
  const Case cases[] = {
      {"<F3>", true, 2, 0},           {"<PgUp>", true, 2, 0},       {"<F4>", true, 1, 0},
      {"<PgDn>", true, 1, 0},         {"<CtrlA>", true, 1, 0},      {"<F3><Enter>", false, 0, 1},
      {"<PgDn><Enter>", false, 0, 1}, {"a<F3><Enter>", true, 0, 1},
  };
  for (const auto& c : cases) {
    Session s(c.keys);
    Field f = makeField(1000, "A", 6, "XY");
    f.allowPageKeys = c.allowed;
    editField(s.frame, f);
    EXPECT_EQ(f.pageKey, c.pageKey) << c.keys;
    EXPECT_FALSE(f.backUp) << c.keys;
    EXPECT_EQ(s.terminal.bells(), c.bells) << c.keys;
    EXPECT_FALSE(f.allowPageKeys) << "reset for the next call";
  }
}

// An accepted escape puts the initial value back, padded to the width, both in the Field and on
// the screen. A refused one rings the bell and the edit continues until Enter.
TEST(EditField, EscapeOnlyOnTheFirstPositionAndWhenAllowed) {
  struct Case {
    const char* keys;
    bool allowed;
    bool escaped;
    const char* value;
    int bells;
  };
  const Case cases[] = {
      {"<Esc>", true, true, "ABC  ", 0},
      {"<End>", true, true, "ABC  ", 0},
      {"x<Esc><Enter>", true, false, "x    ", 1},
      {"xy<Left><Left><Esc>", true, true, "ABC  ", 0},  // the typing is thrown away
      {"<Esc><Enter>", false, false, "ABC  ", 1},
  };
  for (const auto& c : cases) {
    Session s(c.keys);
    Field f = makeField(1100, "A", 5, "ABC");
    f.allowEscape = c.allowed;
    editField(s.frame, f);
    EXPECT_EQ(s.frame.escape, c.escaped) << c.keys;
    EXPECT_EQ(f.fieldValue, c.value) << c.keys;
    EXPECT_EQ(s.cells(1100, 5), c.value) << c.keys;
    EXPECT_EQ(s.terminal.bells(), c.bells) << c.keys;
    EXPECT_FALSE(f.allowEscape);
  }
}

// What Enter keeps depends on the keys before it. Straight after overwriting it cuts the text at
// the cursor, so "x" over "ABCDEFGH" leaves "x"; if the cursor was moved after the typing, the
// tail stays, as "xy" and a jump home over "ABC" give "xyC".
TEST(EditField, EnterTakesTheTextAsTheKeysLeftIt) {
  struct Case {
    double format;
    const char* initial;
    const char* keys;
    const char* value;
    int bells;
  };
  // Moving past the old text turns the skipped position into a blank, as in "AB Z". A character
  // that does not fit and a move beyond the end each ring once, while Code31 is ignored silently.
  // In insert mode Enter keeps the text to the right of the cursor, so "ABCDE" with Z inserted at
  // the third position gives "ABZCDE".
  const Case cases[] = {
      {8, "ABCDEFGH", "x<Enter>", "x       ", 0},  // overwrite drops the rest of the default
      {8, "ABCDEFGH", "<Enter>", "ABCDEFGH", 0},
      {8, "ABCDEFGH", "x<Down>", "xBCDEFGH", 0},  // Down takes the whole text
      {8, "ABCDE", "<Del><Enter>", "BCDE    ", 0},
      {8, "ABCDE", "<Del><CtrlRight>X<Enter>", "BCDEX   ", 0},
      {8, "ABC", "<CtrlRight>D<Enter>", "ABCD    ", 0},
      {8, "ABC", "xy<CtrlLeft><Enter>", "xyC     ", 0},
      {8, "AB", "<Right><Fwd><Right>Z<Enter>", "AB Z    ", 0},
      {8, "", "<Code31>ok<Enter>", "ok      ", 0},
      {8, "", "a{b<Enter>", "ab      ", 1},
      {8, "", "a<F1>b<Enter>", "ab      ", 1},
      {3, "", "abcd<Enter>", "abc", 1},
      {3, "ABC", "<Right><Right><Right><Right><Enter>", "ABC", 1},
      // Insert mode.
      {8, "ABCDE", "<Right><Right><InsKey>Z<Enter>", "ABZCDE  ", 0},
      {8, "ABCDE", "<Right><Right><Ins><Bs><Enter>", "ACDE    ", 0},
      {8, "ABCDE", "<Ins><CtrlRight>F<Enter>", "ABCDEF  ", 0},
      {8, "ABC", "<Ins><CtrlRight>D<CtrlLeft><CtrlRight>E<Enter>", "ABCDE   ", 0},
      {4, "ABCD", "<Ins>Z<Enter>", "ZABC", 0},  // the last character falls off
  };
  for (const auto& c : cases) {
    Session s(c.keys);
    Field f = makeField(1200, "A", c.format, c.initial);
    editField(s.frame, f);
    EXPECT_EQ(f.fieldValue, c.value) << c.initial << " " << c.keys;
    EXPECT_EQ(s.cells(1200, splitFormat(c.format).width), c.value) << c.keys;
    EXPECT_EQ(s.terminal.bells(), c.bells) << c.keys;
    // No keys may be left over, which shows that the edit did not end before the last scripted
    // key.
    EXPECT_EQ(s.terminal.keysLeft(), 0u) << c.keys;
    EXPECT_EQ(s.frame.screen().cursorShape, CursorShape::Underline) << c.keys;
  }
}

TEST(EditField, PromptedFieldGetsItsDotBackOnDelete) {
  Session s("<Ins>ab<Bs><Enter>");
  Field f = makeField(700, "PA", 5, "");
  editField(s.frame, f);
  // Five keys give five waits: shown[0] precedes Ins, shown[3] follows "ab" and shown[4] follows
  // the back key.
  ASSERT_EQ(s.terminal.shown.size(), 5u);
  EXPECT_EQ(s.cellsAtWait(0, 700, 5), ".....");
  EXPECT_EQ(s.terminal.shown[0].cursorShape, CursorShape::Underline);
  EXPECT_EQ(s.terminal.shown[1].cursorShape, CursorShape::Block);
  EXPECT_EQ(s.cellsAtWait(3, 700, 5), "ab   ");
  // Inserting has already cleared the dots, so the delete pulls the rest one place left and only
  // the position freed at the end gets a dot.
  EXPECT_EQ(s.cellsAtWait(4, 700, 5), "a   .");
  EXPECT_EQ(s.terminal.shown[4].cursorShape, CursorShape::Block);
  EXPECT_EQ(f.fieldValue, "a    ");
  EXPECT_EQ(s.cells(700, 5), "a    ");
  EXPECT_EQ(s.frame.screen().cursorShape, CursorShape::Underline);

  // Overwriting leaves the dots of the positions not yet typed.
  Session t("ab<Enter>");
  Field g = makeField(700, "PA", 5, "");
  editField(t.frame, g);
  EXPECT_EQ(t.cellsAtWait(2, 700, 5), "ab...");
  EXPECT_EQ(t.cells(700, 5), "ab   ");
}

TEST(EditField, InsertKeyDoesNothingForNumbersAndOneCharacterFields) {
  struct Case {
    const char* type;
    double format;
    const char* initial;
    const char* value;
  };
  const Case cases[] = {
      {"N", 3, "123", "009"},  // inserting would have given 912
      {"D", 10.2, "1234", "      9.00"},
      {"A", 1, "N", "9"},
  };
  for (const auto& c : cases) {
    // If Ins took effect, the 9 would push the old text right. Here it overwrites, and Enter drops
    // what is left of the default.
    Session s("<Ins>9<Enter>");
    Field f = makeField(1300, c.type, c.format, c.initial);
    editField(s.frame, f);
    EXPECT_EQ(f.fieldValue, c.value) << c.type;
    // Checking each recorded screen, not just the last, catches a block cursor that appears during
    // the edit and is reset at the end.
    for (const auto& shown : s.terminal.shown)
      EXPECT_EQ(shown.cursorShape, CursorShape::Underline) << c.type;
  }
}

TEST(EditField, AnswerOutsideTheRangeRestartsTheEdit) {
  // The 1 over "05" shows "15", and the 3 completes 13, which is above 12. The bell rings, 13
  // stays visible and the cursor returns to the first position, so the 0 and 7 overwrite it and
  // end the field.
  Session s("1307");
  Field f = makeField(800, "SN", 2, "05");
  f.minValue = 1;
  f.maxValue = 12;
  editField(s.frame, f);
  EXPECT_EQ(s.cellsAtWait(0, 800, 2), "05");
  EXPECT_EQ(s.cellsAtWait(1, 800, 2), "15");
  EXPECT_EQ(s.cellsAtWait(2, 800, 2), "13");
  EXPECT_EQ(f.fieldValue, "07");
  EXPECT_EQ(s.terminal.bells(), 1);
  // The range applies to one call only; a caller that reuses the Field has to set maxValue again.
  EXPECT_EQ(f.maxValue, 0);

  // An initial value outside the range is not taken by Enter either.
  Session t("<Enter>07");
  Field g = makeField(800, "SN", 2, "00");
  g.minValue = 1;
  g.maxValue = 12;
  editField(t.frame, g);
  EXPECT_EQ(g.fieldValue, "07");
  EXPECT_EQ(t.terminal.bells(), 1);

  // A typed decimal answer keeps its typed reading when shown again.
  Session u("5<Enter>2<Enter>");
  Field h = makeField(800, "D", 7.2, "0");
  h.minValue = 1;
  h.maxValue = 4;
  editField(u.frame, h);
  // Wait 2 follows the refused 5. Read as implied decimals the 5 would now show as .05; it has to
  // stay 5.00, and the 2 that replaces it gives 200 in hundredths.
  EXPECT_EQ(u.cellsAtWait(2, 800, 7), "   5.00");
  EXPECT_EQ(h.fieldNumber, 200);
}

TEST(AskLetter, UpperCasesAndRedrawsTheAnswer) {
  Session s("y<Enter>");
  // The row is filled with X first to show how far the question writes: ten prompt characters and
  // five blanks cover 15 cells, so the last ten X must survive. The answer sits within those
  // blanks, at 1800 + 10 + 1 = 1811.
  s.frame.writeAt(1800, std::string(25, 'X'));
  std::string answer = "N";
  EXPECT_EQ(askLetter(s.frame, 1800, "OK? (Y/N):", 5, answer, "YN"), Flow::Next);
  EXPECT_EQ(answer, "Y");
  EXPECT_EQ(s.cells(1800, 25), "OK? (Y/N): Y   XXXXXXXXXX");
  EXPECT_EQ(s.cellsAtWait(0, 1811, 1), "N");
  EXPECT_EQ(s.cell(1811).fg, kHighlight);
  EXPECT_EQ(s.cell(1800).fg, kNormal);
}

TEST(AskLetter, AsksAgainUntilTheAnswerIsAccepted) {
  struct Case {
    const char* keys;
    const char* accepted;
    bool allowEscape;
    Flow flow;
    const char* answer;
    int bells;
  };
  // A letter outside the accepted set repeats the question without a bell. After Del the first
  // Enter gives an empty answer, which is refused; the question returns with its default N, and
  // the second Enter takes it. Back and Escape leave the caller's answer unchanged.
  const Case cases[] = {
      {"x<Enter>p<Enter>", "PSOW", false, Flow::Next, "P", 0},
      {"<Del><Enter><Enter>", "YN", false, Flow::Next, "N", 0},  // empty answer refused
      {"<Left>", "YN", false, Flow::Back, "N", 0},
      {"<Esc>", "YN", true, Flow::Escape, "N", 0},
      {"<Esc><Enter>", "YN", false, Flow::Next, "N", 1},
  };
  for (const auto& c : cases) {
    Session s(c.keys);
    std::string answer = "N";
    EXPECT_EQ(askLetter(s.frame, 1800, "OK? (Y/N):", 0, answer, c.accepted, c.allowEscape), c.flow)
        << c.keys;
    EXPECT_EQ(answer, c.answer) << c.keys;
    EXPECT_EQ(s.terminal.bells(), c.bells) << c.keys;
    EXPECT_EQ(s.frame.escape, c.flow == Flow::Escape) << c.keys;
    EXPECT_EQ(s.terminal.keysLeft(), 0u) << c.keys;
  }
  // The question is asked again with the same default.
  Session s("x<Enter>y<Enter>");
  std::string answer = "N";
  askLetter(s.frame, 1800, "OK? (Y/N):", 0, answer, "YN");
  // Wait 2 comes after x and Enter, so the field must show N again and not the rejected letter.
  EXPECT_EQ(s.cellsAtWait(2, 1811, 1), "N");
}

TEST(AskLetter, FieldOneBlankAfterThePromptOrWhereTheCallerSays) {
  Session s("b<Enter>a<Enter>");
  std::string answer = "A";
  askLetter(s.frame, 1000, "CHOICE (A/B): ", 0, answer, "AB");
  // The trailing blank of the prompt is not counted: its last visible character is at 1012, so the
  // field lies at 1014 and not at 1015.
  EXPECT_EQ(s.cells(1014, 1), "B");
  // The answer "B" from the first question is now the default, and the explicit field code
  // overrides the position worked out from the prompt.
  askLetter(s.frame, 1100, "CHOICE:", 0, answer, "AB", false, 1130);
  EXPECT_EQ(s.cells(1130, 1), "A");
  EXPECT_EQ(answer, "A");
}

TEST(TitleBox, FrameAndTitleAtTheirColumns) {
  auto run = [](int n) { return std::string(static_cast<std::size_t>(n), '\xCD'); };
  struct Case {
    const char* title;
    std::string top;
  };
  // Between the corners there are 76 columns, shared by the title, a blank on each side of it and
  // the two runs: 25 + 1 + 24 + 1 + 25. An odd remainder puts the extra column on the right, and
  // an empty title gives an unbroken line without the two blanks.
  const Case cases[] = {
      // 24 characters: 25 on each side.
      {"< CASH RECEIPTS REPORT >",
       "\xC9" + run(25) + " < CASH RECEIPTS REPORT > " + run(25) + "\xBB"},
      // 3 characters: int(75 / 2) - 2 = 35 on the left, 36 on the right.
      {"ABC", "\xC9" + run(35) + " ABC " + run(36) + "\xBB"},
      {"", "\xC9" + run(76) + "\xBB"},
  };
  for (const auto& c : cases) {
    Session s("");
    drawTitleBox(s.frame, c.title);
    // Checks the expected text itself, so that a wrong run length in the table is caught before it
    // is compared with the screen.
    ASSERT_EQ(c.top.size(), 78u);
    EXPECT_EQ(s.cells(100, 80), c.top + "  ") << c.title;
    EXPECT_EQ(s.cells(200, 80), "\xC8" + run(76) + "\xBC  ") << c.title;
    EXPECT_EQ(s.cell(100).fg, kNormal);
    EXPECT_EQ(s.cell(177).fg, kNormal);
    EXPECT_EQ(s.frame.screen().fg, kNormal);
  }
  Session s("");
  drawTitleBox(s.frame, "< CASH RECEIPTS REPORT >");
  // The corner is at 100 and the left run fills 101 to 125, so the 24 title characters occupy 127
  // to 150. Only these are highlighted, not the blanks beside them.
  EXPECT_EQ(s.cell(126).fg, kNormal);     // the blank before the title
  EXPECT_EQ(s.cell(127).fg, kHighlight);  // "<" in column 28
  EXPECT_EQ(s.cell(150).fg, kHighlight);  // ">" in column 51
  EXPECT_EQ(s.cell(151).fg, kNormal);
}

TEST(TitleBox, MiddleRowsHaveOnlyTheirSides) {
  Session s("");
  // Text placed inside the box beforehand must survive, because the middle rows get only their two
  // side characters, at columns 0 and 77.
  s.frame.writeAt(401, "ZZZ");
  drawTitleBox(s.frame, "T", 300, 4);
  EXPECT_EQ(s.cells(300, 1), "\xC9");
  EXPECT_EQ(s.cells(377, 1), "\xBB");
  for (int row : {400, 500}) {
    EXPECT_EQ(s.cells(row, 1), "\xBA");
    EXPECT_EQ(s.cells(row + 77, 1), "\xBA");
    EXPECT_EQ(s.cells(row + 76, 1), " ");
    EXPECT_EQ(s.cells(row + 78, 1), " ");
  }
  EXPECT_EQ(s.cells(401, 3), "ZZZ");
  // Four rows starting at row 3 end at row 6, so the bottom line is at 600 and row 7 stays empty.
  EXPECT_EQ(s.cells(600, 78), "\xC8" + std::string(76, '\xCD') + "\xBC");
  EXPECT_EQ(s.frame.screen().rowText(7), "");

  Session t("");
  drawTitleBox(t.frame, "T", 300, 1);  // fewer than 2 rows counts as 2
  EXPECT_EQ(t.cells(400, 1), "\xC8");
}

}  // namespace
}  // namespace korva
