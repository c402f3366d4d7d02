/*
 * Plays scripted keystrokes through the client look-up and checks the returned flow and record,
 * the cells on screen, the bells and the text kept in the state. Firm files the same eight clients
 * for each test that needs them, and Session supplies the keys and records the screen at each key
 * wait. Most behaviour is listed as table rows that runCases plays with new files, keys and state,
 * so rows cannot affect one another. Tests that need a state kept over two calls, the escape and
 * entry flags, a typed number or altered files call lookUpClient directly.
 */
#include "lookup/client_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/editor_test_support.h"
#include "testing/firm.h"

namespace korva {
namespace {

using fieldtest::Session;

// The borderline rows are "1 2", a number because blanks are ignored, and "12-3" and "12/3", names
// because "-" sorts just below "." and "/" lies between "." and the digits.
TEST(ClientLookUpText, NamesAndNumbers) {
  const struct {
    const char* text;
    bool name;
  } cases[] = {
      {"123.5", false}, {"  12.34     ", false}, {"", false},  {"            ", false},
      {"SMITH", true},  {"12/3", true},          {"A1", true}, {"12-3", true},
      {"smi", true},    {"1 2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isClientNameText(c.text), c.name) << '"' << c.text << '"';
}

// Format 7.2 leaves 7 - 2 - 1 = 4 characters before the point, so "1234.56" fits and "12345.6"
// does not. Leading blanks count towards those four, as in " 123.00", while trailing ones are cut.
// Format 5 has no decimals, so "12345" fills it and "1.5" fails on its one decimal.
TEST(ClientLookUpText, FitsTheClientNumberFormat) {
  const struct {
    const char* text;
    double format;
    bool fits;
  } cases[] = {
      {"123.5", 7.1, true},   {"12.34", 7.2, true}, {"1234.56", 7.2, true},  {"12.345", 7.2, false},
      {"123456", 7.2, false}, {"1234", 7.2, true},  {"12345.6", 7.2, false}, {" 123.00", 7.2, true},
      {"  12.34", 7.2, true}, {"12345", 5, true},   {"123456", 5, false},    {"1.5", 5, false},
      {".", 7.2, true},       {"12   ", 7.2, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fitsClientNumberFormat(c.text, c.format), c.fits) << c.text << " in " << c.format;
}

// Clients (record: number as stored with two decimals, sort name, primary timekeeper):
//   1  100.00 ADAMS     2  123.00 SMITH    3  123.50 SMITHSON  4  200.00 BAKER (deleted)
//   5  200.50 SMALL (deleted)  6  300.00 SMYTHE  7  12.35 JONES  8  500.00 SMALLEY
// Number order: 7 1 2 3 4 5 6 8.  Name order: 1 4 7 5 8 2 3 6.
struct Firm {
  // The expectations name clients by record number, which follows the order of these calls.
  // Inserting a client in the middle renumbers the later ones, and even one added at the end
  // changes what the steps and name searches meet.
  Firm() {
    add(10000, "ADAMS", "ADAMS HOLDINGS LTD", "GENERAL CORPORATE", 1);
    add(12300, "SMITH", "SMITH & CO", "LEASE OF OFFICES", 1);
    add(12350, "SMITHSON", "SMITHSON FAMILY TRUST", "ESTATE OF J. SMITHSON", 2);
    add(20000, "BAKER", "BAKER BROS", "CLOSED", 0);
    add(20050, "SMALL", "SMALL WIDGETS", "CLOSED", 0);
    add(30000, "SMYTHE", "SMYTHE ASSOCIATES", "PATENT 4411", 1);
    add(1235, "JONES", "JONES & JONES", "PARTNERSHIP", 3);
    add(50000, "SMALLEY", "SMALLEY LLP", "MERGER", 1);
    firm.finish();
  }
  // The number is in hundredths, so 1235 is client 12.35. A primary of 0 makes the client a
  // deleted one for the look-up.
  void add(long long number, const char* sort, const char* name, const char* re, int primary) {
    ClientRecord c;
    c.setClientNumber(number);
    c.setSortName(sort);
    c.setClientName(name);
    c.setReDescription(re);
    c.setPrimaryTimekeeper(primary);
    appendClient(firm.files, c);
  }
  testing::TestFirm firm;
};

// The text must not be longer than n: the subtraction is unsigned and would wrap round to a huge
// count.
std::string padded(const std::string& s, std::size_t n) {
  return s + std::string(n - s.size(), ' ');
}

// One look at the screen during the script. As many cells are compared as the text has characters,
// so blanks at its end also prove that older, longer contents were erased.
struct Shown {
  std::size_t wait;  // key wait at which the screen is looked at (0 = the first)
  int code;
  std::string text;
};

struct Case {
  const char* name;
  LookUpVariant variant;
  const char* keys;
  Flow flow;
  long record;        // chosen client (Next only)
  const char* field;  // look-up text afterwards
  int bells;
  std::vector<Shown> shown;
};

// Each row starts from a new firm and a new state, so neither the position nor the text of an
// earlier row carries over.
void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Firm f;
    Session s(c.keys);
    ClientLookUp state(c.variant);
    bool mark = false;
    const LookUpResult r = lookUpClient(s.frame, f.firm.files, state, mark);
    // A look-up that returned too early would leave part of the script unread, even if its result
    // happened to be right.
    EXPECT_EQ(s.terminal.keysLeft(), 0u);
    EXPECT_EQ(r.flow, c.flow);
    // Record and field cells are compared only when a client was chosen; after an escape the field
    // shows "END" while the state still holds the text entered before it, which is why that text
    // is checked for every flow.
    if (c.flow == Flow::Next) {
      EXPECT_EQ(r.record, c.record);
      // Reading the record again proves that the returned client and the returned record number
      // belong together.
      EXPECT_EQ(r.client.clientNumber(), f.firm.files.readClient(c.record).clientNumber());
      EXPECT_EQ(s.cells(313, 12), c.field);
    }
    EXPECT_EQ(state.text, c.field);
    EXPECT_EQ(s.terminal.bells(), c.bells);
    // Each key takes one wait, counted from 0. In "smi<Enter><Enter>" the letters use waits 0 to 2
    // and the first Enter wait 3, so the result of the search is on screen at wait 4.
    for (const auto& w : c.shown)
      EXPECT_EQ(s.cellsAtWait(w.wait, w.code, static_cast<int>(w.text.size())), w.text)
          << "at wait " << w.wait << ", position " << w.code;
  }
}

// From 327, 51 cells run past the 33 of the client name and over the number at 360, so a message
// must also have cleared a number left there.
const std::string kNotOnFile = padded("NOT ON FILE", 51);
const std::string kEndOfSearch = padded("END OF SEARCH", 51);

// A number that is found returns on its first Enter, whereas a name only shows its client and
// needs a second Enter to take it. The two deleted-client rows differ in the neighbour: "smal"
// passes SMALL and reaches SMALLEY, which still begins so, but "bak" passes BAKER and reaches
// JONES, which ends the search. Rows that find nothing end with escape and Enter, because the
// look-up keeps asking.
TEST(ClientLookUp, SearchesByNumberAndName) {
  // This variable does not disturb std::string in the table below: in front of "::" the language
  // looks only for namespaces and types.
  const auto std = LookUpVariant::Standard;
  runCases({
      {"number found", std, "123<Enter>", Flow::Next, 2, " 123.00     ", 0, {}},
      {"number with its decimals", std, "12.35<Enter>", Flow::Next, 7, "  12.35     ", 0, {}},
      {"name shown, then taken",
       std,
       "smi<Enter><Enter>",
       Flow::Next,
       2,
       " 123.00     ",
       0,
       {{4, 327, padded("SMITH & CO", 33)},
        {4, 360, " 123.00"},
        {4, 427, padded("LEASE OF OFFICES", 50)},
        {4, 313, "smi         "}}},
      {"shown client taken whatever name is then typed",
       std,
       "smi<Enter>zzz<Enter>",
       Flow::Next,
       2,
       " 123.00     ",
       0,
       {}},
      {"long name searched on its first 8",
       std,
       "smithsonian<Enter><Enter>",
       Flow::Next,
       3,
       " 123.50     ",
       0,
       {{12, 327, padded("SMITHSON FAMILY TRUST", 33)}}},
      {"no name begins so",
       std,
       "smz<Enter><Esc><Enter>",
       Flow::Escape,
       0,
       "smz         ",
       1,
       {{4, 327, kEndOfSearch}, {4, 427, std::string(50, ' ')}}},
      {"number not on file",
       std,
       "150<Enter><Esc><Enter>",
       Flow::Escape,
       0,
       " 150.00     ",
       1,
       {{4, 327, kNotOnFile}, {4, 313, " 150.00     "}}},
      {"number of a deleted client",
       std,
       "200<Enter><Esc><Enter>",
       Flow::Escape,
       0,
       " 200.00     ",
       1,
       {{4, 327, kNotOnFile}}},
      {"exact name of a deleted client",
       std,
       "baker<Enter><Esc><Enter>",
       Flow::Escape,
       0,
       "baker       ",
       1,
       {{6, 327, kNotOnFile}}},
      {"deleted client passed over to one that still begins so",
       std,
       "smal<Enter><Enter>",
       Flow::Next,
       8,
       " 500.00     ",
       0,
       {{5, 327, padded("SMALLEY LLP", 33)}, {5, 360, " 500.00"}}},
      {"deleted client passed over to one that does not begin so",
       std,
       "bak<Enter><Esc><Enter>",
       Flow::Escape,
       0,
       "bak         ",
       1,
       {{4, 327, kEndOfSearch}}},
      {"too many decimals ring the bell and stay",
       std,
       "12.345<Enter><Esc><Enter>",
       Flow::Escape,
       0,
       "12.345      ",
       1,
       {{7, 313, "12.345      "}, {7, 327, std::string(20, ' ')}}},
      {"too many digits before the point",
       std,
       "123456<Enter><Esc><Enter>",
       Flow::Escape,
       0,
       "123456      ",
       1,
       {}},
      {"a zero number asks again",
       std,
       "0<Enter>123<Enter>",
       Flow::Next,
       2,
       " 123.00     ",
       0,
       {{2, 313, "   0.00     "}, {2, 327, std::string(20, ' ')}}},
  });
}

// After a failed search the first step shows the client where the search stopped, in either
// direction. 110 stops at 123.00, so F4 shows that client and a second F4 shows 123.50. 150 stops
// at the deleted 200.00, so F4 goes on over 200.50 to 300.00. 250 stops at 300.00, so F3 shows it
// and the next F3 goes back over both deleted clients to 123.50.
TEST(ClientLookUp, Steps) {
  const auto std = LookUpVariant::Standard;
  // Running off the end counts as a failed step: after SMYTHE, the last name, one F4 rings the
  // bell and the next shows SMYTHE again. A step in name order leaves the typed name in the field
  // and puts the number at 360; Enter then moves the number into the field.
  runCases({
      {"first F4 shows the client of the first index entry",
       std,
       "<F4><Enter>",
       Flow::Next,
       7,
       "  12.35     ",
       0,
       {{1, 327, padded("JONES & JONES", 33)}, {1, 313, "  12.35     "}}},
      {"after NOT ON FILE, F4 shows the client above, F4 again the next",
       std,
       "110<Enter><F4><F4><Enter>",
       Flow::Next,
       3,
       " 123.50     ",
       1,
       {{5, 327, padded("SMITH & CO", 33)}, {5, 313, " 123.00     "}, {6, 313, " 123.50     "}}},
      {"steps pass over deleted clients",
       std,
       "150<Enter><F4><Enter>",
       Flow::Next,
       6,
       " 300.00     ",
       1,
       {{5, 327, padded("SMYTHE ASSOCIATES", 33)}}},
      {"F3 steps back over deleted clients",
       std,
       "250<Enter><F3><F3><Enter>",
       Flow::Next,
       3,
       " 123.50     ",
       1,
       {{5, 327, padded("SMYTHE ASSOCIATES", 33)}}},
      {"name order step shows the number at 360",
       std,
       "adams<Enter><F4><Enter>",
       Flow::Next,
       7,
       "  12.35     ",
       0,
       {{7, 327, padded("JONES & JONES", 33)}, {7, 360, "  12.35"}, {7, 313, "adams       "}}},
      {"past the last client, then the last client again",
       std,
       "smythe<Enter><F4><F4><Enter>",
       Flow::Next,
       6,
       " 300.00     ",
       1,
       {{8, 327, kEndOfSearch}, {9, 327, padded("SMYTHE ASSOCIATES", 33)}}},
      {"a name past every client stops at the last; F3 shows it",
       std,
       "zz<Enter><F3><Enter>",
       Flow::Next,
       6,
       " 300.00     ",
       1,
       {{3, 327, kEndOfSearch}, {3, 2325, "F3 - Back up, F4 - Advance"}}},
  });
}

// Once "END" is shown, other keys such as x and F4 are swallowed without a bell until Enter or the
// back key decides. Without escape, backing up leaves only after an entry; a blank Enter is none,
// but a name that was not found is one.
TEST(ClientLookUp, EscapeAndBackUp) {
  const auto std = LookUpVariant::Standard;
  runCases({
      {"escape then Enter",
       std,
       "<Esc>x<F4><Enter>",
       Flow::Escape,
       0,
       "            ",
       0,
       {{1, 313, padded("END", 12)}}},
      {"escape then the back key", std, "<Esc><Bs>", Flow::Back, 0, "            ", 0, {}},
      {"back-up before any entry asks again",
       std,
       "<Left>123<Enter>",
       Flow::Next,
       2,
       " 123.00     ",
       0,
       {}},
      {"blank Enter is not an entry",
       std,
       "<Enter><Left>123<Enter>",
       Flow::Next,
       2,
       " 123.00     ",
       0,
       {}},
      {"back-up after an entry returns",
       std,
       "smz<Enter><Left>",
       Flow::Back,
       0,
       "smz         ",
       1,
       {}},
  });
}

// The table rows do not look at frame.escape or at the entry mark, so the two ways to Flow::Back
// are told apart here.
TEST(ClientLookUp, FlagsOfEscapeAndBackUp) {
  Firm f;
  {
    Session s("<Esc><Bs>");
    ClientLookUp state;
    bool mark = false;
    EXPECT_EQ(lookUpClient(s.frame, f.firm.files, state, mark).flow, Flow::Back);
    EXPECT_TRUE(s.frame.escape);
    // Escape is not an entry, so the mark stays as the caller set it.
    EXPECT_FALSE(mark);
  }
  {
    Session s("<Left>");
    ClientLookUp state;
    bool mark = true;  // an earlier answer of the screen
    EXPECT_EQ(lookUpClient(s.frame, f.firm.files, state, mark).flow, Flow::Back);
    // With the mark already set, the first back-up returns at once, and as no escape was pressed
    // the frame's flag stays clear.
    EXPECT_FALSE(s.frame.escape);
    EXPECT_EQ(s.cells(313, 12), std::string(12, ' '));
  }
}

// These inputs would end differently in the standard variant: 12.345 is refused there but here
// rounds to 12.35, "small" would be NOT ON FILE, and "bak" would be END OF SEARCH instead of
// showing JONES.
TEST(ClientLookUp, ReversePaymentVariant) {
  const auto rev = LookUpVariant::ReversePayment;
  runCases({
      {"extra decimals are rounded and searched",
       rev,
       "12.345<Enter>",
       Flow::Next,
       7,
       "  12.35     ",
       0,
       {}},
      {"deleted exact name passed over",
       rev,
       "small<Enter><Enter>",
       Flow::Next,
       8,
       " 500.00     ",
       0,
       {{6, 327, padded("SMALLEY LLP", 33)}}},
      {"next client shown whatever its name",
       rev,
       "bak<Enter><Enter>",
       Flow::Next,
       7,
       "  12.35     ",
       0,
       {{4, 327, padded("JONES & JONES", 33)}}},
  });

  Firm f;
  for (const auto variant : {LookUpVariant::Standard, LookUpVariant::ReversePayment}) {
    Session s("123<Enter>");
    // A value other than 0 is set first, so that a context left alone can be told from one that
    // was cleared.
    s.frame.context().lastClientNumber = 300;
    ClientLookUp state(variant);
    bool mark = false;
    lookUpClient(s.frame, f.firm.files, state, mark);
    EXPECT_EQ(s.frame.context().lastClientNumber, variant == rev ? 0 : 300);
  }
}

TEST(ClientLookUp, StateLastsFromCallToCall) {
  Firm f;
  ClientLookUp state;
  bool mark = false;
  {
    Session s("smi<Enter><Enter>");
    EXPECT_EQ(lookUpClient(s.frame, f.firm.files, state, mark).record, 2);
  }
  // The mark is cleared as a caller does when it restarts the screen; only the state is carried
  // into the second call.
  mark = false;
  Session s("<F4><Enter>");  // the field starts with " 123.00": F4 steps on in number order
  const LookUpResult r = lookUpClient(s.frame, f.firm.files, state, mark);
  EXPECT_EQ(s.cellsAtWait(0, 313, 12), " 123.00     ");
  EXPECT_EQ(r.record, 3);
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
}

TEST(ClientLookUp, FirstIndexEntryIsTheStartingPosition) {
  Firm f;
  // An index whose first entry is SMITH: the first F3 shows it, the next F3 the client
  // before it in the number chain.
  f.firm.writeNumberIndex({{12300, 2}, {30000, 6}});
  Session s("<F3><F3><Esc><Enter>");
  ClientLookUp state;
  bool mark = false;
  EXPECT_EQ(lookUpClient(s.frame, f.firm.files, state, mark).flow, Flow::Escape);
  EXPECT_EQ(s.cellsAtWait(1, 327, 10), "SMITH & CO");
  // ADAMS is not in the two-entry index, so this step must have followed the pointers of the
  // client records.
  EXPECT_EQ(s.cellsAtWait(2, 327, 18), "ADAMS HOLDINGS LTD");
  EXPECT_EQ(s.cellsAtWait(2, 313, 12), " 100.00     ");
  // Leaving by escape keeps the position reached by the steps.
  EXPECT_EQ(state.position, 1);
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
}

TEST(ClientLookUp, TypedNumberTakenAsEntered) {
  Firm f;
  {
    // The script is empty: the typed number answers the first ask, so no key may be waited for.
    Session s("");
    ClientLookUp state;
    bool mark = false;
    const LookUpResult r = lookUpClient(s.frame, f.firm.files, state, mark, 30000);
    EXPECT_EQ(r.record, 6);
    EXPECT_TRUE(mark);
    EXPECT_EQ(state.text, " 300.00     ");
  }
  Session s("<Esc><Enter>");
  ClientLookUp state;
  bool mark = false;
  EXPECT_EQ(lookUpClient(s.frame, f.firm.files, state, mark, 15000).flow, Flow::Escape);
  // The failed search has already run by the first key wait, and only then does the keyboard take
  // over.
  EXPECT_EQ(s.cellsAtWait(0, 327, 11), "NOT ON FILE");
}

TEST(ClientLookUp, EmptyFileSet) {
  testing::TestFirm empty;
  // The step, the name search and the number search each fail and ring once, which makes the three
  // bells. Their messages are on screen at waits 1, 5 and 7, after one, five and seven keys.
  Session s("<F4>abc<Enter>1<Enter><Esc><Enter>");
  ClientLookUp state;
  bool mark = false;
  EXPECT_EQ(lookUpClient(s.frame, empty.files, state, mark).flow, Flow::Escape);
  EXPECT_EQ(s.cellsAtWait(1, 327, 13), "END OF SEARCH");
  EXPECT_EQ(s.cellsAtWait(5, 327, 13), "END OF SEARCH");
  EXPECT_EQ(s.cellsAtWait(7, 327, 11), "NOT ON FILE");
  EXPECT_EQ(s.terminal.bells(), 3);
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
}

// The search for 150 stops at record 4, and F4 then passes over 4 and 5 and is sent back to 4.
// With no live client in the loop, stepping would never end by itself, so it has to be detected
// and thrown as DataError.
TEST(ClientLookUp, LoopAmongDeletedClientsIsDamage) {
  Firm f;
  // BAKER (4) and SMALL (5), both deleted, point at each other in the number chain.
  ClientRecord small = f.firm.files.readClient(5);
  small.setPointer(client::kNumberNext, 4);
  f.firm.files.writeClient(5, small);
  Session s("150<Enter><F4>");
  ClientLookUp state;
  bool mark = false;
  EXPECT_THROW(lookUpClient(s.frame, f.firm.files, state, mark), DataError);
  EXPECT_TRUE(f.firm.files.damaged());
}

}  // namespace
}  // namespace korva
