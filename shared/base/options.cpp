#include "base/options.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "base/version.h"

namespace korva {

namespace {

bool listed(std::initializer_list<std::string_view> names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::optional<std::string> readOptions(int argc, char** argv, const OptionNames& names, bool& help,
                                       const OptionTaker& take) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> value;
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    if ((arg == "--help" || arg == "-h") && !value) {
      help = true;
      continue;
    }
    if (arg == "--version" && !value) {
      std::string command = argv[0];
      command.erase(0, command.rfind('/') + 1);
      std::cout << versionLine(command) << std::endl;
      std::exit(0);
    }
    if (names.operands && !arg.empty() && arg[0] != '-') {
      if (auto refused = take("", arg)) return refused;
      continue;
    }
    if (listed(names.flags, arg)) {
      if (value) return arg + " takes no value";
      if (auto refused = take(arg, "")) return refused;
      continue;
    }
    if (!listed(names.values, arg)) return "unknown argument \"" + std::string(argv[i]) + "\"";
    if (!value && i + 1 < argc) value = std::string(argv[++i]);
    if (!value || value->empty()) return arg + " needs a value";
    if (auto refused = take(arg, *value)) return refused;
  }
  return std::nullopt;
}

std::optional<std::string> folderProblem(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status s = fs::status(dir, ec);
  if (s.type() == fs::file_type::not_found) return dir + ": no such folder";
  if (!ec && s.type() != fs::file_type::directory) return dir + ": not a folder";
  return std::nullopt;
}

}  // namespace korva
