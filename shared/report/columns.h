// The column table of a report: for every figure column its heading, where the
// heading starts, where the figure starts and its width and decimals. A report writes
// its table once; headings, their underlines, figures and the rules above subtotals
// and totals are all placed from it. `offset` shifts a whole table (the 132-column
// layouts put the figures after the client's name and description). In CSV the
// columns are the figure fields, in the table's order, named by their headings.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/amount.h"
#include "base/money.h"
#include "runtime/report.h"

namespace korva {

struct FigureColumn {
  std::string_view heading;
  int headingAt = 1;
  int figureAt = 1;
  AmountFormat format{10, 2};
  // The heading line above, where one spans several columns ("WRITE-UP").
  std::string_view above = {};

  // The last column of the figure's field.
  constexpr int figureEnd() const { return figureAt + format.width - 1; }
};

// The CSV names of the columns: each heading, after the words above
// it when there are any.
std::vector<std::string> csvHeadings(std::span<const FigureColumn> columns);
// Each heading at its column.
void printColumnHeadings(ReportOutput& out, std::span<const FigureColumn> columns, int offset = 0);
// As many "-" as each heading has characters, under it.
void printHeadingRules(ReportOutput& out, std::span<const FigureColumn> columns, int offset = 0);
// figures[i] in column i (printAmount: a figure too wide for its field goes on a line
// of its own); in CSV figure field `first` + i.
void printFigures(ReportOutput& out, std::span<const FigureColumn> columns,
                  std::span<const Money> figures, int offset = 0, std::size_t first = 0);
// A rule of `length` `fill` characters ending where each column's figure ends.
void printFigureRules(ReportOutput& out, std::span<const FigureColumn> columns, std::size_t length,
                      char fill, int offset = 0);

}  // namespace korva
