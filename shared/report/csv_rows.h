// The leading CSV columns of a client report: the section (the timekeeper's number and
// name, when the report runs in timekeeper sections), the row kind, the client number
// as shown and the client name. The figure columns follow them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/report_job.h"
#include "report/sections.h"
#include "runtime/context.h"
#include "runtime/report.h"

namespace korva {

class CsvLeads {
 public:
  CsvLeads(const SelectionAnswers& a, const MenuContext& context)
      : sections_(a.timekeeperOrder == "Y"), context_(context) {}

  // The header row with these leading columns and then `figures`.
  void header(ReportOutput& out, const std::vector<std::string>& figures) const;
  // Starts the row of `kind` with its leading fields: the client number as shown.
  void row(ReportOutput& out, int section, std::string_view sectionName, std::string_view kind,
           std::string_view number, std::string_view name) const;
  // The row of a client: its number (as stored) as the reports show it, and its name.
  void clientRow(ReportOutput& out, int section, std::string_view sectionName,
                 const ClientRecord& client) const;
  // A row without a client (a section total).
  void row(ReportOutput& out, int section, std::string_view sectionName,
           std::string_view kind) const;

 private:
  bool sections_;
  const MenuContext& context_;

  void start(ReportOutput& out, int section, std::string_view sectionName,
             std::string_view kind) const;
};

// The row of a section engine level: a subtotal names its client group (number and
// name), a total only its section.
void csvLevelRow(const CsvLeads& leads, ReportOutput& out, Level level, const SectionState& s);

// The section field: the timekeeper number in three digits, a blank and the name.
std::string csvSection(int timekeeper, std::string_view name);

}  // namespace korva
