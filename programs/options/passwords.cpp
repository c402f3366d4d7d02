// Password security: the system password, the pages of user passwords with the menu
// selections each opens, the save and the printed password list.
#include "base/text.h"
#include "data/password_file.h"
#include "options.h"
#include "runtime/editor.h"

namespace korva::options {

namespace {

// Reads the password table into table_, lets the user edit it in place on the screen and writes it
// back whole. run() sets the order: the system password first, then the pages if that password is
// not blank, then the save with its optional printed list. Escape on the first screen leaves
// without saving, while escape on a page leads to the save. Screen positions are a single number,
// 100 times the row plus the column, and the small code functions derive them so that headings,
// flags and markers line up. Typed passwords are put in capitals and padded to kPasswordWidth
// before they are compared or stored.
constexpr const char* kTitle = "< PASSWORD SECURITY >";
constexpr int kPages = 10;
constexpr int kRowsPerPage = 10;
// listLine() starts a new page once the line count is above this, and listLegend() measures the
// room left against it.
constexpr int kListPageLines = 56;

// Lowers each byte above 96 by 32, so 'a' (97) becomes 'A' (65). The test is not limited to
// letters: '{' (123) becomes '[' (91).
std::string capitals(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) > 96) c = static_cast<char>(c - 32);
  return text;
}

// compare() stops at the end of the text, so a text shorter than the prefix is simply unequal and
// needs no length check.
bool beginsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A field of type `type`, built whole (an assignment after the default type trips a
// false warning of GCC 12 at -O3).
Field typedField(const char* type) {
  Field f;
  f.fieldType.assign(type);
  return f;
}

// Expects six digits: "031525" gives "03/15/25". A text of fewer than four characters makes substr
// throw.
std::string mmddyy(const std::string& date) {
  return date.substr(0, 2) + "/" + date.substr(2, 2) + "/" + date.substr(4, 2);
}

class PasswordJob {
 public:
  explicit PasswordJob(Frame& frame) : frame_(frame), ctx_(frame.context()), out_(frame) {
    out_.secret = true;
  }

  void run() {
    const int offset = ctx_.passwordOffset;
    PasswordFile file;
    try {
      file = readPasswordFile(path_, offset);
    } catch (const PasswordFileError& e) {
      refuse(e);
    }
    // Only a file that is not there is new: one that cannot be used is never replaced.
    if (!file.found) writePasswordFile(path_, PasswordTable{}, offset, &frame_);
    table_ = file.table;
    ctx_.systemPassword = std::string(rtrim(table_.systemPassword));
    if (!systemPasswordScreen()) frame_.returnToMenu();
    if (table_.hasSystemPassword()) pages();
    save();
    frame_.returnToMenu();
  }

 private:
  // A password file that cannot be used: said with the file and the reason, nothing
  // changed, back to the menu.
  [[noreturn]] void refuse(const PasswordFileError& e) {
    frame_.clearScreen();
    drawTitleBox(frame_, kTitle);
    frame_.writeHighlightAt(500, e.screenMessage());
    const std::string why = e.what();
    for (std::size_t at = 0, row = 7; at < why.size() && row <= 9; at += 78, ++row)
      frame_.writeAt(static_cast<int>(row) * 100 + 1, why.substr(at, 78));
    frame_.writeAt(1101, "NOTHING WAS CHANGED.");
    frame_.bell();
    frame_.reportDestination = 'P';  // the key wait shows its prompt at row 22
    frame_.waitAnyKey();
    frame_.returnToMenu();
  }

  // Takes k from 1 to 12. The null slots of kTexts are those whose text holds a label from the
  // context, so each needs its own case below: a null pointer reaching the default branch could
  // not be made into a string.
  std::string selectionText(int k) const {
    static constexpr const char* kTexts[] = {nullptr,
                                             nullptr,
                                             "3) ADD/CHANGE/DELETE FEES",
                                             "4) ADD/CHANGE/DELETE COSTS & PAYMENTS",
                                             nullptr,
                                             "6) PRINT WORK IN PROCESS REPORTS",
                                             "7) PRINT STATEMENTS",
                                             "8) UPDATE STATEMENTS",
                                             "9) PRINT ACCOUNTS RECEIVABLE",
                                             "10) MANAGEMENT REPORTS",
                                             nullptr,
                                             "12) UTILITIES"};
    switch (k) {
      case 1:
        return "1) ADD/CHANGE/DELETE " + ctx_.clientLabel + " INFO";
      case 2:
        return "2) REVIEW/PRINT " + ctx_.clientLabel + " INFO";
      case 5:
        return "5) ADJUST " + ctx_.clientLabel + " TOTALS";
      case 11:
        return "11) " + ctx_.timekeeperLabel + "/CAT/TCODE FILES";
      default:
        return kTexts[k - 1];
    }
  }

  // Whether `password` is held by an entry other than `except` (0 = the system password).
  bool usedElsewhere(const std::string& password, int except) const {
    // The comparison covers the full padded width. Callers rule out a blank password first, as it
    // would match the unused entries.
    if (except != 0 && password == table_.systemPassword) return true;
    for (int i = 1; i <= kUserPasswords; ++i)
      if (i != except && table_.entries[static_cast<std::size_t>(i - 1)].password == password)
        return true;
    return false;
  }

  Field passwordField(int pos, const std::string& value) const {
    Field f;
    f.fieldPos = pos;
    f.fieldType = "PA";
    f.fieldFormat = static_cast<double>(kPasswordWidth);
    f.fieldValue = value;
    f.allowEscape = true;
    return f;
  }

  // ---- the system password ----------------------------------------------------------

  // False when the user left with escape (nothing is saved).
  bool systemPasswordScreen() {
    frame_.clearScreen();
    drawTitleBox(frame_, kTitle);
    frame_.writeAt(500,
                   "The following system password will allow you to access all KORVA programs");
    frame_.writeAt(600, "when password security is implemented.");
    frame_.writeAt(800, "ENTER SYSTEM PASSWORD:");
    for (;;) {
      Field f = passwordField(824, table_.systemPassword);
      editField(frame_, f);
      if (frame_.escape) return false;
      if (f.backUp || rtrim(f.fieldValue).empty()) continue;
      f.fieldValue = capitals(padRight(f.fieldValue, kPasswordWidth));
      showField(frame_, f, false);
      if (beginsWith(f.fieldValue, "DELETE")) {
        table_.systemPassword = blanks(kPasswordWidth);
        return true;
      }
      table_.systemPassword = f.fieldValue;
      if (usedElsewhere(f.fieldValue, 0)) {
        alreadyUsed(800);
        continue;
      }
      frame_.writeAt(864, blanks(13));
      return true;
    }
  }

  void alreadyUsed(int rowCode) {
    frame_.writeHighlightAt(rowCode + 64, "ALREADY USED");
    frame_.bell();
  }

  // ---- the password pages -----------------------------------------------------------

  static int entryOf(int page, int row) { return kRowsPerPage * (page - 1) + row; }
  // The last page takes what remains after the 90 entries of the nine full pages.
  static int rowsOf(int page) {
    return page == kPages ? kUserPasswords - kRowsPerPage * (kPages - 1) : kRowsPerPage;
  }
  static int rowCode(int row) { return 100 * (row + 3); }
  // Flag 1 of row 1 is at 400 + 24 + 3 = 427, below the "1" of the heading drawn at 227; flag 12
  // is at 460, below the last digit of "12".
  static int flagCode(int row, int j) { return rowCode(row) + 24 + 3 * j; }
  // Selections 1 to 6 have their marker in column 1 and 7 to 12 in column 43 of the same six rows:
  // 1 is at 1501, 7 at 1543.
  static int markerCode(int k) { return k <= 6 ? 1400 + 100 * k + 1 : 1400 + 100 * (k - 6) + 43; }

  PasswordEntry& entry(int i) { return table_.entries[static_cast<std::size_t>(i - 1)]; }

  // The password must have its full width: 20 characters from column 4, a blank, then two blanks
  // before each flag put flag 1 in column 27, where flagCode() expects it.
  void drawRow(int page, int row) {
    const int i = entryOf(page, row);
    const PasswordEntry& e = entry(i);
    frame_.writeAt(rowCode(row), padLeft(std::to_string(i), 2) + ") ");
    std::string flags;
    for (char c : e.access) flags += std::string("  ") + c;
    frame_.writeHighlightAt(rowCode(row) + 4, e.password + " " + flags);
  }

  void drawPage(int page) {
    frame_.clearScreen();
    frame_.writeHighlightAt(128, "KORVA MENU PROGRAM SELECTIONS");
    frame_.writeAt(204, "PASSWORD");
    frame_.writeAt(227, "1  2  3  4  5  6  7  8  9 10 11 12");
    for (int k = 1; k <= 6; ++k) {
      frame_.writeAt(1400 + 100 * k + 4, selectionText(k));
      // Two-digit numbers start one column further left, so that the brackets after the numbers
      // stand below each other.
      frame_.writeAt(1400 + 100 * k + (k + 6 >= 10 ? 46 : 47), selectionText(k + 6));
    }
    for (int row = 1; row <= rowsOf(page); ++row) drawRow(page, row);
  }

  void showMarkers(const PasswordEntry& e) {
    for (int k = 1; k <= kMenuSelections; ++k)
      frame_.writeAt(markerCode(k), e.access[static_cast<std::size_t>(k - 1)] == 'Y' ? " *" : "  ");
  }

  // The flags of entry i from flag `j`: Flow::Back when backed out of flag 1.
  Flow askFlags(int row, int i, int j) {
    PasswordEntry& e = entry(i);
    while (j <= kMenuSelections) {
      frame_.writeAt(markerCode(j), "->");
      Field f = typedField("SA");
      f.fieldPos = flagCode(row, j);
      f.fieldFormat = 1;
      f.fieldValue = std::string(1, e.access[static_cast<std::size_t>(j - 1)]);
      editField(frame_, f);
      // A reference into the table: an accepted flag is stored at once and stays if the user later
      // backs out of the row.
      char& flag = e.access[static_cast<std::size_t>(j - 1)];
      if (f.backUp) {
        // Replaces the arrow by the marker of the stored flag, since what was typed before backing
        // up is not taken.
        frame_.writeAt(markerCode(j), flag == 'Y' ? " *" : "  ");
        if (j == 1) return Flow::Back;
        --j;
        continue;
      }
      std::string v = capitals(f.fieldValue.empty() ? " " : f.fieldValue.substr(0, 1));
      if (v == " ") v = "N";
      if (v != "Y" && v != "N") {
        frame_.bell();
        continue;
      }
      flag = v[0];
      f.fieldValue = v;
      showField(frame_, f, false);
      frame_.writeAt(markerCode(j), flag == 'Y' ? " *" : "  ");
      ++j;
    }
    return Flow::Next;
  }

  enum class RowEnd { Next, Previous, NextPage, Leave };

  // Edits one row; `fromFlag` > 0 resumes at that flag.
  RowEnd editRow(int page, int row, int fromFlag) {
    const int i = entryOf(page, row);
    PasswordEntry& e = entry(i);
    bool refused = false;
    if (fromFlag > 0 && askFlags(row, i, fromFlag) == Flow::Next) return RowEnd::Next;
    for (;;) {
      showMarkers(e);
      frame_.writeHighlightAt(rowCode(row), padLeft(std::to_string(i), 2) + ")");
      Field f = passwordField(rowCode(row) + 4, e.password);
      editField(frame_, f);
      frame_.writeAt(rowCode(row), padLeft(std::to_string(i), 2) + ")");
      if (frame_.escape) {
        if (!e.blank() && usedElsewhere(e.password, i)) {
          alreadyUsed(rowCode(row));
          continue;
        }
        return RowEnd::Leave;
      }
      if (f.backUp) {
        if (refused) {
          e = PasswordEntry{};
          frame_.writeAt(rowCode(row) + 4, blanks(74));
        }
        return RowEnd::Previous;
      }
      f.fieldValue = capitals(padRight(f.fieldValue, kPasswordWidth));
      showField(frame_, f, false);
      if (beginsWith(f.fieldValue, "SKIP")) {
        // What was typed is not stored: the row shows the entry as it is.
        drawRow(page, row);
        return RowEnd::NextPage;
      }
      if (beginsWith(f.fieldValue, "DELETE")) {
        e = PasswordEntry{};
        frame_.writeAt(rowCode(row) + 4, blanks(74));
        return RowEnd::Next;
      }
      if (rtrim(f.fieldValue).empty()) continue;
      e.password = f.fieldValue;
      if (usedElsewhere(e.password, i)) {
        refused = true;
        alreadyUsed(rowCode(row));
        continue;
      }
      refused = false;
      frame_.writeAt(rowCode(row) + 64, blanks(13));
      drawRow(page, row);
      // Accepted as shown: the flags stay. Typed, the same text included: they are asked.
      if (!f.typed) return RowEnd::Next;
      if (askFlags(row, i, 1) == Flow::Back) continue;
      return RowEnd::Next;
    }
  }

  // Page by page; returns when the job is to save and leave.
  void pages() {
    int page = 1;
    while (page <= kPages) {
      drawPage(page);
      int row = 1;
      int fromFlag = 0;
      bool nextPage = false;
      while (!nextPage) {
        if (row > rowsOf(page)) {
          frame_.writeAt(2200, "OK? (Y/N):");
          Field f;
          f.fieldPos = 2212;
          f.fieldValue = "Y";
          editField(frame_, f);
          frame_.writeAt(2200, blanks(14));
          if (f.backUp) {
            // Backing up from the confirmation resumes at the last flag of the last row.
            row = rowsOf(page);
            fromFlag = kMenuSelections;
            continue;
          }
          const std::string v = capitals(std::string(rtrim(f.fieldValue)));
          if (v == "N") row = 1;
          if (v == "Y") nextPage = true;
          continue;
        }
        const RowEnd end = editRow(page, row, fromFlag);
        fromFlag = 0;
        switch (end) {
          case RowEnd::Next:
            ++row;
            break;
          case RowEnd::Previous:
            if (row > 1) {
              --row;
            } else if (page > 1) {
              // The row is 1 at this point and stays so: backing up from the top of page 3 lands
              // on the first row of page 2. On page 1 the same row is asked again.
              --page;
              drawPage(page);
            }
            break;
          case RowEnd::NextPage:
            nextPage = true;
            break;
          case RowEnd::Leave:
            return;
        }
      }
      ++page;
    }
  }

  // ---- saving and the list ----------------------------------------------------------

  bool askListDate() {
    frame_.writeHighlightAt(500, "< PREPARE THE PRINTER >");
    frame_.bell();
    frame_.writeAt(803, "TODAY'S DATE:    /  /");
    // A date in the context that is not six characters long is replaced by 01/01/00, so the three
    // cuts below have their digits.
    std::string date = ctx_.todayDate.size() == 6 ? ctx_.todayDate : "010100";
    int part = 0;  // month, day, year, OK
    std::string parts[3] = {date.substr(0, 2), date.substr(2, 2), date.substr(4, 2)};
    for (;;) {
      if (part < 3) {
        Field f = typedField(part < 2 ? "SN" : "N");
        // The parts stand in columns 18, 21 and 24, in the gaps around the slashes of the text
        // written at 803.
        f.fieldPos = 818 + 3 * part;
        f.fieldFormat = 2;
        f.fieldValue = parts[part];
        f.minValue = part == 2 ? 0 : 1;
        f.maxValue = part == 0 ? 12 : part == 1 ? 31 : 99;
        f.allowEscape = part == 0;
        if (part == 2) f.maxValue = 0;  // years 0-99: every two digits
        editField(frame_, f);
        if (part == 0 && frame_.escape) return false;
        if (f.backUp) {
          part = part == 2 ? 1 : 0;
          continue;
        }
        // A single digit gets a leading zero, "3" becoming "03", which keeps listDate_ at the six
        // characters mmddyy() cuts up.
        parts[part] = padLeft(std::string(rtrim(f.fieldValue)), 2, '0');
        ++part;
        continue;
      }
      frame_.writeAt(1003, "OK? (Y/N):");
      Field f;
      f.fieldPos = 1015;
      f.fieldValue = "Y";
      f.allowEscape = true;
      editField(frame_, f);
      if (frame_.escape) return false;
      if (f.backUp) {
        part = 0;
        continue;
      }
      const std::string v = capitals(std::string(rtrim(f.fieldValue)));
      if (v == "N") part = 0;
      if (v == "Y") {
        listDate_ = parts[0] + parts[1] + parts[2];
        return true;
      }
    }
  }

  // The question stands on row 3, below the title box's border.
  bool askList() {
    frame_.clearScreen();
    drawTitleBox(frame_, kTitle);
    std::string answer = "N";
    for (;;) {
      const Flow flow =
          askLetter(frame_, 300, "PRINT A PASSWORD LIST? (Y/N):", 0, answer, "YN", true, 331);
      if (flow == Flow::Back) continue;
      if (flow == Flow::Escape || answer == "N") return false;
      openPrinter(out_);
      return askListDate();
    }
  }

  // Called for the first page by save() and for later ones by listLine() and listLegend() when the
  // current page is full.
  void listHeading() {
    beginPaperPage(out_, pagePrinted_, ctx_.normalPrintCodes, ctx_.topMargin);
    ++listPage_;
    out_.printAt("DATE: " + mmddyy(listDate_), 1);
    out_.printAt("KORVA PASSWORD LIST", 34);
    out_.printAt("PAGE: " + std::to_string(listPage_), 70);
    out_.endLine();
    out_.printAt("SYSTEM PASSWORD: " + table_.systemPassword, 1);
    out_.endLine();
    out_.printAt("KORVA MENU PROGRAM SELECTIONS", 29);
    out_.endLine();
    out_.printAt("PASSWORD", 5);
    out_.printAt("1  2  3  4  5  6  7  8  9 10 11 12", 28);
    out_.endLine();
    out_.printAt("--------", 5);
    out_.printAt(std::string(34, '-'), 28);
    out_.endLine();
  }

  void listLine(int i, const PasswordEntry& e) {
    if (out_.lineCount > kListPageLines) listHeading();
    out_.printAt(padLeft(std::to_string(i), 2) + ") " + e.password + " ", 1);
    // Flag 1 prints in column 28 and flag 12 in column 61, below the first and last characters of
    // the heading's numbers.
    for (int j = 1; j <= kMenuSelections; ++j)
      out_.printAt(std::string(1, e.access[static_cast<std::size_t>(j - 1)]), 25 + 3 * j);
    out_.endLine();
  }

  void listLegend() {
    // Keeps the legend in one piece: at line count 49 only 7 lines remain and a new page starts,
    // at 48 it still goes on this page.
    if (kListPageLines - out_.lineCount < 8) listHeading();
    out_.endLine();
    out_.printAt("PROGRAM SELECTIONS:", 1);
    out_.endLine();
    out_.endLine();
    for (int k = 1; k <= 6; ++k) {
      out_.printAt(selectionText(k), 5);
      out_.printAt(selectionText(k + 6), k + 6 >= 10 ? 47 : 48);
      out_.endLine();
    }
  }

  void save() {
    const bool listing = table_.hasSystemPassword() && askList();
    frame_.clearScreen();
    drawTitleBox(frame_, kTitle);
    frame_.writeHighlightAt(530, listing ? "...READY TO PRINT..." : "...UPDATING FILE...");
    writePasswordFile(path_, table_, ctx_.passwordOffset, &frame_);
    // The context holds the new system password once it is saved, never before.
    ctx_.systemPassword = std::string(rtrim(table_.systemPassword));
    if (!listing) return;
    listHeading();
    int count = 0;
    for (int i = 1; i <= kUserPasswords; ++i) {
      const PasswordEntry& e = entry(i);
      if (e.blank()) continue;
      listLine(i, e);
      ++count;
    }
    if (count > 0) listLegend();
    out_.sendRaw("\f");
    out_.close();
  }

  Frame& frame_;
  MenuContext& ctx_;
  ReportOutput out_;
  const std::string path_ =
      ctx_.passwordFile.empty() ? std::string(kPasswordFileName) : ctx_.passwordFile;
  PasswordTable table_;
  std::string listDate_;
  bool pagePrinted_ = false;
  int listPage_ = 0;
};

}  // namespace

void passwordSecurity(Frame& frame) {
  PasswordJob job(frame);
  job.run();
}

}  // namespace korva::options
