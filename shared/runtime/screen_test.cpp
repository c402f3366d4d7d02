/*
 * Checks that text written past the last cell of row 25 scrolls the screen up one row, and that
 * reading a row back drops trailing blanks and turns box-drawing bytes into Unicode characters.
 */
#include "runtime/screen.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(Screen, WritesWrapAndScrollLikeAConsole) {
  Screen s;
  s.setCursor(25, 79);
  s.write("ABC");  // B at 25,80; C wraps and scrolls
  EXPECT_EQ(s.at(24, 79).ch, 'A');
  EXPECT_EQ(s.at(24, 80).ch, 'B');
  EXPECT_EQ(s.at(25, 1).ch, 'C');
  EXPECT_EQ(s.cursorRow(), 25);
  EXPECT_EQ(s.cursorCol(), 2);
}

TEST(Screen, RowTextDropsTrailingBlanksAndShowsBoxCharacters) {
  Screen s;
  s.setCursor(1, 1);
  s.write("\xC9\xCD\xBB  ");
  EXPECT_EQ(s.rowText(1), "\u2554\u2550\u2557");
  EXPECT_EQ(s.rowText(2), "");
}

}  // namespace
}  // namespace korva
