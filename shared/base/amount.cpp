#include "base/amount.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace korva {

long long roundAmount(double value) {
  const double r = std::floor(value + 0.5);
  // Beyond what any figure of these reports can hold; kept finite rather than undefined.
  constexpr double kLimit = 9.0e18;
  if (!(r > -kLimit)) return r != r ? 0 : static_cast<long long>(-kLimit);
  if (r > kLimit) return static_cast<long long>(kLimit);
  return static_cast<long long>(r);
}

std::size_t writeFigure(long long units, int decimals, char* out) {
  decimals = std::clamp(decimals, 0, 18);
  const bool negative = units < 0;
  // Magnitude in unsigned arithmetic so that the most negative value has one too.
  unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(units)
                                  : static_cast<unsigned long long>(units);
  // Digits from the last: the decimals, the point, then at least one integer digit.
  char digits[kFigureMax];
  std::size_t n = 0;
  for (int i = 0; i < decimals; ++i) {
    digits[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  if (decimals > 0) digits[n++] = '.';
  do {
    digits[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (negative) digits[n++] = '-';
  for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

std::string amountFigure(long long units, int decimals) {
  char buffer[kFigureMax];
  return std::string(buffer, writeFigure(units, decimals, buffer));
}

AmountPlacement placeAmount(long long units, AmountFormat format, int column) {
  AmountPlacement p;
  const std::string figure = amountFigure(units, format.decimals);
  // Digits of the integer part, the point and decimals, and the sign: the figure itself.
  const int needed = static_cast<int>(figure.size());
  int width = format.width;
  p.column = column;
  if (needed >= width) {
    p.ownLine = true;
    p.column -= needed - width;
    width = needed;
  }
  p.text = padLeft(figure, static_cast<std::size_t>(std::max(width, 0)));
  return p;
}

}  // namespace korva
