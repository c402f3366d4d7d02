// Figures on screens and reports. Money and hours are whole hundredths held in
// integers (base/money.h); a report prints them right-aligned in a fixed field. A
// figure that would fill its field with no blank in front is moved onto a line of its
// own, ending at the same column. A real value is rounded once, with int(value + 0.5);
// everything after it is integer arithmetic, so a printed cent never drifts.
//
// amountFigure is the one text of a whole number with implied decimals: amounts,
// hours, client numbers (clientNumberText), the inspector's fields.
#pragma once

#include <cstddef>
#include <string>

namespace korva {

// The width and decimals of a figure's field: AmountFormat{10, 2} for what the layouts
// write as 10.2.
struct AmountFormat {
  int width = 10;
  int decimals = 2;
};

// int(value + 0.5): the nearest whole number, a half rounded upwards (-0.5 gives 0).
long long roundAmount(double value);

// The figure of `units` (in 10^-decimals) without padding: integer digits (a single
// "0" when the integer part is 0), the point and exactly `decimals` decimals, "-" in
// front of a negative figure. 150 with 2 decimals is "1.50", -5 is "-0.05".
std::string amountFigure(long long units, int decimals);
// The same figure written to `out` (at least kFigureMax characters); returns its length.
inline constexpr std::size_t kFigureMax = 48;
std::size_t writeFigure(long long units, int decimals, char* out);
// The same figure written so that it ends just before `end` (at least kFigureMax
// characters after the start of the buffer); returns where it begins.
char* writeFigureBack(long long units, int decimals, char* end);

// Where and how printAmount writes a figure: `text` right-aligned in its field (at
// least the format's width), starting at `column`; `ownLine` when the figure has no
// blank before it and the current line must be ended first.
struct AmountPlacement {
  std::string text;
  int column = 1;
  bool ownLine = false;
};
AmountPlacement placeAmount(long long units, AmountFormat format, int column);

}  // namespace korva
