// VXWIPAGE from the title box to the return to the menu.
#include "agedwip.h"

namespace korva::agedwip {

void vxwipage(Frame& frame) {
  WipState state(frame);
  for (;;) {
    askAgedWip(frame, state);
    const bool finished = printAgedWip(frame, state);
    endOfReport(frame, state.output, !finished, "PRINT ANOTHER AGED WIP? (Y/N):", 1831);
  }
}

}  // namespace korva::agedwip
