// The two jobs of VXRECWUD, from the title box to the return to the menu.
#include "receipts.h"

namespace korva::receipts {

void cashReceiptsJob(Frame& frame, ReceiptsState& state) {
  for (;;) {
    askCashReceipts(frame, state);
    const bool finished = printCashReceipts(frame, state);
    endOfReport(frame, state.output, !finished, "PRINT ANOTHER CASH RECEIPTS REPORT? (Y/N):", 1843);
  }
}

void writeUpDownJob(Frame& frame, ReceiptsState& state) {
  for (;;) {
    askWriteUpDown(frame, state);
    const bool finished = printWriteUpDown(frame, state);
    endOfReport(frame, state.output, !finished,
                "PRINT ANOTHER WRITE-UP/WRITE-DOWN REPORT? (Y/N): ", 1849);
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
