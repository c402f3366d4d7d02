// vxcheck: the integrity check of a data directory (check.h).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/options.h"
#include "check/check.h"
#include "check/share_test.h"

namespace {

constexpr const char* kUsage =
    "usage: vxcheck --dir DIR [--json] [--quiet] [--progress]\n"
    "       vxcheck --dir DIR --share-test [--turns N]\n"
    "\n"
    "Checks the data set in DIR: the header counters, both client chains and indexes,\n"
    "every client's fee, cost/payment, ledger and receipt allocation chain with its\n"
    "description lines and payment allocations, the timekeeper initials index, the\n"
    "client rate file, and every field of every record read. Nothing is written, except\n"
    "that a journal left by a crashed update is rolled back first, as every program does.\n"
    "\n"
    "Each finding is a line \"FILE record N: what is wrong (what was expected)\"; warnings\n"
    "(stale or missing index keys, entries in no chain) are marked as such. A value that\n"
    "is wrong is a finding and the check goes on past it. A summary follows: records\n"
    "checked per file, problems per kind; it says so when a file that cannot be read\n"
    "ended the check early.\n"
    "\n"
    "  --dir DIR    the data directory\n"
    "  --json       one JSON object per line: each finding, then the summary\n"
    "  --quiet      nothing printed; the exit status says it all\n"
    "  --progress   show progress on standard error even when it is not a terminal\n"
    "  --share-test whether a folder shared between machines shows each station what\n"
    "               the others wrote: run it at the same time on two or more machines;\n"
    "               prints \"coherent\" (exit 0) or what it saw (exit 1)\n"
    "  --turns N    turns of the share test with the lock (default 20)\n"
    "  -h, --help   this text\n"
    "  --version    the name and version\n"
    "\n"
    "KORVA_CHECK_THREADS=N: threads that check the clients at once (1 to 8; by default as\n"
    "many as the idle processors allow). The findings are the same either way.\n"
    "\n"
    "Exit status: 0 sound, 1 problems found, 2 bad arguments or no data set in DIR.\n";

// The findings and the summary of `report`, as text or JSON.
void print(const korva::check::Report& report, const std::string& dir, bool json) {
  for (const auto& f : report.findings)
    std::cout << (json ? f.json() : (f.warning ? "warning: " : "") + f.line()) << "\n";
  if (json) {
    std::cout << "{\"summary\":{\"recovered\":" << (report.recovered ? "true" : "false")
              << ",\"complete\":" << (report.endedEarly.empty() ? "true" : "false")
              << ",\"problems\":" << report.problems() << ",\"warnings\":" << report.warnings()
              << ",\"records\":{";
    bool first = true;
    for (const auto& [file, n] : report.recordsChecked) {
      std::cout << (first ? "" : ",") << "\"" << file << "\":" << n;
      first = false;
    }
    std::cout << "},\"byKind\":{";
    first = true;
    for (const auto& [kind, n] : report.problemsByKind()) {
      std::cout << (first ? "" : ",") << "\"" << kind << "\":" << n;
      first = false;
    }
    std::cout << "}}}\n";
    return;
  }
  std::cout << "vxcheck: " << dir
            << (report.recovered ? " (a crashed update was rolled back first)" : "") << "\n";
  for (const auto& [file, n] : report.recordsChecked)
    std::cout << "  " << file << ": " << n << " records checked\n";
  for (const auto& [kind, n] : report.problemsByKind())
    std::cout << "  " << kind << ": " << n << " problems\n";
  std::cout << "vxcheck: " << (report.sound() ? "sound" : "NOT SOUND")
            << (report.endedEarly.empty() ? "" : " (the check ended early)") << ", "
            << report.problems() << " problems, " << report.warnings() << " warnings\n";
}

// Returns 2 so that main can end with `return bad(...)`; the text goes to standard error and keeps
// standard output for findings.
int bad(const std::string& message) {
  std::cerr << "vxcheck: " << message << "\nTry 'vxcheck --help'.\n";
  return 2;
}

// The share test: its verdict, and what it saw when the share is not coherent.
int runShareTest(const std::string& dir, int turns) {
  korva::check::ShareTestOptions options;
  options.turns = turns;
  if (::isatty(STDERR_FILENO) == 1)
    options.progress = [turns](int turn) {
      std::cerr << "\rvxcheck: share test, turn " << turn << " of " << turns << std::flush;
      if (turn == turns) std::cerr << "\n";
    };
  try {
    const auto r = korva::check::shareTest(dir, options);
    for (const auto& p : r.problems) std::cout << "vxcheck: " << p << "\n";
    if (r.coherent()) {
      std::cout << "vxcheck: " << dir << " is coherent (station " << r.station << ", " << r.turns
                << " turns, " << r.others.size() << " other stations seen)\ncoherent\n";
      return 0;
    }
    if (r.others.empty() && r.problems.empty())
      std::cout << "vxcheck: no other station took part: run vxcheck --share-test on two or more "
                   "machines at the same time\n";
    std::cout << "vxcheck: " << dir << " is NOT COHERENT: a station does not see at once what "
              << "another wrote, and updates would lose data\n";
    return 1;
  } catch (const korva::IoError& e) {
    std::cerr << "vxcheck: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  bool json = false, quiet = false, progress = false, help = false, shareTest = false;
  int turns = 20;
  const auto refused = korva::readOptions(
      argc, argv,
      {.values = {"--dir", "--turns"},
       .flags = {"--json", "--quiet", "--progress", "--share-test"}},
      help, [&](const std::string& name, const std::string& v) -> std::optional<std::string> {
        if (name == "--dir")
          dir = v;
        else if (name == "--json")
          json = true;
        else if (name == "--quiet")
          quiet = true;
        else if (name == "--share-test")
          shareTest = true;
        else if (name == "--turns") {
          const auto n = korva::wholeNumber(v, 1, 10000);
          if (!n) return std::string("--turns needs a number of 1 to 10000");
          turns = *n;
        } else
          progress = true;
        return std::nullopt;
      });
  if (refused) return bad(*refused);
  if (help) {
    std::cout << kUsage;
    return 0;
  }
  if (dir.empty()) return bad("--dir is required");
  // A folder that cannot be looked at is the check's to report.
  if (const auto problem = korva::folderProblem(dir)) return bad(*problem);
  if (dir.back() != '/') dir += '/';
  if (shareTest) return runShareTest(dir, turns);

  korva::check::Options options;
  if (const char* set = std::getenv("KORVA_CHECK_THREADS"))
    if (const auto n = korva::wholeNumber(set, 1, 8)) options.threads = *n;
  if (!quiet && (progress || ::isatty(STDERR_FILENO) == 1)) {
    // One line that updates in place.
    options.progress = [](const std::string& stage, long done, long total) {
      std::cerr << "\rvxcheck: " << stage << " " << done << " of " << total << std::flush;
      if (done == total) std::cerr << "\n";
    };
  }
  korva::check::Report report;
  int failed = 1;
  try {
    report = korva::check::checkDataSet(dir, options);
  } catch (const korva::IoError& e) {
    // No data set in DIR (or a fault of the check itself): the one finding.
    report.findings.push_back({"", 0, "data set", e.what(), "a data set in DIR"});
    report.endedEarly = e.what();
    if (e.code() == korva::kErrFileNotFound) failed = 2;
  }
  if (!quiet) print(report, dir, json);
  return report.sound() ? 0 : failed;
}
