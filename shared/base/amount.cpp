#include "base/amount.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

namespace {

// "00" to "99", for two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

}  // namespace

std::size_t writeFigure(long long units, int decimals, char* out) {
  char digits[kFigureMax];
  char* const end = digits + sizeof digits;
  const char* p = writeFigureBack(units, decimals, end);
  const auto n = static_cast<std::size_t>(end - p);
  std::memcpy(out, p, n);
  return n;
}

char* writeFigureBack(long long units, int decimals, char* end) {
  if (units == 0 && decimals == 2) {  // most figures of some reports
    end -= 4;
    std::memcpy(end, "0.00", 4);
    return end;
  }
  decimals = std::clamp(decimals, 0, 18);
  const bool negative = units < 0;
  // Magnitude in unsigned arithmetic so that the most negative value has one too.
  unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(units)
                                  : static_cast<unsigned long long>(units);
  // Written from the last character back: the decimals, the point, then at least one
  // integer digit.
  char* p = end;
  auto pair = [&p](unsigned long long two) {
    p -= 2;
    std::memcpy(p, kDigitPairs.data() + 2 * two, 2);
  };
  int d = decimals;
  for (; d >= 2; d -= 2) {
    pair(m % 100);
    m /= 100;
  }
  if (d == 1) {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  if (decimals > 0) *--p = '.';
  while (m >= 100) {
    pair(m % 100);
    m /= 100;
  }
  if (m >= 10)
    pair(m);
  else
    *--p = static_cast<char>('0' + m);
  if (negative) *--p = '-';
  return p;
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
