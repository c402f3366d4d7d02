// The two jobs of VXRECWUD, from the title box to the return to the menu.
#include "runtime/editor.h"
#include "receipts.h"
#include "base/text.h"

namespace korva::receipts {

void endOfReport(Frame& frame, ReceiptsState& state, bool abandoned, std::string_view prompt,
                 int fieldCode) {
  if (abandoned) {
    frame.clearScreen();
  } else {
    if (state.output.displayed()) {
      frame.newLine();
      frame.setHighlight();
      frame.write("DEPRESS ANY KEY TO CONTINUE");
      frame.setNormal();
    }
    frame.waitAnyKey();
    if (frame.escape) frame.returnToMenu();
    frame.clearScreen();
  }
  for (;;) {
    std::string answer = "N";
    const Flow f = askLetter(frame, 1800, prompt, 0, answer, "YN", true, fieldCode);
    if (f == Flow::Escape) frame.returnToMenu();
    if (f == Flow::Back) continue;
    if (answer == "Y") return;
    frame.returnToMenu();
  }
}

void cashReceiptsJob(Frame& frame, ReceiptsState& state) {
  for (;;) {
    askCashReceipts(frame, state);
    const bool finished = printCashReceipts(frame, state);
    endOfReport(frame, state, !finished, "PRINT ANOTHER CASH RECEIPTS REPORT? (Y/N):", 1843);
  }
}

void writeUpDownJob(Frame& frame, ReceiptsState& state) {
  for (;;) {
    askWriteUpDown(frame, state);
    const bool finished = printWriteUpDown(frame, state);
    endOfReport(frame, state, !finished, "PRINT ANOTHER WRITE-UP/WRITE-DOWN REPORT? (Y/N): ",
                1849);
  }
}

void vxrecwud(Frame& frame) {
  ReceiptsState state(frame);
  if (frame.context().functionNumber > 1)
    writeUpDownJob(frame, state);
  else
    cashReceiptsJob(frame, state);
}

}  // namespace korva::receipts
