/*
 * Turns a finance charge entry into its stored text by parsing and reprinting it, so "000" gives
 * "0".
 */
#include "data/statement_options.h"

#include "base/text.h"

namespace korva {

std::optional<std::string> financeChargeValue(std::string_view entry) {
  const std::string_view v = rtrim(entry);
  if (v == "N") return std::string("N");
  // Three digits at most.
  if (v.empty() || v.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return std::to_string(n);
}

}  // namespace korva
