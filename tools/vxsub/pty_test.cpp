// The curses terminal in a real pseudo-terminal: tmux runs the key-echo program, types
// keys into it, and its pane shows the codes that arrived and the box it drew.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Wraps a string as one shell word. A quote inside closes the word, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Output and status of a shell command.
std::pair<int, std::string> shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, ""};
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  // A command ended by a signal gives -1, the same status as a pipe that could not be opened, but
  // keeps the output read so far.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The process started by `parent` (the first, when it started several).
std::string childOf(const std::string& parent) {
  const std::string out = shell("ps -o pid= --ppid " + parent).second;
  const std::size_t start = out.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return out.substr(start, out.find_first_of(" \n", start) - start);
}

class Tmux {
 public:
  Tmux() {
    std::string pattern = (fs::temp_directory_path() / "korva-pty-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    socket_ = dir_ + "/tmux.sock";
  }
  ~Tmux() {
    shell(tmux() + " kill-server");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // tmux on its own server, so the test touches no other session.
  std::string tmux() const {
    return "LC_ALL=C.UTF-8 tmux -u -f /dev/null -S " + shellQuote(socket_);
  }
  // `env` holds further NAME=value settings of the program's environment.
  // `env` holds further NAME=value settings of the program's environment, `args` its
  // arguments (quoted for the shell).
  bool start(const std::string& program, int cols = 80, int rows = 25, const std::string& env = "",
             const std::string& args = "") {
    std::string command = "env LC_ALL=C.UTF-8 " + env + " " + shellQuote(program) + " " + args +
                          "; echo EXITED $?; sleep 30";
    return shell(tmux() + " new-session -d -x " + std::to_string(cols) + " -y " +
                 std::to_string(rows) + " " + shellQuote(command))
               .first == 0;
  }
  void send(const std::string& key) { shell(tmux() + " send-keys " + key); }
  // The pane's process (the shell running the command) and its terminal device.
  std::string panePid() { return trimmed(shell(tmux() + " display -p '#{pane_pid}'").second); }
  std::string paneTty() { return trimmed(shell(tmux() + " display -p '#{pane_tty}'").second); }
  std::string pane() { return shell(tmux() + " capture-pane -p").second; }
  // From now on every byte the pane's programs write is appended to `file`.
  void record(const std::string& file) {
    shell(tmux() + " pipe-pane -o " + shellQuote("cat >> " + shellQuote(file)));
  }
  // Waits (up to 10 s) until the pane shows `text`.
  bool waitFor(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string dir_;
  std::string socket_;
};

TEST(PseudoTerminal, ExtendedKeysArriveAsPcCodesAndBoxesRender) {
  // The skip returns from the test here, before a Tmux object is made.
  if (shell("command -v tmux").first != 0) GTEST_SKIP() << "tmux is not installed";
  Tmux t;
  ASSERT_TRUE(t.start(KEYECHO_BINARY));
  ASSERT_TRUE(t.waitFor("READY")) << t.pane();

  const std::string pane = t.pane();
  // The key echo writes the code page 437 bytes C9, CD, BA and BC; the pane must show them as the
  // matching Unicode box characters.
  EXPECT_NE(pane.find("\u2554\u2550\u2550\u2550"), std::string::npos) << pane;
  EXPECT_NE(pane.find("\u2551"), std::string::npos) << pane;
  EXPECT_NE(pane.find("\u255D"), std::string::npos) << pane;

  struct Case {
    const char* key;       // tmux key name
    const char* expected;  // the echo line
  };
  // The leading number counts the keys received so far, so the order of the rows matters and an
  // added key shifts those after it. Extended keys arrive as code 0 with a scan code, the others
  // as a code with scan 0. The 18 echoes fill rows 5 to 22, so none overwrites another.
  const Case cases[] = {
      {"F3", "1: code=0 scan=61"},        {"F4", "2: code=0 scan=62"},
      {"Up", "3: code=0 scan=72"},        {"Down", "4: code=0 scan=80"},
      {"Left", "5: code=0 scan=75"},      {"Right", "6: code=0 scan=77"},
      {"Escape", "7: code=27 scan=0"},    {"PageDown", "8: code=0 scan=81"},
      {"BSpace", "9: code=8 scan=0"},     {"Enter", "10: code=13 scan=0"},
      {"x", "11: code=120 scan=0"},       {"C-Left", "12: code=0 scan=115"},
      {"C-Right", "13: code=0 scan=116"}, {"Home", "14: code=0 scan=71"},
      {"End", "15: code=0 scan=79"},      {"IC", "16: code=0 scan=82"},
      {"DC", "17: code=0 scan=83"},       {"PageUp", "18: code=0 scan=73"},
  };
  for (const Case& c : cases) {
    // Waiting for each echo before sending the next key keeps Escape from running together with
    // the key after it.
    t.send(c.key);
    EXPECT_TRUE(t.waitFor(c.expected)) << c.key << "\n" << t.pane();
  }
  t.send("q");
}

// The lines of the pane.
std::vector<std::string> paneLines(const std::string& pane) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < pane.size()) {
    std::size_t end = pane.find('\n', at);
    // A last line without a newline still counts, while a final newline adds no empty line. Blank
    // lines in between are kept, so element i is pane row i + 1.
    if (end == std::string::npos) end = pane.size();
    out.push_back(pane.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// On 80 x 24 the screen runs: rows 1-24 while row 25 is blank, rows 2-25 once text
// reaches row 25.
TEST(PseudoTerminal, TwentyFourRowsShowTheRowsInUse) {
  if (shell("command -v tmux").first != 0) GTEST_SKIP() << "tmux is not installed";
  Tmux t;
  ASSERT_TRUE(t.start(KEYECHO_BINARY, 80, 24));
  ASSERT_TRUE(t.waitFor("ROW 24 MARK")) << t.pane();
  std::vector<std::string> lines = paneLines(t.pane());
  ASSERT_GE(lines.size(), 24u);
  EXPECT_NE(lines[0].find("KEY ECHO"), std::string::npos) << t.pane();
  EXPECT_NE(lines[23].find("ROW 24 MARK"), std::string::npos) << t.pane();
  t.send("!");
  ASSERT_TRUE(t.waitFor("BOTTOM LINE")) << t.pane();
  lines = paneLines(t.pane());
  ASSERT_GE(lines.size(), 24u);
  // With row 25 in use the view has moved down by one: the title on row 1 is gone, and row 24 is
  // now at index 22.
  EXPECT_EQ(lines[0].find("KEY ECHO"), std::string::npos) << t.pane();
  EXPECT_NE(lines[22].find("ROW 24 MARK"), std::string::npos) << t.pane();
  EXPECT_NE(lines[23].find("BOTTOM LINE"), std::string::npos) << t.pane();
  t.send("q");
  EXPECT_TRUE(t.waitFor("EXITED 0")) << t.pane();
}

// Smaller than that: a notice whose sizes stay whole, and Esc leaves the program.
TEST(PseudoTerminal, TooSmallATerminalSaysSoAndEscLeaves) {
  if (shell("command -v tmux").first != 0) GTEST_SKIP() << "tmux is not installed";
  Tmux t;
  ASSERT_TRUE(t.start(KEYECHO_BINARY, 40, 20));
  ASSERT_TRUE(t.waitFor("enlarge")) << t.pane();
  const std::string pane = t.pane();
  EXPECT_NE(pane.find("80 x 24;"), std::string::npos) << pane;
  EXPECT_NE(pane.find("40 x 20."), std::string::npos) << pane;
  // size() counts bytes, so a character outside ASCII would use up more than one of the 40.
  for (const std::string& line : paneLines(pane)) EXPECT_LE(line.size(), 40u) << line;
  // At full size the key echo lists Escape like other keys; here it ends the program, with status
  // 130 instead of the 0 that q gives.
  t.send("Escape");
  EXPECT_TRUE(t.waitFor("EXITED 130")) << t.pane();
}

// A program stopped and continued draws its whole screen again: whatever the terminal
// showed meanwhile (here: the screen cleared behind its back) is replaced.
TEST(PseudoTerminal, AProgramContinuedAfterAStopDrawsItsWholeScreen) {
  if (shell("command -v tmux").first != 0) GTEST_SKIP() << "tmux is not installed";
  Tmux t;
  ASSERT_TRUE(t.start(KEYECHO_BINARY));
  ASSERT_TRUE(t.waitFor("READY")) << t.pane();
  const std::string program = childOf(t.panePid());
  ASSERT_FALSE(program.empty());
  ASSERT_EQ(shell("kill -STOP " + program).first, 0);
  shell("printf '\\033[2J\\033[HSOMETHING ELSE' > " + shellQuote(t.paneTty()));
  ASSERT_TRUE(t.waitFor("SOMETHING ELSE")) << t.pane();
  ASSERT_EQ(shell("kill -CONT " + program).first, 0);
  EXPECT_TRUE(t.waitFor("READY")) << t.pane();
  const std::string pane = t.pane();
  EXPECT_NE(pane.find("KEY ECHO"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("SOMETHING ELSE"), std::string::npos) << pane;
  t.send("q");
  EXPECT_TRUE(t.waitFor("EXITED 0")) << t.pane();
}

// Ctrl+Z stops the menu with the program it runs, and fg continues them: the program's
// screen is back and the menu draws nothing over it. (An interactive shell does the job
// control, as for a user.)
TEST(PseudoTerminal, TheMenuDrawsNothingWhileItsProgramIsStoppedAndContinued) {
  if (shell("command -v tmux").first != 0) GTEST_SKIP() << "tmux is not installed";
  if (shell("command -v bash").first != 0) GTEST_SKIP() << "bash is not installed";
  std::string root = (fs::temp_directory_path() / "korva-stop-XXXXXX").string();
  ASSERT_NE(::mkdtemp(root.data()), nullptr);
  fs::create_directory(root + "/bin");
  fs::create_directory(root + "/data");
  fs::copy_file(VXSUB_BINARY, root + "/bin/vxsub");
  fs::copy_file(STANDIN_BINARY, root + "/bin/vxclrate");
  std::ofstream(root + "/korva.ini")
      << "dataPath = " << root << "/data/\ntodayDate = 010225\nfirmName = TEST FIRM\n";
  {
    Tmux t;
    ASSERT_TRUE(t.start("bash", 80, 25, "PS1=SHELL:", "--norc --noprofile -i"));
    ASSERT_TRUE(t.waitFor("SHELL:")) << t.pane();
    t.send("-l " + shellQuote(root + "/bin/vxsub --config " + root + "/korva.ini"));
    t.send("Enter");
    ASSERT_TRUE(t.waitFor("SELECTION")) << t.pane();
    t.send("8 Enter");
    ASSERT_TRUE(t.waitFor("STAND-IN VXCLRATE")) << t.pane();
    const std::string output = root + "/output";
    t.record(output);
    // Ctrl+Z typed again should the first come while the program still set up its
    // terminal.
    bool stopped = false;
    for (int tries = 0; tries < 3 && !stopped; ++tries) {
      t.send("C-z");
      stopped = t.waitFor("Stopped");
    }
    ASSERT_TRUE(stopped)
        << t.pane() << shell("ps -o pid,stat,comm -g $(ps -o sid= -p " + t.panePid() + ")").second;
    t.send("fg Enter");
    t.send("x");  // typed into the program once everything continued has drawn
    ASSERT_TRUE(t.waitFor("STAND-IN VXCLRATE FUNCTION 1")) << t.pane();
    std::string pane;
    for (int i = 0; i < 200 && pane.find("\nx") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pane = t.pane();
    }
    EXPECT_NE(pane.find("\nx"), std::string::npos) << pane;  // row 5, from column 1
    EXPECT_EQ(pane.find("SELECTION"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("KORVA MENU"), std::string::npos) << pane;
    // Nor was the menu drawn for a moment, only to be covered by the program again.
    std::ifstream in(output, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("Stopped"), std::string::npos) << written;
    EXPECT_EQ(written.find("SELECTION"), std::string::npos) << written;
    EXPECT_EQ(written.find("KORVA MENU"), std::string::npos) << written;
    t.send("Escape");
    EXPECT_TRUE(t.waitFor("SELECTION")) << t.pane();
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

// A terminal without cursor addressing is refused with the reason, as an unknown one is.
TEST(PseudoTerminal, ATerminalThatCannotPlaceTheCursorIsRefused) {
  if (shell("command -v tmux").first != 0) GTEST_SKIP() << "tmux is not installed";
  // The curses library keeps what it allocated for a terminal it could not set up: the
  // leak check of a sanitized build is left out of that case.
  const struct {
    const char* env;
    const char* reason;
  } cases[] = {
      {"TERM=dumb",
       "cannot use the terminal (TERM=dumb): it cannot move the cursor to a row and "
       "column"},
      {"TERM=no-such-terminal ASAN_OPTIONS=detect_leaks=0",
       "cannot use the terminal (TERM=no-such-terminal)"},
  };
  for (const auto& c : cases) {
    Tmux t;
    ASSERT_TRUE(t.start(KEYECHO_BINARY, 80, 25, c.env));
    ASSERT_TRUE(t.waitFor("EXITED 2")) << t.pane();
    std::string pane;
    for (const std::string& line : paneLines(t.pane())) pane += line;  // wrapped at 80
    EXPECT_NE(pane.find(c.reason), std::string::npos) << t.pane();
    EXPECT_EQ(pane.find("READY"), std::string::npos) << t.pane();
  }
}

}  // namespace
