// Test support for screens driven by the field editor: keys written as a string, and
// a headless terminal that keeps a copy of the screen each time a key is waited for.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/frame.h"
#include "runtime/terminal.h"

namespace korva::fieldtest {

// Characters stand for themselves; <Name> is a named key, using the default editing
// key codes of the menu context: <Enter> <Esc> <Bs> <Fwd> <InsKey> <Code31> <CtrlA>
// and the extended keys <Left> <Right> <Up> <Down> <Del> <Ins> <End> <F1> <F3> <F4>
// <PgUp> <PgDn> <CtrlLeft> <CtrlRight>.
inline std::vector<ScriptKey> typed(std::string_view script) {
  const KeyCodes codes;
  struct Named {
    std::string_view name;
    Key key;
  };
  const Named named[] = {
      {"Enter", Key{kEnterCode}},
      {"Esc", Key{codes.escapeKey}},
      {"Bs", Key{codes.backKey}},
      {"Fwd", Key{codes.forwardKey}},
      {"InsKey", Key{codes.insertKey}},
      {"Code31", Key{kIgnoredCode}},
      {"CtrlA", Key{1}},
      {"Left", extendedKey(scan::kLeft)},
      {"Right", extendedKey(scan::kRight)},
      {"Up", extendedKey(scan::kUp)},
      {"Down", extendedKey(scan::kDown)},
      {"Del", extendedKey(scan::kDel)},
      {"Ins", extendedKey(scan::kIns)},
      {"End", extendedKey(scan::kEnd)},
      {"F1", extendedKey(scan::kF1)},
      {"F3", extendedKey(scan::kF3)},
      {"F4", extendedKey(scan::kF4)},
      {"PgUp", extendedKey(scan::kPgUp)},
      {"PgDn", extendedKey(scan::kPgDn)},
      {"CtrlLeft", extendedKey(scan::kCtrlLeft)},
      {"CtrlRight", extendedKey(scan::kCtrlRight)},
  };
  std::vector<ScriptKey> out;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '<') {
      out.push_back({Key{static_cast<unsigned char>(script[i])}});
      continue;
    }
    const auto close = script.find('>', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed < in key script");
    const auto name = script.substr(i + 1, close - i - 1);
    bool found = false;
    for (const auto& n : named) {
      if (n.name == name) {
        out.push_back({n.key});
        found = true;
      }
    }
    if (!found) throw std::invalid_argument("unknown key <" + std::string(name) + ">");
    i = close;
  }
  return out;
}

// Keeps the screen as it was shown at every key wait.
class RecordingTerminal : public HeadlessTerminal {
 public:
  using HeadlessTerminal::HeadlessTerminal;
  void present(const Screen& screen) override { shown.push_back(screen); }
  std::vector<Screen> shown;
};

// A scripted terminal that stops once between the two parts of its script: when the
// program asks for the first key of `after`, `meanwhile` runs first (another station
// at work while this one waits at a question).
class PausingTerminal : public RecordingTerminal {
 public:
  PausingTerminal(std::string_view before, std::string_view after, std::function<void()> meanwhile)
      : RecordingTerminal(typed(before)), after_(typed(after)), meanwhile_(std::move(meanwhile)) {}
  Key readKey() override {
    if (keysLeft() == 0 && meanwhile_) {
      const std::function<void()> run = std::exchange(meanwhile_, nullptr);
      run();
      setKeys(std::move(after_));
    }
    return RecordingTerminal::readKey();
  }

 private:
  std::vector<ScriptKey> after_;
  std::function<void()> meanwhile_;
};

// Characters of the screen from a position code on.
inline std::string cellsAt(const Screen& screen, int code, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const int c = code + i;
    out += static_cast<char>(screen.at(c / 100, c % 100 + 1).ch);
  }
  return out;
}

inline const Cell& cellAt(const Screen& screen, int code) {
  return screen.at(code / 100, code % 100 + 1);
}

// A frame over a scripted terminal with the default menu context.
struct Session {
  explicit Session(std::string_view script)
      : terminal(typed(script)), frame(MenuContext{}, terminal) {}
  std::string cells(int code, int count) { return cellsAt(frame.screen(), code, count); }
  const Cell& cell(int code) { return cellAt(frame.screen(), code); }
  // Screen text at the n-th key wait (0 = the first).
  std::string cellsAtWait(std::size_t n, int code, int count) const {
    return cellsAt(terminal.shown.at(n), code, count);
  }

  RecordingTerminal terminal;
  Frame frame;
};

}  // namespace korva::fieldtest
