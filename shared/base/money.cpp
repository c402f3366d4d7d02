/*
 * Delegates to base/amount.h, whose rounding limit of 9.0e18 lies inside Money's range.
 */
#include "base/money.h"

#include "base/amount.h"

namespace korva {

Money Money::rounded(double hundredths) {
  return Money(roundAmount(hundredths));
}

std::string Money::figure() const {
  return amountFigure(h_, 2);
}

}  // namespace korva
