/*
 * Passes control to one of two screens by function number.
 */
#include "options.h"

namespace korva::options {

void vxselpas(Frame& frame) {
  if (frame.context().functionNumber == 2) {
    passwordSecurity(frame);
  } else {
    statementOptions(frame);
  }
}

}  // namespace korva::options
