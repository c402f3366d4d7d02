// Every installed command, as a user meets it: --version, -h and --help, and a manual
// page that knows every option the help text names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/files.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs `path` with `argument`, standard output collected (standard error left alone).
Outcome run(const std::string& path, const std::string& argument) {
  Outcome r;
  FILE* p = ::popen(("'" + path + "' " + argument + " </dev/null").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int w = ::pclose(p);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

std::vector<std::string> commandPaths() {
  std::vector<std::string> out;
  std::istringstream in(COMMAND_PATHS);
  std::string path;
  while (std::getline(in, path, ':')) out.push_back(path);
  return out;
}

std::string baseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

using korva::testing::readFile;

std::string commandPath(const std::string& name) {
  for (const std::string& path : commandPaths())
    if (baseName(path) == name) return path;
  return name;
}

// The long options a text names ("--keys", "--dir").
std::set<std::string> optionsIn(const std::string& text) {
  std::set<std::string> out;
  const std::regex option(R"(--[a-z][a-z-]*)");
  for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i)
    out.insert(i->str());
  return out;
}

TEST(Commands, VersionIsOneLineOfNameAndProjectVersion) {
  for (const std::string& path : commandPaths()) {
    const std::string name = baseName(path);
    const Outcome r = run(path, "--version");
    EXPECT_EQ(r.status, 0) << name;
    const std::regex line(name + " " + PROJECT_VERSION + R"(( \(git [0-9a-f]{7,}\))?\n)");
    EXPECT_TRUE(std::regex_match(r.out, line)) << name << ": " << r.out;
    // --version ends the command before a later argument is read.
    EXPECT_EQ(run(path, "--version --no-such-option").status, 0) << name;
  }
}

TEST(Commands, HelpNamesTheCommandInLowerCaseAndSucceeds) {
  for (const std::string& path : commandPaths()) {
    const std::string name = baseName(path);
    const Outcome help = run(path, "--help");
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_TRUE(std::regex_search(help.out, std::regex("^[Uu]sage: " + name + " ")))
        << name << ": " << help.out;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(help.out.find(upper), std::string::npos) << name << ": " << help.out;
    const Outcome h = run(path, "-h");
    EXPECT_EQ(h.status, 0) << name;
    EXPECT_EQ(h.out, help.out) << name;
  }
}

TEST(Commands, ManualPageDescribesEveryOptionOfTheHelp) {
  for (const std::string& path : commandPaths()) {
    const std::string name = baseName(path);
    const std::string page = readFile(std::string(MAN_DIR) + "/man1/" + name + ".1");
    ASSERT_FALSE(page.empty()) << "no manual page for " << name;
    EXPECT_NE(page.find(".TH \"" + name + "\" \"1\""), std::string::npos) << name;
    // roff writes a "-" of the text as "\-".
    const std::string text = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    const std::set<std::string> described = optionsIn(text);
    for (const std::string& option : optionsIn(run(path, "--help").out))
      EXPECT_TRUE(described.count(option)) << name << "(1) does not describe " << option;
  }
}

// The sample firm's korva.ini names its data beside itself, so the folder still works
// after it has been moved.
TEST(Commands, AMovedSampleFirmKeepsWorking) {
  korva::testing::TempDir dir;
  ASSERT_EQ(
      run(commandPath("vxmkdata"), "--dir " + dir.file("made") + " --clients 20 >/dev/null").status,
      0);
  std::filesystem::rename(dir.file("made"), dir.file("moved"));
  // The cash receipts report of every client, saved to MYREP.TXT in the data folder.
  korva::testing::writeFile(dir.file("cash.keys"),
                            "S<Enter>MYREP.TXT<Enter>N<Enter><Enter><Enter>"
                            "<Enter><Enter><Enter><Enter><Enter><Enter>"
                            "<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>"
                            "Y<Enter><Enter>N<Enter>");
  const Outcome r =
      run(commandPath("vxrecwud"), "--context " + dir.file("moved/korva.ini") +
                                       " --function 1 --keys " + dir.file("cash.keys"));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(readFile(dir.file("moved/MYREP.TXT")).find("CASH RECEIPTS"), std::string::npos);
}

}  // namespace
