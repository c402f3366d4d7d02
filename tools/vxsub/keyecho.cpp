// Key echo for the pseudo-terminal test: draws a double-line box, then lists every key
// read through the curses terminal as "N: code=C scan=S" until "q" is pressed; "!"
// writes a line on row 25.
#include <iostream>
#include <memory>
#include <string>

#include "runtime/screen.h"
#include "runtime/terminal.h"

using namespace korva;

int main() {
  std::unique_ptr<Terminal> terminal;
  try {
    terminal = makeCursesTerminal(KeyCodes{});
  } catch (const std::exception& e) {
    std::cerr << "keyecho: " << e.what() << '\n';
    return 2;
  }
  Screen screen;
  screen.setCursor(1, 1);
  screen.write("\xC9" + std::string(30, '\xCD') + " KEY ECHO " + std::string(36, '\xCD') + "\xBB");
  screen.setCursor(2, 1);
  screen.write("\xBA");
  screen.setCursor(2, 78);
  screen.write("\xBA");
  screen.setCursor(3, 1);
  screen.write("\xC8" + std::string(76, '\xCD') + "\xBC");
  screen.setCursor(4, 1);
  screen.write("READY");
  screen.setCursor(24, 50);
  screen.write("ROW 24 MARK");
  for (int n = 1;; ++n) {
    terminal->present(screen);
    Key k = terminal->readKey();
    if (k.code == 'q') break;
    if (k.code == '!') {  // text on the last row, as a report running off the bottom
      screen.setCursor(25, 1);
      screen.write("BOTTOM LINE");
      continue;
    }
    int row = 5 + (n - 1) % 20;
    screen.setCursor(row, 1);
    screen.write(std::string(40, ' '));
    screen.setCursor(row, 1);
    screen.write(std::to_string(n) + ": code=" + std::to_string(k.code) +
                 " scan=" + std::to_string(k.scan));
  }
  return 0;
}
