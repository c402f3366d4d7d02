#include "report/csv_rows.h"

#include "base/text.h"

namespace korva {

std::string csvSection(int timekeeper, std::string_view name) {
  return padLeft(std::to_string(timekeeper), 3, '0') + " " + std::string(rtrim(name));
}

void CsvLeads::header(ReportOutput& out, const std::vector<std::string>& figures) const {
  if (!out.csv()) return;
  std::vector<std::string> leading;
  if (sections_) leading.push_back(context_.timekeeperLabel);
  leading.insert(leading.end(), {"KIND", context_.clientLabel, "NAME"});
  out.csvHeader(leading, figures);
}

void CsvLeads::start(ReportOutput& out, int section, std::string_view sectionName,
                     std::string_view kind) const {
  out.csvRow();
  if (sections_) out.csvText(0, csvSection(section, sectionName));
  out.csvText(sections_ ? 1 : 0, kind);
}

void CsvLeads::row(ReportOutput& out, int section, std::string_view sectionName,
                   std::string_view kind, std::string_view number, std::string_view name) const {
  if (!out.csv()) return;
  start(out, section, sectionName, kind);
  const std::size_t at = sections_ ? 2 : 1;
  out.csvText(at, number);
  out.csvText(at + 1, name);
}

void CsvLeads::clientRow(ReportOutput& out, int section, std::string_view sectionName,
                         const ClientRecord& client) const {
  if (!out.csv()) return;
  row(out, section, sectionName, "client",
      clientNumberText(client.clientNumber(), context_.clientNumberDecimals()),
      client.textView(client::kClientName.offset, client::kClientName.width));
}

void CsvLeads::row(ReportOutput& out, int section, std::string_view sectionName,
                   std::string_view kind) const {
  if (!out.csv()) return;
  start(out, section, sectionName, kind);
}

void csvLevelRow(const CsvLeads& leads, ReportOutput& out, Level level, const SectionState& s) {
  if (!out.csv()) return;
  if (level == Level::Total)
    leads.row(out, s.timekeeper, s.timekeeperName, "total");
  else
    leads.row(out, s.timekeeper, s.timekeeperName, "subtotal", std::to_string(s.group.number),
              s.group.name);
}

}  // namespace korva
