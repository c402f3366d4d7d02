// Terminal backends behind one interface: the real terminal (ncurses) and a headless
// one that takes its keys from a key script and keeps the screen in memory.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/keys.h"
#include "runtime/screen.h"

namespace korva {

// Thrown by a headless terminal when the program waits for a key and the script is done.
class ScriptExhausted : public std::runtime_error {
 public:
  ScriptExhausted() : std::runtime_error("key script ran out while the program waited for a key") {}
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Waits for the next key.
  virtual Key readKey() = 0;
  // A key already waiting (type-ahead), taken; none when nothing is waiting.
  virtual std::optional<Key> pollKey() = 0;
  // Brings the display up to date with the model (cells, colours, cursor and its shape).
  virtual void present(const Screen& screen) = 0;
  virtual void bell() = 0;
  // Lets the display follow long output between key waits (the escape poll); a
  // terminal may skip updates that come faster than the eye. Headless: nothing.
  virtual void showProgress(const Screen& screen) { (void)screen; }
  // Hands the terminal back to the shell for a child program, and takes it again
  // (redrawing everything at the next present). No-ops where there is no terminal.
  virtual void suspend() {}
  virtual void resume() {}
};

// One key of a key script; `ahead` keys are typed ahead: only pollKey() sees them.
struct ScriptKey {
  Key key;
  bool ahead = false;
};

class KeyScriptError : public std::runtime_error {
 public:
  KeyScriptError(int line, int column, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) +
                           ": " + what),
        line_(line),
        column_(column) {}
  int line() const { return line_; }
  int column() const { return column_; }

 private:
  int line_;
  int column_;
};

// Parses a key script; named keys use the menu context's editing key codes.
std::vector<ScriptKey> parseKeyScript(const std::string& text, const KeyCodes& codes);
// The key script text of `keys`, which parseKeyScript reads back as the same keys.
std::string formatKeyScript(const std::vector<ScriptKey>& keys, const KeyCodes& codes);

// Keys come from the script; the screen is only the model. Counts bells for tests.
class HeadlessTerminal : public Terminal {
 public:
  explicit HeadlessTerminal(std::vector<ScriptKey> keys);
  Key readKey() override;
  std::optional<Key> pollKey() override;
  void present(const Screen&) override {}
  void bell() override { ++bells_; }
  int bells() const { return bells_; }
  std::size_t keysLeft() const { return keys_.size(); }
  std::vector<ScriptKey> remainingKeys() const { return {keys_.begin(), keys_.end()}; }
  void setKeys(std::vector<ScriptKey> keys) { keys_.assign(keys.begin(), keys.end()); }

 private:
  std::deque<ScriptKey> keys_;
  int bells_ = 0;
};

std::unique_ptr<Terminal> makeHeadlessTerminal(std::vector<ScriptKey> keys);
// Takes over the controlling terminal until destroyed (and on SIGINT/SIGTERM or exit).
std::unique_ptr<Terminal> makeCursesTerminal(const KeyCodes& codes);

}  // namespace korva
