// The command-line reader every program and tool uses.
//
// Options are "--name value" or "--name=value"; flags ("--json") take no value; with
// `operands`, plain arguments (not starting with "-") are taken too. "--help" and "-h"
// set `help`; "--version" prints the command's name (from argv[0]) and version and ends
// the process with status 0, as GNU tools do, before any later argument is read. `take` is called
// with each in order: (name, value) for an option, (name, "") for a flag, ("", argument) for an
// operand; it stores it and returns a message for a value it refuses. The result is the first error
// ("unknown argument \"--x\"", "--dir needs a value", or what `take` said), or nothing.
//
//   bool help = false;
//   auto bad = readOptions(argc, argv, {.values = {"--dir", "--record"}, .flags = {"--json"},
//                                       .operands = true}, help,
//                          [&](const std::string& name, const std::string& v) { ... });
#pragma once

#include <charconv>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace korva {

struct OptionNames {
  std::initializer_list<std::string_view> values;      // options that take a value
  std::initializer_list<std::string_view> flags = {};  // options that take none
  bool operands = false;                               // plain arguments allowed
};

using OptionTaker =
    std::function<std::optional<std::string>(const std::string& name, const std::string& value)>;

std::optional<std::string> readOptions(int argc, char** argv, const OptionNames& names, bool& help,
                                       const OptionTaker& take);
// Options that all take a value, no flags, no operands.
inline std::optional<std::string> readOptions(int argc, char** argv,
                                              std::initializer_list<std::string_view> names,
                                              bool& help, const OptionTaker& take) {
  return readOptions(argc, argv, OptionNames{.values = names}, help, take);
}

// A whole number of decimal digits (a "-" in front when low allows) from low to high,
// or nothing.
// What is wrong with `dir` as a folder to read: "DIR: no such folder", "DIR: not a
// folder", or nothing (a folder that cannot be looked at is left to its reader).
std::optional<std::string> folderProblem(const std::string& dir);

template <class Int = int>
std::optional<Int> wholeNumber(const std::string& text, Int low, Int high) {
  Int n = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size() || n < low || n > high)
    return std::nullopt;
  return n;
}

}  // namespace korva
