#include "runtime/selection.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "runtime/date_entry.h"
#include "runtime/editor.h"
#include "runtime/report.h"

namespace korva {

namespace {

int length(const std::string& s) {
  return static_cast<int>(s.size());
}

std::string nameField(std::string_view answer) {
  return padRight(upper(answer), 8);
}

// A one-line prompt: the text and its clearing blanks in the normal colour.
void prompt(Frame& frame, int code, const std::string& text, int count) {
  frame.setNormal();
  // A negative count would turn into a huge size_t, so it is taken as zero.
  frame.writeAt(code, text + blanks(static_cast<std::size_t>(std::max(count, 0))));
}

// A whole number in a D field of `format` (no range when maxValue is 0).
Field numberField(int pos, double format, long long initial) {
  Field f;
  f.fieldPos = pos;
  f.fieldType = "D";
  f.fieldFormat = format;
  f.fieldValue = std::to_string(initial);  // implied-decimal digits
  return f;
}

}  // namespace

SelectionAnswers::SelectionAnswers(const MenuContext& context) {
  // A date that is not six characters long leaves both dates as DateParts starts them. For 031524
  // the end is 03/15/24 and the beginning 03/01/24.
  if (context.todayDate.size() == 6) {
    endDate = splitDate(context.todayDate);
    beginDate = endDate;
    beginDate.day = "01";
  }
  lastTimekeeper = context.highestTimekeeper;
  lastClient = largestClientNumber(context.clientNumberFormat);
}

// The trailing blank lets the word be joined straight to the timekeeper label. Any kind other than
// S, O or W gives PRIMARY.
std::string kindWordOf(std::string_view kind) {
  if (kind == "S") return "SECONDARY ";
  if (kind == "O") return "ORIGINATING ";
  if (kind == "W") return "WORKING ";
  return "PRIMARY ";
}

long long largestClientNumber(double clientNumberFormat) {
  // Rounding is needed because a format such as 7.2 has no exact binary form, and cutting the
  // product off could lose a tenth. For 7.2, tenths is 72, width 7 and decimals 2, which leaves
  // six nines: 999999.
  const long long tenths = std::llround(clientNumberFormat * 10.0);
  const long long width = tenths / 10;
  const long long decimals = tenths - width * 10;
  // The decimal point takes one place of the width when there are decimals. Eighteen nines still
  // fit in a long long; nineteen would overflow it.
  const long long nines = std::clamp(decimals == 0 ? width : width - 1, 0LL, 18LL);
  long long v = 0;
  for (long long i = 0; i < nines; ++i) v = v * 10 + 9;
  return v;
}

// Makes an ending name cover the names that start with it: SM becomes SMZZZZZZ, which sorts after
// SMITH. The loop runs from the right and stops at the first non-blank, so a blank inside a name
// stays.
std::string zPaddedName(std::string_view lastName) {
  std::string name = padRight(lastName, 8);
  for (auto it = name.rbegin(); it != name.rend() && *it == ' '; ++it) *it = 'Z';
  return name;
}

// --- Questions -------------------------------------------------------------------

Flow askTotalsOnly(Frame& frame, SelectionAnswers& a, int count) {
  const Flow flow =
      askLetter(frame, 600, "TOTALS ONLY? (Y/N): ", count, a.totalsOnly, "YN", false, 620);
  // Answers left from an earlier report would otherwise survive, because the subtotal questions
  // are then skipped.
  if (flow == Flow::Next && a.totalsOnly == "Y") {
    a.subtotalByClient = "N";
    a.subtotalsOnly = "N";
    frame.writeAt(700, blanks(78));
  }
  return flow;
}

Flow askSubtotalByClient(Frame& frame, SelectionAnswers& a, int count) {
  const std::string& label = frame.context().clientLabel;
  const Flow flow = askLetter(frame, 700, "SUBTOTAL BY " + label + "? (Y/N):", count,
                              a.subtotalByClient, "YN", false, 721 + length(label));
  if (flow == Flow::Next && a.subtotalByClient == "N") {
    a.subtotalsOnly = "N";
    frame.writeAt(740, blanks(38));
  }
  return flow;
}

Flow askSubtotalsOnly(Frame& frame, SelectionAnswers& a, int count) {
  return askLetter(frame, 740, "PRINT SUBTOTAL ONLY? (Y/N): ", count, a.subtotalsOnly, "YN", false,
                   768);
}

Flow askUseBeginDate(Frame& frame, SelectionAnswers& a, int count) {
  return askLetter(frame, 800, "BEGINNING DATE? (Y/N):", count, a.useBeginDate, "YN", false, 823);
}

Flow askBeginDate(Frame& frame, SelectionAnswers& a, int count) {
  // The date prompt replaces the Y/N question on the same row: its 15 characters and the default
  // 10 blanks reach code 824 and so wipe the old answer at 823.
  prompt(frame, 800, "BEGINNING DATE:", count);
  return enterDate(frame, 816, a.beginDate);
}

Flow askUseEndDate(Frame& frame, SelectionAnswers& a, int count) {
  return askLetter(frame, 840, "ENDING DATE? (Y/N):", count, a.useEndDate, "YN", false, 860);
}

Flow askEndDate(Frame& frame, SelectionAnswers& a, int count) {
  // Editing a copy leaves a.endDate unchanged when the user backs out after a refused date, and
  // carries the refused date into the next try.
  DateParts date = a.endDate;
  for (;;) {
    prompt(frame, 840, "ENDING DATE:", count);
    const Flow flow = enterDate(frame, 853, date);
    if (flow != Flow::Next) return flow;
    // Without a beginning date there is nothing to be before.
    if (a.useBeginDate == "Y" && date.key() < a.beginDate.key()) {
      frame.bell();
      continue;
    }
    a.endDate = date;
    return Flow::Next;
  }
}

Flow askTimekeeperKind(Frame& frame, SelectionAnswers& a, bool withWorking, int count) {
  const std::string& label = frame.context().timekeeperLabel;
  const Flow flow =
      withWorking
          ? askLetter(frame, 900,
                      "PRIMARY, SECONDARY, ORIGINATING OR WORKING " + label + "? (P/S/O/W):", count,
                      a.timekeeperKind, "PSOW", false, 956 + length(label))
          : askLetter(frame, 900,
                      "PRIMARY, SECONDARY OR ORIGINATING " + label + "? (P/S/O):", count,
                      a.timekeeperKind, "PSO", false, 945 + length(label));
  // The beginning and ending timekeeper questions take their text and field position from
  // kindWord, so it must change together with the kind.
  if (flow == Flow::Next) a.kindWord = kindWordOf(a.timekeeperKind);
  return flow;
}

Flow askWholeNumber(Frame& frame, int code, const std::string& text, int fieldCode, int count,
                    int& value, int lowest, int highest) {
  long long shown = value;
  for (;;) {
    prompt(frame, code, text, count);
    Field f = numberField(fieldCode, 3, shown);
    f.minValue = lowest;
    f.maxValue = highest;
    editField(frame, f);
    if (f.backUp) return Flow::Back;
    // The range is checked here whatever the editor did with it. A number that passes lies between
    // two int bounds, so the cast below loses nothing.
    if (f.fieldNumber < lowest || f.fieldNumber > highest) {
      frame.bell();
      shown = f.fieldNumber;
      continue;
    }
    value = static_cast<int>(f.fieldNumber);
    return Flow::Next;
  }
}

namespace {
Flow askTimekeeperNumber(Frame& frame, int code, const std::string& text, int fieldCode, int count,
                         int& value, int lowest) {
  return askWholeNumber(frame, code, text, fieldCode, count, value, lowest,
                        frame.context().highestTimekeeper);
}
}  // namespace

int blanksToRowEnd(int code, std::string_view text) {
  return std::max(0, kScreenCols - code % 100 - static_cast<int>(text.size()));
}

Flow askFirstTimekeeper(Frame& frame, SelectionAnswers& a, int count) {
  const std::string& label = frame.context().timekeeperLabel;
  const std::string text = "BEGINNING " + a.kindWord + label + ":";
  return askTimekeeperNumber(frame, 900, text, 912 + length(a.kindWord) + length(label),
                             std::max(count, blanksToRowEnd(900, text)), a.firstTimekeeper, 1);
}

Flow askLastTimekeeper(Frame& frame, SelectionAnswers& a, int count) {
  const std::string& label = frame.context().timekeeperLabel;
  return askTimekeeperNumber(frame, 940, "ENDING " + a.kindWord + label + ":",
                             949 + length(a.kindWord) + length(label), count, a.lastTimekeeper,
                             a.firstTimekeeper);
}

Flow askTimekeeperOrder(Frame& frame, SelectionAnswers& a, int count) {
  const std::string& label = frame.context().timekeeperLabel;
  return askLetter(frame, 1040, label + " ORDER? (Y/N):", count, a.timekeeperOrder, "YN", false,
                   1055 + length(label));
}

void skipTimekeeperOrder(Frame& frame, SelectionAnswers& a) {
  frame.writeAt(1040, blanks(30));
  a.timekeeperOrder = "Y";
}

Flow askClientOrder(Frame& frame, SelectionAnswers& a, int count) {
  const std::string& label = frame.context().clientLabel;
  return askLetter(frame, 1100, "NUMERICAL OR ALPHABETICAL " + label + " ORDER? (N/A):", count,
                   a.clientOrder, "NA", false, 1141 + length(label));
}

Flow askFirstName(Frame& frame, SelectionAnswers& a, int count) {
  prompt(frame, 1100, "BEGINNING NAME:", count);
  Field f;
  f.fieldPos = 1116;
  f.fieldType = "A";
  f.fieldFormat = 8;
  f.fieldValue = a.firstName;
  editField(frame, f);
  if (f.backUp) return Flow::Back;
  const std::string name = nameField(f.fieldValue);
  f.fieldValue = name;
  showField(frame, f, false);
  // This comparison must come before firstName is overwritten. Entering the same name again keeps
  // an ending name chosen earlier.
  if (name != a.firstName) a.lastName = name;
  a.firstName = name;
  return Flow::Next;
}

Flow askLastName(Frame& frame, SelectionAnswers& a, int count) {
  std::string shown = a.lastName;
  for (;;) {
    prompt(frame, 1140, "ENDING NAME:", count);
    Field f;
    f.fieldPos = 1153;
    f.fieldType = "A";
    f.fieldFormat = 8;
    f.fieldValue = shown;
    editField(frame, f);
    if (f.backUp) return Flow::Back;
    shown = nameField(f.fieldValue);
    f.fieldValue = shown;
    showField(frame, f, false);
    // The padded form lets a short ending name stand for the end of its range: with beginning
    // SMITH, SM is taken but ABC is refused. lastName keeps its blanks, so later comparisons have
    // to pad it again.
    if (zPaddedName(shown) < a.firstName) {
      frame.bell();
      continue;
    }
    a.lastName = shown;
    return Flow::Next;
  }
}

Flow askFirstClient(Frame& frame, SelectionAnswers& a, int count) {
  const MenuContext& ctx = frame.context();
  prompt(frame, 1200, "BEGINNING " + ctx.clientLabel + ":", count);
  Field f = numberField(1212 + length(ctx.clientLabel), ctx.clientNumberFormat, a.firstClient);
  editField(frame, f);
  if (f.backUp) return Flow::Back;
  // Compared with the old number before that is replaced: going from 0 to 1200 also sets
  // lastClient to 1200, while accepting 0 again leaves lastClient alone.
  if (f.fieldNumber != a.firstClient) a.lastClient = f.fieldNumber;
  a.firstClient = f.fieldNumber;
  return Flow::Next;
}

Flow askLastClient(Frame& frame, SelectionAnswers& a, int count) {
  const MenuContext& ctx = frame.context();
  long long shown = a.lastClient;
  for (;;) {
    prompt(frame, 1240, "ENDING " + ctx.clientLabel + ":", count);
    Field f = numberField(1249 + length(ctx.clientLabel), ctx.clientNumberFormat, shown);
    editField(frame, f);
    if (f.backUp) return Flow::Back;
    if (f.fieldNumber < a.firstClient) {
      frame.bell();
      shown = f.fieldNumber;
      continue;
    }
    a.lastClient = f.fieldNumber;
    return Flow::Next;
  }
}

Flow askFrequency(Frame& frame, SelectionAnswers& a, int code) {
  // The outer loop asks the choice and the inner one the letter. Backing out of the letter leaves
  // only the inner loop, so the choice is drawn again.
  for (;;) {
    prompt(frame, code, "SELECT FREQ (1-SPECIFIC,2-ALL BUT SPECIFIC,3-ALL):", 0);
    Field choice;
    choice.fieldPos = code + 51;
    choice.fieldType = "N";
    choice.fieldFormat = 1;
    choice.fieldValue = a.freqChoice;
    editField(frame, choice);
    if (choice.backUp) return Flow::Back;
    const std::string picked(rtrim(choice.fieldValue));
    if (picked != "1" && picked != "2" && picked != "3") {
      frame.bell();
      continue;
    }
    // Stored before the letter is asked, so backing up from the letter shows the new choice as the
    // default.
    a.freqChoice = picked;
    if (picked == "3") {
      frame.writeAt(code + 60, blanks(14));
      return Flow::Next;
    }
    frame.writeAt(code + 60, "ENTER FREQ:");
    for (;;) {
      Field letter;
      letter.fieldPos = code + 72;
      letter.fieldType = "A";
      letter.fieldFormat = 1;
      letter.fieldValue = a.freqCode;
      editField(frame, letter);
      if (letter.backUp) break;  // the choice again
      const char c = letter.fieldValue.empty() ? ' ' : letter.fieldValue[0];
      // A lower-case letter is rewritten in the field first, so the test on u sees its upper-case
      // form. An empty field counts as a blank and is refused.
      if (c >= 'a' && c <= 'z') {
        letter.fieldValue = upper(letter.fieldValue.substr(0, 1));
        showField(frame, letter, false);
      }
      const char u = letter.fieldValue.empty() ? ' ' : letter.fieldValue[0];
      if (u < 'A' || u > 'Z') {
        frame.bell();
        continue;
      }
      a.freqCode = std::string(1, u);
      return Flow::Next;
    }
  }
}

bool wideColumnsAsked(const ReportOutput& out, const SelectionAnswers& a) {
  const bool paper = out.destination == "P" || (out.destination == "S" && out.formFeed == "Y");
  return paper && a.totalsOnly == "N";
}

Flow askWideColumns(Frame& frame, SelectionAnswers& a, int code) {
  return askLetter(frame, code, "PRINT 132 COLUMNS? (Y/N):", 0, a.wideColumns, "YN", false,
                   code + 26);
}

void skipWideColumns(Frame& frame, SelectionAnswers& a, int code, int count) {
  a.wideColumns = "N";
  frame.writeAt(code, blanks(static_cast<std::size_t>(std::max(count, 0))));
}

Flow askOk(Frame& frame, bool& confirmed) {
  std::string answer;
  const Flow flow = askLetter(frame, 1800, "OK? (Y/N):", 0, answer, "YN", true, 1811);
  // The local answer starts empty, so no default is offered. On Back or Escape the caller's flag
  // keeps its value.
  if (flow == Flow::Next) confirmed = answer == "Y";
  return flow;
}

}  // namespace korva
