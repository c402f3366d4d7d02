// The headless terminal: keys from a key script, the screen in memory.
#include "runtime/terminal.h"

namespace korva {

HeadlessTerminal::HeadlessTerminal(std::vector<ScriptKey> keys) : keys_(keys.begin(), keys.end()) {}

Key HeadlessTerminal::readKey() {
  // A key typed ahead that no poll took is still a key the user pressed.
  if (keys_.empty()) throw ScriptExhausted();
  Key k = keys_.front().key;
  keys_.pop_front();
  return k;
}

std::optional<Key> HeadlessTerminal::pollKey() {
  if (keys_.empty() || !keys_.front().ahead) return std::nullopt;
  Key k = keys_.front().key;
  keys_.pop_front();
  return k;
}

std::unique_ptr<Terminal> makeHeadlessTerminal(std::vector<ScriptKey> keys) {
  return std::make_unique<HeadlessTerminal>(std::move(keys));
}

}  // namespace korva
