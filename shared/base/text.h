// Small text helpers shared by screens and reports.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace korva {

// BASIC's numeric print form without its trailing blank: "-" or a blank, then the digits.
inline std::string numericForm(long long v) {
  return (v < 0 ? "-" : " ") + std::to_string(v < 0 ? -v : v);
}

inline std::string padRight(std::string_view s, std::size_t n, char fill = ' ') {
  std::string out(s.substr(0, n));
  out.append(n - out.size(), fill);
  return out;
}

// Right-aligned in n characters; a longer text keeps its last n characters.
inline std::string padLeft(std::string_view s, std::size_t n, char fill = ' ') {
  if (s.size() >= n) return std::string(s.substr(s.size() - n));
  return std::string(n - s.size(), fill) + std::string(s);
}

inline std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

inline std::string_view rtrim(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

inline std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}

// A JSON string literal of `text`: quotes and backslashes escaped, bytes outside
// printable ASCII as \u00XX.
inline std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace korva
