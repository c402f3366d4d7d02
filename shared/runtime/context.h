// The menu context: what the menu hands a program at start and takes back at its end.
//
// It travels as a plain text file of "name = value" lines. A line whose first
// non-blank character is "#" is a comment; blank lines are ignored. Values are taken
// as they stand after the "=", trimmed of blanks at both ends (so a text value cannot
// begin or end with a blank). Arrays are comma-separated. Reading refuses unknown
// names, names given twice and ill-typed values with "FILE, line N: ..."; names that
// are missing take the defaults below. Writing back changes only the line of the
// field a program may change that is kept here (lastClientNumber), keeping every other
// line and comment as it was; the system password a program changes is kept in the
// password file only.
//
//   name                 type                    default
//   stationNumber        whole number >= 0       1
//   terminalCount        whole number >= 0       1
//   networkSetting       whole number as text    0     (0 none, 1 NetWare, 2 other)
//   functionNumber       whole number            1     (--function overrides it)
//   todayDate            MMDDYY or empty         the system date
//   systemPassword       text                    empty (none)
//   firmName             text                    KORVA SAMPLE FIRM
//   highlightColour      colour 0-15             15
//   normalColour         colour 0-15             7
//   backgroundColour     colour 0-15             1     (shown as 0-7)
//   backKey              character code 1-255    8     (Backspace)
//   forwardKey           character code 1-255    6     (Ctrl+F)
//   insertKey            character code 1-255    22    (Ctrl+V)
//   escapeKey            character code 1-255    27    (Esc)
//   lastClientNumber     number                  0
//   dataPath             text                    empty (current directory); a "/" is
//                                                added when it does not end in one
//   clientLabel          text                    CLIENT
//   clientNumberFormat   number width.decimals   7.2   (width 1-12, at most width - 2
//                                                      decimals)
//   timekeeperLabel      text                    ATTORNEY
//   highestTimekeeper    whole number 1-999      20
//   highestTransCode     whole number 1-999      100
//   highestCategory      whole number 1-999      10
//   agingDays            5 whole numbers         30, 60, 90, 120, 150
//   feeTaxFlag           text ("Y" = in use)     N
//   expenseTaxFlag       text                    N
//   advanceTaxFlag       text                    N
//   taxRates             1-10 fractions          all 0 (missing ones are 0)
//   printerDevice        text                    |lp
//   topMargin            whole number >= 0       3
//   widePrintCodes       printer codes           empty
//   normalPrintCodes     printer codes           empty
//   leftMargin           whole number >= 0       0
//   passwordOffset       whole number 1-133      100   (the scrambling of the password
//                                                      file vxuser.com: every program
//                                                      that reads or writes it uses it)
//   passwordFile         text                    empty: vxuser.com in the folder of the
//                                                context file (the menu's korva.ini; the
//                                                menu hands its programs the full path)
//
// Whole numbers are 16-bit (-32768 to 32767). Text values hold no control characters. Printer codes
// are text in which \e is the escape character, \xHH the byte of two hex digits and \\ a backslash.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/keys.h"

namespace korva {

// The highest scrambling offset: the entry fields accept character codes up to 122,
// and every scrambled code must stay below 256.
inline constexpr int kHighestPasswordOffset = 133;

struct MenuContext {
  int stationNumber = 1;
  int terminalCount = 1;
  std::string networkSetting = "0";
  int functionNumber = 1;
  std::string todayDate;  // MMDDYY; empty in the file means the system date
  std::string systemPassword;
  std::string firmName = "KORVA SAMPLE FIRM";
  std::string highlightColour = "15";
  std::string normalColour = "7";
  std::string backgroundColour = "1";
  KeyCodes keys;  // backKey, forwardKey, insertKey, escapeKey
  double lastClientNumber = 0;
  std::string dataPath;  // prefix of every data file name, with its own trailing "/"
  std::string clientLabel = "CLIENT";
  double clientNumberFormat = 7.2;
  std::string timekeeperLabel = "ATTORNEY";
  int highestTimekeeper = 20;
  int highestTransCode = 100;
  int highestCategory = 10;
  std::array<int, 5> agingDays{30, 60, 90, 120, 150};
  std::string feeTaxFlag = "N";
  std::string expenseTaxFlag = "N";
  std::string advanceTaxFlag = "N";
  std::array<double, 10> taxRates{};
  std::string printerDevice = "|lp";
  int topMargin = 3;
  std::string widePrintCodes;  // written with \e, \xHH escapes in the file
  std::string normalPrintCodes;
  int leftMargin = 0;
  int passwordOffset = 100;
  std::string passwordFile;  // the password file; empty: see passwordFileBeside()

  // Derived at start-up.
  int clientNumberWidth() const;
  int clientNumberDecimals() const;
  std::string stationSuffix() const;      // "01" for station 1, "23" for 123
  std::string defaultReportName() const;  // "REPORT" + suffix + ".TXT"
  // The password file: passwordFile, or vxuser.com in the folder of the context file
  // at `contextPath`.
  std::string passwordFileBeside(const std::string& contextPath) const;
};

class ContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the file; throws ContextError naming the file and line of the fault. A relative
// dataPath or passwordFile, and a printerDevice that is a relative file name, are taken
// relative to the folder of the file and come back absolute.
MenuContext loadContext(const std::string& path);
// Parses text as if read from `path` (for messages).
MenuContext parseContext(const std::string& text, const std::string& path);
// Writes back lastClientNumber when it differs from `original`, keeping every other line
// and comment; a field absent from the file is appended. The system password is never
// written. The file is replaced through a temporary file and a rename, so a reader
// never sees half of it; a file holding a system password (an old line) is kept
// readable by its owner only (0600).
void saveContextChanges(const std::string& path, const MenuContext& original,
                        const MenuContext& current);
// Creates or replaces `path` with formatContext(ctx), mode 0600.
void writeContextFile(const std::string& path, const MenuContext& ctx);
// The text of a complete context file for `ctx` (used to create one).
std::string formatContext(const MenuContext& ctx);

// The names of every setting the reader knows, in the order of the table above.
std::vector<std::string> contextSettingNames();

// Today's date as MMDDYY from the system clock.
std::string systemDateMMDDYY();

}  // namespace korva
