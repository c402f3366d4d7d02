// The program frame: one per program run. It holds the menu context, the screen
// and the terminal, the shared escape flag, and the error trap; runProgram() is the
// whole life of a program from its command line to the return to the menu.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "runtime/context.h"
#include "runtime/keys.h"
#include "runtime/screen.h"
#include "runtime/terminal.h"

namespace korva {

// Thrown by returnToMenu() and caught by runProgram(); unwinding closes every file.
struct ReturnToMenu {};

// How a prompt step ended, for the caller to branch on.
enum class Flow { Next, Back, Escape };

class Frame : public ErrorTrap {
 public:
  // Lifetimes of `terminal` must exceed that of the frame.
  Frame(MenuContext context, Terminal& terminal);

  MenuContext& context() { return context_; }
  const MenuContext& context() const { return context_; }
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Terminal& terminal() { return terminal_; }
  const KeyCodes& keys() const { return context_.keys; }

  // The shared escape flag: set by a wait or an edit that ended by escape.
  bool escape = false;
  // Where the current report goes ("D", "P", "S") and whether it is shown too; the
  // key wait and the error trap place their messages by them.
  char reportDestination = 'D';
  bool reportDisplayed = true;

  std::uint8_t highlightColour() const;
  std::uint8_t normalColour() const;
  std::uint8_t backgroundColour() const;

  void clearScreen();
  void locateCode(int code);  // 100 x row + (column - 1)
  void setHighlight();
  void setNormal();
  void setNormalNewLine();
  void write(std::string_view text);  // at the cursor, current colour
  void writeAt(int code, std::string_view text);
  void writeHighlightAt(int code, std::string_view text);  // then back to normal
  void newLine();
  void bell();

  // Shows the screen and waits for a key.
  Key readKey();
  // A key already waiting, if any.
  std::optional<Key> pollKey();

  void pollEscape();
  void waitAnyKey();
  [[noreturn]] void returnToMenu();

  // A wait for another station's update: "...WAITING FOR ANOTHER STATION..." shown
  // highlighted on the status line (1830) at once, and taken away again, the screen
  // as it was, when the wait ends.
  void showLockWait(bool waiting);

  // Error trap, recoverable branch: "PRINTER NOT READY" and the user's choice.
  bool retry(const IoError& error) override;
  // Error trap, fatal branch: the "ERROR #" screen and the key wait. `reason` (the
  // file and what went wrong) is shown below the lines of the screen, from row 7.
  void showFatal(int code, unsigned line, std::string_view reason = {});

 private:
  MenuContext context_;
  Terminal& terminal_;
  Screen screen_;
  std::optional<Screen> beforeLockWait_;
};

// Program entry: parses the command line (--context FILE [--function N] [--keys FILE|-]
// [--screen FILE] [--help]), sets up the terminal and the frame, runs `job`, and maps
// every ending to an exit status: 0 back to the menu, 1 fatal error, 2 bad arguments,
// 3 key script ran out.
int runProgram(int argc, char** argv, std::string_view programName,
               const std::function<void(Frame&)>& job);

}  // namespace korva
