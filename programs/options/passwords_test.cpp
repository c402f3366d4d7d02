// Password security: the bytes of vxuser.com after adding, changing and deleting
// passwords, "ALREADY USED", a file without "PASS", the file's mode, the list, and a
// crash at every write point of the file's replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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
      "<Esc>N<Enter>";              // leave on entry 5: save, no list
  const HeadlessResult r = runScript(passwordContext(firm), keys, vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(fileText("vxuser.com"), header("  4", "SECRET") + entry("ANNA", "YYYYYYYYYYYY") +
                                        entry("DORA2", "YYNNYYNNYYNN") +
                                        entry("EMIL", "NYNYNYNYNYNY"));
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

TEST(PasswordSecurity, FileWithoutMarkIsEmptyAndDeleteRemovesEverything) {
  testing::TestFirm firm;
  InTempDir here;
  // No "PASS": a fresh header replaces it at the start, even when the user leaves.
  testing::writeFile("vxuser.com", std::string(70, 'x'));
  HeadlessResult r = runScript(passwordContext(firm), "<Esc>", vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(fileText("vxuser.com"), header("  0", ""));
  EXPECT_EQ(r.context.systemPassword, "");

  testing::writeFile("vxuser.com", header("  2", "SECRET") + entry("ANNA", "YYYYYYYYYYYY"));
  r = runScript(passwordContext(firm), "Delete<Enter>", vxselpas);
  EXPECT_EQ(r.status, kExitMenu) << r.errors;
  EXPECT_EQ(fileText("vxuser.com"), header("  0", ""));
  EXPECT_EQ(r.context.systemPassword, "");
}

TEST(PasswordSecurity, HeaderCountingRecordsTheFileLacksIsRefused) {
  InTempDir here;
  testing::writeFile("vxuser.com", header("  3", "SECRET") + entry("ANNA", "YYYYYYYYYYYY"));
  EXPECT_THROW(readPasswordFile("vxuser.com", 100), DataError);
  testing::writeFile("vxuser.com", header(" x1", "SECRET"));
  EXPECT_THROW(readPasswordFile("vxuser.com", 100), DataError);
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
