// The curses terminal in a real pseudo-terminal: tmux runs the key-echo program, types
// keys into it, and its pane shows the codes that arrived and the box it drew.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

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
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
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
  bool start(const std::string& program, int cols = 80, int rows = 25,
             const std::string& env = "") {
    std::string command =
        "env LC_ALL=C.UTF-8 " + env + " " + shellQuote(program) + "; echo EXITED $?; sleep 30";
    return shell(tmux() + " new-session -d -x " + std::to_string(cols) + " -y " +
                 std::to_string(rows) + " " + shellQuote(command))
               .first == 0;
  }
  void send(const std::string& key) { shell(tmux() + " send-keys " + key); }
  std::string pane() { return shell(tmux() + " capture-pane -p").second; }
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
  if (shell("command -v tmux").first != 0) GTEST_SKIP() << "tmux is not installed";
  Tmux t;
  ASSERT_TRUE(t.start(KEYECHO_BINARY));
  ASSERT_TRUE(t.waitFor("READY")) << t.pane();

  const std::string pane = t.pane();
  EXPECT_NE(pane.find("\u2554\u2550\u2550\u2550"), std::string::npos) << pane;
  EXPECT_NE(pane.find("\u2551"), std::string::npos) << pane;
  EXPECT_NE(pane.find("\u255D"), std::string::npos) << pane;

  struct Case {
    const char* key;       // tmux key name
    const char* expected;  // the echo line
  };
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
  for (const std::string& line : paneLines(pane)) EXPECT_LE(line.size(), 40u) << line;
  t.send("Escape");
  EXPECT_TRUE(t.waitFor("EXITED 130")) << t.pane();
}

// A terminal without cursor addressing is refused with the reason, as an unknown one is.
TEST(PseudoTerminal, ATerminalThatCannotPlaceTheCursorIsRefused) {
  if (shell("command -v tmux").first != 0) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* term;
    const char* reason;
  } cases[] = {
      {"dumb",
       "cannot use the terminal (TERM=dumb): it cannot move the cursor to a row and "
       "column"},
      {"no-such-terminal", "cannot use the terminal (TERM=no-such-terminal)"},
  };
  for (const auto& c : cases) {
    Tmux t;
    ASSERT_TRUE(t.start(KEYECHO_BINARY, 80, 25, std::string("TERM=") + c.term));
    ASSERT_TRUE(t.waitFor("EXITED 2")) << t.pane();
    std::string pane;
    for (const std::string& line : paneLines(t.pane())) pane += line;  // wrapped at 80
    EXPECT_NE(pane.find(c.reason), std::string::npos) << t.pane();
    EXPECT_EQ(pane.find("READY"), std::string::npos) << t.pane();
  }
}

}  // namespace
