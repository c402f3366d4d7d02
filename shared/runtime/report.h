// Report output: the destination questions, the output state kept for the whole run,
// and the primitives that write one report line to the report file or printer and to
// the screen at the same time, with page starts, heading lines and form feeds.
//
// A report goes to the screen ("D"), the printer ("P") or a text file ("S"). The
// printer is the menu context's `printerDevice`: a path opened for appending (a device
// such as /dev/usb/lp0, or a file a spooler picks up), or, when it begins with "|", a
// command run without a shell whose standard input receives the report
// ("|lp -d office"). Lines end with "\n" in a report file and with "\r\n" on the
// printer. Output is never wrapped: a 132-column report keeps its lines whole.
//
// Every write to the file or printer goes through the frame's error trap: a printer
// that cannot be opened or written to, or a failing disk, offers "PRINTER NOT READY"
// and a retry repeats exactly the bytes not yet delivered (a printer command that
// failed is started again and given the whole report so far). Abandoning propagates
// the IoError to the program's trap; the channel is closed by the destructor.
//
// A report saved to a file whose name ends in ".CSV" (any case) is written as CSV
// instead (RFC 4180, UTF-8, CRLF): one header row declared by the report (csvHeader),
// then one row per csvRow, its text fields set by csvText and its figures by the
// labelled printUnits/printAmount, which print nothing else to the file. The page
// answers (form feed, headings, single pages) are kept but the file is written as
// with headings and without form feeds; the screen shows the text report as asked.
#pragma once

#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/amount.h"
#include "base/money.h"
#include "runtime/frame.h"

namespace korva {

class ReportChannel;  // the open report file or printer (report.cpp)

// Rendering into memory ended early: past its limit, or asked to stop.
struct RenderingStopped : std::exception {
  const char* what() const noexcept override { return "rendering stopped"; }
};

class ReportOutput {
 public:
  // Lifetime of `frame` must exceed that of the output.
  explicit ReportOutput(Frame& frame);
  ~ReportOutput();
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  // Output state; the answers are the defaults of the next run.
  std::string destination = "D";  // "D", "P", "S"
  std::string displayToo = "N";   // "Y": the report is also shown on the screen
  std::string formFeed = "Y";     // "Y": a saved file is laid out like paper
  std::string headings = "Y";     // "N": no heading lines, page breaks or pauses
  std::string pagesMode = "C";    // "C" continuous, "S" a pause before every page
  std::string lastDestination;    // destination chosen last time
  std::string reportFileName;     // up to 40 characters; "REPORT" + suffix + ".TXT" at first
  std::string filePrefix;         // dataPath, or empty when the name holds a path
  int lineCount = 0;              // lines ended on this page since its heading began
  int pageCount = 0;              // pages started in this report (section)
  int column = 1;                 // column (from 1) of the next item on the report line
  // True: every ended line reaches the file at once, so that it holds what was printed
  // however the run ends (the printer always gets its lines so).
  bool lineByLine = false;

  // Shown MM/DD/YY after "DATE: " on every page; today's date at first.
  std::string reportDate;
  // Seconds a printer command may go without reading the report or ending before it
  // counts as a printer that is not ready.
  double printerPatience = 30;
  // The report holds secrets (the password list): a file made for it is readable by
  // its owner only (0600), and a spool file it is added to loses what it grants others.
  bool secret = false;

  // The destination questions at base code B (the programs use 400). Escape at the
  // first question returns Flow::Escape (only when allowEscape); back-up there returns
  // Flow::Back when allowBackOut, and asks again otherwise. A file name holding "/"
  // is a path of this system and is kept as typed; other names are upper-cased.
  Flow askDestination(int base, bool allowEscape, bool allowBackOut);

  // Paper: the printer, or a saved file with form feeds.
  bool onPaper() const { return is(destination, 'P') || is(formFeed, 'Y'); }
  bool displayed() const { return is(displayToo, 'Y'); }
  // The reports' page length: 56 on paper, `screenLength` otherwise (22; 23 for the
  // aged work-in-process report).
  int pageLength(int screenLength = 22) const { return onPaper() ? 56 : screenLength; }
  // Whether an entry of `lines` lines must start a new page first.
  bool needsNewPage(int lines, int length) const { return lineCount + lines - 1 > length; }

  // Opens the report file (emptied) or the printer; nothing for "D". Resets lineCount,
  // pageCount and column. Throws IoError when the user abandons at the error trap.
  void open();
  // Delivers what is pending and closes the channel (waiting for a printer command).
  void close();
  bool isOpen() const { return channel_ != nullptr; }

  // Text at column c of the current line (c below 1 counts as 1; leftMargin is added
  // on paper). A line already past column c is ended first, without counting it.
  void printAt(std::string_view text, int col);
  // Ends the line in the file and on the screen, and counts it.
  void endLine();
  // Control characters to the file or printer without ending the line; on the screen
  // the line is ended instead.
  void sendRaw(std::string_view text);
  // Starts a page and writes the two standard heading lines. False on escape (from
  // the escape poll or the single-page pause); the caller abandons the report.
  bool startPage(std::string_view title, int width);
  // The page start of startPage without its two heading lines, for a report with
  // heading lines of its own (written by the caller when headings is "Y").
  bool beginPage(int width);
  // The form feed and printer reset after the last page of a report or section.
  void endSection();
  // A figure at a column of the current line, placed as placeAmount says (amount.h):
  // `units` in 10^-decimals of `format` (hours, rates, client numbers as stored).
  void printUnits(long long units, AmountFormat format, int col);
  // A sum of money in the width and decimals of `format` (AmountFormat{10, 2}).
  void printAmount(Money value, AmountFormat format, int col) {
    printUnits(value.hundredths(), format, col);
  }
  // A labelled figure: printed as printUnits, or in CSV the figure field `figure`
  // (counted from the first figure column) of the current row, a plain decimal.
  void printUnits(long long units, AmountFormat format, int col, std::size_t figure);
  void printAmount(Money value, AmountFormat format, int col, std::size_t figure) {
    printUnits(value.hundredths(), format, col, figure);
  }

  // Whether a report file of this name is written as CSV.
  static bool csvName(std::string_view name);
  // Whether the open output writes CSV.
  bool csv() const { return csv_; }
  // In CSV, writes the header row: the leading text columns, then the figure columns.
  // Every row has as many fields. Nothing otherwise.
  void csvHeader(const std::vector<std::string>& leading, const std::vector<std::string>& figures);
  // In CSV, ends the current row (written unless nothing was set in it) and starts a
  // new one with every field empty.
  void csvRow();
  // In CSV, the text of leading field `field` of the current row (code page 437;
  // blanks around it dropped).
  void csvText(std::size_t field, std::string_view text);

  // Whether part of this report can be rendered on another thread and written here
  // later (renderAhead): it goes to a report file only, without page pauses.
  bool canRenderAhead() const;
  // Makes this output render into memory what `like` would write to its file, with
  // its answers and from a page count of 0, never reading a key or touching the
  // screen: for a section rendered on another thread. Writing more than `limit`
  // bytes, or once `stop` is set, throws RenderingStopped.
  void renderAhead(const ReportOutput& like, std::size_t limit, const std::atomic<bool>& stop);
  // The escape poll: true when the user escaped. Output rendered ahead never polls
  // (the report's own thread does).
  bool escaped();
  // What was rendered (renderAhead); the output holds nothing afterwards.
  std::string takeRendered();
  // Writes text another output rendered ahead (takeRendered), which left it at
  // `pages` pages and `lines` lines on the last one, as if it were printed here.
  void writeRendered(std::string text, int pages, int lines);

 private:
  Frame& frame_;
  std::unique_ptr<ReportChannel> channel_;
  std::string pending_;  // bytes of the file or printer not yet delivered
  // The file's current line, moved to pending_ when it ends (or something else is
  // written): one append per line instead of one per item. Blank past lineLength_.
  std::array<char, 512> line_ = blankLine();
  std::size_t lineLength_ = 0;
  int screenColumn_ = 1;
  bool rendersAhead_ = false;
  // CSV: the fields of the current row (each already quoted as needed), the number
  // of leading fields, and the page answers the CSV run set aside.
  bool csv_ = false;
  std::vector<std::string> fields_;
  std::size_t leading_ = 0;
  bool rowSet_ = false;
  std::array<std::string, 3> keptAnswers_;
  bool answersKept_ = false;

  void setField(std::size_t field, std::string_view utf8);
  void restoreAnswers();

  // No channel, nothing pending, at the start of a page count of 0.
  void startEmpty();
  void syncFrame();
  void deliver();
  void writeFile(std::string_view text);
  void writeScreen(std::string_view text);
  int placeColumn(int col) const;
  // printAt of `lead` blanks and then `text`.
  void place(std::size_t lead, std::string_view text, int col);
  // place at column `c` (placeColumn already applied) in the common case: a report
  // file's line with room for it, nothing shown on the screen. False otherwise.
  bool placeInLine(std::size_t lead, std::string_view text, int c);
  void placeOnScreen(std::size_t lead, std::string_view text, int c, bool toFile);
  void flushLine();
  // The one-letter answer `c` (compared without building a string: every item printed
  // asks).
  static bool is(const std::string& answer, char c) { return answer.size() == 1 && answer[0] == c; }
  // Whether text lines go to the file or printer (not in CSV).
  bool toFile() const { return channel_ && !csv_ && !is(destination, 'D'); }
  static std::array<char, 512> blankLine() {
    std::array<char, 512> line;
    line.fill(' ');
    return line;
  }
};

// The column at which a text of `length` characters is centred in `width`:
// round(width / 2 - length / 2) with a half rounded to the even number.
int centreColumn(int width, int length);

}  // namespace korva
