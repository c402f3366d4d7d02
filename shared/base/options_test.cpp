#include "base/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace korva {
namespace {

// What readOptions hands on, as "name=value" items, or its error.
std::string read(std::vector<std::string> args) {
  args.insert(args.begin(), "tool");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must not change or move once they are
  // gathered.
  for (std::string& a : args) argv.push_back(a.data());
  bool help = false;
  std::string got;
  auto bad =
      readOptions(static_cast<int>(argv.size()), argv.data(),
                  {.values = {"--dir", "--n"}, .flags = {"--json"}, .operands = true}, help,
                  [&](const std::string& name, const std::string& v) -> std::optional<std::string> {
                    if (name == "--n" && !wholeNumber(v, 1, 9)) return "--n needs a digit";
                    got += name + "=" + v + ";";
                    return std::nullopt;
                  });
  if (bad) return "error: " + *bad;
  return (help ? "help;" : "") + got;
}

TEST(ReadOptions, ValuesFlagsAndOperandsInOrder) {
  struct Case {
    std::vector<std::string> args;
    const char* result;
  };
  const Case kCases[] = {
      {{"--dir", "d", "--json", "f.dta"}, "--dir=d;--json=;=f.dta;"},
      {{"--dir=d", "--n=3"}, "--dir=d;--n=3;"},
      {{"--help", "x"}, "help;=x;"},
      {{"-h"}, "help;"},
      {{"-h=1"}, "error: unknown argument \"-h=1\""},
      {{"--dir"}, "error: --dir needs a value"},
      {{"--dir="}, "error: --dir needs a value"},
      {{"--json=1"}, "error: --json takes no value"},
      {{"--n", "12"}, "error: --n needs a digit"},
      {{"-x"}, "error: unknown argument \"-x\""},
      {{"--bogus=1"}, "error: unknown argument \"--bogus=1\""},
  };
  for (const Case& c : kCases) EXPECT_EQ(read(c.args), c.result) << c.args.front();
}

TEST(ReadOptions, WholeNumbersWithinTheirRange) {
  EXPECT_EQ(wholeNumber("42", 0, 99), 42);
  EXPECT_EQ(wholeNumber("-5", -9, 9), -5);
  EXPECT_FALSE(wholeNumber("", 0, 9));
  EXPECT_FALSE(wholeNumber("+5", 0, 9));
  EXPECT_FALSE(wholeNumber("5x", 0, 9));
  EXPECT_FALSE(wholeNumber("10", 0, 9));
  EXPECT_EQ(wholeNumber<long long>("999999999999999999", 0, 999999999999999999LL),
            999999999999999999LL);
  // The value is more than a long long holds (about 9.22e18), so from_chars reports the overflow
  // itself.
  EXPECT_FALSE(wholeNumber<long long>("9999999999999999999", 0, 999999999999999999LL));
}

}  // namespace
}  // namespace korva
