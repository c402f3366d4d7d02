#include "data/layouts.h"

namespace korva {

std::string ClientRecord::option(std::size_t i) const {
  const StatementOption& o = kStatementOptions.at(i);
  return text(o.offset, o.width);
}

void ClientRecord::setOption(std::size_t i, std::string_view v) {
  const StatementOption& o = kStatementOptions.at(i);
  setText(o.offset, o.width, v);
}

long long FeeRecord::standardValue() const {
  // INT(rate x hours / 100 + 0.5) = floor((rate x hours + 50) / 100).
  long long n = rate() * hours() + 50;
  long long q = n / 100;
  if (n % 100 != 0 && n < 0) --q;
  return q;
}

bool LedgerRecord::fullyPaid() const {
  return feesDue() == 0 && feeTaxDue() == 0 && expensesDue() == 0 && expenseTaxDue() == 0 &&
         advancesDue() == 0 && advanceTaxDue() == 0 && financeChargeDue() == 0;
}

int allocationTimekeeper(std::string_view code) {
  // The numeric value of the code: leading blanks skipped, then its digits.
  std::size_t i = 0;
  while (i < code.size() && code[i] == ' ') ++i;
  int value = 0;
  for (; i < code.size() && code[i] >= '0' && code[i] <= '9'; ++i) value = value * 10 + (code[i] - '0');
  return value;
}

std::string timekeeperAllocationCode(int n) {
  std::string digits = std::to_string(n);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

bool allocationCodeMatches(std::string_view stored, std::string_view wanted) {
  auto padded = [](std::string_view s) {
    std::string out(s.substr(0, 3));
    out.append(3 - out.size(), ' ');
    return out;
  };
  std::string a = padded(stored), b = padded(wanted);
  if (allocationTimekeeper(b) > 0) return a == b;
  return a.compare(0, 2, b, 0, 2) == 0;
}

ReceiptAllocationRecord::ReceiptAllocationRecord() : Record(pymt::kLength) {
  setText(pymt::kAllocationCode, pymt::kCodeWidth, "000");
}

void ReceiptAllocationRecord::restorePeriodStarts() {
  long long paid = tdPaid();
  if (paidAtMonthStart() > paid) setPaidAtMonthStart(paid);
  if (paidAtYearStart() > paid) setPaidAtYearStart(paid);
}

}  // namespace korva
