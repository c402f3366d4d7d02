// The version of the build: the project version, and the git commit it was built from
// (empty when built outside a git work tree).
#pragma once

#include <string>
#include <string_view>

namespace korva {

extern const char* const kVersion;
extern const char* const kCommit;

// The line of --version: "vxrecwud 1.0.0 (git 0123456789ab)".
inline std::string versionLine(std::string_view command) {
  std::string line = std::string(command) + " " + kVersion;
  if (*kCommit != '\0') line += std::string(" (git ") + kCommit + ")";
  return line;
}

}  // namespace korva
