// The selection questions shared by the client reports. Which clients and
// transactions the answers keep is decided by ClientFilter and DateLimits
// (report/client_feed.h); the questions in sequence are report/selection_questions.h.
//
// Each question is one building block returning Flow: Next when answered, Back when
// the user backed out of its field, Escape where escape is allowed. A report calls
// the blocks in its own order and decides itself where Back leads. The answers live
// in one SelectionAnswers for the whole run and are the defaults of the next report.
// `blanks` is the number of blanks written after a prompt to clear a longer earlier
// text on its row; the defaults are those the reports use.
#pragma once

#include <string>
#include <string_view>

#include "base/dates.h"
#include "runtime/context.h"
#include "runtime/frame.h"

namespace korva {

class ReportOutput;

struct SelectionAnswers {
  // Initial values for a program run with this menu context.
  explicit SelectionAnswers(const MenuContext& context);

  std::string totalsOnly = "N";
  std::string subtotalByClient = "Y";
  std::string subtotalsOnly = "N";
  std::string useBeginDate = "N";
  std::string useEndDate = "N";
  DateParts beginDate;               // first day of the current month at first
  DateParts endDate;                 // today at first
  std::string timekeeperKind = "P";  // "P", "S", "O", "W"
  std::string kindWord = "PRIMARY ";
  int firstTimekeeper = 1;
  int lastTimekeeper = 1;  // highestTimekeeper at first
  std::string timekeeperOrder = "Y";
  std::string clientOrder = "N";       // "N" numeric, "A" alphabetical
  std::string firstName = "        ";  // 8 characters
  std::string lastName = "Z       ";   // 8 characters, as entered
  long long firstClient = 0;           // implied-decimal form
  long long lastClient = 0;            // largest number of the format at first
  std::string freqChoice = "3";        // 1 only freqCode, 2 all but it, 3 all
  std::string freqCode;                // "A"-"Z"
  std::string wideColumns = "Y";
};

// "PRIMARY ", "SECONDARY ", "ORIGINATING " or "WORKING " for "P", "S", "O", "W".
std::string kindWordOf(std::string_view kind);
// w nines for a format w.0, w - 1 nines (implied decimals) for w.d with d > 0.
long long largestClientNumber(double clientNumberFormat);
// The ending name for comparisons: its trailing blanks become "Z" (8 characters).
std::string zPaddedName(std::string_view lastName);

// --- Questions -------------------------------------------------------------------

// "TOTALS ONLY? (Y/N): " at 600. "Y" sets both subtotal answers to "N" and blanks
// row 7; the caller then skips the subtotal questions.
Flow askTotalsOnly(Frame& frame, SelectionAnswers& a, int blanks = 10);
// "SUBTOTAL BY " + clientLabel + "? (Y/N):" at 700. "N" sets subtotalsOnly to "N" and
// blanks its area; the caller then skips that question.
Flow askSubtotalByClient(Frame& frame, SelectionAnswers& a, int blanks = 10);
// "PRINT SUBTOTAL ONLY? (Y/N): " at 740.
Flow askSubtotalsOnly(Frame& frame, SelectionAnswers& a, int blanks = 10);

// "BEGINNING DATE? (Y/N):" at 800 and, for "Y", the date itself at 816.
Flow askUseBeginDate(Frame& frame, SelectionAnswers& a, int blanks = 10);
Flow askBeginDate(Frame& frame, SelectionAnswers& a, int blanks = 10);
// "ENDING DATE? (Y/N):" at 840 and the date at 853; a date before the beginning date
// (when one is used) rings the bell and is asked again.
Flow askUseEndDate(Frame& frame, SelectionAnswers& a, int blanks = 10);
Flow askEndDate(Frame& frame, SelectionAnswers& a, int blanks = 10);

// The timekeeper role at 900: P/S/O, or P/S/O/W when `withWorking`. Sets kindWord.
Flow askTimekeeperKind(Frame& frame, SelectionAnswers& a, bool withWorking, int blanks = 25);
// The blanks after `text` written at `code` that clear the rest of its row: a prompt
// asked on the row of a longer question leaves nothing of it behind.
int blanksToRowEnd(int code, std::string_view text);
// Beginning timekeeper at 900 (1 to highestTimekeeper), clearing the rest of the row
// the role question used, and ending timekeeper at 940 (firstTimekeeper to
// highestTimekeeper); out of range asks again.
Flow askFirstTimekeeper(Frame& frame, SelectionAnswers& a, int blanks = 10);
Flow askLastTimekeeper(Frame& frame, SelectionAnswers& a, int blanks = 10);
// A number of up to three digits from `lowest` to `highest` (the timekeeper and
// category questions): `text` and `blanks` blanks at `code`, the field at `fieldCode`;
// a number outside the range rings the bell and is asked again.
Flow askWholeNumber(Frame& frame, int code, const std::string& text, int fieldCode, int blanks,
                    int& value, int lowest, int highest);
// timekeeperLabel + " ORDER? (Y/N):" at 1040.
Flow askTimekeeperOrder(Frame& frame, SelectionAnswers& a, int blanks = 10);
// For kind "W": the order question is not asked; its area is blanked and the order
// becomes "Y".
void skipTimekeeperOrder(Frame& frame, SelectionAnswers& a);

// "NUMERICAL OR ALPHABETICAL " + clientLabel + " ORDER? (N/A):" at 1100.
Flow askClientOrder(Frame& frame, SelectionAnswers& a, int blanks = 20);
// "BEGINNING NAME:" at 1100 and "ENDING NAME:" at 1140, 8 characters upper-cased. A
// beginning name other than the last one proposes itself as the ending name; an
// ending name whose Z-padded form is below the beginning name is asked again.
Flow askFirstName(Frame& frame, SelectionAnswers& a, int blanks = 50);
Flow askLastName(Frame& frame, SelectionAnswers& a, int blanks = 20);
// "BEGINNING " + clientLabel + ":" at 1200 and "ENDING " + clientLabel + ":" at 1240
// in the client-number format. A new beginning number proposes itself as the ending
// number; an ending number below the beginning one is asked again.
Flow askFirstClient(Frame& frame, SelectionAnswers& a, int blanks = 10);
Flow askLastClient(Frame& frame, SelectionAnswers& a, int blanks = 10);

// The billing frequency choice at P + 51 and, for "1" and "2", the letter at P + 72.
// Back from the choice returns Flow::Back; back from the letter asks the choice again.
Flow askFrequency(Frame& frame, SelectionAnswers& a, int code = 1400);

// Whether the 132-column question is asked: the report goes on paper (destination
// "P", or "S" with form feeds) and totalsOnly is "N".
bool wideColumnsAsked(const ReportOutput& out, const SelectionAnswers& a);
// "PRINT 132 COLUMNS? (Y/N):" at `code` (1600; 1640 in the write-up/write-down report).
Flow askWideColumns(Frame& frame, SelectionAnswers& a, int code = 1600);
// Not asked: wideColumns becomes "N" and `blanks` blanks clear its area.
void skipWideColumns(Frame& frame, SelectionAnswers& a, int code = 1600, int blanks = 40);

// "OK? (Y/N):" at 1800, escape allowed, no default. Next with `confirmed` true for
// "Y", false for "N" (the report asks its questions again).
Flow askOk(Frame& frame, bool& confirmed);

}  // namespace korva
