// vxmkdata: writes a sample firm's data directory and its menu context file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "base/error.h"
#include "base/options.h"
#include "data/audit.h"
#include "data/sysio.h"
#include "data/transaction.h"
#include "generator.h"
#include "runtime/context.h"

namespace {

// Firms from this size on show their progress on a terminal.
constexpr long kProgressFrom = 20000;

constexpr const char* kUsage =
    "usage: vxmkdata --dir DIR [--clients N] [--seed S] [--station N] [--force]\n"
    "                [--stale-keys]\n"
    "\n"
    "Writes a complete, consistent KORVA data set for a fictional law firm into DIR\n"
    "(created when missing) and a matching menu context file DIR/korva.ini. vxcheck\n"
    "finds it sound, without warnings.\n"
    "\n"
    "  --dir DIR      data directory; korva.ini there names it and the printer file\n"
    "                 relative to itself (dataPath = ./), so DIR can be moved\n"
    "  --clients N    number of client records (matters count as clients), 1-500000;\n"
    "                 default 200\n"
    "  --seed S       seed of the firm (a whole number); the same seed and client count\n"
    "                 give the same bytes; default 1\n"
    "  --station N    station number written to korva.ini, 1-999; default 1\n"
    "  --force        replace an existing data set in DIR\n"
    "  --stale-keys   indexes with the flaws the searches cope with, for tests: the\n"
    "                 clients added last missing from both, one stale key in each\n"
    "  -h, --help     this text\n"
    "  --version      the name and version\n"
    "\n"
    "The firm's today is 12/22/26 (todayDate in korva.ini); its data covers the two\n"
    "years before. Reports printed to the printer go to DIR/printer.out. The firm\n"
    "starts an audit trail of its own (DIR/audit.log, transactions from 1).\n"
    "Exit status: 0 done, 1 the files could not be written or a data set exists,\n"
    "2 bad arguments.\n";

int badArguments(const std::string& message) {
  std::cerr << "vxmkdata: " << message << "\n"
            << "Try 'vxmkdata --help'.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  korva::mkdata::Options options;
  bool force = false;
  bool haveDir = false;
  bool help = false;
  const auto bad = korva::readOptions(
      argc, argv,
      {.values = {"--dir", "--clients", "--seed", "--station"},
       .flags = {"--force", "--stale-keys"}},
      help, [&](const std::string& name, const std::string& v) -> std::optional<std::string> {
        if (name == "--force") {
          force = true;
        } else if (name == "--stale-keys") {
          options.staleKeys = true;
        } else if (name == "--dir") {
          options.dir = v;
          haveDir = true;
        } else if (name == "--clients") {
          const auto n = korva::wholeNumber<long>(v, 1, korva::mkdata::kMaxClients);
          if (!n) return "--clients needs a whole number from 1 to 500000";
          options.clients = *n;
        } else if (name == "--seed") {
          const auto n = korva::wholeNumber<long long>(v, 0, 999999999999999999LL);
          if (!n) return "--seed needs a whole number";
          options.seed = static_cast<std::uint64_t>(*n);
        } else {
          const auto n = korva::wholeNumber(v, 1, 999);
          if (!n) return "--station needs a whole number from 1 to 999";
          options.station = *n;
        }
        return std::nullopt;
      });
  if (bad) return badArguments(*bad);
  if (help) {
    std::cout << kUsage;
    return 0;
  }
  if (!haveDir) return badArguments("--dir is required");

  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(options.dir, ec);
  if (ec || !fs::is_directory(options.dir)) {
    std::cerr << "vxmkdata: cannot create directory " << options.dir << ": " << ec.message()
              << "\n";
    return 1;
  }
  if (!force) {
    for (const std::string& name : korva::mkdata::dataFileNames()) {
      if (fs::exists(fs::path(options.dir) / name)) {
        std::cerr << "vxmkdata: " << (fs::path(options.dir) / name).string()
                  << " exists; use --force to replace the data set\n";
        return 1;
      }
    }
    if (fs::exists(fs::path(options.dir) / "korva.ini")) {
      std::cerr << "vxmkdata: " << (fs::path(options.dir) / "korva.ini").string()
                << " exists; use --force to replace it\n";
      return 1;
    }
  }
  std::string dataPath = fs::weakly_canonical(fs::absolute(options.dir, ec), ec).string();
  if (dataPath.empty() || ec) {
    std::cerr << "vxmkdata: cannot resolve " << options.dir << "\n";
    return 1;
  }
  if (dataPath.back() != '/') dataPath += '/';
  options.dir = dataPath;

  try {
    // A journal left by a crashed update would otherwise be rolled back onto the new
    // firm's files by the next program: the old update is rolled back first. The new
    // firm gets an audit trail of its own, numbered from 1.
    korva::setAuditProgram("vxmkdata");
    if (const auto undone = korva::recoverJournal(dataPath))
      std::cerr << "vxmkdata: " << korva::undoneNotice(*undone) << "\n";
    korva::startNewAuditTrail(dataPath);
    // A large firm takes a while: on a terminal, the clients written so far, in steps
    // of a tenth.
    long shown = 0;
    const bool tell = ::isatty(STDERR_FILENO) && options.clients >= kProgressFrom;
    if (tell)
      options.progress = [&](long done, long total) {
        if (done < total && done - shown < total / 10) return;
        shown = done;
        std::cerr << "\rvxmkdata: " << done << " of " << total << " clients written"
                  << (done == total ? "\n" : "") << std::flush;
      };
    const korva::mkdata::FirmShape shape = korva::mkdata::generateFirm(options);
    const korva::MenuContext ctx = korva::mkdata::firmContext(options, shape, "./");
    const std::string iniPath = dataPath + "korva.ini";
    const std::string iniText = korva::formatContext(ctx);
    const int ini = korva::sysio::createFresh(iniPath, O_WRONLY, 0666);
    bool written = ini >= 0 && ::write(ini, iniText.data(), iniText.size()) ==
                                   static_cast<ssize_t>(iniText.size());
    if (ini >= 0 && ::close(ini) != 0) written = false;
    if (!written) {
      std::cerr << "vxmkdata: cannot write " << iniPath << "\n";
      return 1;
    }
    std::cout << "vxmkdata: " << shape.clients << " clients (" << shape.baseClients
              << " client numbers), " << shape.timekeepers << " timekeepers, " << shape.fees
              << " fees, " << shape.costs << " costs/payments, " << shape.ledger
              << " ledger entries (" << shape.bills << " bills, " << shape.payments
              << " payments) in " << dataPath << "\n"
              << "vxmkdata: " << (options.staleKeys ? shape.lateClients : 0)
              << " clients missing from both indexes, " << shape.progressClients
              << " progress-billed, " << shape.emptyClients << " without transactions; "
              << shape.deletedPayments << " reversed and " << shape.unpostedPayments
              << " unposted payments, " << shape.paymentAllocations << " payment allocations, "
              << shape.receiptAllocations << " receipt allocation records, " << shape.transfers
              << " transferred fees; client rates: " << shape.sortedRates << " sorted + "
              << (shape.rateRecords - shape.sortedRates) << " appended\n"
              << "vxmkdata: menu context " << iniPath << "\n";
  } catch (const korva::IoError& e) {
    std::cerr << "vxmkdata: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
