#include "base/dates.h"

#include <gtest/gtest.h>

#include "runtime/date_entry.h"
#include "runtime/editor_test_support.h"

namespace korva {
namespace {

using fieldtest::Session;

TEST(Dates, SplitShowAndStore) {
  const DateParts d = splitDate("123199");
  EXPECT_EQ(d.month, "12");
  EXPECT_EQ(d.day, "31");
  EXPECT_EQ(d.year, "99");
  EXPECT_EQ(d.shown(), "12/31/99");
  EXPECT_EQ(d.stored(), "123199");
  // A short (damaged) stored date still gives three two-character parts.
  const DateParts s = splitDate("0102");
  EXPECT_EQ(s.year, "  ");
}

TEST(Dates, KeysAndIsoDatesPutTheYearsBelowSeventyLast) {
  struct Case {
    const char* stored;
    const char* key;
    const char* iso;  // ISO 8601, the century as the key has it
  };
  const Case cases[] = {
      {"123199", "0991231", "1999-12-31"}, {"010100", "1000101", "2000-01-01"},
      {"063069", "1690630", "2069-06-30"}, {"010170", "0700101", "1970-01-01"},
      {"022988", "0880229", "1988-02-29"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storedDateKey(c.stored), c.key) << c.stored;
    const DateParts d = splitDate(c.stored);
    EXPECT_EQ(dateKey(d.year, d.month, d.day), c.key);
    EXPECT_EQ(d.key(), c.key);
    EXPECT_EQ(d.iso(), c.iso);
  }
  EXPECT_GT(storedDateKey("010100"), storedDateKey("123199"));
  EXPECT_GT(storedDateKey("010169"), storedDateKey("123170"));
}

TEST(Dates, DayNumbersCountRealDays) {
  auto day = [](const char* mmddyy) { return dayNumber(splitDate(mmddyy)); };
  EXPECT_EQ(day("010170"), 1);
  EXPECT_EQ(day("123169") - day("010169"), 364);  // 2069 is no leap year
  EXPECT_EQ(day("123199"), 10957);                // 30 years with 7 leap days
  EXPECT_EQ(day("010100"), 10958);
  struct Span {
    const char* from;
    const char* to;
    long days;
  };
  const Span spans[] = {
      {"022888", "030188", 2},                               // 1988 is a leap year
      {"022887", "030187", 1},     {"022800", "030100", 2},  // 2000 is: divisible by 400
      {"010187", "010188", 365},   {"010188", "010189", 366},
      {"123199", "010100", 1},      // across the century
      {"010100", "010169", 25203},  // 69 years, 18 leap days (2000-2068)
      {"111595", "021596", 92},
  };
  for (const auto& s : spans) EXPECT_EQ(day(s.to) - day(s.from), s.days) << s.from << "-" << s.to;
  // Damaged parts give a number, never a crash; month 13 runs on into the next year.
  EXPECT_EQ(dayNumber({"13", "01", "87"}), day("010188"));
  EXPECT_NO_THROW(dayNumber({"AB", "CD", "EF"}));
  // A stored date gives the same day number straight from its text, short and damaged
  // texts included.
  for (const char* text : {"010170", "123169", "022800", "1301 87", "0102", "", "AB CD", " 5 5 5"})
    EXPECT_EQ(storedDayNumber(text), dayNumber(splitDate(text))) << '"' << text << '"';
}

struct EntryCase {
  const char* initial;
  const char* keys;
  bool allowEscape;
  Flow flow;
  const char* shown;
  int bells;
};

TEST(Dates, CivilDaysRoundTrip) {
  EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(daysFromCivil(2000, 3, 1) - daysFromCivil(2000, 2, 28), 2);  // 2000 is a leap year
  EXPECT_EQ(daysFromCivil(1900, 3, 1) - daysFromCivil(1900, 2, 28), 1);  // 1900 is not
  for (long d : {-1L, 0L, 11016L, 11017L, 20809L, 36524L}) {
    const CivilDate c = civilFromDays(d);
    EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), d) << d;
  }
  const CivilDate leap = civilFromDays(daysFromCivil(2000, 2, 29));
  EXPECT_EQ(leap.year, 2000);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
}

TEST(EnterDate, CalendarChecksAndWaysOut) {
  const EntryCase cases[] = {
      {"041592", "<Enter>", false, Flow::Next, "04/15/92", 0},  // Enter at once keeps it
      {"043192", "<Enter>", false, Flow::Next, "04/31/92", 0},  // whatever it holds
      {"041592", "070495<Enter>", false, Flow::Next, "07/04/95", 0},
      {"010192", "043130<Enter>", false, Flow::Next, "04/30/92", 1},
      {"010192", "063130<Enter>", false, Flow::Next, "06/30/92", 1},
      {"010192", "023029<Enter>", false, Flow::Next, "02/29/92", 1},
      {"010192", "013192<Enter>", false, Flow::Next, "01/31/92", 0},
      {"010187", "0229<Enter><Enter>", false, Flow::Next, "02/28/87", 1},
      {"010188", "0229<Enter>", false, Flow::Next, "02/29/88", 0},
      {"010100", "0229<Enter>", false, Flow::Next, "02/29/00", 0},
      {"050592", "1312<Enter><Enter>", false, Flow::Next, "12/05/92", 1},
      {"050592", "0011<Enter><Enter>", false, Flow::Next, "11/05/92", 1},
      // Back-up: the month returns to the caller, the day to the month, the year to the day.
      {"041592", "<Left>", false, Flow::Back, "04/15/92", 0},
      {"041592", "06<Left><Left>", false, Flow::Back, "06/15/92", 0},
      {"041592", "0506<Left>07<Enter>", false, Flow::Next, "05/07/92", 0},
      {"041592", "05<Left><Enter>", false, Flow::Next, "05/15/92", 0},
      // Escape only on the month, and only when allowed.
      {"041592", "<Esc>", true, Flow::Escape, "04/15/92", 0},
      {"041592", "<Esc><Enter>", false, Flow::Next, "04/15/92", 1},
      {"041592", "04<Esc><Enter><Enter>", true, Flow::Next, "04/15/92", 1},
      // Leaving by escape still corrects a February 29 of a common year.
      {"022987", "<Esc><Enter>", true, Flow::Next, "02/28/87", 1},
  };
  for (const auto& c : cases) {
    Session s(c.keys);
    DateParts d = splitDate(c.initial);
    EXPECT_EQ(enterDate(s.frame, 1010, d, c.allowEscape), c.flow) << c.initial << " " << c.keys;
    EXPECT_EQ(d.shown(), c.shown) << c.initial << " " << c.keys;
    EXPECT_EQ(s.cells(1010, 8), c.shown) << c.keys;
    EXPECT_EQ(s.terminal.bells(), c.bells) << c.initial << " " << c.keys;
    EXPECT_EQ(s.frame.escape, c.flow == Flow::Escape) << c.keys;
    EXPECT_EQ(s.terminal.keysLeft(), 0u) << c.keys;
  }
}

TEST(EnterDate, DrawsPartsHighlightedAndSlashesNormal) {
  Session s("<Enter>");
  DateParts d = splitDate("041592");
  enterDate(s.frame, 1010, d);
  EXPECT_EQ(s.cellsAtWait(0, 1010, 8), "04/15/92");
  for (int code : {1010, 1011, 1013, 1014, 1016, 1017}) EXPECT_EQ(s.cell(code).fg, 15) << code;
  for (int code : {1012, 1015}) EXPECT_EQ(s.cell(code).fg, 7) << code;
}

TEST(EnterDate, RestartsShowWhatWasCorrected) {
  {
    // 02/29/87 becomes 02/28/87 and the month is asked again.
    Session s("0229<Enter><Enter>");
    DateParts d = splitDate("010187");
    enterDate(s.frame, 1010, d);
    EXPECT_EQ(s.cellsAtWait(s.terminal.shown.size() - 1, 1010, 8), "02/28/87");
  }
  {
    // Month 13 is refused by the range and shown again.
    Session s("1312<Enter><Enter>");
    DateParts d = splitDate("050592");
    enterDate(s.frame, 1010, d);
    EXPECT_EQ(s.cellsAtWait(2, 1010, 2), "13");
  }
  {
    // 04/31: the day is asked again showing 31.
    Session s("043130<Enter>");
    DateParts d = splitDate("010192");
    enterDate(s.frame, 1010, d);
    EXPECT_EQ(s.cellsAtWait(4, 1010, 8), "04/31/92");
  }
}

TEST(EnterDate, YearWaitsForEnter) {
  Session s("010199");
  DateParts d = splitDate("123191");
  EXPECT_THROW(enterDate(s.frame, 1010, d), ScriptExhausted);
}

}  // namespace
}  // namespace korva
