// VXSELPAS: functionNumber 2 keeps the password file; any other value sets the billing
// statement options of one client or a range of clients.
#pragma once

#include "runtime/frame.h"

namespace korva::options {

void statementOptions(Frame& frame);
void passwordSecurity(Frame& frame);
void vxselpas(Frame& frame);

}  // namespace korva::options
