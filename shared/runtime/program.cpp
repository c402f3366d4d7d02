// A program's life from its command line to the return to the menu.
#include "runtime/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "base/text.h"
#include "data/audit.h"
#include "data/netlock.h"
#include "data/signal_cleanup.h"
#include "data/transaction.h"

namespace korva {

namespace {

struct Options {
  std::string context;
  std::optional<int> function;
  std::optional<std::string> keys;
  std::optional<std::string> screen;
  std::optional<std::string> keysOut;  // hidden: the keys left over, for the menu
  int stationLock = -1;                // hidden: the menu's station lock, inherited
  bool help = false;
};

// The help text, with the command's own name (vxrecwud for VXRECWUD).
std::string usage(std::string_view name) {
  std::string n(name);
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "Usage: " + n + " --context FILE [--function N] [--keys FILE|-] [--screen FILE]\n" +
         "       " + n +
         " --help | --version\n"
         "\n"
         "Runs the KORVA program " +
         n +
         ". The menu (vxsub) normally starts it.\n"
         "\n"
         "  --context FILE  the menu context: a file of \"name = value\" lines naming the\n"
         "                  data path, station number, today's date, colours, key codes,\n"
         "                  printer settings and the rest; the field it changes\n"
         "                  (lastClientNumber) is written back to it\n"
         "  --function N    the job of a two-job program (overrides functionNumber)\n"
         "  --keys FILE|-   take the keys from a key script (- = standard input) instead\n"
         "                  of the terminal; the screen is then kept in memory only\n"
         "  --screen FILE   write the last screen as text to FILE when the program has\n"
         "                  run (after a fatal error, the ERROR screen); nothing is\n"
         "                  written when it is refused before the start (arguments,\n"
         "                  menu context, key script)\n"
         "  -h, --help      show this text\n"
         "  --version       show the name and version\n"
         "\n"
         "Key script: characters are typed as they stand; line breaks are not keys; a\n"
         "line beginning with \"#\" is a comment. Named keys in angle brackets: <Enter>\n"
         "<Esc> <Bksp> <Tab> <F1>..<F10> <Up> <Down> <Left> <Right> <PgUp> <PgDn>\n"
         "<Home> <End> <Ins> <Del> <Ctrl-Left> <Ctrl-Right>, <Code N> for character\n"
         "code N, <Ext N> for the extended key of scan code N, and \"<<\" for a \"<\".\n"
         "Script keys go only to reads that wait for a key; <Ahead> before a key types\n"
         "it ahead, so that the escape poll of a running report sees it (<Ahead><Esc><Esc>\n"
         "pauses a report and abandons it).\n"
         "\n"
         "One station number is one terminal: a program is refused while another menu or\n"
         "program of its station (stationNumber) runs on the same data directory.\n"
         "\n"
         "Exit status: 0 back to the menu, 1 fatal error, 2 refused before the start\n"
         "(arguments, menu context, key script, station in use, no terminal), 3 the key\n"
         "script ran out while the program waited for a key.\n";
}

// Parses the command line; an error message, or nothing when it is sound.
std::optional<std::string> parseOptions(int argc, char** argv, Options& opt) {
  bool haveContext = false;
  auto bad = readOptions(
      argc, argv, {"--context", "--function", "--keys", "--screen", "--keys-out", "--station-lock"},
      opt.help, [&](const std::string& arg, const std::string& v) -> std::optional<std::string> {
        if (arg == "--context") {
          opt.context = v;
          haveContext = true;
        } else if (arg == "--function") {
          opt.function = wholeNumber(v, -32768, 32767);
          if (!opt.function) return "--function needs a whole number, not \"" + v + "\"";
        } else if (arg == "--keys") {
          opt.keys = v;
        } else if (arg == "--screen") {
          opt.screen = v;
        } else if (arg == "--station-lock") {
          opt.stationLock = wholeNumber(v, 0, 1 << 20).value_or(-1);
        } else {
          opt.keysOut = v;
        }
        return std::nullopt;
      });
  if (bad) return bad;
  if (!opt.help && !haveContext) return "--context FILE is required";
  return std::nullopt;
}

// Splits the collected messages so that each line carries the program's name: "a\nb\n" prints two
// prefixed lines, and an empty string prints nothing.
void printErrors(std::string_view name, const std::string& errors) {
  std::istringstream in(errors);
  std::string line;
  while (std::getline(in, line)) std::cerr << name << ": " << line << '\n';
}

}  // namespace

bool haveTerminal() {
  // Both ends must be a terminal, so piping the input or redirecting the output is enough to make
  // the answer false.
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

std::optional<RunTerminal> openRunTerminal(std::string_view programName,
                                           const std::optional<std::string>& keysPath,
                                           const KeyCodes& codes) {
  RunTerminal run;
  try {
    if (keysPath) {
      // The raw pointer is taken before the move, which empties h. It stays valid when RunTerminal
      // itself is moved, because only the ownership changes hands, not the object.
      auto h = std::make_unique<HeadlessTerminal>(readKeyScriptFile(*keysPath, codes));
      run.headless = h.get();
      run.terminal = std::move(h);
    } else if (!haveTerminal()) {
      std::cerr << programName
                << ": standard input and output are not a terminal; give the keys with "
                   "--keys FILE\n";
      return std::nullopt;
    } else {
      run.terminal = makeCursesTerminal(codes);
    }
  } catch (const KeyScriptError& e) {
    // Caught apart from other exceptions to name the script's source. keysPath can be dereferenced
    // because a script is parsed only when it is set.
    std::cerr << programName << ": malformed key script "
              << (*keysPath == "-" ? std::string("on standard input") : *keysPath) << ", "
              << e.what() << '\n';
    return std::nullopt;
  } catch (const std::exception& e) {
    std::cerr << programName << ": " << e.what() << '\n';
    return std::nullopt;
  }
  return run;
}

std::optional<std::string> dataPathProblem(const std::string& dataPath) {
  if (dataPath.empty()) return std::nullopt;
  const std::string shown = "dataPath " + dataPath;
  // The trailing slashes go before the stat: for a plain file, "menu.ini/" would fail with ENOTDIR
  // and be called missing, while "menu.ini" is found and reported as not a folder. The size test
  // keeps the root "/" whole.
  std::string bare = dataPath;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  struct stat st {};
  // ENOTDIR here means that an earlier part of the path is a file, so the folder cannot exist;
  // other errors keep the system's wording.
  if (::stat(bare.c_str(), &st) != 0)
    return shown + ": " +
           (errno == ENOENT || errno == ENOTDIR ? std::string("no such folder")
                                                : std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return shown + ": not a folder";
  // Listing a folder needs read permission and reaching the files in it needs search permission.
  // Write permission is not asked for.
  if (::access(dataPath.c_str(), R_OK | X_OK) != 0)
    return shown + ": the folder cannot be read (" + std::strerror(errno) + ")";
  return std::nullopt;
}

bool writeTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << text;
  // Closing flushes the buffer, so a full disk may show only now. The state is therefore tested
  // after the close, not after the output.
  out.close();
  return !out.fail();
}

std::vector<ScriptKey> readKeyScriptFile(const std::string& path, const KeyCodes& codes) {
  std::string text;
  if (path == "-") {
    // Stream-buffer iterators take every byte as it stands; formatted input would drop the spaces,
    // which are keys too.
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    struct stat st {};
    // Opening a folder for reading can succeed and then yield no text, which would pass for an
    // empty script. A failed stat is left to the open below, which reports the reason.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      throw std::runtime_error(path + ": is a folder, not a key script");
    std::ifstream in(path, std::ios::binary);
    if (!in)
      throw std::runtime_error(path + ": cannot read the key script (" + std::strerror(errno) +
                               ")");
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return parseKeyScript(text, codes);
}

namespace {

// What the start-up recovery undid, until a key is pressed: the user may have to
// make that update again.
void showUndone(Frame& frame, const UndoneUpdate& undone) {
  const std::string notice = undoneNotice(undone);
  frame.clearScreen();
  frame.writeHighlightAt(
      1200 + static_cast<int>((80 - std::min<std::size_t>(notice.size(), 80)) / 2), notice);
  frame.writeHighlightAt(2200, "DEPRESS ANY KEY TO CONTINUE");
  while (frame.readKey().code == kIgnoredCode) {
  }
  frame.escape = false;
  frame.clearScreen();
}

}  // namespace

int runJob(Frame& frame, const std::function<void(Frame&)>& job, std::string& errors,
           std::string* errorScreen, std::string_view programName) {
  auto backToMenu = [&]() {
    try {
      frame.returnToMenu();
    } catch (const ReturnToMenu&) {
    }
  };
  auto fatal = [&](int code, unsigned line, const std::string& what, const char* where) {
    errors += "ERROR #" + std::to_string(code) + " in line " + std::to_string(line);
    if (where != nullptr && *where != '\0') {
      std::string_view file(where);
      if (auto slash = file.rfind('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
      errors += " of " + std::string(file);
    }
    errors += ": " + what + "\n";
    try {
      frame.showFatal(code, line, what);
      if (errorScreen != nullptr) *errorScreen = frame.screen().text();
    } catch (const ScriptExhausted&) {
      if (errorScreen != nullptr) *errorScreen = frame.screen().text();
      errors += "key script ran out at the error screen\n";
    } catch (const std::exception& e) {
      errors += std::string("at the error screen: ") + e.what() + "\n";
    }
    backToMenu();
    return kExitFatal;
  };

  // This thread's waits for the network lock are shown on the frame's screen.
  struct LockWaitShown {
    explicit LockWaitShown(Frame& f)
        : before(setLockWaitNotice([&f](bool waiting) { f.showLockWait(waiting); })) {}
    ~LockWaitShown() { setLockWaitNotice(before); }
    LockWaitNotice before;
  } lockWaitShown(frame);

  try {
    setAuditStation(frame.context().stationNumber);
    setAuditClientDecimals(frame.context().clientNumberDecimals());
    if (!programName.empty()) setAuditProgram(std::string(programName));
    if (const auto undone = recoverJournal(frame.context().dataPath, &frame))
      showUndone(frame, *undone);
    job(frame);
    // A job that simply returns has finished: it goes back to the menu like any other.
    frame.returnToMenu();
  } catch (const ReturnToMenu&) {
    return kExitMenu;
  } catch (const ScriptExhausted&) {
    errors += "key script ran out while the program waited for a key\n";
    return kExitScriptRanOut;
  } catch (const DataError& e) {
    return fatal(e.code(), e.line(), e.what(), e.sourceFile());
  } catch (const IoError& e) {
    if (isRecoverable(e.code())) {
      // Only the user's "abandon" at the retry lets a recoverable error get this far.
      backToMenu();
      return kExitMenu;
    }
    return fatal(e.code(), e.line(), e.what(), e.sourceFile());
  } catch (const std::exception& e) {
    return fatal(kErrInternal, 0, e.what(), nullptr);
  }
  return kExitMenu;
}

HeadlessResult runHeadless(const MenuContext& context, const std::string& keyScript,
                           const std::function<void(Frame&)>& job) {
  // Starting as refused with the caller's context lets a malformed script return early with the
  // context unchanged.
  HeadlessResult result{kExitRefused, "", 0};
  result.context = context;
  std::vector<ScriptKey> keys;
  try {
    keys = parseKeyScript(keyScript, context.keys);
  } catch (const KeyScriptError& e) {
    result.errors = std::string("malformed key script: ") + e.what() + "\n";
    return result;
  }
  HeadlessTerminal terminal(std::move(keys));
  Frame frame(context, terminal);
  // No errorScreen is passed, so after a fatal error result.screen holds whatever the frame showed
  // last, unlike the screen file of runProgram().
  result.status = runJob(frame, job, result.errors);
  result.screen = frame.screen().text();
  result.bells = terminal.bells();
  result.context = frame.context();
  // Keys left over are formatted with a closing line break. It is trimmed so that tests can
  // compare the bare keys.
  result.keysLeft = formatKeyScript(terminal.remainingKeys(), context.keys);
  while (!result.keysLeft.empty() && result.keysLeft.back() == '\n') result.keysLeft.pop_back();
  return result;
}

int runProgram(int argc, char** argv, std::string_view programName,
               const std::function<void(Frame&)>& job) {
  Options opt;
  if (auto bad = parseOptions(argc, argv, opt)) {
    std::cerr << programName << ": " << *bad << "\n\n" << usage(programName);
    return kExitRefused;
  }
  if (opt.help) {
    std::cout << usage(programName);
    return kExitMenu;
  }

  MenuContext original;
  try {
    original = loadContext(opt.context);
  } catch (const ContextError& e) {
    std::cerr << programName << ": " << e.what() << '\n';
    return kExitRefused;
  }
  MenuContext context = original;
  if (opt.function) context.functionNumber = *opt.function;
  context.passwordFile = context.passwordFileBeside(opt.context);
  if (auto problem = dataPathProblem(context.dataPath)) {
    std::cerr << programName << ": " << opt.context << ": " << *problem << '\n';
    return kExitRefused;
  }

  // The station's work files are this run's alone for the whole run.
  std::optional<StationLock> station;
  try {
    station.emplace(context.dataPath, context.stationNumber, context.stationSuffix(),
                    opt.stationLock);
  } catch (const std::exception& e) {
    std::cerr << programName << ": " << e.what() << '\n';
    return kExitRefused;
  }

  // A signal removes the run's work files as a normal end does (a real terminal's
  // own handler does the same and gives the terminal back).
  installSignalCleanup();
  auto run = openRunTerminal(programName, opt.keys, context.keys);
  if (!run) return kExitRefused;
  HeadlessTerminal* headless = run->headless;

  std::string errors;
  int status = kExitFatal;
  std::string screenText;
  MenuContext handedBack = context;
  {
    Frame frame(context, *run->terminal);
    // A signal held while an update wrote ends the program once the update has ended:
    // the screen says first how it ended.
    setHeldSignalNotice([&](const std::string& notice) {
      frame.writeAt(2200, blanks(79));
      frame.writeHighlightAt(2200, notice);
      frame.terminal().present(frame.screen());
      if (opt.screen) writeTextFile(*opt.screen, frame.screen().text());
    });
    struct NoticeOff {
      ~NoticeOff() { setHeldSignalNotice(nullptr); }
    } noticeOff;
    std::string errorScreen;
    status = runJob(frame, job, errors, &errorScreen, programName);
    // After a fatal error the screen worth keeping is the error screen, not the
    // "...RELOADING MENU..." that followed it.
    screenText = errorScreen.empty() ? frame.screen().text() : errorScreen;
    handedBack = frame.context();
  }
  std::vector<ScriptKey> keysLeft;
  if (headless != nullptr) keysLeft = headless->remainingKeys();
  run->terminal.reset();  // the terminal is the shell's again before anything is said

  if (status == kExitMenu || status == kExitFatal) {
    try {
      saveContextChanges(opt.context, original, handedBack);
    } catch (const std::exception& e) {
      errors += std::string(e.what()) + "\n";
      status = kExitFatal;
    }
  }
  if (opt.screen && !writeTextFile(*opt.screen, screenText)) {
    errors += *opt.screen + ": cannot write the screen (" + std::strerror(errno) + ")\n";
    if (status == kExitMenu) status = kExitFatal;
  }
  if (opt.keysOut && !writeTextFile(*opt.keysOut, formatKeyScript(keysLeft, context.keys))) {
    errors += *opt.keysOut + ": cannot write the keys left over (" + std::strerror(errno) + ")\n";
    if (status == kExitMenu) status = kExitFatal;
  }
  printErrors(programName, errors);
  return status;
}

}  // namespace korva
