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

#include <cstdlib>
#include <functional>
#include <string>

#include "runtime/frame.h"
#include "runtime/program.h"

namespace korva::testing {

enum class Leftover { Fails, Allowed };

HeadlessResult runScript(const MenuContext& context, const std::string& script,
                         const std::function<void(Frame&)>& job,
                         Leftover leftover = Leftover::Fails);

// The threads the reports use (KORVA_REPORT_THREADS) while it lives; unset again after.
class ReportThreads {
 public:
  explicit ReportThreads(int n) { ::setenv("KORVA_REPORT_THREADS", std::to_string(n).c_str(), 1); }
  ~ReportThreads() { ::unsetenv("KORVA_REPORT_THREADS"); }
  ReportThreads(const ReportThreads&) = delete;
  ReportThreads& operator=(const ReportThreads&) = delete;
};

}  // namespace korva::testing
