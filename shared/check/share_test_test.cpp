// The share test: two stations on a coherent folder, and one whose view of the probe
// lags behind the other station's writes, as a caching network mount shows it.
#include "check/share_test.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/files.h"

namespace korva::check {
namespace {

using korva::testing::readFile;
using korva::testing::TempDir;

ShareTestOptions quick() {
  ShareTestOptions o;
  o.turns = 10;
  o.pause = std::chrono::milliseconds(20);
  o.settle = std::chrono::milliseconds(300);
  return o;
}

// Runs the test in a child process (a station of its own); its report, as lines:
// "coherent" or "not coherent", the number of other stations seen, then the problems.
pid_t station(const std::string& dataPath, const std::string& out, const ShareTestOptions& o) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::ofstream f(out);
    try {
      const ShareTestReport r = shareTest(dataPath, o);
      f << (r.coherent() ? "coherent" : "not coherent") << "\n" << r.others.size() << "\n";
      for (const std::string& p : r.problems) f << p << "\n";
    } catch (const std::exception& e) {
      f << "error\n" << e.what() << "\n";
    }
    f.close();
    ::_exit(0);
  }
  return pid;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// The probe as a mount that caches for a while shows it: the last record is not shown
// while it is younger than half a second.
std::string lagging(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return {};
  if (bytes.size() >= 2 * kShareRecordLength) {
    const long long written = std::stoll(bytes.substr(bytes.size() - kShareRecordLength + 68, 13));
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    if (now - written < 500) bytes.resize(bytes.size() - kShareRecordLength);
  }
  return bytes;
}

TEST(ShareTest, TwoStationsOnACoherentFolder) {
  TempDir d;
  const pid_t a = station(d.dataPath(), d.file("a.out"), quick());
  const pid_t b = station(d.dataPath(), d.file("b.out"), quick());
  ::waitpid(a, nullptr, 0);
  ::waitpid(b, nullptr, 0);
  for (const char* out : {"a.out", "b.out"}) {
    const auto r = lines(readFile(d.file(out)));
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0], "coherent") << (r.size() > 2 ? r[2] : r[0]);
    EXPECT_EQ(r[1], "1");
  }
  EXPECT_FALSE(std::filesystem::exists(d.file(kShareProbeName)));
}

TEST(ShareTest, AStaleViewLosesTheOtherStationsRecord) {
  TempDir d;
  ShareTestOptions stale = quick();
  stale.readProbe = lagging;
  const pid_t a = station(d.dataPath(), d.file("a.out"), quick());
  const pid_t b = station(d.dataPath(), d.file("b.out"), stale);
  ::waitpid(a, nullptr, 0);
  ::waitpid(b, nullptr, 0);
  const auto fresh = lines(readFile(d.file("a.out")));
  ASSERT_GE(fresh.size(), 3u);
  EXPECT_EQ(fresh[0], "not coherent");
  bool overwritten = false;
  for (std::size_t i = 2; i < fresh.size(); ++i)
    overwritten = overwritten ||
                  (fresh[i].find("wrote over this station's record at byte") != std::string::npos &&
                   fresh[i].find("had been written by this station") != std::string::npos);
  EXPECT_TRUE(overwritten) << fresh[2];
}

TEST(ShareTest, AloneIsNoProof) {
  TempDir d;
  ShareTestOptions o = quick();
  o.turns = 2;
  const ShareTestReport r = shareTest(d.dataPath(), o);
  EXPECT_TRUE(r.problems.empty());
  EXPECT_TRUE(r.others.empty());
  EXPECT_FALSE(r.coherent());
  EXPECT_FALSE(std::filesystem::exists(d.file(kShareProbeName)));
}

}  // namespace
}  // namespace korva::check
