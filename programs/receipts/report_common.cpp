#include "report_common.h"

#include "data/operations.h"
#include "base/text.h"

namespace korva::receipts {

std::string clientNumberText(long long number, int decimals) {
  const bool negative = number < 0;
  std::string digits = std::to_string(negative ? -number : number);
  if (decimals > 0) {
    const std::size_t d = static_cast<std::size_t>(decimals);
    if (digits.size() < d + 1) digits.insert(0, d + 1 - digits.size(), '0');
    digits.insert(digits.size() - d, ".");
  }
  if (negative) digits.insert(0, "-");
  return padLeft(digits, 12);
}

ClientFilter clientFilter(const SelectionAnswers& a) {
  ClientFilter f;
  f.alphabetical = a.clientOrder == "A";
  f.firstName = padRight(a.firstName, 8);
  f.lastNameZ = zPaddedName(a.lastName);
  f.firstClient = a.firstClient;
  f.lastClient = a.lastClient;
  f.kind = a.timekeeperKind.empty() ? 'P' : a.timekeeperKind[0];
  f.firstTimekeeper = a.firstTimekeeper;
  f.lastTimekeeper = a.lastTimekeeper;
  f.freqChoice = a.freqChoice.empty() ? '3' : a.freqChoice[0];
  f.freqCode = a.freqCode.empty() ? ' ' : a.freqCode[0];
  return f;
}

Timekeeper timekeeperOrBlank(FileSet& files, int n) {
  if (n < 1 || !files.file(FileId::Timekeeper).holds(n)) return {blanks(20), blanks(3)};
  Timekeeper t = readTimekeeper(files, n);
  for (char& c : t.name)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  for (char& c : t.initials)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return t;
}

char frequencyShown(const ClientRecord& client) {
  const char c = client.optBillingFrequency();
  if (c == 'N' || static_cast<unsigned char>(c) < 32) return ' ';
  return c;
}

std::string selectionLine(const SelectionAnswers& a, const std::string& timekeeperLabel,
                          int section, const std::string& sectionName) {
  std::string line = a.kindWord + timekeeperLabel + ":";
  if (a.timekeeperOrder == "Y")
    line += numericForm(section) + " " + sectionName;
  else
    line += " " + padLeft(std::to_string(a.firstTimekeeper), 3) + " TO" +
            numericForm(a.lastTimekeeper);
  return line;
}

}  // namespace korva::receipts
