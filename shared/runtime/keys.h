// PC key codes. A key is its character code; extended keys arrive as code 0 with the
// PC keyboard's scan code, as the field editor expects them.
#pragma once

#include <optional>
#include <string>

namespace korva {

struct Key {
  int code = 0;  // character code; 0 = extended key
  int scan = 0;  // scan code of an extended key
  bool operator==(const Key&) const = default;
  bool extended() const { return code == 0; }
};

namespace scan {
inline constexpr int kF1 = 59;  // F1..F10 are 59..68
inline constexpr int kF3 = 61;
inline constexpr int kF4 = 62;
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPgUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPgDn = 81;
inline constexpr int kIns = 82;
inline constexpr int kDel = 83;
inline constexpr int kCtrlLeft = 115;
inline constexpr int kCtrlRight = 116;
}  // namespace scan

inline constexpr int kEnterCode = 13;
inline constexpr int kBellCode = 7;
inline constexpr int kFormFeedCode = 12;
inline constexpr int kIgnoredCode = 31;  // never ends a wait or an edit

inline Key extendedKey(int scanCode) {
  return Key{0, scanCode};
}

// The character codes the menu context assigns to the editing keys.
struct KeyCodes {
  int backKey = 8;     // Backspace
  int forwardKey = 6;  // Ctrl+F (Right arrow also moves forward)
  int insertKey = 22;  // Ctrl+V (Ins also toggles)
  int escapeKey = 27;  // Esc
  bool operator==(const KeyCodes&) const = default;
};

}  // namespace korva
