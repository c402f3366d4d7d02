// VXRECWUD: the cash receipts report (functionNumber 1) and the write-up/write-down
// report (functionNumber above 1).
//
// One ReceiptsState lives for the whole program run: every answer of a report is the
// default of the next one. Each job is one flow: its questions, the report, and the
// question whether to print another; it ends only through returnToMenu.
#pragma once

#include <string>

#include "report/report_job.h"
#include "runtime/frame.h"

namespace korva::receipts {

struct ReceiptsState : ReportState {
  explicit ReceiptsState(Frame& frame) : ReportState(frame) {}

  std::string billedChoice = "A";  // write-up/write-down: "B", "U" or "A"
};

// The program: chooses the job by the menu context's functionNumber.
void vxrecwud(Frame& frame);

// The jobs, from the title box to returnToMenu.
[[noreturn]] void cashReceiptsJob(Frame& frame, ReceiptsState& state);
[[noreturn]] void writeUpDownJob(Frame& frame, ReceiptsState& state);

// The questions of each report up to a confirmed "OK? (Y/N):" (escape leaves
// through returnToMenu).
void askCashReceipts(Frame& frame, ReceiptsState& state);
void askWriteUpDown(Frame& frame, ReceiptsState& state);

// The reports themselves, once confirmed: open the files, print every section and
// close them again. False when the user abandoned the report with escape.
bool printCashReceipts(Frame& frame, ReceiptsState& state);
bool printWriteUpDown(Frame& frame, ReceiptsState& state);

}  // namespace korva::receipts
