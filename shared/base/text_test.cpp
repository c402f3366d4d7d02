#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace korva {
namespace {

// The escaping the audit trail, the checker and the dump share: quotes and
// backslashes escaped, control characters, DEL and bytes past ASCII as \u00xx.
TEST(JsonString, EscapesWhatJsonCannotHoldAsItIs) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"ACME TOOLS", "\"ACME TOOLS\""},
      {"", "\"\""},
      {"SAY \"HI\"", "\"SAY \\\"HI\\\"\""},
      {"C:\\DATA", "\"C:\\\\DATA\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {std::string(1, '\0'), "\"\\u0000\""},
      {"\x7f", "\"\\u007f\""},
      {"CAF\xe9", "\"CAF\\u00e9\""},
      {" ~", "\" ~\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.json;
}

}  // namespace
}  // namespace korva
