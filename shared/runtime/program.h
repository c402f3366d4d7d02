// Running a program's job: the endings and exit statuses shared by runProgram() (the
// real command line) and runHeadless() (the tests of every program).
//
// Exit statuses: 0 back to the menu (also after the user abandoned a printer or disk
// retry), 1 fatal error (after the "ERROR #" screen), 2 refused before the start (bad
// arguments, menu context or key script; no terminal), 3 the key script ran out while
// the program waited for a key.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "context.h"
#include "frame.h"
#include "terminal.h"

namespace korva {

inline constexpr int kExitMenu = 0;
inline constexpr int kExitFatal = 1;
inline constexpr int kExitRefused = 2;
inline constexpr int kExitScriptRanOut = 3;

struct HeadlessResult {
  int status;
  std::string screen;  // Screen::text() at the end
  int bells;
  MenuContext context = {};  // as handed back to the menu
  std::string errors = {};   // what the program would say on stderr
};

// Runs `job` on a headless terminal fed by `keyScript`, exactly as runProgram would
// with --keys (a malformed script gives status 2).
HeadlessResult runHeadless(const MenuContext& context, const std::string& keyScript,
                           const std::function<void(Frame&)>& job);

// Runs `job` in `frame` and maps its ending to an exit status; messages for stderr are
// appended to `errors`. The context to hand back is frame.context() afterwards.
int runJob(Frame& frame, const std::function<void(Frame&)>& job, std::string& errors);

// Reads a key script from `path` ("-" = standard input); throws KeyScriptError when it
// is malformed, std::runtime_error when it cannot be read.
std::vector<ScriptKey> readKeyScriptFile(const std::string& path, const KeyCodes& codes);

// Writes `text` to `path`; false (and errno) when that fails.
bool writeTextFile(const std::string& path, const std::string& text);

// Whether standard input and output are both a terminal.
bool haveTerminal();

}  // namespace korva
