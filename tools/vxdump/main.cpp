// vxdump: prints the records of a data file by its layout, or one client with all
// its chains followed.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "runtime/context.h"
#include "dump.h"
#include "base/error.h"
#include "data/transaction.h"

namespace {

constexpr const char* kUsage =
    "usage: vxdump --dir DIR FILE [--record N] [--json] [--decimals D]\n"
    "       vxdump --dir DIR --client NUMBER [--json] [--decimals D]\n"
    "\n"
    "Prints the records of FILE (a file of the data set in DIR, e.g. qzfee.dta) with\n"
    "their field names and decoded values; header records show their counters and\n"
    "index files their keyCount and entries.\n"
    "\n"
    "  --record N      only record N (in an index file: the header or the 16 entries\n"
    "                  of record N)\n"
    "  --client NUMBER the client with this number (e.g. 100.01) with its fees, costs\n"
    "                  and payments, ledger entries with their allocations, receipt\n"
    "                  allocations, description lines and client rates\n"
    "  --json          the same as JSON\n"
    "  --decimals D    client-number decimals; default from DIR/korva.ini, else 2\n"
    "  --help          this text\n"
    "\n"
    "Amounts, hours and rates are shown in units (hundredths with a point).\n"
    "Files: qzclient.key qzname.key qzclient.dta qzfee.dta qzexp.dta qzledger.dta\n"
    "       qzfdesc1.dta qzedesc1.dta qzempl.dta qzempl.key qztcode.dta qztcdesc.dta\n"
    "       qzpymt.dta qzpymalc.dta qzclrate.dta qzclrate.new\n"
    "Exit status: 0 done, 1 damaged or unreadable data / client not found, 2 bad\n"
    "arguments.\n";

int badArguments(const std::string& message) {
  std::cerr << "vxdump: " << message << "\n" << "Try 'vxdump --help'.\n";
  return 2;
}

bool parseWhole(const std::string& text, long long low, long long high, long long& out) {
  if (text.empty() || text.size() > 12) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, file, clientText;
  std::optional<long> record;
  std::optional<int> decimals;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--dir") {
      if (!value(v) || v.empty()) return badArguments("--dir needs a directory");
      dir = v;
    } else if (arg == "--record") {
      if (!value(v) || !parseWhole(v, 1, 2147483647LL, n)) return badArguments("--record needs a record number");
      record = static_cast<long>(n);
    } else if (arg == "--client") {
      if (!value(v) || v.empty()) return badArguments("--client needs a client number");
      clientText = v;
    } else if (arg == "--decimals") {
      if (!value(v) || !parseWhole(v, 0, 9, n)) return badArguments("--decimals needs a digit");
      decimals = static_cast<int>(n);
    } else if (arg == "--json") {
      json = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return badArguments("unknown option '" + arg + "'");
    } else if (file.empty()) {
      file = arg;
    } else {
      return badArguments("more than one file named");
    }
  }
  if (dir.empty()) return badArguments("--dir is required");
  if (!clientText.empty() && (record || !file.empty()))
    return badArguments("--client takes no FILE and no --record");
  if (clientText.empty() && file.empty()) return badArguments("name a FILE or --client NUMBER");
  if (!file.empty() && !korva::dump::isKnownFile(file))
    return badArguments("'" + file + "' is not a file of the data set");
  if (dir.back() != '/') dir += '/';

  korva::dump::Settings settings;
  if (decimals) {
    settings.decimals = *decimals;
  } else if (std::filesystem::exists(dir + "korva.ini")) {
    try {
      settings.decimals = korva::loadContext(dir + "korva.ini").clientNumberDecimals();
    } catch (const std::exception& e) {
      std::cerr << "vxdump: " << e.what() << " (using 2 decimals)\n";
    }
  }

  try {
    // What a crashed update left half done is rolled back before anything is read.
    korva::recoverJournal(dir, nullptr, "vxdump");
    if (!clientText.empty()) {
      const auto number = korva::dump::parseClientNumber(clientText, settings.decimals);
      if (!number)
        return badArguments("'" + clientText + "' is not a client number with " +
                            std::to_string(settings.decimals) + " decimals");
      const auto node = korva::dump::dumpClient(dir, *number, settings);
      if (!node) {
        std::cerr << "vxdump: client " << clientText << " is not on file\n";
        return 1;
      }
      if (json) {
        korva::dump::printJson(std::cout, *node);
        std::cout << "\n";
      } else {
        korva::dump::printText(std::cout, *node);
      }
      return 0;
    }
    bool first = true;
    if (json) std::cout << "{\"file\":" << korva::dump::jsonString(file) << ",\"records\":[";
    korva::dump::dumpFile(dir, file, record, settings, [&](const korva::dump::Node& node) {
      if (json) {
        if (!first) std::cout << ",\n";
        korva::dump::printJson(std::cout, node);
      } else {
        korva::dump::printText(std::cout, node);
      }
      first = false;
    });
    if (json) std::cout << "]}\n";
  } catch (const korva::IoError& e) {
    std::cout.flush();
    std::cerr << "\nvxdump: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
