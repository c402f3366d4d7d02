// Running a program's job: the endings and exit statuses shared by runProgram() (the
// real command line) and runHeadless() (the tests of every program).
//
// Exit statuses: 0 back to the menu (also after the user abandoned a printer or disk
// retry), 1 fatal error (after the "ERROR #" screen), 2 refused before the start (bad
// arguments, menu context or key script; station in use; no terminal), 3 the key
// script ran out while the program waited for a key.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/options.h"
#include "runtime/context.h"
#include "runtime/frame.h"
#include "runtime/terminal.h"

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
  // Keys of the script the program never read, as key-script text ("" = all read): a
  // run that ends with keys left over went out of step with its script.
  std::string keysLeft = {};
};

// Runs `job` on a headless terminal fed by `keyScript`, exactly as runProgram would
// with --keys (a malformed script gives status 2).
HeadlessResult runHeadless(const MenuContext& context, const std::string& keyScript,
                           const std::function<void(Frame&)>& job);

// Runs `job` in `frame` and maps its ending to an exit status; messages for stderr are
// appended to `errors`. The context to hand back is frame.context() afterwards. After
// a fatal error `errorScreen` (when given) receives the text of the "ERROR #" screen.
// Before the job reads anything, an update left half done in the data directory by a
// crash is rolled back (recoverJournal; its failures reach the error trap like any
// other), and the screen says so ("AN INTERRUPTED UPDATE OF VXSELPAS WAS UNDONE")
// until a key is pressed; the station number is given to the audit trail.
// `programName` names the program in the audit trail (in lower case).
int runJob(Frame& frame, const std::function<void(Frame&)>& job, std::string& errors,
           std::string* errorScreen = nullptr, std::string_view programName = "");

// What keeps the data folder `dataPath` (the menu context's, with its "/") from being
// used: it does not exist, is no folder, or cannot be read. Nothing when it is usable;
// an empty dataPath is the current directory.
std::optional<std::string> dataPathProblem(const std::string& dataPath);

// Reads a key script from `path` ("-" = standard input); throws KeyScriptError when it
// is malformed, std::runtime_error when it cannot be read.
std::vector<ScriptKey> readKeyScriptFile(const std::string& path, const KeyCodes& codes);

// Writes `text` to `path`; false (and errno) when that fails.
bool writeTextFile(const std::string& path, const std::string& text);

// Whether standard input and output are both a terminal.
bool haveTerminal();

// The terminal of a run: headless from the key script at `keysPath` when one is given,
// otherwise the real terminal. A refusal (malformed script, no terminal) is said on
// stderr after "programName: " and gives nothing.
struct RunTerminal {
  std::unique_ptr<Terminal> terminal;
  HeadlessTerminal* headless = nullptr;  // the same terminal when it is headless
};
std::optional<RunTerminal> openRunTerminal(std::string_view programName,
                                           const std::optional<std::string>& keysPath,
                                           const KeyCodes& codes);

}  // namespace korva
