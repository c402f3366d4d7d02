#include "report_common.h"

#include "base/text.h"

namespace korva::receipts {

void printTimekeeper(ReportOutput& out, FileSet& files, const SelectionAnswers& a, int timekeeper,
                     int column) {
  if (a.timekeeperOrder == "Y") return;
  out.printAt(padLeft(std::to_string(timekeeper), 3, '0') + " " +
                  namedTimekeeper(files, timekeeper).initials,
              column);
}

void printGroupLabel(ReportOutput& out, const ClientGroup& group, std::size_t nameWidth,
                     bool wide) {
  out.printAt(padLeft(numericForm(group.number), 12) + " " + group.name.substr(0, nameWidth), 1);
  if (!wide) out.endLine();
}

std::string clientText(const ClientRecord& client, int decimals) {
  std::string text = clientNumberText(client.clientNumber(), decimals);
  text += frequencyShown(client);
  return text;
}

}  // namespace korva::receipts
