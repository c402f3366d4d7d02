// The 25 x 80 text screen model. Programs write into it; a terminal backend shows it.
// Characters are code page 437 bytes, colours the PC numbers 0-15 (background 0-7 as
// the programs use them). Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korva {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape { Underline, Block };  // overwrite, insert

class Screen {
 public:
  Screen() { clear(0); }

  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  void put(int row, int col, std::uint8_t ch);  // current colours; ignores positions off screen

  // Writes at the cursor with the current colours, moving it right. A character
  // written past column 80 goes to the start of the next row; below row 25 the
  // screen scrolls up one row, as a console does.
  void write(std::string_view text);
  // Ends the line: cursor to column 1 of the next row, scrolling at the bottom.
  void newLine();
  void clear(std::uint8_t background);
  void scrollUp();

  void setCursor(int row, int col);
  int cursorRow() const { return row_; }
  int cursorCol() const { return col_; }
  bool cursorVisible = true;
  CursorShape cursorShape = CursorShape::Underline;

  std::uint8_t fg = 7;
  std::uint8_t bg = 0;

  // Text of one row as UTF-8 (box characters as their Unicode forms), trailing blanks dropped.
  std::string rowText(int row) const;
  // The whole screen, 25 lines of rowText each ended by "\n".
  std::string text() const;

 private:
  static int index(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }
  std::array<Cell, kScreenRows * kScreenCols> cells_{};
  int row_ = 1;
  int col_ = 1;  // 81 = just past the last column; the next character wraps
};

// Unicode code point of a code page 437 character.
char32_t cp437ToUnicode(std::uint8_t ch);
// UTF-8 text of a code page 437 string.
std::string cp437ToUtf8(std::string_view text);
void appendUtf8(std::string& out, char32_t cp);

}  // namespace korva
