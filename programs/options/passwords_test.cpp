// Password security: the bytes of vxuser.com after adding, changing and deleting
// passwords, "ALREADY USED", a file without "PASS", the file's mode, the list, and a
// crash at every write point of the file's replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/password_file.h"
#include "data/sysio.h"
#include "data/transaction_test_support.h"
#include "options.h"
#include "testing/files.h"
#include "testing/firm.h"
#include "testing/headless.h"
#include "testing/report_lines.h"

namespace korva::options {
namespace {

using testing::fileBytes;
using testing::Line;
using testing::runScript;

// The current directory of the test moved to a temporary one: the password file lives
// in the station's current directory.
class InTempDir {
 public:
  InTempDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir.path()); }
  ~InTempDir() { std::filesystem::current_path(old_); }
  testing::TempDir dir;

 private:
  std::filesystem::path old_;
};

// `clear` with every byte raised by 100, the default scrambling offset.
std::string scrambled(const std::string& clear) {
  std::string out;
  for (char c : clear) out += static_cast<char>(static_cast<unsigned char>(c) + 100);
  return out;
}

std::string header(const char* count, const std::string& system) {
  return std::string("PASS") + count + scrambled(testing::pad(system, 20)) + std::string(8, ' ');
}

std::string entry(const std::string& password, const std::string& flags) {
  return scrambled(testing::pad(password, 20) + flags + "   ");
}

std::string fileText(const std::string& path) {
  return testing::readFile(path);
}

unsigned modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

std::vector<std::string> rowsOf(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

MenuContext passwordContext(testing::TestFirm& firm) {
  MenuContext c = firm.context;
  c.functionNumber = 2;
  return c;
}

TEST(PasswordFile, ScrambledBytesOfTheHeader) {
  // "S" is 83: 83 + 100 = 183 = 0xB7; a blank 32 + 100 = 132 = 0x84.
  PasswordTable t;
  t.systemPassword = testing::pad("S", 20);
  const auto bytes = passwordFileBytes(t, 100);
  ASSERT_EQ(bytes.size(), 35u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 9),
            testing::bytesOf({'P', 'A', 'S', 'S', ' ', ' ', '0', 0xB7, 0x84}));
  EXPECT_EQ(bytes[26], 0x84);
  EXPECT_EQ(bytes[27], ' ');
  EXPECT_EQ(unscramblePassword(scramblePassword("CLERK z", 133), 133), "CLERK z");
}

TEST(PasswordSecurity, AddingPasswordsWritesTheFileWithMode0600) {
  testing::TestFirm firm;
  InTempDir here;
  ::umask(022);
  const std::string keys =
      "secret<Enter>"                  // the system password
      "clerk<Enter>YNYNYNYNYNYN"       // entry 1 and its flags
      "boss<Enter>YYYYYYYYYYY<Enter>"  // entry 2: the blank last flag counts as N
      "<Esc>"                          // leave on entry 3: save
      "N<Enter>";                      // no list
  const HeadlessResult r = runScript(passwordContext(firm), keys, vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(r.context.systemPassword, "SECRET");
  EXPECT_EQ(fileText("vxuser.com"), header("  3", "SECRET") + entry("CLERK", "YNYNYNYNYNYN") +
                                        entry("BOSS", "YYYYYYYYYYYN"));
  EXPECT_EQ(modeOf("vxuser.com"), 0600u);
  EXPECT_FALSE(std::filesystem::exists("vxuser.new"));
}

TEST(PasswordSecurity, ChangingAndDeletingRenumbersTheSavedEntries) {
  testing::TestFirm firm;
  InTempDir here;
  testing::writeFile("vxuser.com",
                     header("  6", "SECRET") + entry("ANNA", "YYYYYYYYYYYY") +
                         entry("BERT", "NNNNNNNNNNNN") + entry("CARL", "YNNNNNNNNNNN") +
                         entry("DORA", "NNNNNNNNNNNY") + entry("EMIL", "NYNYNYNYNYNY"));
  ::chmod("vxuser.com", 0644);
  const std::string keys =
      "<Enter>"                     // keep the system password
      "<Enter>"                     // entry 1 accepted as shown: flags kept
      "delete<Enter>DELETE<Enter>"  // entries 2 and 3
      "dora2<Enter>YYNNYYNNYYNN"    // entry 4 renamed, new flags
      "emil<Enter>YYYYYYYYYYYY"     // entry 5 typed again as it is: its flags are asked
      "<Esc>N<Enter>";              // leave on entry 6: save, no list
  const HeadlessResult r = runScript(passwordContext(firm), keys, vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(fileText("vxuser.com"), header("  4", "SECRET") + entry("ANNA", "YYYYYYYYYYYY") +
                                        entry("DORA2", "YYNNYYNNYYNN") +
                                        entry("EMIL", "YYYYYYYYYYYY"));
  EXPECT_EQ(modeOf("vxuser.com"), 0600u);  // tightened: it was readable by everyone

  const PasswordFile back = readPasswordFile("vxuser.com", 100);
  EXPECT_EQ(back.table.entries[1].password, testing::pad("DORA2", 20));
  EXPECT_TRUE(back.table.entries[3].blank());
}

TEST(PasswordSecurity, AlreadyUsedPasswordsAreAskedAgain) {
  testing::TestFirm firm;
  InTempDir here;
  testing::writeFile("vxuser.com", header("  2", "SECRET") + entry("ANNA", "YYYYYYYYYYYY"));
  const std::string keys =
      "anna<Enter>"  // the system password may not be a user's: asked again
      "boss<Enter>"  // a new system password
      "<Enter>"      // entry 1 as it is
      "boss<Enter>"  // entry 2 equal to the system password: asked again
      "anna<Enter>"  // equal to entry 1: asked again
      "carl<Enter>NNNNNNNNNNNN"
      "<Esc>N<Enter>";
  const HeadlessResult r = runScript(passwordContext(firm), keys, vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(r.bells, 3);
  EXPECT_EQ(r.context.systemPassword, "BOSS");
  EXPECT_EQ(fileText("vxuser.com"),
            header("  3", "BOSS") + entry("ANNA", "YYYYYYYYYYYY") + entry("CARL", "NNNNNNNNNNNN"));
}

TEST(PasswordSecurity, NoFileIsEmptyAndDeleteRemovesEverything) {
  testing::TestFirm firm;
  InTempDir here;
  // No file: a fresh header is written at the start, even when the user leaves.
  HeadlessResult r = runScript(passwordContext(firm), "<Esc>", vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(fileText("vxuser.com"), header("  0", ""));
  EXPECT_EQ(modeOf("vxuser.com"), 0600u);
  EXPECT_EQ(r.context.systemPassword, "");

  testing::writeFile("vxuser.com", header("  2", "SECRET") + entry("ANNA", "YYYYYYYYYYYY"));
  r = runScript(passwordContext(firm), "Delete<Enter>", vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(fileText("vxuser.com"), header("  0", ""));
  EXPECT_EQ(r.context.systemPassword, "");
}

// A file that is there but cannot be used is said to be damaged, with the file and the
// reason, and is left as it is: only a missing file is new.
TEST(PasswordSecurity, ADamagedFileIsNeverReplaced) {
  testing::TestFirm firm;
  InTempDir here;
  const std::string oneUser = header("  2", "SECRET") + entry("ANNA", "YYYYYYYYYYYY");
  struct Case {
    std::string bytes;  // "DIR": a folder named vxuser.com
    const char* reason;
  };
  const Case cases[] = {
      {"", "holds 0 bytes, less than its header of 35"},
      {oneUser.substr(0, 34), "holds 34 bytes, less than its header of 35"},
      {std::string(70, 'x'), "does not begin with \"PASS\""},
      {"PASs" + oneUser.substr(4), "does not begin with \"PASS\""},
      {"pass" + oneUser.substr(4), "does not begin with \"PASS\""},
      {header("  3", "SECRET") + entry("ANNA", "YYYYYYYYYYYY"),
       "the header counts 3 records, the file holds 2"},
      {header("101", "SECRET"), "the header counts 101 records, more than 100"},
      {header(" x1", "SECRET"), "the record count \" x1\" is no number"},
      {header("   ", "SECRET"), "the record count is blank"},
      {"DIR", "is not a plain file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::filesystem::remove_all("vxuser.com");
    if (c.bytes == "DIR") {
      std::filesystem::create_directory("vxuser.com");
    } else {
      testing::writeFile("vxuser.com", c.bytes);
    }
    const std::string why = std::string("vxuser.com: ") + c.reason;
    try {
      readPasswordFile("vxuser.com", 100);
      ADD_FAILURE() << "read";
    } catch (const PasswordFileError& e) {
      EXPECT_EQ(e.what(), why);
      EXPECT_EQ(e.screenMessage(), "THE PASSWORD FILE vxuser.com IS DAMAGED");
    }
    // The program says so and waits for a key (the script runs out there), then leaves.
    const HeadlessResult waiting = runScript(passwordContext(firm), "", vxselpas);
    EXPECT_EQ(waiting.status, kExitScriptRanOut) << waiting.errors;
    const std::vector<std::string> rows = rowsOf(waiting.screen);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[4], "THE PASSWORD FILE vxuser.com IS DAMAGED");
    EXPECT_EQ(rows[6], " " + why);
    EXPECT_EQ(rows[10], " NOTHING WAS CHANGED.");
    EXPECT_EQ(rows[21], "DEPRESS ANY KEY TO CONTINUE");
    EXPECT_EQ(runScript(passwordContext(firm), "<Enter>", vxselpas).status, kExitMenu);
    if (c.bytes == "DIR") {
      EXPECT_TRUE(std::filesystem::is_directory("vxuser.com"));
    } else {
      EXPECT_EQ(fileText("vxuser.com"), c.bytes);
    }
    EXPECT_FALSE(std::filesystem::exists("vxuser.new"));
  }
}

// The owner's file (0600) and another user in the same folder: the program cannot read
// it, says so and leaves it, owner and all.
TEST(PasswordSecurity, AnotherUserCannotReplaceTheOwnersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  testing::TestFirm firm;
  InTempDir here;
  const std::string owners = header("  2", "SECRET") + entry("ANNA", "YYYYYYYYYYYY");
  testing::writeFile("vxuser.com", owners);
  ::chmod("vxuser.com", 0600);
  // A station folder, and a data folder, that everyone may write to.
  ::chmod(here.dir.path().c_str(), 0777);
  ::chmod(firm.dataPath().c_str(), 0777);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int status = testing::inChild(fault::Plan{}, [&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const HeadlessResult r = runScript(passwordContext(firm), "", vxselpas);
    const std::string said = std::to_string(r.status) + "\n" + r.screen + r.errors;
    if (::write(fds[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) ::_exit(3);
  });
  ::close(fds[1]);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ASSERT_EQ(status, 0);
  const std::vector<std::string> rows = rowsOf(said.substr(said.find('\n') + 1));
  EXPECT_EQ(said.substr(0, said.find('\n')), std::to_string(kExitScriptRanOut));
  ASSERT_GE(rows.size(), 25u) << said;  // the screen, then what the program said
  EXPECT_EQ(rows[4], "THE PASSWORD FILE vxuser.com CANNOT BE READ");
  EXPECT_EQ(rows[6], " vxuser.com: cannot be read (Permission denied)");
  EXPECT_EQ(fileText("vxuser.com"), owners);
  struct stat st {};
  ASSERT_EQ(::stat("vxuser.com", &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A system password refused as already used, then Esc: neither the file nor the
// context hold it.
TEST(PasswordSecurity, ARefusedSystemPasswordNeverReachesTheContext) {
  testing::TestFirm firm;
  InTempDir here;
  const std::string before = header("  2", "SECRET") + entry("ANNA", "YYYYYYYYYYYY");
  testing::writeFile("vxuser.com", before);
  const HeadlessResult r = runScript(passwordContext(firm), "anna<Enter><Esc>", vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(r.bells, 1);
  EXPECT_EQ(r.context.systemPassword, "SECRET");
  EXPECT_EQ(fileText("vxuser.com"), before);
}

// The list question is asked below the title box, whose border stays whole.
TEST(PasswordSecurity, ListQuestionBelowTheTitleBox) {
  testing::TestFirm firm;
  InTempDir here;
  testing::writeFile("vxuser.com", header("  2", "SECRET") + entry("ANNA", "YNNNNNNNNNNY"));
  const HeadlessResult r = runScript(passwordContext(firm), "<Enter><Esc>", vxselpas);
  EXPECT_EQ(r.status, kExitScriptRanOut) << r.errors;
  std::string border = "\u255A";
  for (int i = 0; i < 76; ++i) border += "\u2550";
  border += "\u255D";
  std::istringstream screen(r.screen);
  std::string row1, row2, row3;
  std::getline(screen, row1);
  std::getline(screen, row2);
  std::getline(screen, row3);
  EXPECT_EQ(row2, border);
  EXPECT_EQ(row3, "PRINT A PASSWORD LIST? (Y/N):  N");
}

TEST(PasswordSecurity, PrintedList) {
  testing::TestFirm firm;
  InTempDir here;
  testing::writeFile("vxuser.com", header("  3", "SECRET") + entry("ANNA", "YNNNNNNNNNNY") +
                                       entry("BERT", "NNNNNNNNNNNN"));
  const std::string keys =
      "<Enter><Esc>"       // leave on entry 1: save
      "Y<Enter>"           // a list
      "<Enter><Enter>"     // month and day of 03/15/24 kept
      "25<Enter><Enter>";  // year 25, OK
  const HeadlessResult r = runScript(passwordContext(firm), keys, vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  std::string expected = "\n\n";  // topMargin 2
  expected += Line().at(1, "DATE: 03/15/25").at(34, "KORVA PASSWORD LIST").at(70, "PAGE: 1").str();
  expected += Line().at(1, "SYSTEM PASSWORD: " + testing::pad("SECRET", 20)).str();
  expected += Line().at(29, "KORVA MENU PROGRAM SELECTIONS").str();
  expected += Line().at(5, "PASSWORD").at(28, "1  2  3  4  5  6  7  8  9 10 11 12").str();
  expected += Line().at(5, "--------").at(28, "----------------------------------").str();
  // i right-aligned in 2, ") ", the password and a blank at 1; flag j at 25 + 3j.
  const auto passwordLine = [](const char* i, const char* password, const std::string& flags) {
    Line l;
    l.at(1, std::string(i) + ") " + testing::pad(password, 20) + " ");
    for (int j = 1; j <= 12; ++j)
      l.at(25 + 3 * j, flags.substr(static_cast<std::size_t>(j - 1), 1));
    return l.str();
  };
  expected += passwordLine(" 1", "ANNA", "YNNNNNNNNNNY");
  expected += passwordLine(" 2", "BERT", "NNNNNNNNNNNN");
  expected += "\n" + Line().at(1, "PROGRAM SELECTIONS:").str() + "\n";
  expected += Line().at(5, "1) ADD/CHANGE/DELETE CLIENT INFO").at(48, "7) PRINT STATEMENTS").str();
  expected += Line().at(5, "2) REVIEW/PRINT CLIENT INFO").at(48, "8) UPDATE STATEMENTS").str();
  expected +=
      Line().at(5, "3) ADD/CHANGE/DELETE FEES").at(48, "9) PRINT ACCOUNTS RECEIVABLE").str();
  expected +=
      Line().at(5, "4) ADD/CHANGE/DELETE COSTS & PAYMENTS").at(47, "10) MANAGEMENT REPORTS").str();
  expected += Line().at(5, "5) ADJUST CLIENT TOTALS").at(47, "11) ATTORNEY/CAT/TCODE FILES").str();
  expected += Line().at(5, "6) PRINT WORK IN PROCESS REPORTS").at(47, "12) UTILITIES").str();
  std::string crlf;
  for (char c : expected) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(firm.read("printer.out"), crlf + "\f");
  // Every password in clear: the printer's file is made for its owner only, and one
  // that was readable by others is closed up before the list is added to it.
  EXPECT_EQ(modeOf(firm.path("printer.out")), 0600u);
  ::chmod(firm.path("printer.out").c_str(), 0644);
  EXPECT_EQ(runScript(passwordContext(firm), keys, vxselpas).status, kExitMenu);
  EXPECT_EQ(firm.read("printer.out"), crlf + "\f" + crlf + "\f");
  EXPECT_EQ(modeOf(firm.path("printer.out")), 0600u);
}

TEST(PasswordFileCrash, OldFileOrNewFileWholeAtEveryWritePoint) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  InTempDir here;
  const std::string path = here.dir.file("vxuser.com");
  const std::string oldFile = header("  2", "SECRET") + entry("ANNA", "YYYYYYYYYYYY");
  PasswordTable next;
  next.systemPassword = testing::pad("BOSS", 20);
  next.entries[0] = {testing::pad("CARL", 20), "NNNNNNNNNNNN"};
  next.entries[5] = {testing::pad("DORA", 20), "YYYYYYYYYYYY"};
  const std::string newFile =
      header("  3", "BOSS") + entry("CARL", "NNNNNNNNNNNN") + entry("DORA", "YYYYYYYYYYYY");
  // pwrite, fsync, rename, directory fsync.
  constexpr long kOperations = 4;
  for (long at = 1; at <= kOperations + 1; ++at) {
    for (bool powerLoss : {false, true}) {
      testing::writeFile(path, oldFile);
      const int status =
          testing::inChild(testing::crashAt(at, powerLoss, static_cast<unsigned long>(at)),
                           [&] { writePasswordFile(path, next, 100, nullptr); });
      SCOPED_TRACE("crash before operation " + std::to_string(at) +
                   (powerLoss ? " with power loss" : ""));
      EXPECT_EQ(status, at <= kOperations ? testing::kCrashed : 0);
      const std::string now = fileText(path);
      EXPECT_TRUE(now == oldFile || now == newFile) << now.size();
      if (at > kOperations) {
        EXPECT_EQ(now, newFile);
      }
      if (at <= 3) {
        EXPECT_EQ(now, oldFile);  // nothing replaced before the rename
      }
    }
  }
}

}  // namespace
}  // namespace korva::options
