// The menu context: what the menu hands a program at start and takes back at its end.
//
// It travels as a plain text file of "name = value" lines ("#" starts a comment;
// arrays are comma-separated). Reading refuses unknown names and ill-typed values
// with the file and line; missing names take the defaults below. Writing back
// changes only the lines of fields the program changed, keeping the rest as it was.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "keys.h"

namespace korva {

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
  std::string widePrintCodes;    // written with \e, \xHH escapes in the file
  std::string normalPrintCodes;
  int leftMargin = 0;

  // Derived at start-up.
  int clientNumberWidth() const;
  int clientNumberDecimals() const;
  std::string stationSuffix() const;       // "01" for station 1, "23" for 123
  std::string defaultReportName() const;   // "REPORT" + suffix + ".TXT"
};

class ContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the file; throws ContextError naming the file and line of the fault.
MenuContext loadContext(const std::string& path);
// Parses text as if read from `path` (for messages).
MenuContext parseContext(const std::string& text, const std::string& path);
// Writes back lastClientNumber and systemPassword when they differ from `original`,
// keeping every other line and comment. A file holding a system password is kept
// readable by its owner only.
void saveContextChanges(const std::string& path, const MenuContext& original,
                        const MenuContext& current);
// The text of a complete context file for `ctx` (used to create one).
std::string formatContext(const MenuContext& ctx);

// Today's date as MMDDYY from the system clock.
std::string systemDateMMDDYY();

}  // namespace korva
