// Key scripts: the keys of a headless run written as text.
//
// Characters are typed as they stand; line breaks are not keys; a line that begins
// with "#" is a comment. Named keys go in angle brackets (<Enter>, <F3>, <Esc> ...),
// "<<" is a literal "<", and <Ahead> marks the next key as typed ahead, so that only
// a look for a waiting key (the escape poll) sees it. <Code N> and <Ext N> name any
// character code or extended scan code, so every key can be written back out.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "runtime/terminal.h"

namespace korva {

namespace {

enum class Named { Char, Escape, Back, Extended, Ahead };

struct NamedKey {
  std::string_view name;
  Named kind;
  int value;  // character code or scan code
};

// Names are matched without regard to case.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", Named::Char, kEnterCode},
    {"Tab", Named::Char, 9},
    {"Esc", Named::Escape, 0},
    {"Bksp", Named::Back, 0},
    {"F1", Named::Extended, 59},
    {"F2", Named::Extended, 60},
    {"F3", Named::Extended, 61},
    {"F4", Named::Extended, 62},
    {"F5", Named::Extended, 63},
    {"F6", Named::Extended, 64},
    {"F7", Named::Extended, 65},
    {"F8", Named::Extended, 66},
    {"F9", Named::Extended, 67},
    {"F10", Named::Extended, 68},
    {"Home", Named::Extended, scan::kHome},
    {"Up", Named::Extended, scan::kUp},
    {"PgUp", Named::Extended, scan::kPgUp},
    {"Left", Named::Extended, scan::kLeft},
    {"Right", Named::Extended, scan::kRight},
    {"End", Named::Extended, scan::kEnd},
    {"Down", Named::Extended, scan::kDown},
    {"PgDn", Named::Extended, scan::kPgDn},
    {"Ins", Named::Extended, scan::kIns},
    {"Del", Named::Extended, scan::kDel},
    {"Ctrl-Left", Named::Extended, scan::kCtrlLeft},
    {"Ctrl-Right", Named::Extended, scan::kCtrlRight},
    {"Ahead", Named::Ahead, 0},
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "<Code N>" / "<Ext N>": N a whole number 1-255 (scan codes 0-255).
std::optional<Key> numberedKey(const std::string& name) {
  auto parse = [](std::string_view digits, int lo) -> std::optional<int> {
    int v = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || p != digits.data() + digits.size() || v < lo || v > 255)
      return std::nullopt;
    return v;
  };
  std::string_view n(name);
  if (n.starts_with("code ")) {
    if (auto v = parse(n.substr(5), 1)) return Key{*v, 0};
  } else if (n.starts_with("ext ")) {
    if (auto v = parse(n.substr(4), 0)) return extendedKey(*v);
  }
  return std::nullopt;
}

}  // namespace

std::vector<ScriptKey> parseKeyScript(const std::string& text, const KeyCodes& codes) {
  std::vector<ScriptKey> keys;
  bool ahead = false;
  int aheadLine = 0;
  int aheadColumn = 0;
  auto add = [&](Key k) {
    keys.push_back(ScriptKey{k, ahead});
    ahead = false;
  };

  int lineNo = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNo;
    start = end + 1;
    if (!line.empty() && line.front() == '#') continue;

    for (std::size_t i = 0; i < line.size(); ++i) {
      const int column = static_cast<int>(i) + 1;
      const char c = line[i];
      if (c != '<') {
        add(Key{static_cast<unsigned char>(c), 0});
        continue;
      }
      if (i + 1 < line.size() && line[i + 1] == '<') {
        add(Key{'<', 0});
        ++i;
        continue;
      }
      const std::size_t close = line.find('>', i + 1);
      if (close == std::string_view::npos)
        throw KeyScriptError(lineNo, column,
                             "\"<\" without its closing \">\" (write \"<<\" for a \"<\")");
      const std::string name = lower(line.substr(i + 1, close - i - 1));
      const std::string shown(line.substr(i, close - i + 1));
      i = close;

      auto it = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                             [&](const NamedKey& k) { return lower(k.name) == name; });
      if (it == std::end(kNamedKeys)) {
        if (auto k = numberedKey(name)) {
          add(*k);
          continue;
        }
        throw KeyScriptError(lineNo, column, "unknown key name " + shown);
      }
      switch (it->kind) {
        case Named::Char:
          add(Key{it->value, 0});
          break;
        case Named::Escape:
          add(Key{codes.escapeKey, 0});
          break;
        case Named::Back:
          add(Key{codes.backKey, 0});
          break;
        case Named::Extended:
          add(extendedKey(it->value));
          break;
        case Named::Ahead:
          if (ahead) throw KeyScriptError(lineNo, column, "<Ahead> twice before one key");
          ahead = true;
          aheadLine = lineNo;
          aheadColumn = column;
          break;
      }
    }
  }
  if (ahead) throw KeyScriptError(aheadLine, aheadColumn, "<Ahead> with no key after it");
  return keys;
}

std::string formatKeyScript(const std::vector<ScriptKey>& keys, const KeyCodes& codes) {
  std::string out;
  for (const ScriptKey& sk : keys) {
    if (sk.ahead) out += "<Ahead>";
    const Key& k = sk.key;
    if (k.extended()) {
      auto it = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys), [&](const NamedKey& n) {
        return n.kind == Named::Extended && n.value == k.scan;
      });
      if (it != std::end(kNamedKeys)) {
        out += '<';
        out += it->name;
        out += '>';
      } else {
        out += "<Ext " + std::to_string(k.scan) + ">";
      }
    } else if (k.code == codes.escapeKey) {
      out += "<Esc>";
    } else if (k.code == codes.backKey) {
      out += "<Bksp>";
    } else if (k.code == kEnterCode) {
      out += "<Enter>";
    } else if (k.code == '<') {
      out += "<<";
    } else if (k.code == '#' && out.empty()) {
      out += "<Code 35>";  // a "#" opening the line would start a comment
    } else if (k.code > 32 && k.code < 127) {
      out += static_cast<char>(k.code);
    } else if (k.code == ' ') {
      out += ' ';
    } else {
      out += "<Code " + std::to_string(k.code) + ">";
    }
  }
  if (!out.empty()) out += '\n';
  return out;
}

}  // namespace korva
