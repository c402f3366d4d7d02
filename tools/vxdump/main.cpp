// vxdump: prints the records of a data file by its layout, or one client with all
// its chains followed.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/options.h"
#include "data/transaction.h"
#include "dump.h"
#include "runtime/context.h"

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
    "  -h, --help      this text\n"
    "  --version       the name and version\n"
    "\n"
    "Amounts, hours and rates are shown in units (hundredths with a point).\n"
    "Files: qzclient.key qzname.key qzclient.dta qzfee.dta qzexp.dta qzledger.dta\n"
    "       qzfdesc1.dta qzedesc1.dta qzempl.dta qzempl.key qztcode.dta qztcdesc.dta\n"
    "       qzpymt.dta qzpymalc.dta qzclrate.dta qzclrate.new\n"
    "Exit status: 0 done, 1 damaged or unreadable data / client not found, 2 bad\n"
    "arguments.\n";

int badArguments(const std::string& message) {
  std::cerr << "vxdump: " << message << "\n"
            << "Try 'vxdump --help'.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, file, clientText;
  std::optional<long> record;
  std::optional<int> decimals;
  bool json = false;
  bool help = false;
  const auto bad = korva::readOptions(
      argc, argv,
      {.values = {"--dir", "--record", "--client", "--decimals"},
       .flags = {"--json"},
       .operands = true},
      help, [&](const std::string& name, const std::string& v) -> std::optional<std::string> {
        if (name.empty()) {
          if (!file.empty()) return "more than one file named";
          file = v;
        } else if (name == "--dir") {
          dir = v;
        } else if (name == "--record") {
          record = korva::wholeNumber<long>(v, 1, 2147483647L);
          if (!record) return "--record needs a record number";
        } else if (name == "--client") {
          clientText = v;
        } else if (name == "--decimals") {
          decimals = korva::wholeNumber(v, 0, 9);
          if (!decimals) return "--decimals needs a digit";
        } else {
          json = true;
        }
        return std::nullopt;
      });
  if (bad) return badArguments(*bad);
  if (help) {
    std::cout << kUsage;
    return 0;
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
    if (const auto undone = korva::recoverJournal(dir, nullptr, "vxdump"))
      std::cerr << "vxdump: " << korva::undoneNotice(*undone) << "\n";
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
    if (json) std::cout << "{\"file\":" << korva::jsonString(file) << ",\"records\":[";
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
