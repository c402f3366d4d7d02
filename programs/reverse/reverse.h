// VXREVPYM: reversing recorded payments, with the verification list of the run.
#pragma once

#include "runtime/frame.h"

namespace korva::reverse {

// The whole run, from the title box to the return to the menu.
void vxrevpym(Frame& frame);

}  // namespace korva::reverse
