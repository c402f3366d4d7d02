#include "options.h"

namespace korva::options {

void statementOptions(Frame& frame) { frame.returnToMenu(); }
void passwordSecurity(Frame& frame) { frame.returnToMenu(); }

void vxselpas(Frame& frame) {
  if (frame.context().functionNumber == 2) {
    passwordSecurity(frame);
  } else {
    statementOptions(frame);
  }
}

}  // namespace korva::options
