/*
 * Keeps a 25 by 80 grid of code page 437 characters with their colours and turns it into UTF-8
 * text. Writing goes through the cursor: write places characters with put and lets newLine wrap or
 * scroll, all in the current fg and bg. Reading goes the other way, from cells through
 * cp437ToUnicode and appendUtf8 into rows.
 */
#include "runtime/screen.h"

namespace korva {

namespace {
// Code points of code page 437 characters 128-255.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
}  // namespace

char32_t cp437ToUnicode(std::uint8_t ch) {
  if (ch >= 128) return kHigh[ch - 128];
  if (ch < 32 || ch == 127) return U' ';  // control characters are never drawn
  return ch;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The cast matters where char is signed: bytes from 128 up would otherwise be negative.
  for (char c : text) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

void Screen::put(int row, int col, std::uint8_t ch) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  cells_[index(row, col)] = Cell{ch, fg, bg};
}

void Screen::write(std::string_view text) {
  for (char c : text) {
    // The wrap waits for the next character, so filling row 25 to column 80 does not scroll yet.
    if (col_ > kScreenCols) newLine();
    put(row_, col_, static_cast<std::uint8_t>(c));
    ++col_;
  }
}

void Screen::newLine() {
  col_ = 1;
  if (row_ >= kScreenRows) {
    scrollUp();
  } else {
    ++row_;
  }
}

void Screen::scrollUp() {
  // Goes from the top down, so each row is copied before it is overwritten.
  for (int r = 1; r < kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) cells_[index(r, c)] = cells_[index(r + 1, c)];
  for (int c = 1; c <= kScreenCols; ++c) cells_[index(kScreenRows, c)] = Cell{' ', fg, bg};
}

void Screen::clear(std::uint8_t background) {
  bg = background;
  // The foreground is left as it was, and the blanks take it too.
  cells_.fill(Cell{' ', fg, bg});
  row_ = 1;
  col_ = 1;
}

void Screen::setCursor(int row, int col) {
  // Positions off the screen are pulled to the edge: (30, 0) becomes (25, 1).
  row_ = row < 1 ? 1 : (row > kScreenRows ? kScreenRows : row);
  col_ = col < 1 ? 1 : (col > kScreenCols ? kScreenCols : col);
}

std::string Screen::rowText(int row) const {
  // Control characters count as blanks here, but character 255 becomes a no-break space and is
  // kept.
  int last = kScreenCols;
  while (last >= 1 && cp437ToUnicode(at(row, last).ch) == U' ') --last;
  std::string out;
  for (int c = 1; c <= last; ++c) appendUtf8(out, cp437ToUnicode(at(row, c).ch));
  return out;
}

std::string Screen::text() const {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    out += rowText(r);
    out += '\n';
  }
  return out;
}

}  // namespace korva
