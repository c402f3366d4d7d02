// VXRECWUD: the cash receipts report (functionNumber 1) and the write-up/write-down
// report (functionNumber above 1).
//
// One ReceiptsState lives for the whole program run: every answer of a report is the
// default of the next one. Each job is one flow: its questions, the report, and the
// question whether to print another; it ends only through returnToMenu.
#pragma once

#include <string>

#include "base/dates.h"
#include "runtime/frame.h"
#include "runtime/report.h"
#include "runtime/selection.h"

namespace korva::receipts {

struct ReceiptsState {
  explicit ReceiptsState(Frame& frame);

  ReportOutput output;
  SelectionAnswers selection;
  DateParts reportDate;            // today at first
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

// "REPORT DATE:" at 500 with the date at 513; the shown date heads every page.
Flow askReportDate(Frame& frame, ReceiptsState& state);

// The client number as the reports print it: the digits with the point before the
// last `decimals` digits, right-aligned in 12 characters (12001 with 3 decimals is
// "      12.001").
std::string clientNumberText(long long number, int decimals);

// After a report: the key wait (unless abandoned) and "PRINT ANOTHER ...?"; returns
// when the answer is "Y", leaves for the menu otherwise.
void endOfReport(Frame& frame, ReceiptsState& state, bool abandoned, std::string_view prompt,
                 int fieldCode);

}  // namespace korva::receipts
