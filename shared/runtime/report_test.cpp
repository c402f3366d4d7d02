#include "runtime/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/text.h"
#include "runtime/editor_test_support.h"

namespace korva {
namespace {

namespace fs = std::filesystem;
using fieldtest::cellsAt;
using fieldtest::typed;

// Binary mode keeps "\r\n", "\f" and control codes as written, which the byte-exact comparisons
// depend on. A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `hook` before handing out each key, so a test can change the world while the
// program waits (a printer that comes back).
class HookTerminal : public fieldtest::RecordingTerminal {
 public:
  using RecordingTerminal::RecordingTerminal;
  Key readKey() override {
    // Counted before the hook runs, so the hook sees 1 for the first key, while the recorded
    // screens are numbered from 0.
    ++reads;
    if (hook) hook(reads);
    return RecordingTerminal::readKey();
  }
  std::function<void(int)> hook;
  int reads = 0;
};

// Gives each test its own folder and a fixed context: date, firm and station are constants, so the
// expected bytes can be written out in full. A test that needs other margins, codes or a printer
// changes ctx_ before it builds its Run.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes running side by side out of each
    // other's folders; remove_all then clears what an aborted run with the same id may have left.
    dir_ = fs::temp_directory_path() /
           ("korva_report_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    ctx_.stationNumber = 7;
    // The closing slash is needed because the file name is joined straight onto this prefix.
    ctx_.dataPath = (dir_ / "data").string() + "/";
    // Month, day, year in two digits each: the headings show it as 03/15/24.
    ctx_.todayDate = "031524";
    ctx_.firmName = "SMITH & JONES";
    ctx_.topMargin = 0;
    ctx_.leftMargin = 0;
    ctx_.printerDevice = (dir_ / "printer.out").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A run over a scripted terminal; `keys` as in the editor's test support.
  struct Run {
    // Members are built in the order they are declared: the frame takes the terminal and the
    // output takes the frame, so terminal, frame and out must stay in that order.
    Run(const MenuContext& ctx, std::string_view keys)
        : terminal(typed(keys)), frame(ctx, terminal), out(frame) {}
    Run(const MenuContext& ctx, std::vector<ScriptKey> keys)
        : terminal(std::move(keys)), frame(ctx, terminal), out(frame) {}
    std::string cells(int code, int count) const { return cellsAt(frame.screen(), code, count); }
    // The screen as it stood at key wait n, counted from 0, where cells() reads the present one.
    // Prompts that are wiped after the key can only be checked here; at() throws if the script
    // never got as far as wait n.
    std::string cellsAtWait(std::size_t n, int code, int count) const {
      return cellsAt(terminal.shown.at(n), code, count);
    }
    HookTerminal terminal;
    Frame frame;
    ReportOutput out;
  };

  // A saved report in the temporary folder.
  void saveTo(ReportOutput& out, const std::string& name, bool paper) {
    // Stores the answers directly, so open() can follow without using up script keys. Continuous
    // pages keep startPage from waiting for a key.
    out.destination = "S";
    out.formFeed = paper ? "Y" : "N";
    out.displayToo = "N";
    out.pagesMode = "C";
    out.filePrefix = dir_.string() + "/";
    out.reportFileName = name;
  }

  // Keeps the working directory of the test process and returns to it.
  struct InDirectory {
    // The old directory is saved before the change, and the destructor restores it even when an
    // ASSERT leaves the test early. It must go back before TearDown deletes the folder, which a
    // local variable in the test body ensures.
    explicit InDirectory(const fs::path& p) : old(fs::current_path()) { fs::current_path(p); }
    ~InDirectory() { fs::current_path(old); }
    fs::path old;
  };

  fs::path dir_;
  MenuContext ctx_;
};

// --- Destination questions -----------------------------------------------------

TEST_F(ReportTest, SavedFileNameWithADriveIsUpperCasedCutAndKeptWithoutDataPath) {
  // A name with a drive gets no data path, so the file is created in the current directory;
  // working inside dir_ lets TearDown remove it.
  InDirectory here(dir_);
  // "S", then "c:report 1" over the default name; form feed, display, headings kept.
  Run run(ctx_, "S<Enter>c:report 1<Enter><Enter><Enter><Enter>");
  // The default name carries the station number in two digits: station 7 gives 07.
  EXPECT_EQ(run.out.reportFileName, "REPORT07.TXT");
  ASSERT_EQ(run.out.askDestination(400, true, false), Flow::Next);
  EXPECT_EQ(run.out.reportFileName, "C:REPORT");
  EXPECT_EQ(run.out.filePrefix, "");
  EXPECT_EQ(run.out.pagesMode, "C");
  EXPECT_EQ(run.out.formFeed, "Y");
  EXPECT_EQ(run.out.displayToo, "N");
  EXPECT_EQ(run.out.headings, "Y");
  EXPECT_EQ(run.cells(417, 12), "C:REPORT    ");  // redrawn as stored
  EXPECT_TRUE(fs::exists(dir_ / "C:REPORT"));     // the name check created it
  EXPECT_EQ(run.frame.reportDestination, 'S');
  EXPECT_FALSE(run.frame.reportDisplayed);

  // The answer kept above was "Y", which would treat the file as paper; "N" leaves just the text
  // and its line end.
  run.out.formFeed = "N";
  run.out.open();
  run.out.printAt("LINE", 1);
  run.out.endLine();
  run.out.close();
  EXPECT_EQ(readFile(dir_ / "C:REPORT"), "LINE\n");
}

TEST_F(ReportTest, PlainSavedFileNameGoesUnderTheDataPath) {
  Run run(ctx_, "S<Enter>myrep.txt<Enter><Enter><Enter><Enter>");
  ASSERT_EQ(run.out.askDestination(400, true, false), Flow::Next);
  EXPECT_EQ(run.out.reportFileName, "MYREP.TXT");
  // Without a drive or slash the prefix is the data path, and the name itself is stored without
  // it.
  EXPECT_EQ(run.out.filePrefix, ctx_.dataPath);
  EXPECT_TRUE(fs::exists(dir_ / "data" / "MYREP.TXT"));
}

TEST_F(ReportTest, SavedFileNameWithASlashIsKeptAsTyped) {
  // A path of this system's own form keeps its lower-case letters; the name still ends
  // before its first blank.
  InDirectory here(dir_);
  fs::create_directories(dir_ / "Reports");
  Run run(ctx_, "S<Enter>./Reports/may.txt x<Enter><Enter><Enter><Enter>");
  ASSERT_EQ(run.out.askDestination(400, true, false), Flow::Next);
  EXPECT_EQ(run.out.reportFileName, "./Reports/may.txt");
  EXPECT_EQ(run.out.filePrefix, "");
  EXPECT_EQ(run.cells(417, 18), "./Reports/may.txt ");
  EXPECT_TRUE(fs::exists(dir_ / "Reports" / "may.txt"));
}

TEST_F(ReportTest, FileNameThatCannotBeOpenedIsAskedAgain) {
  // Keys: S, Enter (waits 0-1); "NODIR/X.TXT" and Enter (2-13); the name again (14-...).
  Run run(ctx_, "S<Enter>NODIR/X.TXT<Enter>OK.TXT    <Enter><Enter><Enter><Enter>");
  {
    // The name has a slash, so it is looked up from the current directory, where NODIR does not
    // exist. OK.TXT goes under the data path and does not depend on this block.
    InDirectory here(dir_);
    ASSERT_EQ(run.out.askDestination(400, true, false), Flow::Next);
  }
  // Wait 14 is the first one after the refusal, so the message is still up; by the end of the
  // questions it has been wiped. The blanks typed after OK.TXT do not become part of the name.
  EXPECT_EQ(run.cellsAtWait(14, 2332, 17), "INVALID FILE PATH");
  EXPECT_EQ(run.cellsAtWait(14, 417, 11), "NODIR/X.TXT");  // asked again with the refused name
  EXPECT_EQ(run.cells(2332, 20), blanks(20));
  EXPECT_EQ(run.out.reportFileName, "OK.TXT");
  // The check of the name must not create missing folders.
  EXPECT_FALSE(fs::exists(dir_ / "NODIR"));
}

TEST_F(ReportTest, SavedFileQuestionsBackUpOneByOne) {
  // S; name kept; form feed N; display: back to form feed; form feed Y; display Y;
  // headings: back to display; display kept; headings N.
  Run run(ctx_, "S<Enter><Enter>N<Enter><Left>Y<Enter>Y<Enter><Left><Enter>N<Enter>");
  ASSERT_EQ(run.out.askDestination(400, true, false), Flow::Next);
  EXPECT_EQ(run.out.formFeed, "Y");
  EXPECT_EQ(run.out.displayToo, "Y");
  EXPECT_EQ(run.out.headings, "N");
  EXPECT_EQ(run.cells(458, 16), "HEADINGS? (Y/N):");
  EXPECT_TRUE(run.frame.reportDisplayed);
}

TEST_F(ReportTest, PagesDefaultFollowsAChangeOfDestination) {
  // D: single pages proposed; P afterwards: continuous; P again with "S": kept.
  Run run(ctx_,
          "<Enter><Enter>"
          "P<Enter><Enter>"
          "<Enter>S<Enter>"
          "<Enter><Enter>");
  ASSERT_EQ(run.out.askDestination(400, true, false), Flow::Next);
  // Waits run on through all four calls: 0-1 for the first, 2-4 for the second ("P", Enter,
  // Enter), 5-7 for the third and 8-9 for the fourth. The pages question is thus first seen at
  // waits 1, 4, 6 and 9.
  EXPECT_EQ(run.cellsAtWait(1, 435, 1), "S");
  EXPECT_EQ(run.out.pagesMode, "S");
  EXPECT_EQ(run.out.displayToo, "Y");
  EXPECT_EQ(run.cells(400, 20), "DISPLAY SINGLE PAGES");

  ASSERT_EQ(run.out.askDestination(400, true, false), Flow::Next);
  EXPECT_EQ(run.cellsAtWait(4, 435, 1), "C");
  EXPECT_EQ(run.out.pagesMode, "C");
  // Only the destination and pages questions used keys here; display, headings and form feed are
  // settled for a printer without being asked.
  EXPECT_EQ(run.out.displayToo, "N");
  EXPECT_EQ(run.out.headings, "Y");
  EXPECT_EQ(run.out.formFeed, "N");
  EXPECT_EQ(run.cells(400, 58), "PRINT CONTINUOUS PAGES" + blanks(13) + "< PREPARE THE PRINTER >");
  // Code 400 is row 4 from its first column, so 22 letters and 13 blanks put the "<" in column 36,
  // where the highlight begins.
  EXPECT_EQ(run.frame.screen().at(4, 36).fg, run.frame.highlightColour());
  EXPECT_EQ(run.frame.screen().at(4, 35).fg, run.frame.normalColour());

  ASSERT_EQ(run.out.askDestination(400, true, false), Flow::Next);
  EXPECT_EQ(run.out.pagesMode, "S");
  ASSERT_EQ(run.out.askDestination(400, true, false), Flow::Next);
  // The destination is still "P", so the earlier answer "S" is proposed instead of the printer's
  // default "C".
  EXPECT_EQ(run.cellsAtWait(9, 435, 1), "S");
  EXPECT_EQ(run.out.pagesMode, "S");
  EXPECT_EQ(run.cells(400, 18), "PRINT SINGLE PAGES");
}

TEST_F(ReportTest, FirstQuestionEscapesAndBacksOutOnlyWhenAllowed) {
  // The second argument lets Esc leave the first question, the third lets Left go back from it.
  // With both false, Left is ignored there, yet it still steps back from the pages question to the
  // destination.
  Run escape(ctx_, "<Esc>");
  EXPECT_EQ(escape.out.askDestination(400, true, false), Flow::Escape);
  EXPECT_TRUE(escape.frame.escape);

  Run back(ctx_, "<Left>");
  EXPECT_EQ(back.out.askDestination(400, false, true), Flow::Back);

  // Not allowed: the question is asked again; and "X" is no destination.
  Run again(ctx_, "<Left>X<Enter>P<Enter><Left>D<Enter><Enter>");
  EXPECT_EQ(again.out.askDestination(400, false, false), Flow::Next);
  EXPECT_EQ(again.out.destination, "D");  // back from the pages question to the first
}

// --- Pages and headings ----------------------------------------------------------

TEST(CentreColumn, RoundsAHalfToTheEvenColumn) {
  // The column is width / 2 - length / 2, with halves going to the even number: 36 - 14.5 = 21.5
  // and 36 - 13.5 = 22.5 both give 22. A title wider than the page gives zero or less, as 5 - 6.5
  // = -1.5 gives -2, so callers must expect columns below 1.
  struct Case {
    int width, length, column;
  } cases[] = {{72, 29, 22}, {72, 27, 22},  {72, 28, 22}, {72, 13, 30},
               {80, 13, 34}, {122, 26, 48}, {10, 13, -2}, {10, 11, 0}};
  for (const auto& c : cases) EXPECT_EQ(centreColumn(c.width, c.length), c.column) << c.length;
}

TEST_F(ReportTest, HeadingLinesCentreTheTitleAndEndThePageNumberAtTheWidth) {
  Run run(ctx_, "");
  saveTo(run.out, "R.TXT", false);
  run.out.open();
  const std::string title29 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123";
  ASSERT_TRUE(run.out.startPage(title29, 72));
  // The two heading lines, title and firm, count towards the page.
  EXPECT_EQ(run.out.lineCount, 2);
  run.out.printAt("BODY", 1);
  run.out.endLine();
  const std::string title27 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1";
  ASSERT_TRUE(run.out.startPage(title27, 72));
  // A page without body lines is still a page: it gets its headings and number, and in a file that
  // is not paper nothing separates it from the page before.
  ASSERT_TRUE(run.out.startPage(title27, 72));
  EXPECT_EQ(run.out.pageCount, 3);
  run.out.endSection();  // not on paper: nothing
  run.out.close();

  // "DATE: 03/15/24" is 14 characters; titles at 22; "PAGE: n" (7) at 66; the firm
  // name (13) at round(36 - 6.5) = 30.
  const std::string firm = blanks(29) + "SMITH & JONES\n";
  // The 27-character title fills columns 22 to 48, so 17 blanks lead to "PAGE: 2" in columns 66 to
  // 72; the longer title leaves 15.
  const std::string expected = "DATE: 03/15/24" + blanks(7) + title29 + blanks(15) + "PAGE: 1\n" +
                               firm + "BODY\n" + "DATE: 03/15/24" + blanks(7) + title27 +
                               blanks(17) + "PAGE: 2\n" + firm + "DATE: 03/15/24" + blanks(7) +
                               title27 + blanks(17) + "PAGE: 3\n" + firm;
  EXPECT_EQ(readFile(dir_ / "R.TXT"), expected);
}

// Line by line, each ended line is in the file at once; otherwise lines wait for more.
TEST_F(ReportTest, LineByLineReachesTheFileAsEachLineEnds) {
  for (const bool lineByLine : {false, true}) {
    Run run(ctx_, "");
    saveTo(run.out, "L.TXT", false);
    run.out.lineByLine = lineByLine;
    run.out.open();
    run.out.printAt("FIRST", 3);
    run.out.endLine();
    run.out.printAt("SECOND", 1);
    EXPECT_EQ(readFile(dir_ / "L.TXT"), lineByLine ? "  FIRST\n" : "") << lineByLine;
    run.out.endLine();
    run.out.close();
    EXPECT_EQ(readFile(dir_ / "L.TXT"), "  FIRST\nSECOND\n") << lineByLine;
  }
}

TEST_F(ReportTest, PaperGetsCodesTopMarginLeftMarginAndFormFeeds) {
  ctx_.topMargin = 2;
  ctx_.leftMargin = 3;
  ctx_.widePrintCodes = "\x0f";
  // A hex escape runs on through any hex digits after it. "@" is not one, so the code ends after
  // 1b; a letter such as "A" in its place would be swallowed.
  ctx_.normalPrintCodes = "\x1b@";
  Run run(ctx_, "");
  saveTo(run.out, "P.TXT", true);
  run.out.open();
  const std::string title = "KORVA CASH RECEIPTS REPORT";  // 26 characters
  ASSERT_TRUE(run.out.startPage(title, 122));
  EXPECT_EQ(run.out.lineCount, 2);  // the top margin is not counted
  // The width picks the print codes: 122 gets the wide ones, 72 the normal ones. They go out after
  // the form feed and before the top margin.
  ASSERT_TRUE(run.out.startPage(title, 72));
  run.out.endSection();
  run.out.close();

  // Width 122 (+3): date at 4, title at 48 + 3 = 51, "PAGE: 1" at 116 + 3 = 119,
  // firm at 54 + 3 = 57. Width 72: title at 23 + 3 = 26, "PAGE: 2" at 69, firm at 33.
  const std::string wide = std::string("\x0f") + "\n\n" + blanks(3) + "DATE: 03/15/24" +
                           blanks(33) + title + blanks(42) + "PAGE: 1\n" + blanks(56) +
                           "SMITH & JONES\n";
  // The first page has no form feed in front. From the second page on, one ends the page before,
  // and endSection sends the last one together with the normal codes, so the printer is not left
  // in wide print.
  const std::string narrow = std::string("\f\x1b@") + "\n\n" + blanks(3) + "DATE: 03/15/24" +
                             blanks(8) + title + blanks(17) + "PAGE: 2\n" + blanks(32) +
                             "SMITH & JONES\n";
  EXPECT_EQ(readFile(dir_ / "P.TXT"), wide + narrow + "\f\x1b@");
}

TEST_F(ReportTest, WithoutHeadingsThereAreNoHeadingLinesFormFeedsOrPauses) {
  Run run(ctx_, "");  // any key wait would end the key script and throw
  // Paper and single pages are both chosen, so the missing form feeds and pauses can be due to the
  // headings answer alone.
  saveTo(run.out, "N.TXT", true);
  run.out.headings = "N";
  run.out.pagesMode = "S";
  run.out.open();
  for (int page = 0; page < 3; ++page) {
    ASSERT_TRUE(run.out.startPage("TITLE", 72));
    // The count starts again with every page; otherwise the line ended on the page before would
    // show here. Pages are counted even without headings.
    EXPECT_EQ(run.out.lineCount, 0);
    run.out.printAt("ENTRY " + std::to_string(page), 1);
    run.out.endLine();
  }
  run.out.endSection();
  run.out.close();
  EXPECT_EQ(run.out.pageCount, 3);
  EXPECT_EQ(readFile(dir_ / "N.TXT"), "ENTRY 0\nENTRY 1\nENTRY 2\n");
}

// --- CSV ------------------------------------------------------------------------

TEST(ReportCsvName, EndsInCsvInAnyCase) {
  for (const char* name : {"A.CSV", "b.csv", "dir/x.Csv", ".CSV"})
    EXPECT_TRUE(ReportOutput::csvName(name)) << name;
  for (const char* name : {"CSV", "A.CSVX", "A.TXT", "ACSV", "A.CS"})
    EXPECT_FALSE(ReportOutput::csvName(name)) << name;
}

// Only the header, the rows and their labelled figures reach the file: no page
// furniture, text lines or form feeds (headings "N" and form feed "Y" are set aside
// for the run and kept as answers). Text is UTF-8 from code page 437, quoted where it
// holds a comma or a quote (a control character such as a line feed shows as a blank,
// as on the screen); a figure no field was given for is empty.
TEST_F(ReportTest, CsvFileHoldsHeaderAndRowsQuotedInUtf8WithCrlf) {
  Run run(ctx_, "");
  saveTo(run.out, "OUT.CSV", true);
  run.out.headings = "N";
  run.out.open();
  EXPECT_TRUE(run.out.csv());
  EXPECT_EQ(run.out.headings, "Y");
  run.out.csvHeader({"KIND", "NAME"}, {"FEES", "HOURS"});
  ASSERT_TRUE(run.out.startPage("TITLE", 72));
  run.out.printAt("A TEXT LINE", 1);
  run.out.endLine();
  run.out.csvRow();
  run.out.csvText(0, "client");
  run.out.csvText(1, "  O'BRIEN, \"AL\" \x82\xE1  ");
  run.out.printUnits(-123456, AmountFormat{10, 2}, 20, 0);
  run.out.endLine();
  run.out.printUnits(1250, AmountFormat{9, 2}, 30, 1);
  run.out.endLine();
  run.out.csvRow();
  run.out.csvText(0, "total");
  run.out.csvText(1, "TWO\nLINES");
  run.out.printUnits(5, AmountFormat{10, 2}, 20, 0);
  run.out.csvRow();  // a row with nothing set is not written
  run.out.endSection();
  run.out.close();
  EXPECT_EQ(run.out.headings, "N");
  EXPECT_EQ(run.out.formFeed, "Y");
  EXPECT_EQ(readFile(dir_ / "OUT.CSV"),
            "KIND,NAME,FEES,HOURS\r\n"
            "client,\"O'BRIEN, \"\"AL\"\" \xC3\xA9\xC3\x9F\",-1234.56,12.50\r\n"
            "total,TWO LINES,0.05,\r\n");
}

// The same calls write the text report when the name is not a CSV name: the labelled
// figure is an ordinary figure, the CSV calls write nothing.
TEST_F(ReportTest, CsvCallsLeaveATextReportAsItWas) {
  Run run(ctx_, "");
  saveTo(run.out, "OUT.TXT", false);
  run.out.headings = "N";
  run.out.open();
  EXPECT_FALSE(run.out.csv());
  run.out.csvHeader({"KIND"}, {"FEES"});
  run.out.csvRow();
  run.out.csvText(0, "client");
  run.out.printUnits(-123456, AmountFormat{10, 2}, 1, 0);
  run.out.endLine();
  run.out.close();
  EXPECT_EQ(readFile(dir_ / "OUT.TXT"), "  -1234.56\n");
}

TEST_F(ReportTest, SinglePagesToThePrinterAskForANewPageBeforeEveryPage) {
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // report opens the file. It must survive, because a printer path is appended to.
  std::ofstream(dir_ / "printer.out") << "EARLIER JOB\r\n";
  Run run(ctx_, "xy<Esc>");
  run.out.destination = "P";
  run.out.displayToo = "N";
  run.out.formFeed = "N";
  run.out.pagesMode = "S";
  run.out.open();
  ASSERT_TRUE(run.out.startPage("T", 72));
  // Even the first page asks for paper before its heading is printed, and both prompts are wiped
  // once a key arrives.
  EXPECT_EQ(run.cellsAtWait(0, 2000, 32), "INSERT A NEW PAGE IN THE PRINTER");
  EXPECT_EQ(run.cellsAtWait(0, 2200, 27), "DEPRESS ANY KEY TO CONTINUE");
  EXPECT_EQ(run.cells(2000, 35), blanks(35));
  EXPECT_EQ(run.cells(1830, 20), "...READY TO PRINT...");
  run.out.printAt("ONE", 1);
  run.out.endLine();
  // The first page is with the printer before the user is asked for the next one.
  run.terminal.hook = [&](int) {
    // Needs page 1 to be flushed through to the device before the key wait; text left in a buffer
    // would have the user change the paper too early.
    EXPECT_NE(readFile(dir_ / "printer.out").find("ONE\r\n"), std::string::npos);
  };
  ASSERT_TRUE(run.out.startPage("T", 72));
  run.terminal.hook = nullptr;
  EXPECT_FALSE(run.out.startPage("T", 72));  // escape at the pause
  EXPECT_TRUE(run.frame.escape);
  // The page refused with Esc is not counted.
  EXPECT_EQ(run.out.pageCount, 2);
  run.out.close();

  const std::string head = "DATE: 03/15/24" + blanks(21) + "T" + blanks(29) + "PAGE: ";
  const std::string firm = "\r\n" + blanks(29) + "SMITH & JONES\r\n";
  // Single pages on a printer are ended by a form feed although formFeed is "N". Page 2 gets its
  // own even though no third page follows.
  EXPECT_EQ(readFile(dir_ / "printer.out"),
            "EARLIER JOB\r\n" + head + "1" + firm + "ONE\r\n\f" + head + "2" + firm + "\f");
}

TEST_F(ReportTest, EscapeTypedAheadPausesAndASecondEscapeAbandonsThePage) {
  // The flag marks a key as typed ahead. The "a" is passed over, the first Esc makes startPage
  // pause, and the last one, pressed at that pause, abandons the page before anything is written
  // or counted.
  Run run(ctx_, std::vector<ScriptKey>{{Key{'a'}, true}, {Key{27}, true}, {Key{27}, false}});
  saveTo(run.out, "E.TXT", false);
  run.out.open();
  EXPECT_FALSE(run.out.startPage("T", 72));
  EXPECT_EQ(run.out.pageCount, 0);
  run.out.close();
  EXPECT_EQ(readFile(dir_ / "E.TXT"), "");
}

// The pause before the first page stands on a line of its own, below a status text,
// and the first page starts on its line once it is answered; a later page's pause
// stays in the display after the page before it.
TEST_F(ReportTest, DisplayedSinglePagesPromptInTheDisplay) {
  Run run(ctx_, "xy");
  run.out.destination = "D";
  run.out.displayToo = "Y";
  run.out.formFeed = "N";
  run.out.pagesMode = "S";
  run.frame.clearScreen();
  run.frame.writeHighlightAt(1830, "...SEARCHING FILE...");
  run.out.open();
  ASSERT_TRUE(run.out.startPage("T", 40));
  const Screen& pause = run.terminal.shown.at(0);
  EXPECT_EQ(pause.rowText(18), blanks(30) + "...SEARCHING FILE...");
  EXPECT_EQ(pause.rowText(19), "DEPRESS ANY KEY TO CONTINUE");
  EXPECT_EQ(pause.at(19, 1).fg, run.frame.highlightColour());
  EXPECT_EQ(pause.rowText(22), "");  // the key wait itself did not prompt
  const std::string heading = "DATE: 03/15/24" + blanks(5) + "T" + blanks(13) + "PAGE: ";
  const std::string firm = blanks(13) + "SMITH & JONES";
  EXPECT_EQ(run.frame.screen().rowText(19), heading + "1");
  EXPECT_EQ(run.frame.screen().rowText(20), firm);
  run.out.printAt("BODY", 1);
  run.out.endLine();
  ASSERT_TRUE(run.out.startPage("T", 40));
  EXPECT_EQ(run.terminal.shown.at(1).rowText(22), "DEPRESS ANY KEY TO CONTINUE");
  EXPECT_EQ(run.frame.screen().rowText(21), "BODY");
  EXPECT_EQ(run.frame.screen().rowText(22), "DEPRESS ANY KEY TO CONTINUE");
  EXPECT_EQ(run.frame.screen().rowText(23), heading + "2");
  EXPECT_EQ(run.frame.screen().rowText(24), firm);
  EXPECT_EQ(run.terminal.keysLeft(), 0u);
  run.out.close();
}

// --- Columns ---------------------------------------------------------------------

TEST_F(ReportTest, TextPastTheTargetColumnStartsAnUncountedLine) {
  ctx_.leftMargin = 2;
  Run run(ctx_, "");
  saveTo(run.out, "C.TXT", false);  // not paper: no left margin
  run.out.open();
  run.out.printAt("AB", 1);
  run.out.printAt("C", 3);    // just fits: the line reaches column 2
  run.out.printAt("XYZ", 2);  // the line reaches column 3: a new line
  run.out.printAt("W", 0);    // below 1 counts as 1, again a new line
  EXPECT_EQ(run.out.lineCount, 0);
  run.out.endLine();
  run.out.printAt("Q", 130);  // a wide line is never wrapped
  run.out.endLine();
  // Four line ends are written but only the two from endLine count; those that printAt adds by
  // itself do not.
  EXPECT_EQ(run.out.lineCount, 2);
  // Raw bytes go out as they are, with no line end and no column handling.
  run.out.sendRaw("\x1b");
  run.out.close();
  EXPECT_EQ(readFile(dir_ / "C.TXT"), "ABC\n XYZ\nW\n" + blanks(129) + "Q\n\x1b");
}

TEST_F(ReportTest, AlsoDisplayedReportWritesTheSameLinesToTheScreen) {
  Run run(ctx_, "");
  saveTo(run.out, "D.TXT", false);
  run.out.displayToo = "Y";
  run.frame.clearScreen();
  run.frame.locateCode(100);
  run.out.open();
  run.out.printAt("ONE", 1);
  // The gap is filled with blanks on both outputs: "ONE" reaches column 3, so six blanks lead up
  // to column 10.
  run.out.printAt("TWO", 10);
  run.out.endLine();
  run.out.printAt("THREE", 5);
  run.out.endLine();
  run.out.close();
  EXPECT_EQ(readFile(dir_ / "D.TXT"), "ONE      TWO\n    THREE\n");
  EXPECT_EQ(run.frame.screen().rowText(1), "ONE      TWO");
  EXPECT_EQ(run.frame.screen().rowText(2), "    THREE");
}

// --- The printer -----------------------------------------------------------------

TEST_F(ReportTest, PrinterCommandReceivesTheReportOnItsStandardInput) {
  const fs::path out = dir_ / "spooled";
  // A device that starts with "|" is a command that gets the report on its input. Reading the file
  // straight after close() works because close waits for the command to end.
  ctx_.printerDevice = "|tee " + out.string();
  Run run(ctx_, "");
  run.out.destination = "P";
  run.out.formFeed = "N";
  run.out.open();
  run.out.printAt("FIRST", 1);
  run.out.endLine();
  run.out.printAt("SECOND", 3);
  run.out.endLine();
  run.out.close();
  // Printer lines end in "\r\n", those of saved files in "\n".
  EXPECT_EQ(readFile(out), "FIRST\r\n  SECOND\r\n");
}

TEST_F(ReportTest, FailingPrinterCommandIsRetriedWithTheWholeReportThenAbandoned) {
  // dd refuses to write into a missing folder: the command fails until it exists.
  const fs::path out = dir_ / "later" / "spooled";
  ctx_.printerDevice = "|dd status=none of=" + out.string();
  // "r" tries again and Esc gives up. The folder is never made, so the second try fails too, and
  // the error then reaches the caller as an IoError.
  Run run(ctx_, "r<Esc>");
  run.out.destination = "P";
  run.out.formFeed = "N";
  try {
    run.out.open();
    run.out.printAt("LINE", 1);
    run.out.endLine();
    run.out.close();
    FAIL() << "a failed printer command must not count as printed";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrDeviceFault);
  }
  EXPECT_EQ(run.terminal.reads, 2);  // retried once, then abandoned
  EXPECT_EQ(run.cellsAtWait(0, 2200, 17), "PRINTER NOT READY");
}

TEST_F(ReportTest, RetriedPrinterCommandGetsTheWholeReportAgain) {
  const fs::path out = dir_ / "later" / "spooled";
  ctx_.printerDevice = "|dd status=none of=" + out.string();
  Run run(ctx_, "r");
  // Runs before the "r" is handed out, so the folder is there when the command is started again.
  run.terminal.hook = [&](int) { fs::create_directories(dir_ / "later"); };
  run.out.destination = "P";
  run.out.formFeed = "N";
  run.out.open();
  run.out.printAt("LINE 1", 1);
  run.out.endLine();
  run.out.printAt("LINE 2", 1);
  run.out.endLine();
  run.out.close();
  EXPECT_EQ(run.terminal.reads, 1);
  // The new command starts with an empty input, so lines already sent to the failed one have to be
  // sent again, in order.
  EXPECT_EQ(readFile(out), "LINE 1\r\nLINE 2\r\n");
}

TEST_F(ReportTest, PrinterCommandThatStopsReadingDoesNotEndTheProgram) {
  ctx_.printerDevice = "|false";
  Run run(ctx_, "<Esc>");
  run.out.destination = "P";
  run.out.formFeed = "N";
  run.out.open();
  try {
    // Far more than a pipe holds: the writes meet the closed pipe.
    for (int i = 0; i < 400; ++i) {
      run.out.printAt(std::string(1000, 'X'), 1);
      run.out.endLine();
    }
    run.out.close();
    FAIL() << "expected the printer error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrDeviceFault);
  }
  EXPECT_EQ(run.terminal.reads, 1);
}

TEST_F(ReportTest, PrinterCommandThatCannotStartGoesToThePrinterError) {
  ctx_.printerDevice = "|korva-no-such-printer-command -d office";
  Run run(ctx_, "<Esc>");
  run.out.destination = "P";
  // A command that cannot be started fails in open(), before any line is printed, and leaves the
  // output closed.
  EXPECT_THROW(run.out.open(), IoError);
  EXPECT_EQ(run.cellsAtWait(0, 2200, 17), "PRINTER NOT READY");
  // The reason on the line below.
  const std::string reason =
      "cannot start korva-no-such-printer-command -d office: No such file or directory";
  // The system's reason is shown under the message while the key is awaited, and both are wiped
  // after it.
  EXPECT_EQ(run.cellsAtWait(0, 2300, static_cast<int>(reason.size())), reason);
  EXPECT_EQ(run.cells(2300, 79), blanks(79));
  EXPECT_FALSE(run.out.isOpen());
}

// A printer command that neither reads the report nor ends is a printer that is not
// ready once its patience is used up; Esc gives up on it at once.
TEST_F(ReportTest, PrinterCommandThatHangsIsNotReady) {
  // One line of 1002 bytes fits the pipe, so the hang is met in close(); 400 lines fill it and
  // block a write. In the last case the patience is long, and the Esc typed ahead has to end the
  // wait while the second Esc answers the error screen.
  const struct {
    int lines;  // 1 fits the pipe (the wait for the end), 400 does not (the write)
    double patience;
    const char* keys;  // what the printer error screen gets
    std::string reason;
  } cases[] = {
      {1, 0.2, "<Esc>", "printer command sleep 30 did not end for"},
      {400, 0.2, "<Esc>", "printer command sleep 30 did not read the report for"},
      {1, 30, "<Ahead><Esc><Esc>",
       "printing stopped with Esc while printer command sleep 30 did not end"},
  };
  for (const auto& c : cases) {
    ctx_.printerDevice = "|sleep 30";
    Run run(ctx_, parseKeyScript(c.keys, ctx_.keys));
    run.out.destination = "P";
    run.out.formFeed = "N";
    run.out.printerPatience = c.patience;
    run.out.open();
    try {
      for (int i = 0; i < c.lines; ++i) {
        run.out.printAt(std::string(1000, 'X'), 1);
        run.out.endLine();
      }
      run.out.close();
      // FAIL would return from the test here; ADD_FAILURE lets the remaining cases run.
      ADD_FAILURE() << "expected the printer error: " << c.reason;
    } catch (const IoError& e) {
      // Hanging has its own code, apart from the device fault of a command that fails.
      EXPECT_EQ(e.code(), kErrDeviceTimeout) << c.reason;
    }
    ASSERT_FALSE(run.terminal.shown.empty()) << c.reason;
    EXPECT_EQ(run.cellsAtWait(0, 2200, 17), "PRINTER NOT READY") << c.reason;
    EXPECT_EQ(run.cellsAtWait(0, 2300, static_cast<int>(c.reason.size())), c.reason);
    // No key may be left over: this shows that the Esc typed ahead was really used up by the wait.
    EXPECT_EQ(run.terminal.keysLeft(), 0u) << c.reason;
  }
}

TEST_F(ReportTest, PrinterPathThatCannotBeOpenedIsRetriedThenAbandoned) {
  ctx_.printerDevice = (dir_ / "nodevice" / "lp0").string();
  Run run(ctx_, "r<Esc>");
  run.out.destination = "P";
  try {
    run.out.open();
    FAIL() << "expected the printer error";
  } catch (const IoError& e) {
    EXPECT_TRUE(isRecoverable(e.code())) << e.code();
  }
  // One wait for the "r" and one for the Esc, with the same message shown again at the second.
  EXPECT_EQ(run.terminal.reads, 2);
  EXPECT_EQ(run.cellsAtWait(1, 2200, 17), "PRINTER NOT READY");
  EXPECT_EQ(run.cells(2200, 70), blanks(70));
}

TEST_F(ReportTest, MissingPrinterDeviceIsNotReadyAndNotCreated) {
  const std::string device = "/dev/korva-test-no-such-printer";
  ctx_.printerDevice = device;
  Run run(ctx_, "<Esc>");
  run.out.destination = "P";
  EXPECT_THROW(run.out.open(), IoError);
  // Opening a missing path for writing could create a plain file there if the process has the
  // rights. The result is noted and the file removed before the check, so a failing run leaves
  // nothing in /dev.
  const bool created = fs::exists(device);
  if (created) fs::remove(device);
  EXPECT_FALSE(created);
  EXPECT_EQ(run.cellsAtWait(0, 2200, 17), "PRINTER NOT READY");
}

TEST_F(ReportTest, PrinterPathRetriedAfterItCameBackPrints) {
  ctx_.printerDevice = (dir_ / "nodevice" / "lp0").string();
  Run run(ctx_, "r");
  run.terminal.hook = [&](int) { fs::create_directories(dir_ / "nodevice"); };
  run.out.destination = "P";
  run.out.formFeed = "N";
  run.out.open();
  run.out.printAt("OK", 1);
  run.out.endLine();
  run.out.close();
  // Outside /dev a missing printer file is created once its folder exists.
  EXPECT_EQ(readFile(dir_ / "nodevice" / "lp0"), "OK\r\n");
}

// A saved report and the printer's file in a folder that others may write to: a link
// planted under the report's name is replaced, one under the printer's file refused;
// the file it points at stays as it was.
TEST_F(ReportTest, PlantedLinksAreReplacedOrRefusedNeverFollowed) {
  const fs::path victim = dir_ / "owner.txt";
  { std::ofstream(victim) << "the owner's own file\n"; }
  fs::create_symlink(victim, dir_ / "REPORT07.TXT");
  Run saved(ctx_, "");
  saveTo(saved.out, "REPORT07.TXT", false);
  saved.out.open();
  saved.out.printAt("LINE", 1);
  saved.out.endLine();
  saved.out.close();
  EXPECT_FALSE(fs::is_symlink(dir_ / "REPORT07.TXT"));
  EXPECT_EQ(readFile(dir_ / "REPORT07.TXT"), "LINE\n");

  fs::create_symlink(victim, ctx_.printerDevice);
  Run printed(ctx_, "<Esc>");
  printed.out.destination = "P";
  EXPECT_THROW(printed.out.open(), IoError);
  EXPECT_EQ(printed.cellsAtWait(0, 2200, 17), "PRINTER NOT READY");
  EXPECT_EQ(readFile(victim), "the owner's own file\n");
}

TEST_F(ReportTest, FullDiskIsAnErrorNotASavedReport) {
  Run run(ctx_, "");
  run.out.destination = "S";
  run.out.formFeed = "N";
  run.out.filePrefix = "";
  // On Linux this device opens normally but refuses every write for lack of space. The slash in
  // the name and the empty prefix make it the whole path.
  run.out.reportFileName = "/dev/full";
  run.out.open();
  run.out.printAt("LINE", 1);
  run.out.endLine();
  try {
    // The lines above are outside the try block, so the error has to surface here: close() must
    // report text it could not flush.
    run.out.close();
    FAIL() << "expected the disk error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrDiskFull);
  }
}

}  // namespace
}  // namespace korva
