/*
 * Prints headings, underlines, figures and rules by walking a column table and adding the offset
 * to each position. None of the functions calls endLine, so the caller can add text to the same
 * line and must end it.
 */
#include "report/columns.h"

#include <string>

namespace korva {

void printColumnHeadings(ReportOutput& out, std::span<const FigureColumn> columns, int offset) {
  for (const FigureColumn& c : columns) out.printAt(c.heading, offset + c.headingAt);
}

void printHeadingRules(ReportOutput& out, std::span<const FigureColumn> columns, int offset) {
  for (const FigureColumn& c : columns)
    out.printAt(std::string(c.heading.size(), '-'), offset + c.headingAt);
}

void printFigures(ReportOutput& out, std::span<const FigureColumn> columns,
                  std::span<const Money> figures, int offset) {
  // The shorter of the two spans sets the limit, so columns without a figure stay blank.
  for (std::size_t i = 0; i < columns.size() && i < figures.size(); ++i)
    out.printAmount(figures[i], columns[i].format, offset + columns[i].figureAt);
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
