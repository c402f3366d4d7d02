// Running a program's job on a key script in a test.
//
//   HeadlessResult r = runScript(firm.context, "<Enter>N<Enter><Esc>", vxrecwud);
//   EXPECT_EQ(r.status, kExitMenu) << r.errors;
//
// runScript fails the running test when the program ended with keys of the script
// unread: it went out of step with the script (a question skipped, an answer taken
// early), whatever status it ended with. A test that means to stop early passes
// Leftover::Allowed and looks at r.keysLeft itself. A script that runs out while the
// program waits gives status kExitScriptRanOut.
#pragma once

#include <functional>
#include <string>

#include "runtime/frame.h"
#include "runtime/program.h"

namespace korva::testing {

enum class Leftover { Fails, Allowed };

HeadlessResult runScript(const MenuContext& context, const std::string& script,
                         const std::function<void(Frame&)>& job,
                         Leftover leftover = Leftover::Fails);

}  // namespace korva::testing
