// Every installed command, as a user meets it: --version, -h and --help, and a manual
// page that knows every option the help text names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The long options a text names ("--keys", "--dir"); roff writes a "-" of the text as "\-".
std::set<std::string> optionsIn(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-')) plain += text[i];
  std::set<std::string> out;
  for (std::size_t at = plain.find("--"); at != std::string::npos; at = plain.find("--", at + 2)) {
    std::size_t end = at + 2;
    while (end < plain.size() && (std::islower(static_cast<unsigned char>(plain[end])) ||
                                  (end > at + 2 && plain[end] == '-')))
      ++end;
    if (end > at + 2) out.insert(plain.substr(at, end - at));
  }
  return out;
}

// "NAME VERSION\n" or "NAME VERSION (git COMMIT)\n", COMMIT at least 7 hex digits.
bool versionLine(const std::string& out, const std::string& name) {
  const std::string start = name + " " + PROJECT_VERSION;
  if (out == start + "\n") return true;
  if (!out.starts_with(start + " (git ") || !out.ends_with(")\n")) return false;
  const std::string commit = out.substr(start.size() + 6, out.size() - start.size() - 8);
  return commit.size() >= 7 && commit.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(Commands, VersionIsOneLineOfNameAndProjectVersion) {
  for (const std::string& path : commandPaths()) {
    const std::string name = baseName(path);
    const Outcome r = run(path, "--version");
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_TRUE(versionLine(r.out, name)) << name << ": " << r.out;
    // --version ends the command before a later argument is read.
    EXPECT_EQ(run(path, "--version --no-such-option").status, 0) << name;
  }
}

TEST(Commands, HelpNamesTheCommandInLowerCaseAndSucceeds) {
  for (const std::string& path : commandPaths()) {
    const std::string name = baseName(path);
    const Outcome help = run(path, "--help");
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_TRUE(help.out.starts_with("Usage: " + name + " ") ||
                help.out.starts_with("usage: " + name + " "))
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
    const std::set<std::string> described = optionsIn(page);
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
