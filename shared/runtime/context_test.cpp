#include "runtime/context.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "testing/files.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The mask drops the file type bits, so a regular file's 0100644 compares equal to 0644.
  return st.st_mode & 0777;
}

// The lines vary the blanks around the name, the "=" and the list commas, since none of these may
// change a value.
TEST(MenuContext, ReadsEveryKindOfValue) {
  const MenuContext c = parseContext(
      "# station 3 of the office\n"
      "\n"
      "stationNumber = 3\n"
      "  terminalCount=4  \n"
      "networkSetting = 1\n"
      "todayDate = 022924\n"
      "firmName =   SMITH & JONES, P.C.  \n"
      "highlightColour = 14\n"
      "backgroundColour = 0\n"
      "escapeKey = 5\n"
      "backKey = 127\n"
      "lastClientNumber = 1234.56\n"
      "dataPath = /srv/firm/\n"
      "clientNumberFormat = 7.3\n"
      "timekeeperLabel = ACCOUNTANT\n"
      "agingDays = 31, 61,91 , 121, 151\n"
      "taxRates = 0.06, 0, 0.0825\n"
      "widePrintCodes = \\e(s16.66H\\x0F\\\\\n"
      "leftMargin = 5\n",
      "office.ini");
  EXPECT_EQ(c.stationNumber, 3);
  EXPECT_EQ(c.terminalCount, 4);
  EXPECT_EQ(c.networkSetting, "1");
  EXPECT_EQ(c.todayDate, "022924");
  // The comma stays because only array fields are split at commas; a text value is taken whole.
  EXPECT_EQ(c.firmName, "SMITH & JONES, P.C.");
  EXPECT_EQ(c.highlightColour, "14");
  EXPECT_EQ(c.backgroundColour, "0");
  EXPECT_EQ(c.keys.escapeKey, 5);
  EXPECT_EQ(c.keys.backKey, 127);
  EXPECT_EQ(c.keys.forwardKey, 6);  // default kept
  EXPECT_DOUBLE_EQ(c.lastClientNumber, 1234.56);
  EXPECT_EQ(c.dataPath, "/srv/firm/");
  // One number carries two settings: 7.3 means a width of 7 with 3 decimals.
  EXPECT_EQ(c.clientNumberWidth(), 7);
  EXPECT_EQ(c.clientNumberDecimals(), 3);
  EXPECT_EQ(c.timekeeperLabel, "ACCOUNTANT");
  EXPECT_EQ(c.agingDays, (std::array<int, 5>{31, 61, 91, 121, 151}));
  EXPECT_DOUBLE_EQ(c.taxRates[0], 0.06);
  EXPECT_DOUBLE_EQ(c.taxRates[2], 0.0825);
  // Three rates were given, filling slots 0 to 2; the last slot shows that a short list is
  // accepted and the rest stay 0.
  EXPECT_DOUBLE_EQ(c.taxRates[9], 0);
  // After C++ has read the literal, the file text is \e(s16.66H\x0F\\, which decodes to the escape
  // character, the plain text, the byte 15 and a single backslash.
  EXPECT_EQ(c.widePrintCodes, "\x1b(s16.66H\x0f\\");
  EXPECT_EQ(c.leftMargin, 5);
}

TEST(MenuContext, MissingNamesTakeTheDefaults) {
  const MenuContext c = parseContext("# nothing but a comment\n", "empty.ini");
  const MenuContext d;
  EXPECT_EQ(c.stationNumber, 1);
  EXPECT_EQ(c.todayDate, systemDateMMDDYY());
  EXPECT_EQ(c.firmName, d.firmName);
  EXPECT_EQ(c.keys, d.keys);
  EXPECT_EQ(c.keys.backKey, 8);
  EXPECT_EQ(c.keys.escapeKey, 27);
  EXPECT_EQ(c.agingDays, d.agingDays);
  EXPECT_EQ(c.topMargin, 3);
  EXPECT_EQ(c.clientNumberWidth(), 7);
  EXPECT_EQ(c.clientNumberDecimals(), 2);
  // A name that is present with nothing after the "=" counts as no date, just like a missing name.
  EXPECT_EQ(parseContext("todayDate =\n", "x").todayDate, systemDateMMDDYY());
  EXPECT_EQ(systemDateMMDDYY().size(), 6u);
}

TEST(MenuContext, FaultsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* message;  // the start of what follows "FILE, line N: "
    int line;
  };
  const Case cases[] = {
      {"# c\ncolour = 7\n", "unknown name \"colour\"", 2},
      {"stationNumber = three\n", "stationNumber: expected a whole number", 1},
      {"stationNumber = -1\n", "stationNumber: expected a whole number", 1},
      {"highestTimekeeper = 40000\n", "highestTimekeeper: expected a whole number", 1},
      {"\n\nnormalColour = 16\n", "normalColour: expected a whole number from 0 to 15", 3},
      {"escapeKey = 0\n", "escapeKey: expected a whole number from 1 to 255", 1},
      {"todayDate = 023023\n", "todayDate: expected a date MMDDYY", 1},  // no 30 February
      {"todayDate = 022923\n", "todayDate: expected a date MMDDYY", 1},  // 2023 is no leap year
      {"todayDate = 1301\n", "todayDate: expected a date MMDDYY", 1},
      {"lastClientNumber = 12,5\n", "lastClientNumber: expected a number", 1},
      {"lastClientNumber = nan\n", "lastClientNumber: expected a number", 1},
      {"agingDays = 30, 60, 90, 120\n", "agingDays: expected 5 whole numbers", 1},
      {"taxRates = 0,0,0,0,0,0,0,0,0,0,0\n", "taxRates: at most 10 rates", 1},
      {"widePrintCodes = \\q\n", "widePrintCodes: unknown escape", 1},
      {"normalPrintCodes = \\x4\n", "normalPrintCodes: unknown escape", 1},
      {"firmName\n", "expected \"name = value\"", 1},
      {"topMargin = 2\ntopMargin = 3\n", "topMargin is given twice", 2},
      // Control characters have no place in a text value.
      {"firmName = SMITH\x01JONES\n", "firmName: holds the control character 1", 1},
      {"\nclientLabel = MAT\tTER\n", "clientLabel: holds the control character 9", 2},
      // Values the programs cannot work with, refused with the range that works.
      {"clientNumberFormat = 99.99\n", "clientNumberFormat: expected width.decimals", 1},
      {"clientNumberFormat = 0\n", "clientNumberFormat: expected width.decimals", 1},
      {"clientNumberFormat = 13.2\n", "clientNumberFormat: expected width.decimals", 1},
      {"clientNumberFormat = 3.2\n", "clientNumberFormat: expected width.decimals", 1},
      {"clientNumberFormat = 7.25\n", "clientNumberFormat: expected width.decimals", 1},
      {"highestTimekeeper = 0\n", "highestTimekeeper: expected a whole number from 1 to 999", 1},
      {"highestTimekeeper = 1000\n", "highestTimekeeper: expected a whole number from 1 to 999", 1},
      {"highestCategory = 0\n", "highestCategory: expected a whole number from 1 to 999", 1},
      {"highestTransCode = 1000\n", "highestTransCode: expected a whole number from 1 to 999", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseContext(c.text, "menu.ini");
      // Reached only when nothing was thrown. It records the failure without stopping, so the
      // remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const ContextError& e) {
      const std::string head = "menu.ini, line " + std::to_string(c.line) + ": ";
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test: the rest of the message may be reworded without breaking the row.
      EXPECT_EQ(std::string(e.what()).rfind(head + c.message, 0), 0u) << e.what();
    }
  }
  EXPECT_NO_THROW(parseContext("todayDate = 022924\n", "leap.ini"));
  // The edges that work: one integer digit before the decimals, 12 characters at most.
  EXPECT_NO_THROW(parseContext("clientNumberFormat = 3.1\n", "x"));
  // Nine decimals fit, as a width of 12 allows up to 10.
  EXPECT_NO_THROW(parseContext("clientNumberFormat = 12.9\n", "x"));
  // A width below 3 works as long as there are no decimals; the limit of width - 2 applies only
  // when some are asked for.
  EXPECT_NO_THROW(parseContext("clientNumberFormat = 1\n", "x"));
  EXPECT_NO_THROW(parseContext("highestTimekeeper = 999\nhighestCategory = 1\n", "x"));
}

TEST(MenuContext, DataPathGetsItsTrailingSlash) {
  EXPECT_EQ(parseContext("dataPath = /srv/firm\n", "x").dataPath, "/srv/firm/");
  EXPECT_EQ(parseContext("dataPath = /srv/firm/\n", "x").dataPath, "/srv/firm/");
  // A slash added here would turn the current directory into the root directory.
  EXPECT_EQ(parseContext("dataPath =\n", "x").dataPath, "");  // the current directory
}

// Relative paths in a context file name places beside it; absolute ones stand as they are.
TEST(MenuContext, RelativePathsAreTakenFromTheFolderOfTheFile) {
  TempDir dir;
  fs::create_directory(dir.file("office"));
  const std::string office = dir.file("office") + "/";
  struct Case {
    std::string lines;
    std::string dataPath;
    std::string printerDevice;
    std::string passwordFile;
  };
  const Case cases[] = {
      {"dataPath = ./\nprinterDevice = ./printer.out\npasswordFile = vxuser.com\n", office,
       office + "printer.out", office + "vxuser.com"},
      {"dataPath = data\nprinterDevice = spool/lp.txt\n", office + "data/", office + "spool/lp.txt",
       ""},
      {"dataPath = ../shared/\npasswordFile = ../keys/vxuser.com\n", dir.file("shared/"), "|lp",
       dir.file("keys/vxuser.com")},
      {"dataPath = /srv/firm\nprinterDevice = /dev/usb/lp0\npasswordFile = /etc/korva/vxuser.com\n",
       "/srv/firm/", "/dev/usb/lp0", "/etc/korva/vxuser.com"},
      {"printerDevice = |lp -d office\n", "", "|lp -d office", ""},  // no dataPath: current folder
  };
  for (const Case& c : cases) {
    writeFile(office + "korva.ini", c.lines);
    const MenuContext m = loadContext(office + "korva.ini");
    EXPECT_EQ(m.dataPath, c.dataPath) << c.lines;
    EXPECT_EQ(m.printerDevice, c.printerDevice) << c.lines;
    EXPECT_EQ(m.passwordFile, c.passwordFile) << c.lines;
  }
}

// The README's and the manual's tables of settings name every setting the reader knows,
// and no other.
TEST(MenuContext, DocumentedSettingsAreTheKnownOnes) {
  const std::vector<std::string> names = contextSettingNames();
  const std::set<std::string> known(names.begin(), names.end());
  const std::string root = KORVA_SOURCE_DIR;

  // The names that `text` sets between a pair of `mark` characters ("`a`, `b`").
  auto marked = [](const std::string& text, char mark, std::set<std::string>& into) {
    for (std::size_t open = text.find(mark); open != std::string::npos;) {
      const std::size_t close = text.find(mark, open + 1);
      if (close == std::string::npos) break;
      into.insert(text.substr(open + 1, close - open - 1));
      open = text.find(mark, close + 1);
    }
  };
  // The lines of `file` in the section that `heading` begins.
  auto section = [](const std::string& file, const std::string& heading) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(file));
    const std::string level = heading.substr(0, heading.find(' ') + 1);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(level)) inside = line == heading;
      if (inside) lines.push_back(line);
    }
    return lines;
  };

  // README: the first column of the table.
  std::set<std::string> readme;
  for (const std::string& line : section(root + "/README.md", "## Configuring a station"))
    if (line.starts_with("| `")) marked(line.substr(0, line.find('|', 1)), '`', readme);
  EXPECT_EQ(readme, known) << "README.md";

  // korva(7): the entries "*name*, *name* (default ...)".
  std::set<std::string> manual;
  for (const std::string& line : section(root + "/man/korva.7.scd", "# MENU CONTEXT"))
    if (line.starts_with("*") && line.find(" (default") != std::string::npos)
      marked(line.substr(0, line.find(" (default")), '*', manual);
  EXPECT_EQ(manual, known) << "korva.7.scd";
}

TEST(MenuContext, ADirectoryIsNoContextFile) {
  TempDir dir;
  try {
    loadContext(dir.path());
    ADD_FAILURE() << "accepted";
  } catch (const ContextError& e) {
    // The fault lies with the path as a whole, so the message carries no line number, and it is
    // compared in full.
    EXPECT_EQ(std::string(e.what()), dir.path() + ": is a folder, not a menu context file");
  }
}

TEST(MenuContext, DerivedConstants) {
  struct Case {
    int station;
    const char* suffix;
    const char* report;
  };
  // The suffix is the last two digits, padded with a zero: 7 gives "07" and 123 gives "23".
  const Case cases[] = {{1, "01", "REPORT01.TXT"},
                        {7, "07", "REPORT07.TXT"},
                        {12, "12", "REPORT12.TXT"},
                        {123, "23", "REPORT23.TXT"},
                        {0, "00", "REPORT00.TXT"}};
  for (const Case& c : cases) {
    MenuContext m;
    // The field is set directly, so the derivation is tested apart from the parser's checks.
    m.stationNumber = c.station;
    EXPECT_EQ(m.stationSuffix(), c.suffix);
    EXPECT_EQ(m.defaultReportName(), c.report);
  }
  struct Format {
    double format;
    int width;
    int decimals;
  };
  // Decimals must be rounded, not cut off. As a double 7.3 is slightly below 7.3, so ten times its
  // fraction is about 2.9999999999999982, which would truncate to 2. The value that passed through
  // a float lies slightly above and must give 3 as well.
  const Format formats[] = {
      {7.3, 7, 3}, {10.2, 10, 2}, {7, 7, 0}, {8.1, 8, 1}, {static_cast<double>(7.3f), 7, 3}};
  for (const Format& f : formats) {
    MenuContext m;
    m.clientNumberFormat = f.format;
    EXPECT_EQ(m.clientNumberWidth(), f.width) << f.format;
    EXPECT_EQ(m.clientNumberDecimals(), f.decimals) << f.format;
  }
}

TEST(MenuContext, WrittenContextReadsBackTheSame) {
  MenuContext c;
  c.stationNumber = 12;
  c.todayDate = "123199";
  c.systemPassword = "OPEN SESAME";
  c.lastClientNumber = 1002.15;
  c.clientNumberFormat = 7.3;
  // Only the last slot is set, so the zeros before it must be written too, or the rate would come
  // back in an earlier slot.
  c.taxRates[9] = 0.075;
  c.agingDays = {10, 20, 30, 40, 50};
  // The outer blanks would be trimmed on reading and the raw control characters are not plain
  // text, so this value survives only if it is written with escapes.
  c.widePrintCodes = " \x1b&k2S\\\x7f ";
  c.firmName = "LINE\nBREAK";  // cannot break the file's line structure
  const MenuContext r = parseContext(formatContext(c), "written.ini");
  EXPECT_EQ(r.stationNumber, 12);
  EXPECT_EQ(r.todayDate, "123199");
  EXPECT_EQ(r.systemPassword, "OPEN SESAME");
  // Exact equality is meant: the number must be written with enough digits to give back the same
  // double.
  EXPECT_EQ(r.lastClientNumber, 1002.15);
  EXPECT_EQ(r.clientNumberDecimals(), 3);
  EXPECT_EQ(r.taxRates, c.taxRates);
  EXPECT_EQ(r.agingDays, c.agingDays);
  EXPECT_EQ(r.widePrintCodes, c.widePrintCodes);
  // Written raw, the newline would leave "BREAK" on a line without "=", and the whole file would
  // be refused. A blank takes its place.
  EXPECT_EQ(r.firmName, "LINE BREAK");
  EXPECT_EQ(r.keys, c.keys);
}

TEST(SaveContextChanges, ReplacesOnlyTheChangedLinesInPlace) {
  TempDir dir;
  const std::string path = dir.file("menu.ini");
  const std::string before =
      "# firm settings\n"
      "stationNumber = 2\n"
      "lastClientNumber = 0   \n"
      "\n"
      "# colours\n"
      "normalColour = 7\n";
  // The mode is set explicitly after writing, so the check at the end starts from a known value.
  writeFile(path, before);
  ::chmod(path.c_str(), 0644);
  const MenuContext original = loadContext(path);

  MenuContext same = original;
  // With no difference between the two contexts the file stays identical byte for byte, including
  // the blanks after the 0.
  saveContextChanges(path, original, same);
  EXPECT_EQ(readFile(path), before);

  MenuContext changed = original;
  changed.lastClientNumber = 1500.25;
  changed.normalColour = "3";  // not a field programs hand back: not written
  saveContextChanges(path, original, changed);
  // The changed line is rebuilt in its old position, which drops its trailing blanks; its
  // neighbours are untouched.
  EXPECT_EQ(readFile(path),
            "# firm settings\n"
            "stationNumber = 2\n"
            "lastClientNumber = 1500.25\n"
            "\n"
            "# colours\n"
            "normalColour = 7\n");
  // The file was replaced by a rename, yet without a password in it the earlier mode must carry
  // over.
  EXPECT_EQ(modeOf(path), 0644u);
}

TEST(SaveContextChanges, NeverWritesTheSystemPasswordAndProtectsAnOldOne) {
  TempDir dir;
  const std::string path = dir.file("menu.ini");
  writeFile(path, "dataPath = data/\n# end");
  ::chmod(path.c_str(), 0644);
  const MenuContext original = loadContext(path);
  MenuContext changed = original;
  changed.systemPassword = "SECRET";
  changed.lastClientNumber = 7;
  saveContextChanges(path, original, changed);
  EXPECT_EQ(readFile(path), "dataPath = data/\n# end\nlastClientNumber = 7\n");
  EXPECT_EQ(modeOf(path), 0644u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 1);

  // A file that still holds a password line is closed up, even when nothing changed,
  // and the line is not rewritten with what the program holds.
  writeFile(path, "systemPassword = OLD\n");
  ::chmod(path.c_str(), 0644);
  const MenuContext now = loadContext(path);
  changed = now;
  changed.systemPassword = "NEW";
  saveContextChanges(path, now, changed);
  EXPECT_EQ(readFile(path), "systemPassword = OLD\n");
  EXPECT_EQ(modeOf(path), 0600u);
}

// A password handed to a program in its private context, as the menu holds it (read
// from a password file scrambled by another offset, say), reads back there.
TEST(WriteContextFile, AHandedPasswordAlwaysReadsBack) {
  TempDir dir;
  const std::string path = dir.file("menu.ini");
  writeFile(path, "stationNumber = 1\n");
  const MenuContext original = loadContext(path);
  const struct {
    std::string handed;
    std::string read;
  } cases[] = {
      {"AB\x7f"
       "CD",
       "AB CD"},
      {"\x01OPEN\tSESAME\x7f", "OPEN SESAME"},
      {"\xe9T\xe9", "\xe9T\xe9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    MenuContext handed = original;
    handed.systemPassword = c.handed;
    writeContextFile(path, handed);
    EXPECT_EQ(loadContext(path).systemPassword, c.read);
  }
}

TEST(SaveContextChanges, UnreadableFileIsAnError) {
  TempDir dir;
  MenuContext a;
  MenuContext b;
  // Gives the save a real change to write, so the missing file cannot be passed over as nothing to
  // do.
  b.lastClientNumber = 5;
  EXPECT_THROW(saveContextChanges(dir.file("missing.ini"), a, b), ContextError);
  EXPECT_THROW(loadContext(dir.file("missing.ini")), ContextError);
}

TEST(WriteContextFile, CreatesAPrivateFile) {
  TempDir dir;
  const std::string path = dir.file("qzmenu07.ini");
  MenuContext c;
  c.stationNumber = 7;
  c.systemPassword = "PW";
  // The date is left empty in this context, and the file must still load, because an empty date is
  // read as the system date.
  writeContextFile(path, c);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(loadContext(path).stationNumber, 7);
}

}  // namespace
}  // namespace korva
