#include "runtime/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "data/netlock.h"
#include "testing/files.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The source line of the damaged-data throw, which the fatal message names (kept on
// the line after the constant, so the formatter leaves it alone).
// clang-format off
constexpr unsigned kDamageLine = __LINE__ + 1;
[[noreturn]] void throwDamage() { throw DataError("qzclient.dta, record 9: chain loops"); }
// clang-format on

// A tiny job: "x" sets lastClientNumber; "e" ends through escape; digits raise
// errors through the trap; "r" throws a plain exception; anything else is read on.
void tinyJob(Frame& f) {
  f.writeAt(100, "TINY JOB");
  // The loop ends through 'q' or an exception; a script that runs out makes readKey() throw, which
  // gives status 3.
  for (;;) {
    Key k = f.readKey();
    switch (k.code) {
      case 'x':
        f.context().lastClientNumber = 77;
        break;
      case 'e':
        // No break is needed: returnToMenu() leaves by an exception, so control does not reach the
        // next case.
        f.returnToMenu();
      case '7':
        // The operation fails on every attempt, so a retry can end only by being abandoned or by
        // the script running out.
        withRetry(&f, []() -> int { throw IoError(kErrDiskMedia, "disk failed"); });
        break;
      case '5':
        // Thrown outside withRetry(), so it goes straight to the error handling of runJob() and no
        // retry is offered.
        throw IoError(kErrFileNotFound, "qzclient.dta not found");
      case 'd':
        throwDamage();
      case 'r':
        throw std::logic_error("the impossible happened");
      case 'q':
        return;
      default:
        break;
    }
  }
}

struct Outcome {
  int status;
  std::string err;
  std::string out;
};

// The arguments are taken by value because argv needs writable characters. The strings must not be
// moved or resized while argv points into them.
Outcome run(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string name = "vxtiny";
  argv.push_back(name.data());
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null matches what main() receives and is left out of the count passed below.
  argv.push_back(nullptr);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  int status = runProgram(static_cast<int>(argv.size() - 1), argv.data(), "VXTINY", tinyJob);
  Outcome o{status, "", ""};
  // Both captures must be ended before returning, since GoogleTest allows only one capture per
  // stream at a time.
  o.out = ::testing::internal::GetCapturedStdout();
  o.err = ::testing::internal::GetCapturedStderr();
  return o;
}

class RunProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(context, "# test context\nlastClientNumber = 0\ndataPath = " + dir.file("") + "\n");
  }
  // The extra arguments follow the standard ones, so a test names only what it adds.
  Outcome withKeys(const std::string& script, std::vector<std::string> more = {}) {
    writeFile(keys, script);
    std::vector<std::string> args = {"--context", context, "--keys", keys, "--screen", screen};
    args.insert(args.end(), more.begin(), more.end());
    return run(args);
  }
  // Declared before the paths, which are built from it: members are initialised in the order of
  // their declaration.
  TempDir dir;
  std::string context = dir.file("menu.ini");
  std::string keys = dir.file("keys.txt");
  std::string screen = dir.file("screen.txt");
};

TEST_F(RunProgram, EndingsGiveTheirStatuses) {
  struct Case {
    const char* script;
    int status;
    std::string stderrHas;  // empty: stderr stays empty
  };
  // 'a' is a key the job ignores. The 'z' after 5, d and r answers the error screen, so no message
  // about an exhausted script is added.
  const Case cases[] = {
      {"ae", 0, ""},  // back to the menu at the user's choice
      {"aq", 0, ""},  // a job that just returns
      {"a", 3, "key script ran out"},
      {"7<Esc>", 0, ""},                // abandoned at "PRINTER NOT READY"
      {"7x", 3, "key script ran out"},  // retried, failed again, no key left
      {"5z", 1, "ERROR #53 in line"},
      {"dz", 1,
       "ERROR #90 in line " + std::to_string(kDamageLine) +
           " of program_test.cpp: qzclient.dta, record 9: chain loops"},
      {"rz", 1, "ERROR #5 in line 0: the impossible happened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Outcome o = withKeys(c.script);
    EXPECT_EQ(o.status, c.status);
    if (c.stderrHas.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      // Searching backwards from position 0 can match only at the very start, so this tests the
      // program name as a prefix.
      EXPECT_EQ(o.err.rfind("VXTINY: ", 0), 0u) << o.err;
      EXPECT_NE(o.err.find(c.stderrHas), std::string::npos) << o.err;
    }
    EXPECT_TRUE(fs::exists(screen));
  }
}

TEST_F(RunProgram, FatalErrorKeepsItsScreenInTheScreenFile) {
  Outcome o = withKeys("5z");
  EXPECT_EQ(o.status, 1);
  const std::vector<std::string> rows = [&] {
    std::vector<std::string> v;
    std::istringstream in(readFile(screen));
    for (std::string row; std::getline(in, row);) v.push_back(row);
    return v;
  }();
  // Stops the test here if rows are missing, because the checks below index into the vector.
  ASSERT_GE(rows.size(), 22u);
  // Index 0 is the top row of the screen, so this is its second row and rows[6] its seventh.
  EXPECT_EQ(rows[1].rfind("ERROR # 53  encountered in LINE #", 0), 0u) << rows[1];
  EXPECT_EQ(rows[6], "qzclient.dta not found");

  // Without a second key the script runs out at the error screen, yet the run still counts as
  // fatal.
  HeadlessResult h = runHeadless(MenuContext{}, "5", tinyJob);
  EXPECT_EQ(h.status, 1);
  EXPECT_NE(h.errors.find("key script ran out at the error screen"), std::string::npos);
}

TEST_F(RunProgram, ScreenFileHoldsTheLastScreen) {
  Outcome o = withKeys("a");
  EXPECT_EQ(o.status, 3);
  std::string expected = "TINY JOB\n";
  // Adds 24 empty rows to the first, for a screen of 25; the text carries no trailing blanks.
  for (int r = 2; r <= 25; ++r) expected += "\n";
  EXPECT_EQ(readFile(screen), expected);
}

TEST_F(RunProgram, ChangedContextIsHandedBackOnlyWhenTheProgramReturns) {
  // 'x' changes the number, but the script then runs out, so the file must still say 0.
  EXPECT_EQ(withKeys("xa").status, 3);
  EXPECT_EQ(loadContext(context).lastClientNumber, 0);
  EXPECT_EQ(withKeys("xe").status, 0);
  // Only the value changes; the comment and the order of the lines are kept.
  EXPECT_EQ(readFile(context),
            "# test context\nlastClientNumber = 77\ndataPath = " + dir.file("") + "\n");
}

TEST_F(RunProgram, KeysLeftOverAreWrittenAsAScript) {
  const std::string out = dir.file("left.txt");
  // The job ends at 'e', so everything after it is left over. The "#" comes back as Code 35
  // because at the start of a line it would begin a comment.
  EXPECT_EQ(withKeys("e#<F3><Ahead><Esc><<\n", {"--keys-out", out}).status, 0);
  EXPECT_EQ(readFile(out), "<Code 35><F3><Ahead><Esc><<\n");
  // Here every key was read, so the second run must empty the file left by the first.
  EXPECT_EQ(withKeys("a", {"--keys-out", out}).status, 3);
  EXPECT_EQ(readFile(out), "");
}

TEST_F(RunProgram, FunctionNumberComesFromTheCommandLine) {
  int seen = 0;
  // The job reads no key, so an empty script does not run out.
  writeFile(keys, "");
  std::vector<std::string> args = {"--context", context, "--function", "2", "--keys", keys};
  std::vector<char*> argv;
  std::string name = "vxtiny";
  argv.push_back(name.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Calls runProgram() directly because run() is tied to tinyJob, and this job has to record the
  // number it sees.
  int status = runProgram(static_cast<int>(argv.size() - 1), argv.data(), "VXTINY",
                          [&](Frame& f) { seen = f.context().functionNumber; });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, 2);
}

TEST_F(RunProgram, RefusedBeforeTheStart) {
  writeFile(dir.file("bad.ini"), "# bad\nstationNumber = x\n");
  // A data folder that is missing, or a file in its place, is said before any question.
  writeFile(dir.file("nodata.ini"), "dataPath = " + dir.file("none") + "\n");
  writeFile(dir.file("filedata.ini"), "dataPath = " + dir.file("menu.ini") + "\n");
  writeFile(keys, "ab\n<Nope>");
  struct Case {
    std::vector<std::string> args;
    std::string stderrHas;
  };
  const Case cases[] = {
      {{}, "--context FILE is required"},
      {{"--context"}, "--context needs a value"},
      {{"--context", context, "--bogus"}, "unknown argument \"--bogus\""},
      {{"--context", context, "extra"}, "unknown argument \"extra\""},
      {{"--context", context, "--function", "two"}, "--function needs a whole number"},
      {{"--context", dir.file("bad.ini"), "--keys", keys}, "bad.ini, line 2: stationNumber"},
      {{"--context", dir.file("none.ini"), "--keys", keys}, "none.ini: cannot read"},
      {{"--context", context, "--keys", keys}, "line 2, column 1: unknown key name <Nope>"},
      {{"--context", context, "--keys", dir.file("nokeys.txt")}, "cannot read the key script"},
      {{"--context", context, "--keys", dir.path()},
       dir.path() + ": is a folder, not a key script"},
      {{"--context", dir.file("nodata.ini"), "--keys", keys},
       "nodata.ini: dataPath " + dir.file("none") + "/: no such folder"},
      {{"--context", dir.file("filedata.ini"), "--keys", keys},
       "filedata.ini: dataPath " + dir.file("menu.ini") + "/: not a folder"},
  };
  for (const Case& c : cases) {
    Outcome o = run(c.args);
    SCOPED_TRACE(o.err);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find(c.stderrHas), std::string::npos);
  }
  Outcome bad = run({"--nothing"});
  EXPECT_NE(bad.err.find("Usage: vxtiny --context FILE"), std::string::npos);
}

TEST_F(RunProgram, HelpDocumentsTheCommandLine) {
  // No context is given, which is accepted only together with --help.
  Outcome o = run({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  for (const char* word : {"--context FILE", "--function N", "--keys FILE|-", "--screen FILE",
                           "<Ahead>", "<Ctrl-Right>", "Exit status: 0"})
    EXPECT_NE(o.out.find(word), std::string::npos) << word;
}

TEST(RunHeadless, SameEndingsAsTheCommandLine) {
  MenuContext c;
  HeadlessResult ok = runHeadless(c, "xe", tinyJob);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.context.lastClientNumber, 77);
  EXPECT_NE(ok.screen.find("...RELOADING MENU..."), std::string::npos);
  EXPECT_EQ(runHeadless(c, "a", tinyJob).status, 3);
  EXPECT_EQ(runHeadless(c, "5z", tinyJob).status, 1);
  // Ahead must be followed by a key, so alone it is malformed and the job is not started.
  HeadlessResult bad = runHeadless(c, "<Ahead>", tinyJob);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.errors.find("line 1, column 1"), std::string::npos);
  HeadlessResult bells = runHeadless(c, "e", [](Frame& f) {
    f.bell();
    f.bell();
    f.readKey();
    f.returnToMenu();
  });
  EXPECT_EQ(bells.bells, 2);
}

// A station that waits more than a second for another station's update says so on
// its status line, over what the screen held there, and takes it away once the lock
// is granted.
TEST(RunJob, AWaitForAnotherStationShowsOnTheStatusLine) {
  struct Watching : HeadlessTerminal {
    using HeadlessTerminal::HeadlessTerminal;
    void present(const Screen& screen) override {
      const std::lock_guard<std::mutex> g(m);
      shown.push_back(screen);
      changed.notify_all();
    }
    std::mutex m;
    std::condition_variable changed;
    std::vector<Screen> shown;
  };
  TempDir dir;
  auto held = std::make_unique<NetworkLock>(dir.dataPath());  // the other station's
  Watching terminal(parseKeyScript("x", KeyCodes{}));
  MenuContext ctx;
  ctx.dataPath = dir.dataPath();
  Frame frame(ctx, terminal);
  std::string errors;
  int status = -1;
  std::thread station([&] {
    status = runJob(
        frame,
        [](Frame& f) {
          f.writeAt(1800, "OK? (Y/N): Y");
          const NetworkLock update(f.context().dataPath);
          f.readKey();
        },
        errors);
  });
  {
    std::unique_lock<std::mutex> lk(terminal.m);
    // Bounded only so that a screen that never comes fails instead of hanging.
    terminal.changed.wait_for(lk, std::chrono::seconds(60),
                              [&] { return !terminal.shown.empty(); });
  }
  held.reset();
  station.join();
  EXPECT_EQ(status, kExitMenu) << errors;
  ASSERT_GE(terminal.shown.size(), 3u);  // the wait, its end, the key wait
  const Screen& waiting = terminal.shown[0];
  EXPECT_EQ(waiting.rowText(18),
            "OK? (Y/N): Y" + std::string(18, ' ') + "...WAITING FOR ANOTHER STATION...");
  EXPECT_EQ(waiting.at(18, 31).fg, frame.highlightColour());
  EXPECT_EQ(waiting.at(18, 1).fg, frame.normalColour());
  EXPECT_EQ(terminal.shown[1].rowText(18), "OK? (Y/N): Y");
  EXPECT_EQ(terminal.shown[2].rowText(18), "OK? (Y/N): Y");
  EXPECT_EQ(terminal.keysLeft(), 0u);
}

}  // namespace
}  // namespace korva
