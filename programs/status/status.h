// VXEMSTAT, the timekeeper status report: for each timekeeper of a range, the work in
// process and the aged accounts receivable of the clients for which the timekeeper is
// the primary, secondary or originating timekeeper, in detail (one line per category)
// or summary form, with grand totals.
#pragma once

#include <string>

#include "base/dates.h"
#include "runtime/frame.h"
#include "runtime/report.h"

namespace korva::status {

// The answers of one run; they are the defaults of the next.
struct StatusAnswers {
  explicit StatusAnswers(const MenuContext& context);
  DateParts reportDate;    // today at first
  std::string form = "D";  // "D" detail, "S" summary
  std::string role = "P";  // "P" primary, "S" secondary, "O" originating
  int firstTimekeeper = 1;
  int lastTimekeeper = 1;  // highestTimekeeper at first
};

struct StatusState {
  explicit StatusState(Frame& frame) : output(frame), answers(frame.context()) {}
  ReportOutput output;
  StatusAnswers answers;
};

// Number of aging periods set in agingDays (0-5) and the report width 77 + 11 per period.
int reportWidth(const MenuContext& context);

// The questions, from the title box to "OK? (Y/N):" answered "Y". Escape where it is
// allowed returns to the menu.
void askStatusQuestions(Frame& frame, StatusState& state);

// The report. False when the user abandoned it with escape.
bool printStatusReport(Frame& frame, StatusState& state);

// The program: questions, report and "print another" until the user leaves.
void vxemstat(Frame& frame);

}  // namespace korva::status
