// Date entry: month, day and year fields with the calendar checks.
#include "runtime/date_entry.h"

#include "runtime/editor.h"

namespace korva {

namespace {

void drawDate(Frame& frame, int code, const DateParts& date) {
  frame.writeHighlightAt(code, date.month);
  frame.writeAt(code + 2, "/");
  frame.writeHighlightAt(code + 3, date.day);
  frame.writeAt(code + 5, "/");
  frame.writeHighlightAt(code + 6, date.year);
}

int dayLimit(int month) {
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  if (month == 2) return 29;
  return 31;
}

}  // namespace

Flow enterDate(Frame& frame, int code, DateParts& date, bool allowEscape) {
  const bool escapeAllowed = allowEscape;
  Flow flow = Flow::Next;
  for (;;) {  // the date is shown and asked anew: also after the February check
    drawDate(frame, code, date);
    flow = Flow::Next;
    enum class Step { Month, Day, Year, Check } step = Step::Month;
    while (step != Step::Check) {
      Field f;
      // Built as a string first: GCC 12 at -O3 misjudges a literal assigned over the default.
      f.fieldType = std::string(step == Step::Year ? "N" : "SN");
      if (step == Step::Month) {
        f.fieldPos = code;
        f.fieldFormat = 2;
        f.fieldValue = date.month;
        f.minValue = 1;
        f.maxValue = 12;
        f.allowEscape = escapeAllowed;
        editField(frame, f);
        if (f.backUp || frame.escape) {
          flow = f.backUp ? Flow::Back : Flow::Escape;
          step = Step::Check;
        } else if (f.cursorPos == 0) {
          step = Step::Check;  // Enter at once keeps the date as shown
        } else {
          date.month = f.fieldValue;
          step = Step::Day;
        }
      } else if (step == Step::Day) {
        f.fieldPos = code + 3;
        f.fieldFormat = 2;
        f.fieldValue = date.day;
        f.minValue = 1;
        f.maxValue = 31;
        editField(frame, f);
        date.day = f.fieldValue;
        if (datePartValue(date.day) > dayLimit(datePartValue(date.month))) {
          frame.bell();
          continue;
        }
        step = f.backUp ? Step::Month : Step::Year;
      } else {
        f.fieldPos = code + 6;
        f.fieldFormat = 2;
        f.fieldValue = date.year;
        f.minValue = 0;
        f.maxValue = 99;
        editField(frame, f);
        if (f.backUp) {
          step = Step::Day;
        } else {
          date.year = f.fieldValue;
          step = Step::Check;
        }
      }
    }
    if (datePartValue(date.month) == 2 && datePartValue(date.year) % 4 != 0 &&
        datePartValue(date.day) > 28) {
      date.day = "28";
      frame.bell();
      continue;
    }
    break;
  }
  drawDate(frame, code, date);
  return flow;
}

}  // namespace korva
