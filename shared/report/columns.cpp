#include "report/columns.h"

#include <string>

namespace korva {

std::vector<std::string> csvHeadings(std::span<const FigureColumn> columns) {
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const FigureColumn& c : columns)
    names.push_back(c.above.empty() ? std::string(c.heading)
                                    : std::string(c.above) + " " + std::string(c.heading));
  return names;
}

void printColumnHeadings(ReportOutput& out, std::span<const FigureColumn> columns, int offset) {
  for (const FigureColumn& c : columns) out.printAt(c.heading, offset + c.headingAt);
}

void printHeadingRules(ReportOutput& out, std::span<const FigureColumn> columns, int offset) {
  for (const FigureColumn& c : columns)
    out.printAt(std::string(c.heading.size(), '-'), offset + c.headingAt);
}

void printFigures(ReportOutput& out, std::span<const FigureColumn> columns,
                  std::span<const Money> figures, int offset, std::size_t first) {
  for (std::size_t i = 0; i < columns.size() && i < figures.size(); ++i)
    out.printAmount(figures[i], columns[i].format, offset + columns[i].figureAt, first + i);
}

void printFigureRules(ReportOutput& out, std::span<const FigureColumn> columns, std::size_t length,
                      char fill, int offset) {
  // Right-aligned under the figure: one at column 36 with width 10 ends at 45, so a rule of length
  // 8 starts at 38.
  const std::string rule(length, fill);
  for (const FigureColumn& c : columns)
    out.printAt(rule, offset + c.figureEnd() - static_cast<int>(length) + 1);
}

}  // namespace korva
