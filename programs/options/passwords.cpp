#include "options.h"

namespace korva::options {

void passwordSecurity(Frame& frame) { frame.returnToMenu(); }

}  // namespace korva::options
