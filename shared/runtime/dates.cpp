// Dates in their three forms and the shared date entry with its calendar checks.
#include "dates.h"

#include <string>

#include "editor.h"
#include "text.h"

namespace korva {

namespace {

// A part's number as VAL reads it; damaged text reads as 0, never as an overflow.
int partValue(std::string_view part) {
  // The range is tested before the cast, since casting a double too large for int is undefined.
  const double v = basicVal(part);
  return v > 1e6 || v < -1e6 ? 0 : static_cast<int>(v);
}

void drawDate(Frame& frame, int code, const DateParts& date) {
  frame.writeHighlightAt(code, date.month);
  frame.writeAt(code + 2, "/");
  frame.writeHighlightAt(code + 3, date.day);
  frame.writeAt(code + 5, "/");
  frame.writeHighlightAt(code + 6, date.year);
}

// February gets 29 here because the year is asked after the day; enterDate checks common years
// once the year is known.
int dayLimit(int month) {
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  if (month == 2) return 29;
  return 31;
}

}  // namespace

// Days from 1970-01-01 of a Gregorian date (month 1-12), by the civil-from-days
// arithmetic: years counted from March so that the leap day falls last.
long daysFromCivil(long y, long m, long d) {
  // January and February belong to the year before: 2000-02-29 is counted in 1999.
  y -= m <= 2 ? 1 : 0;
  // Integer division cuts towards zero, so negative years are shifted by 399 first to round down:
  // year -1 falls in era -1.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;                                   // 0..399
  // March 1 is day 0. For 2000-03-01 era is 5 and doe 0, so the result is 5 * 146097 - 719468 =
  // 11017.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // 0..365
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // 0..146096
  return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: moves the count back to eras starting in March, then takes out year,
// month and day in turn.
CivilDate civilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;                                       // 0..146096
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0..365
  const long mp = (5 * doy + 2) / 153;
  const long d = doy - (153 * mp + 2) / 5 + 1;
  const long m = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), static_cast<int>(m),
                   static_cast<int>(d)};
}

std::string DateParts::key() const { return dateKey(year, month, day); }

// The padding keeps the three substr calls inside the text when the stored date is short.
DateParts splitDate(std::string_view mmddyy) {
  const std::string text = padRight(mmddyy, 6);
  return DateParts{text.substr(0, 2), text.substr(2, 2), text.substr(4, 2)};
}

// The leading digit makes keys sort as plain text across the century: "123199" gives "0991231",
// "010100" gives "1000101".
std::string dateKey(std::string_view year, std::string_view month, std::string_view day) {
  return (partValue(year) < 70 ? "1" : "0") + std::string(year) + std::string(month) +
         std::string(day);
}

std::string storedDateKey(std::string_view mmddyy) { return splitDate(mmddyy).key(); }

long dayNumber(const DateParts& date) {
  const int yy = partValue(date.year);
  const long year = yy < 70 ? 2000 + yy : 1900 + yy;
  // A damaged month still gives a number, never a crash: it is folded into the year.
  long month = partValue(date.month) - 1;
  // Month 13 of 87 becomes January 1988; month 0 becomes December of the year before.
  long y = year + (month >= 0 ? month / 12 : (month - 11) / 12);
  month = ((month % 12) + 12) % 12 + 1;
  return daysFromCivil(y, month, partValue(date.day)) + 1;
}

// Walks month, day and year as steps, changing `date` in place; a back-up in the day or year
// returns to the step before.
Flow enterDate(Frame& frame, int code, DateParts& date, bool allowEscape) {
  const bool escapeAllowed = allowEscape;
  Flow flow = Flow::Next;
  for (;;) {  // step 2: also where the February check starts again
    drawDate(frame, code, date);
    flow = Flow::Next;
    enum class Step { Month, Day, Year, Check } step = Step::Month;
    while (step != Step::Check) {
      Field f;
      if (step == Step::Month) {
        f.fieldPos = code;
        f.fieldType = "SN";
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
        f.fieldType = "SN";
        f.fieldFormat = 2;
        f.fieldValue = date.day;
        f.minValue = 1;
        f.maxValue = 31;
        editField(frame, f);
        // Stored before the check, so a refused day is shown again when the loop repeats this
        // step.
        date.day = f.fieldValue;
        if (partValue(date.day) > dayLimit(partValue(date.month))) {
          frame.bell();
          continue;
        }
        step = f.backUp ? Step::Month : Step::Year;
      } else {
        f.fieldPos = code + 6;
        f.fieldType = "N";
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
    // Testing by 4 is enough for 1970 to 2069, as 2000 is a leap year. This also runs after Back
    // or Escape: 02/29/87 becomes 02/28/87 and the month is asked again.
    if (partValue(date.month) == 2 && partValue(date.year) % 4 != 0 && partValue(date.day) > 28) {
      date.day = "28";
      frame.bell();
      continue;
    }
    break;
  }
  // A year typed and then backed out of is not stored but still stands on the screen; this
  // restores it.
  drawDate(frame, code, date);
  return flow;
}

}  // namespace korva
