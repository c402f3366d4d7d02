// vxexport: the firm's data in a SQLite database, or a consistent copy of the data
// directory (export.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/options.h"
#include "check/check.h"
#include "data/transaction.h"
#include "export.h"
#include "runtime/context.h"

namespace {

constexpr const char* kUsage =
    "usage: vxexport --dir DIR --sqlite FILE.db [--force] [--decimals D] [--progress]\n"
    "       vxexport --dir DIR --copy FOLDER\n"
    "\n"
    "Reads the data set in DIR and never writes it (only its lock file is made when\n"
    "missing). The files are copied under the network lock, so no update of any station\n"
    "is half in what is read; the lock is held only while they are copied.\n"
    "\n"
    "  --sqlite FILE.db  writes the whole data set into a new SQLite database: one table\n"
    "                    per record kind (clients, fees, fee_descriptions, costs,\n"
    "                    cost_descriptions, ledger_bills, ledger_payments,\n"
    "                    ledger_adjustments, payment_allocations, receipt_allocations,\n"
    "                    timekeepers, transaction_codes, transaction_code_descriptions,\n"
    "                    client_rates), each field a column by its layout name, and a view\n"
    "                    <table>_v with amounts, hours and rates in units. The file is\n"
    "                    built as FILE.db.part and renamed when complete.\n"
    "  --force           replaces an existing FILE.db\n"
    "  --decimals D      client-number decimals; default from DIR/korva.ini, else 2\n"
    "  --copy FOLDER     a backup: the data files, audit.log and the client rate file\n"
    "                    copied into FOLDER (new, or empty), then checked as vxcheck does\n"
    "  --progress        show progress on standard error even when it is not a terminal\n"
    "  -h, --help        this text\n"
    "  --version         the name and version\n"
    "\n"
    "Damage found (a chain that loops, leaves its file or runs into another client's\n"
    "chain; a field that breaks its layout) is a line naming file and record on standard\n"
    "error; the chain is exported as far as it is sound and its other rows get no owner.\n"
    "Exit status: 0 done, 1 damage found (or the copy is not sound) or a file that cannot\n"
    "be read or written, 2 bad arguments.\n";

int bad(const std::string& message) {
  std::cerr << "vxexport: " << message << "\nTry 'vxexport --help'.\n";
  return 2;
}

// A folder for the copy: made anew (owner only), or one that exists and is empty.
std::optional<std::string> prepareFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return std::nullopt;
  if (errno != EEXIST) return folder + ": " + std::strerror(errno);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return folder + " is not a folder";
  if (!std::filesystem::is_empty(folder, ec)) return folder + " is not empty";
  return std::nullopt;
}

// A private folder for the snapshot the export reads.
std::string snapshotFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vxexport-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw korva::IoError(korva::kErrPathAccess,
                         "cannot make a folder in " + pattern + ": " + std::strerror(errno));
  return pattern + "/";
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, sqlite, copy;
  std::optional<int> decimals;
  bool force = false, progress = false, help = false;
  const auto refused = korva::readOptions(
      argc, argv,
      {.values = {"--dir", "--sqlite", "--copy", "--decimals"}, .flags = {"--force", "--progress"}},
      help, [&](const std::string& name, const std::string& v) -> std::optional<std::string> {
        if (name == "--dir") {
          dir = v;
        } else if (name == "--sqlite") {
          sqlite = v;
        } else if (name == "--copy") {
          copy = v;
        } else if (name == "--decimals") {
          decimals = korva::wholeNumber(v, 0, 9);
          if (!decimals) return "--decimals needs a digit";
        } else if (name == "--force") {
          force = true;
        } else {
          progress = true;
        }
        return std::nullopt;
      });
  if (refused) return bad(*refused);
  if (help) {
    std::cout << kUsage;
    return 0;
  }
  if (dir.empty()) return bad("--dir is required");
  if (sqlite.empty() == copy.empty()) return bad("give one of --sqlite FILE and --copy FOLDER");
  if (const auto problem = korva::folderProblem(dir)) return bad(*problem);
  std::error_code ec;
  if (dir.back() != '/') dir += '/';
  if (!std::filesystem::exists(dir + "qzclient.dta", ec))
    return bad(dir + " holds no data set (qzclient.dta is missing)");

  const bool showProgress = progress || ::isatty(STDERR_FILENO) == 1;
  try {
    if (!copy.empty()) {
      if (const auto why = prepareFolder(copy)) return bad(*why);
      const auto copied = korva::exporter::copyDataSet(dir, copy, true);
      std::cout << "vxexport: copied " << copied.files.size() << " files (" << copied.bytes
                << " bytes) to " << copy << "; the lock was held " << copied.lockSeconds << " s\n";
      if (copied.journal)
        std::cout << "vxexport: the copy holds a crashed update's journal; it is rolled back "
                     "in the copy\n";
      const std::string target = copy.back() == '/' ? copy : copy + "/";
      const auto report = korva::check::checkDataSet(target);
      for (const auto& f : report.findings)
        if (!f.warning) std::cout << f.line() << "\n";
      std::cout << "vxexport: the copy is " << (report.sound() ? "sound" : "NOT SOUND") << ", "
                << report.problems() << " problems, " << report.warnings() << " warnings\n";
      return report.sound() ? 0 : 1;
    }

    korva::exporter::ExportOptions options;
    if (decimals) {
      options.decimals = *decimals;
    } else if (std::filesystem::exists(dir + "korva.ini", ec)) {
      try {
        options.decimals = korva::loadContext(dir + "korva.ini").clientNumberDecimals();
      } catch (const std::exception& e) {
        std::cerr << "vxexport: " << e.what() << " (using 2 decimals)\n";
      }
    }
    if (showProgress)
      options.progress = [](const std::string& stage, long done, long total) {
        std::cerr << "\rvxexport: " << stage << " " << done << " of " << total << "   "
                  << std::flush;
        if (done == total) std::cerr << "\n";
      };
    options.damage = [](const std::string& line) { std::cerr << "vxexport: " << line << "\n"; };

    struct Snapshot {
      std::string path;
      ~Snapshot() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
      }
    } snapshot{snapshotFolder()};
    const auto copied = korva::exporter::copyDataSet(dir, snapshot.path, false);
    // What a crashed update left half done is rolled back in the snapshot only.
    if (copied.journal) korva::recoverJournal(snapshot.path, nullptr, "vxexport");
    const auto result = korva::exporter::exportDataSet(snapshot.path, sqlite, options, force);
    long rows = 0;
    for (const auto& [table, n] : result.rows) rows += n;
    std::cout << "vxexport: " << rows << " rows in " << result.rows.size() << " tables written to "
              << sqlite << "; the lock was held " << copied.lockSeconds << " s\n";
    if (result.damaged > 0) {
      std::cout << "vxexport: " << result.damaged
                << " damaged places found (see above); run vxcheck --dir " << dir << "\n";
      return 1;
    }
  } catch (const korva::IoError& e) {
    std::cerr << "vxexport: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
