// Money and other figures kept in whole hundredths.
//
// A Money is a count of hundredths in a 64-bit integer. Adding and subtracting
// saturate at the largest magnitude instead of wrapping: the amounts come from stored
// records that any program (or a damaged file) may have filled, and a report must
// never turn a huge sum into a wrong-signed one.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <string>

namespace korva {

class Money {
 public:
  static constexpr long long kMax = std::numeric_limits<long long>::max();
  static constexpr long long kMin = -kMax;  // symmetric, so negation never overflows

  constexpr Money() = default;
  constexpr explicit Money(long long hundredths) : h_(clamp(hundredths)) {}

  constexpr long long hundredths() const { return h_; }
  constexpr bool isZero() const { return h_ == 0; }

  constexpr Money operator-() const { return Money(-h_); }
  constexpr Money& operator+=(Money o) {
    h_ = add(h_, o.h_);
    return *this;
  }
  constexpr Money& operator-=(Money o) {
    h_ = add(h_, -o.h_);
    return *this;
  }
  friend constexpr Money operator+(Money a, Money b) { return a += b; }
  friend constexpr Money operator-(Money a, Money b) { return a -= b; }
  friend constexpr auto operator<=>(Money, Money) = default;

  // INT(value + 0.5) of a real amount in hundredths: the nearest whole hundredth, a
  // half rounded upwards (-0.5 gives 0); beyond the range it saturates, NaN gives 0.
  static Money rounded(double hundredths);

  // The figure with two decimals: "1.50", "-0.05", "0.00".
  std::string figure() const;

 private:
  static constexpr long long clamp(long long v) { return v < kMin ? kMin : v; }
  static constexpr long long add(long long a, long long b) {
    long long r = 0;
    if (__builtin_add_overflow(a, b, &r)) return a > 0 ? kMax : kMin;
    return clamp(r);
  }

  long long h_ = 0;
};

}  // namespace korva
