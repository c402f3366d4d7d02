/*
 * Formats the timekeeper column and the subtotal label straight onto the report line.
 */
#include "report_common.h"

#include <algorithm>

#include "base/text.h"

namespace korva::receipts {

void printTimekeeper(ReportOutput& out, NamedTimekeepers& timekeepers, const SelectionAnswers& a,
                     int timekeeper, int column) {
  if (a.timekeeperOrder == "Y") return;
  // "005 ABC": a client's timekeeper is a three-digit count.
  const int t = std::clamp(timekeeper, 0, 999);
  // A timekeeper of 45 gives '0', '4', '5'; the clamp above keeps t / 100 to one digit.
  const char digits[3] = {static_cast<char>('0' + t / 100), static_cast<char>('0' + t / 10 % 10),
                          static_cast<char>('0' + t % 10)};
  out.printAt(std::string_view(digits, 3), column);
  out.printAt(timekeepers(timekeeper).initials, column + 4);
}

void printGroupLabel(ReportOutput& out, const ClientGroup& group, std::size_t nameWidth,
                     bool wide) {
  // A name shorter than nameWidth is printed whole, since substr stops at its end.
  out.printAt(padLeft(numericForm(group.number), 12) + " " + group.name.substr(0, nameWidth), 1);
  if (!wide) out.endLine();
}

}  // namespace korva::receipts
