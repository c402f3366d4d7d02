// VXWIPAGE from the title box to the return to the menu.
#include "agedwip.h"
#include "runtime/editor.h"

namespace korva::agedwip {

namespace {

// After a report: the key wait when it was shown on the screen, then "PRINT ANOTHER
// AGED WIP? (Y/N):"; returns for "Y", leaves for the menu otherwise.
void endOfReport(Frame& frame, WipState& state, bool abandoned) {
  if (!abandoned && state.output.displayed()) {
    frame.newLine();
    frame.setHighlight();
    frame.write("DEPRESS ANY KEY TO CONTINUE");
    frame.setNormal();
    frame.waitAnyKey();
    if (frame.escape) frame.returnToMenu();
  }
  frame.clearScreen();
  for (;;) {
    std::string answer = "N";
    const Flow f =
        askLetter(frame, 1800, "PRINT ANOTHER AGED WIP? (Y/N):", 0, answer, "YN", true, 1831);
    if (f == Flow::Escape) frame.returnToMenu();
    if (f == Flow::Back) continue;
    if (answer == "Y") return;
    frame.returnToMenu();
  }
}

}  // namespace

void vxwipage(Frame& frame) {
  WipState state(frame);
  for (;;) {
    askAgedWip(frame, state);
    const bool finished = printAgedWip(frame, state);
    endOfReport(frame, state, !finished);
  }
}

}  // namespace korva::agedwip
