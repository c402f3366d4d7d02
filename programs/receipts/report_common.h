// What both reports of this program print alike: the start of a detail line, the
// client's timekeeper on it and the label of a subtotal.
#pragma once

#include <string>

#include "base/money.h"
#include "data/fileset.h"
#include "report/report_job.h"
#include "report/sections.h"
#include "runtime/report.h"

namespace korva::receipts {

// The client's timekeeper as "005 ABC" at `column`, unless the report runs in
// timekeeper order (the section heading names it).
void printTimekeeper(ReportOutput& out, NamedTimekeepers& timekeepers, const SelectionAnswers& a,
                     int timekeeper, int column);

// The label of a subtotal: the group number in numeric print form right-aligned in 12,
// a blank and the first `nameWidth` characters of the group's name, at column 1; in
// the 80-column layout on a line of its own.
void printGroupLabel(ReportOutput& out, const ClientGroup& group, std::size_t nameWidth, bool wide);

}  // namespace korva::receipts
