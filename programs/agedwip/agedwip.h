// VXWIPAGE: the aged work-in-process report.
//
// One WipState lives for the whole program run: every answer of a report is the
// default of the next one. The job is one flow: the questions, the report, and
// "PRINT ANOTHER AGED WIP? (Y/N):"; it ends only through returnToMenu.
#pragma once

#include <string>

#include "base/dates.h"
#include "report/report_job.h"
#include "runtime/frame.h"

namespace korva::agedwip {

struct WipState : ReportState {
  explicit WipState(Frame& frame);

  DateParts cutOffDate;           // today at first
  std::string feesOrCosts = "B";  // "F" fees, "C" costs, "B" both
  std::string costTypes = "B";    // "E" expenses, "A" advances, "B" both
  int firstCategory = 1;
  int lastCategory = 1;              // highestCategory at first
  std::string progressChoice = "N";  // "P" progress-billed, "N" normal, "B" both

  bool feesIncluded() const { return feesOrCosts != "C"; }
  bool costsIncluded() const { return feesOrCosts != "F" && selection.timekeeperKind != "W"; }
};

// The program.
void vxwipage(Frame& frame);

// The questions up to a confirmed "OK? (Y/N):" (escape leaves through returnToMenu).
void askAgedWip(Frame& frame, WipState& state);

// The report, once confirmed: opens the files, prints every section and closes them
// again. False when the user abandoned it with escape.
bool printAgedWip(Frame& frame, WipState& state);

}  // namespace korva::agedwip
