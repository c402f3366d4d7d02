// Expected report lines built by column, as a report's layout gives them.
//
//   Line().at(1, "TOTAL PAYMENTS:").at(23, "     70.00").str()   // "TOTAL ...   70.00\n"
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace korva::testing {

class Line {
 public:
  // `text` starting at `column` (from 1); blanks fill up to it.
  Line& at(int column, std::string_view text) {
    const std::size_t start = static_cast<std::size_t>(column - 1);
    if (s_.size() < start) s_.resize(start, ' ');
    s_ += text;
    return *this;
  }
  std::string str() const { return s_ + "\n"; }
  operator std::string() const { return str(); }

 private:
  std::string s_;
};

// `s` cut or blank-padded to n characters.
inline std::string pad(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, std::min(n, s.size())));
  out.resize(n, ' ');
  return out;
}

}  // namespace korva::testing
