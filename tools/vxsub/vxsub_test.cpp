// The menu run as a program: a test folder holds a copy of vxsub and the stand-in
// program under real programs' names, so the menu finds them beside itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/sysio.h"
#include "runtime/context.h"
#include "testing/firm.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// How a command is started: in the folder `dir` or `cwd`, as the user `uid` (-1: as
// the test runs).
struct Start {
  std::string cwd;
  int uid = -1;
};

// Starts `argv` with standard input from `input` and its output collected in files of
// `dir`; its process id.
pid_t startCommand(const std::vector<std::string>& args, const std::string& dir,
                   const std::string& input = "/dev/null", const Start& how = {}) {
  const std::string outPath = dir + "/cmd.out";
  const std::string errPath = dir + "/cmd.err";
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open(input.c_str(), O_RDONLY);
    int out = korva::sysio::createFresh(outPath, O_WRONLY, 0666);
    int err = korva::sysio::createFresh(errPath, O_WRONLY, 0666);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    if (::chdir(how.cwd.empty() ? dir.c_str() : how.cwd.c_str()) != 0) _exit(126);
    if (how.uid >= 0 &&
        (::setgid(static_cast<gid_t>(how.uid)) != 0 || ::setuid(static_cast<uid_t>(how.uid)) != 0))
      _exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    std::vector<std::string> owned = args;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Runs `argv` as startCommand starts it, to its end.
Result runCommand(const std::vector<std::string>& args, const std::string& dir,
                  const std::string& input = "/dev/null", const Start& how = {}) {
  const std::string outPath = dir + "/cmd.out";
  const std::string errPath = dir + "/cmd.err";
  const pid_t pid = startCommand(args, dir, input, how);
  Result r;
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  return r;
}

class Vxsub : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korva-vxsub-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directory(root + "/bin");
    fs::create_directory(root + "/data");
    // A copy, not a link: the menu looks for programs beside its own resolved binary.
    fs::copy_file(VXSUB_BINARY, root + "/bin/vxsub");
    for (const char* name : {"vxclrate", "vxselpas"})
      fs::copy_file(STANDIN_BINARY, root + "/bin/" + name);
    config = root + "/korva.ini";
    configText =
        "# the test firm\n"
        "dataPath = " +
        root +
        "/data/\n"
        "todayDate = 010225\n"
        "firmName = TEST FIRM\n"
        "lastClientNumber = 0\n";
    writeFile(config, configText);
    ::chmod(config.c_str(), 0644);
  }
  void TearDown() override { fs::remove_all(root); }

  std::vector<std::string> menuArgs(const std::string& script) {
    writeFile(root + "/keys", script);
    return {root + "/bin/vxsub", "--config", config,          "--keys",
            root + "/keys",      "--screen", root + "/screen"};
  }
  Result menu(const std::string& script, std::vector<std::string> more = {},
              const Start& how = {}) {
    std::vector<std::string> args = menuArgs(script);
    args.insert(args.end(), more.begin(), more.end());
    return runCommand(args, root, "/dev/null", how);
  }
  std::string screenRow(int row) { return lines(readFile(root + "/screen")).at(row - 1); }
  // The stand-in's log with the menu's private folder (vxsub-XXXXXX in the temporary
  // folder) written as PRIVATE.
  std::string log() {
    const std::string folder = "context=" + (fs::temp_directory_path() / "vxsub-").string();
    std::string text = rawLog();
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
      text.replace(at, folder.size() + 7, "context=PRIVATE/");
    return text;
  }
  std::string rawLog() { return readFile(root + "/data/standin.log"); }

  std::string root;
  std::string config;
  std::string configText;
};

TEST_F(Vxsub, StartsTheChosenProgramAndKeepsWhatItHandsBack) {
  Result r = menu("8<Enter>1234.5<Enter><Esc>");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(log(), "VXCLRATE function=1 station=01 context=PRIVATE/qzmenu01.ini\n");
  std::string expected = configText;
  expected.replace(expected.find("lastClientNumber = 0"), 20, "lastClientNumber = 1234.5");
  EXPECT_EQ(readFile(config), expected);
  // No context left lying about: the private folder went with the menu.
  const std::string raw = rawLog();
  const std::string handed = raw.substr(raw.find("context=") + 8);
  EXPECT_FALSE(fs::exists(fs::path(handed.substr(0, handed.size() - 1)).parent_path()));

  // The menu as it was left: the title frame, the firm centred, the selections.
  EXPECT_EQ(screenRow(1),
            "\u2554" + repeat("\u2550", 30) + " < KORVA MENU > " + repeat("\u2550", 30) + "\u2557");
  EXPECT_EQ(screenRow(2), "\u255A" + repeat("\u2550", 76) + "\u255D");
  EXPECT_EQ(screenRow(4), std::string(35, ' ') + "TEST FIRM");
  EXPECT_EQ(screenRow(6), std::string(20, ' ') + "1) CASH RECEIPTS REPORT");
  EXPECT_EQ(screenRow(8), std::string(20, ' ') + "3) ATTORNEY STATUS REPORT");
  EXPECT_EQ(screenRow(13), std::string(20, ' ') + "8) CLIENT RATES");
  EXPECT_EQ(screenRow(16), std::string(19, ' ') + "11) PASSWORD SECURITY");
  EXPECT_EQ(screenRow(19), std::string(20, ' ') + "SELECTION (1-11), ESC TO LEAVE:");
  EXPECT_EQ(screenRow(24), "STATION 01");
}

TEST_F(Vxsub, SecondJobAndStationReachTheProgram) {
  Result r = menu("9<Enter><Esc><Esc>", {"--station", "7"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(log(), "VXCLRATE function=2 station=07 context=PRIVATE/qzmenu07.ini\n");
  EXPECT_EQ(readFile(config), configText);  // nothing changed, nothing written
}

TEST_F(Vxsub, APasswordAProgramHandsBackIsNeverWrittenToTheConfig) {
  Result r = menu("11<Enter>pw:SECRET<Enter><Esc>");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(log(), "VXSELPAS function=2 station=01 context=PRIVATE/qzmenu01.ini\n");
  EXPECT_EQ(readFile(config), configText);
  struct stat st {};
  ASSERT_EQ(::stat(config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Vxsub, MissingProgramsAndWrongNumbersStayInTheMenu) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"1<Enter><Esc>", "CASH RECEIPTS REPORT: NOT AVAILABLE YET"},
      {"12<Enter><Esc>", "PLEASE ENTER A NUMBER FROM 1 TO 11"},
      {"0<Enter><Esc>", "PLEASE ENTER A NUMBER FROM 1 TO 11"},
      {"4<Bksp>5<Enter><Esc>", "REVERSE PAYMENT: NOT AVAILABLE YET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Result r = menu(c.script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(screenRow(22), c.message);
  }
  EXPECT_EQ(log(), "");
}

TEST_F(Vxsub, KeyScriptRunningOutInTheProgramEndsTheMenuWith3) {
  Result r = menu("8<Enter>12");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("VXCLRATE: key script ran out"), std::string::npos) << r.err;
  // The screen file shows where the program stopped.
  EXPECT_EQ(screenRow(3), "STAND-IN VXCLRATE FUNCTION 1");
  EXPECT_EQ(screenRow(5), "12");
  EXPECT_EQ(readFile(config), configText);

  Result own = menu("");
  EXPECT_EQ(own.status, 3);
  EXPECT_NE(own.err.find("vxsub: key script ran out"), std::string::npos) << own.err;
}

TEST_F(Vxsub, AfterAFatalErrorTheMenuComesBack) {
  Result r = menu("8<Enter>fatal<Enter>x8<Enter>5<Enter><Esc>");
  // The menu goes on, and its own status tells that a program failed.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("VXCLRATE: ERROR #53"), std::string::npos) << r.err;
  EXPECT_EQ(log(), repeat("VXCLRATE function=1 station=01 context=PRIVATE/qzmenu01.ini\n", 2));
  EXPECT_NE(readFile(config).find("lastClientNumber = 5\n"), std::string::npos);
}

TEST_F(Vxsub, RefusedBeforeTheStart) {
  writeFile(root + "/bad-keys", "8<Enter\n");
  writeFile(root + "/nodata.ini", "dataPath = /nonexistent/korva\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{root + "/bin/vxsub", "--config", config}, "not a terminal"},
      {{root + "/bin/vxclrate", "--context", config}, "not a terminal"},
      {{root + "/bin/vxsub", "--config", root + "/none.ini", "--keys", "-"},
       "none.ini: cannot read"},
      {{root + "/bin/vxsub", "--config", config, "--station", "x"},
       "--station needs a whole number"},
      {{root + "/bin/vxsub", "--config", config, "--keys", root + "/bad-keys"}, "line 1, column 2"},
      {{root + "/bin/vxsub", "--what"}, "unknown argument"},
      {{root + "/bin/vxsub", "--config", root + "/nodata.ini", "--keys", "-"},
       "nodata.ini: dataPath /nonexistent/korva/: no such folder"},
  };
  for (const Case& c : cases) {
    Result r = runCommand(c.args, root);
    SCOPED_TRACE(r.err);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos);
  }
  Result help = runCommand({root + "/bin/vxsub", "--help"}, root);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--station N"), std::string::npos);
}

TEST_F(Vxsub, KeysFromStandardInput) {
  writeFile(root + "/stdin-keys", "8<Enter>42<Enter><Esc>");
  Result r = runCommand({root + "/bin/vxsub", "--config", config, "--keys", "-"}, root,
                        root + "/stdin-keys");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readFile(config).find("lastClientNumber = 42\n"), std::string::npos);
}

// Two windows started from the same config while the first menu's program runs: a
// second menu of station 01, and the program run directly with station 01, are
// refused before they start and change nothing; a menu of station 02 runs its
// program from start to end. Once the first menu has ended, station 01 is free again.
TEST_F(Vxsub, ASecondMenuOrProgramOfARunningStationIsRefused) {
  writeFile(root + "/keys-second", "8<Enter>77<Enter><Esc>");
  writeFile(root + "/direct.ini", configText + "stationNumber = 1\n");
  const std::string second =
      root + "/bin/vxsub --config " + config + " --keys " + root + "/keys-second";
  const std::string script = second + " >" + root + "/same.out 2>&1; echo $? >>" + root +
                             "/statuses; " + root + "/bin/vxclrate --context " + root +
                             "/direct.ini --keys " + root + "/keys-second >" + root +
                             "/direct.out 2>&1; echo $? >>" + root + "/statuses; " + second +
                             " --station 2 >" + root + "/other.out 2>&1";
  ::setenv("STANDIN_SECOND_MENU", script.c_str(), 1);
  Result r = menu("9<Enter>menu<Enter>1234.5<Enter><Esc>");
  ::unsetenv("STANDIN_SECOND_MENU");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(root + "/statuses"), "2\n2\n");
  const std::string inUse = "station 01 is already in use by another menu or program on " + root +
                            "/data/: give each terminal its own station number\n";
  EXPECT_EQ(readFile(root + "/same.out"), "vxsub: " + inUse);
  EXPECT_EQ(readFile(root + "/direct.out"), "VXCLRATE: " + inUse);
  EXPECT_EQ(readFile(root + "/other.out"), "");
  EXPECT_EQ(log(),
            "VXCLRATE function=2 station=01 context=PRIVATE/qzmenu01.ini\n"
            "VXCLRATE function=1 station=02 context=PRIVATE/qzmenu02.ini\n"
            "second menu status=0\n");
  // The first menu's program ended last and its number stays.
  EXPECT_NE(readFile(config).find("lastClientNumber = 1234.5\n"), std::string::npos)
      << readFile(config);
  r = menu("8<Enter>5<Enter><Esc>");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readFile(config).find("lastClientNumber = 5\n"), std::string::npos);
}

// The options program itself: while VXSELPAS prints its list of changes, the printer
// (a script that takes the list, then runs a menu of station 02 from start to end)
// stands for a second window started from the same config.
TEST(VxsubWithOptions, ASecondMenuFromTheSameConfigLeavesTheSettingsReadable) {
  korva::testing::TestFirm firm;
  firm.timekeeper(1, "ANNA ABEL");
  firm.client({.number = 10001, .name = "ACME TOOLS", .primary = 1});
  firm.finish();
  const std::string dir = firm.dataPath();
  fs::create_directory(dir + "bin");
  fs::copy_file(VXSUB_BINARY, dir + "bin/vxsub");
  fs::copy_file(VXSELPAS_BINARY, dir + "bin/vxselpas");
  writeFile(dir + "keys-second", "10<Enter><Esc><Esc>");  // the options, left at once
  writeFile(dir + "printer", "#!/bin/sh\ncat >" + dir + "list.txt\nexec " + dir +
                                 "bin/vxsub --config " + dir + "korva.ini --station 2 --keys " +
                                 dir + "keys-second --screen " + dir + "second.screen >" + dir +
                                 "second.out 2>&1\n");
  ::chmod((dir + "printer").c_str(), 0755);
  firm.context.printerDevice = "|" + dir + "printer";
  korva::writeContextFile(dir + "korva.ini", firm.context);
  writeFile(dir + "keys",
            "10<Enter>"                       // billing statement options
            "<Enter>Y<Enter>N<Enter><Enter>"  // one client at a time, a list, 80 columns, OK
            "100.01<Enter><Esc><Enter>"       // the client, its options as they are, OK
            "<Esc><Enter>"                    // END: the list goes to the printer
            "<Esc>");                         // out of the menu
  Result r = runCommand({dir + "bin/vxsub", "--config", dir + "korva.ini", "--keys", dir + "keys",
                         "--screen", dir + "screen"},
                        dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> screen = lines(readFile(dir + "screen"));
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[21], "");  // no message
  EXPECT_EQ(screen[23], "STATION 01");
  // The list was printed and the second menu ran its program and ended.
  EXPECT_NE(readFile(dir + "list.txt").find("ACME TOOLS"), std::string::npos);
  EXPECT_EQ(readFile(dir + "second.out"), "");
  EXPECT_EQ(lines(readFile(dir + "second.screen")).at(23), "STATION 02");
}

// vxuser.com with "SECRET" and the user password "CLERK", scrambled by the default
// offset 100; CLERK holds the flags `flags`.
std::string passwordFile(const std::string& flags) {
  const auto scrambled = [](const std::string& clear) {
    std::string out;
    for (char c : clear) out += static_cast<char>(static_cast<unsigned char>(c) + 100);
    return out;
  };
  return "PASS  2" + scrambled("SECRET" + std::string(14, ' ')) + std::string(8, ' ') +
         scrambled("CLERK" + std::string(15, ' ') + flags + "   ");
}

TEST_F(Vxsub, PasswordsOpenTheSelectionsTheirFlagsAllow) {
  for (const char* name : {"vxrecwud", "vxemstat", "vxwipage", "vxrevpym", "vxedpymt", "vxtransf"})
    fs::copy_file(STANDIN_BINARY, root + "/bin/" + name);
  writeFile(root + "/vxuser.com", passwordFile("YNNYNNNNNNNN"));  // flags 1 and 4
  struct Case {
    int selection;
    const char* started;  // "" = refused
  };
  const Case cases[] = {
      {1, ""},
      {2, ""},
      {3, ""},
      {4, ""},
      {5, "VXREVPYM function=1"},
      {6, "VXEDPYMT function=1"},
      {7, ""},
      {8, "VXCLRATE function=1"},
      {9, ""},
      {10, "VXSELPAS function=1"},
      {11, ""},  // password security: the system password only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("selection " + std::to_string(c.selection));
    fs::remove(root + "/data/standin.log");
    // The password, then Esc: out of the program when it started, out of the password
    // question when it did not; the last Esc leaves the menu.
    Result r = menu(std::to_string(c.selection) + "<Enter>clerk<Enter><Esc><Esc>");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string started = log();
    if (*c.started == '\0') {
      EXPECT_EQ(started, "");
    } else {
      EXPECT_EQ(started.substr(0, std::string(c.started).size()), c.started);
    }
  }
}

TEST_F(Vxsub, WrongPasswordRingsAndIsAskedAgainNeverShown) {
  writeFile(root + "/vxuser.com", passwordFile("NNNNNNNNNNNN"));
  Result r = menu(
      "11<Enter>wrong<Enter>clerk<Enter>secret<Enter><Esc>"  // third try opens
      "8<Enter>nope<Enter><Esc>"                             // Esc: back to the menu
      "<Esc>");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(log(), "VXSELPAS function=2 station=01 context=PRIVATE/qzmenu01.ini\n");
  const std::string screen = readFile(root + "/screen");
  for (const char* secret : {"wrong", "clerk", "CLERK", "secret", "SECRET", "nope"}) {
    EXPECT_EQ(screen.find(secret), std::string::npos) << secret;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << secret;
    EXPECT_EQ(readFile(root + "/data/audit.log").find(secret), std::string::npos) << secret;
  }
  EXPECT_EQ(screenRow(19), std::string(20, ' ') + "SELECTION (1-11), ESC TO LEAVE:");

  // Without a system password in the file nothing is asked.
  writeFile(root + "/vxuser.com",
            "PASS  0" + std::string(20, static_cast<char>(132)) + std::string(8, ' '));
  fs::remove(root + "/data/standin.log");
  r = menu("8<Enter><Esc><Esc>");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(log(), "VXCLRATE function=1 station=01 context=PRIVATE/qzmenu01.ini\n");
}

// A password file that is there but cannot be used opens nothing, selection 11
// included, and stays as it is; so does a missing one while the config still holds a
// system password. Only a missing file means that no password is set.
TEST_F(Vxsub, APasswordFileThatCannotBeUsedOpensNothing) {
  const std::string header = passwordFile("NNNNNNNNNNNN").substr(0, 35);
  struct Case {
    const char* what;
    std::string bytes;  // of vxuser.com; "DIR": a folder of that name; "NONE": no file
    const char* message;
    const char* reason;
  };
  const std::string damaged = "THE PASSWORD FILE vxuser.com IS DAMAGED";
  const Case cases[] = {
      {"empty", "", damaged.c_str(), "holds 0 bytes, less than its header of 35"},
      {"shorter than the header", header.substr(0, 34), damaged.c_str(), "holds 34 bytes"},
      {"PASs", "PASs" + header.substr(4), damaged.c_str(), "does not begin with \"PASS\""},
      {"pass", "pass" + header.substr(4), damaged.c_str(), "does not begin with \"PASS\""},
      {"count beyond the file", "PASS  3" + passwordFile("NNNNNNNNNNNN").substr(7), damaged.c_str(),
       "the header counts 3 records, the file holds 2"},
      {"count no number", "PASS 2x" + header.substr(7), damaged.c_str(),
       "the record count \" 2x\" is no number"},
      {"a folder", "DIR", damaged.c_str(), "is not a plain file"},
      {"missing, the config holding a password", "NONE",
       "THE PASSWORD FILE vxuser.com CANNOT BE READ", "not found, while"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = root + "/vxuser.com";
    fs::remove_all(path);
    writeFile(config, configText + (c.bytes == "NONE" ? "systemPassword = SECRET\n" : ""));
    if (c.bytes == "DIR") {
      fs::create_directory(path);
    } else if (c.bytes != "NONE") {
      writeFile(path, c.bytes);
    }
    Result r = menu("8<Enter>11<Enter><Esc>");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(log(), "");
    EXPECT_EQ(screenRow(22), c.message);
    EXPECT_EQ(screenRow(23).substr(0, path.size() + 2), path + ": ");
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    if (c.bytes == "DIR") {
      EXPECT_TRUE(fs::is_directory(path));
    } else if (c.bytes == "NONE") {
      EXPECT_FALSE(fs::exists(path));
    } else {
      EXPECT_EQ(readFile(path), c.bytes);
    }
  }
}

// The owner's password file (0600) and another user who starts the menu of the same
// folder: he cannot read the file, so nothing opens for him.
TEST_F(Vxsub, AnotherUserWhoCannotReadThePasswordFileGetsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the menu as another user";
  const std::string path = root + "/vxuser.com";
  writeFile(path, passwordFile("YYYYYYYYYYYY"));
  ::chmod(path.c_str(), 0600);
  for (const std::string& dir : {root, root + "/data", root + "/bin"}) ::chmod(dir.c_str(), 0777);
  ::chmod(config.c_str(), 0644);
  std::vector<std::string> args = menuArgs("8<Enter>11<Enter><Esc>");
  ::chmod((root + "/keys").c_str(), 0644);
  Result r = runCommand(args, root, "/dev/null", {.cwd = "", .uid = 65534});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(log(), "");
  EXPECT_EQ(screenRow(22), "THE PASSWORD FILE vxuser.com CANNOT BE READ");
  EXPECT_NE(r.err.find(path + ": cannot be read (Permission denied)"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(path), passwordFile("YYYYYYYYYYYY"));
}

// Started from another folder, the menu still finds vxuser.com beside its config; the
// program gets the file's system password and the file's path in its private context,
// and nothing of it reaches the config.
TEST_F(Vxsub, ThePasswordFileBesideTheConfigAndItsPasswordOnlyInTheRunsContext) {
  writeFile(root + "/vxuser.com", passwordFile("NNNNNNNNNNNN"));
  fs::create_directory(root + "/elsewhere");
  Result r = menu("8<Enter>secret<Enter>show<Enter>pw:OTHER<Enter><Esc>", {},
                  {.cwd = root + "/elsewhere"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(log(),
            "VXCLRATE function=1 station=01 context=PRIVATE/qzmenu01.ini\n"
            "systemPassword=SECRET passwordFile=" +
                root + "/vxuser.com\n");
  EXPECT_EQ(readFile(config), configText);
}

// A wrong password and a password without the selection's right get the same answer.
TEST_F(Vxsub, PasswordsThatDoNotOpenAreNotAccepted) {
  writeFile(root + "/vxuser.com", passwordFile("YYYYYYYYYYYY"));
  for (const char* typed : {"wrong", "clerk"}) {
    SCOPED_TRACE(typed);
    Result r = menu(std::string("11<Enter>") + typed + "<Enter>");
    EXPECT_EQ(r.status, 3) << r.err;  // the script ran out at the password, asked again
    EXPECT_EQ(screenRow(20), std::string(20, ' ') + "PASSWORD:");
    EXPECT_EQ(screenRow(22), "PASSWORD NOT ACCEPTED");
    EXPECT_EQ(log(), "");
  }
}

// SIGTERM or SIGHUP to the menu while a program runs: the program is ended and the
// menu's private folder, with the context in it, goes.
TEST_F(Vxsub, ASignalEndsTheProgramAndRemovesThePrivateFolder) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    fs::remove(root + "/data/standin.log");
    const pid_t menuPid = startCommand(menuArgs("8<Enter>wait<Enter>"), root);
    // Waits (with a bound, so that a fault cannot hang the test) for a log line.
    const auto awaitLine = [&](const std::string& prefix) {
      for (int i = 0; i < 1000; ++i) {
        for (const std::string& line : lines(rawLog()))
          if (line.starts_with(prefix)) return line;
        ::usleep(10000);
      }
      return std::string();
    };
    const std::string waiting = awaitLine("waiting pid=");
    ASSERT_FALSE(waiting.empty());
    const pid_t program = std::stoi(waiting.substr(12));
    const std::string raw = rawLog();
    const std::string handed = raw.substr(raw.find("context=") + 8);
    const fs::path folder = fs::path(handed.substr(0, handed.find('\n'))).parent_path();
    ASSERT_TRUE(fs::exists(folder));

    ::kill(menuPid, sig);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(menuPid, &wstatus, 0), menuPid);
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << wstatus;
    const std::string ended = awaitLine("ended by signal");
    EXPECT_EQ(ended, "ended by signal " + std::to_string(SIGTERM));
    EXPECT_FALSE(fs::exists(folder));
    if (ended.empty()) ::kill(program, SIGKILL);  // an orphan left running
  }
}

}  // namespace
