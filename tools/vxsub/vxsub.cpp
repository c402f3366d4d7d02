// vxsub, the menu: lists the selections, starts the chosen program with this station's
// menu context and takes back what the program changed.
//
// The programs are found beside vxsub's own binary. Before a program runs, the menu
// writes the program's context file (the config with stationNumber and functionNumber
// set) as "qzmenu" + station suffix + ".ini" into a folder of its own, made for this
// run of the menu and readable by its owner only; after the program ends it reads back
// lastClientNumber, keeps it in the config file, and removes the context file. The
// folder is private to the run, not the data directory. The menu holds its station's
// lock (data/netlock.h) from start to end and hands it to the program it starts, so a
// second menu or program of the station is refused while this one runs. SIGHUP or
// SIGTERM ends the running program and removes the folder before the menu ends
// (data/signal_cleanup.h). On a terminal the menu
// gives the terminal to the program while it runs. Headless (--keys), the program gets
// the keys not yet used through a key script file and hands back the ones it left, so
// one script drives the menu and the programs.
//
// Passwords: the password file is vxuser.com in the folder of the config file (or the
// config's passwordFile), read before every start. When it holds a system password,
// every selection asks for a password before its program starts. The system password
// opens every selection; a user password opens the selections whose menu flag
// (README: the twelve flags and the selections) it holds; password security opens
// only with the system password. A file that is there but cannot be read or is
// damaged opens nothing, and so does a missing file while the config still holds a
// system password. The system password reaches a program only in its private
// context; what is typed is never shown, logged or kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/audit.h"
#include "data/netlock.h"
#include "data/password_file.h"
#include "data/signal_cleanup.h"
#include "data/transaction.h"
#include "runtime/context.h"
#include "runtime/frame.h"
#include "runtime/program.h"
#include "runtime/terminal.h"

namespace fs = std::filesystem;
using namespace korva;

namespace {

struct Selection {
  std::string text;
  const char* program;
  int function;
  int flag;  // the menu flag (1-12) of the password file that opens it; 0: the system password only
};

std::vector<Selection> selections(const MenuContext& c) {
  return {
      {"CASH RECEIPTS REPORT", "vxrecwud", 1, 9},
      {"WRITE-UP/WRITE-DOWN REPORT", "vxrecwud", 2, 10},
      {upper(c.timekeeperLabel) + " STATUS REPORT", "vxemstat", 1, 10},
      {"AGED WORK-IN-PROCESS REPORT", "vxwipage", 1, 6},
      {"REVERSE PAYMENT", "vxrevpym", 1, 4},
      {"CHANGE RECEIPT ALLOCATIONS", "vxedpymt", 1, 4},
      {"TRANSFER TRANSACTIONS", "vxtransf", 1, 12},
      {upper(c.clientLabel) + " RATES", "vxclrate", 1, 1},
      {upper(c.clientLabel) + " RATE REPORT", "vxclrate", 2, 2},
      {"BILLING STATEMENT OPTIONS", "vxselpas", 1, 1},
      {"PASSWORD SECURITY", "vxselpas", 2, 0},
  };
}

constexpr int kMessageCode = 2200;
constexpr int kDetailCode = 2300;  // the file and the reason of a password file refused
constexpr int kPromptCode = 1920;
constexpr int kPasswordCode = 2020;
const std::string kPrompt = "SELECTION (1-11), ESC TO LEAVE:";

const char* const kUsage =
    "Usage: vxsub [--config FILE] [--station N] [--keys FILE|-] [--screen FILE]\n"
    "       vxsub --help | --version\n"
    "\n"
    "The KORVA menu: lists the selections and starts the chosen program, which is\n"
    "looked for in the folder of vxsub itself.\n"
    "\n"
    "  --config FILE   the menu context of this installation (default ./korva.ini);\n"
    "                  its dataPath names the data directory\n"
    "  --station N     this terminal's station number (overrides stationNumber); it\n"
    "                  names the station's work files in the data directory, so\n"
    "                  stations sharing one data directory stay apart\n"
    "  --keys FILE|-   run without a terminal, typing the keys of a key script (- =\n"
    "                  standard input); the programs started get the keys the menu has\n"
    "                  not used, and the menu goes on with the keys they leave\n"
    "  --screen FILE   write the last screen as text to FILE when the menu ends; when a\n"
    "                  program's key script ran out, that program's last screen\n"
    "  -h, --help      show this text\n"
    "  --version       show the name and version\n"
    "\n"
    "Key scripts are those of the programs (see any program's --help).\n"
    "\n"
    "One station number is one terminal: a second menu or a program started with the\n"
    "station number of a running menu or program on the same data directory is\n"
    "refused.\n"
    "\n"
    "Exit status: 0 the menu was left with Esc, 1 an error of the menu or of a program\n"
    "it started (the menu itself goes on), 2 refused before the start (arguments,\n"
    "config, key script, station in use, no terminal), 3 the key script ran out while\n"
    "the menu or a program waited for a key.\n";

struct Options {
  std::string config = "korva.ini";
  std::optional<int> station;
  std::optional<std::string> keys;
  std::optional<std::string> screen;
  bool help = false;
};

std::optional<std::string> parseOptions(int argc, char** argv, Options& opt) {
  return readOptions(
      argc, argv, {"--config", "--station", "--keys", "--screen"}, opt.help,
      [&](const std::string& arg, const std::string& v) -> std::optional<std::string> {
        if (arg == "--config") {
          opt.config = v;
        } else if (arg == "--station") {
          opt.station = wholeNumber(v, 0, 32767);
          if (!opt.station)
            return "--station needs a whole number from 0 to 32767, not \"" + v + "\"";
        } else if (arg == "--keys") {
          opt.keys = v;
        } else {
          opt.screen = v;
        }
        return std::nullopt;
      });
}

std::string ownFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return self.parent_path().string();
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A private folder (mode 0700) for the context and key files handed to and from the
// programs; removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "vxsub-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error(std::string("cannot make a scratch folder (") +
                               std::strerror(errno) + ")");
    path_ = pattern;
    removeOnSignal(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    keepOnSignal(path_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  // A file of the folder, removed with it on a signal.
  std::string file(const std::string& name) const {
    std::string path = (path_ / name).string();
    removeOnSignal(path);
    return path;
  }

 private:
  fs::path path_;
};

// How a program ended: its exit status, or -1 with the signal that stopped it.
struct ChildEnd {
  int status = -1;
  int signal = 0;
};

// `inherited`: a descriptor the program gets across exec (the station lock).
ChildEnd runChild(const std::string& path, const std::vector<std::string>& args, int inherited) {
  std::vector<char*> argv;
  std::vector<std::string> owned = args;
  std::string prog = path;
  argv.push_back(prog.data());
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Like system(): Ctrl+C belongs to the program while it runs, not to the menu.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction oldInt {
  }, oldQuit{};
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  // Ctrl+Z stops the program, and once it has (its screen given back to the shell) the
  // menu stops itself, so the shell's "Stopped" stands on the shell's screen; fg
  // continues both, and the menu, whose screen is the program's meanwhile, only waits,
  // drawing nothing (its curses handler would redraw the menu over the program).
  struct sigaction oldStop {};
  ::sigaction(SIGTSTP, &ignore, &oldStop);

  std::cout.flush();
  std::cerr.flush();
  pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGTSTP, SIG_DFL);
    if (inherited >= 0) ::fcntl(inherited, F_SETFD, 0);
    ::execv(prog.c_str(), argv.data());
    _exit(127);
  }
  ChildEnd end;
  if (pid > 0) {
    endOnSignal(pid);
    int wstatus = 0;
    pid_t r = 0;
    for (;;) {
      r = ::waitpid(pid, &wstatus, WUNTRACED);
      if (r < 0 && errno == EINTR) continue;
      if (r == pid && WIFSTOPPED(wstatus)) {
        std::signal(SIGTSTP, SIG_DFL);
        ::raise(SIGTSTP);  // stopped here until continued
        ::sigaction(SIGTSTP, &ignore, nullptr);
        continue;
      }
      break;
    }
    endOnSignal(0);
    if (r == pid && WIFEXITED(wstatus)) end.status = WEXITSTATUS(wstatus);
    if (r == pid && WIFSIGNALED(wstatus)) end.signal = WTERMSIG(wstatus);
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  ::sigaction(SIGTSTP, &oldStop, nullptr);
  if (pid < 0)
    throw std::runtime_error(std::string("cannot start a program (") + std::strerror(errno) + ")");
  return end;
}

class Menu {
 public:
  Menu(const Options& opt, MenuContext config, Terminal& terminal, HeadlessTerminal* headless,
       const StationLock& station)
      : opt_(opt),
        station_(station),
        config_(std::move(config)),
        frame_(config_, terminal),
        headless_(headless),
        folder_(ownFolder()),
        passwordPath_(config_.passwordFileBeside(opt.config)) {}

  // The screen file of a program whose key script ran out, when there is one.
  std::optional<std::string> childScreen;
  // A program started from the menu ended in a fatal error: the menu's own status is
  // then 1, so an unattended run shows that something failed.
  bool programFailed = false;

  // `message` is shown under the first menu.
  int run(std::string message) {
    for (;;) {
      draw(message);
      message.clear();
      detail_.clear();
      std::optional<int> choice = askSelection();
      if (!choice) return kExitMenu;
      const auto list = selections(config_);
      if (*choice < 1 || *choice > static_cast<int>(list.size())) {
        frame_.bell();
        message = "PLEASE ENTER A NUMBER FROM 1 TO " + std::to_string(list.size());
        continue;
      }
      const Selection& s = list[static_cast<std::size_t>(*choice - 1)];
      const std::string path = folder_ + "/" + s.program;
      if (::access(path.c_str(), X_OK) != 0) {
        frame_.bell();
        message = s.text + ": NOT AVAILABLE YET";
        continue;
      }
      std::string systemPassword;
      if (!passwordOpens(s, message, systemPassword)) continue;
      int status = start(s, path, systemPassword, message);
      if (status == kExitScriptRanOut) return status;
    }
  }

 private:
  void draw(const std::string& message) {
    frame_.clearScreen();
    drawBox("< KORVA MENU >");
    const std::string firm = config_.firmName.substr(0, 78);
    frame_.writeHighlightAt(400 + static_cast<int>((80 - firm.size()) / 2), firm);
    const auto list = selections(config_);
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string number = std::to_string(i + 1);
      if (number.size() < 2) number = " " + number;
      frame_.writeAt(600 + 100 * static_cast<int>(i) + 19, number + ") " + list[i].text);
    }
    frame_.writeAt(2400, "STATION " + frame_.context().stationSuffix());
    if (!message.empty()) frame_.writeHighlightAt(kMessageCode, message);
    if (!detail_.empty()) frame_.writeAt(kDetailCode, detail_.substr(0, 79));
  }

  // The double-line title frame of the programs, 78 characters wide on rows 1-2.
  void drawBox(const std::string& title) {
    const int length = static_cast<int>(title.size());
    const int left = (78 - length) / 2 - 2;
    const int right = 74 - length - left;
    frame_.setNormal();
    frame_.locateCode(100);
    frame_.write("\xC9" + std::string(static_cast<std::size_t>(left), '\xCD') + " ");
    frame_.setHighlight();
    frame_.write(title);
    frame_.setNormal();
    frame_.write(" " + std::string(static_cast<std::size_t>(right), '\xCD') + "\xBB");
    frame_.writeAt(200, "\xC8" + std::string(76, '\xCD') + "\xBC");
  }

  // A number of up to two digits; nothing when the user leaves with escape.
  std::optional<int> askSelection() {
    const int field = kPromptCode + static_cast<int>(kPrompt.size()) + 1;
    frame_.writeAt(kPromptCode, kPrompt);
    std::string typed;
    for (;;) {
      frame_.writeHighlightAt(field, padRight(typed, 2));
      frame_.locateCode(field + static_cast<int>(typed.size()));
      Key k = frame_.readKey();
      const KeyCodes& codes = frame_.keys();
      if (k.code == codes.escapeKey || (k.extended() && k.scan == scan::kEnd)) return std::nullopt;
      if (k.code == kIgnoredCode) continue;
      if (k.code == kEnterCode) {
        if (typed.empty()) {
          frame_.bell();
          continue;
        }
        return std::stoi(typed);
      }
      const bool back = k.code == codes.backKey ||
                        (k.extended() && (k.scan == scan::kLeft || k.scan == scan::kDel));
      if (back && !typed.empty()) {
        typed.pop_back();
      } else if (!k.extended() && k.code >= '0' && k.code <= '9' && typed.size() < 2) {
        typed += static_cast<char>(k.code);
      } else {
        frame_.bell();
      }
    }
  }

  // Whether the selection may start: no system password in the password file, or a
  // password typed that opens it. Esc returns to the menu; a wrong password, or one
  // without the selection's flag, gets the same "PASSWORD NOT ACCEPTED" and is asked
  // again. `systemPassword` receives the file's system password.
  bool passwordOpens(const Selection& s, std::string& message, std::string& systemPassword) {
    PasswordFile file;
    try {
      file = readPasswordFile(passwordPath_, config_.passwordOffset);
      if (!file.found && !config_.systemPassword.empty())
        throw PasswordFileError(
            true, passwordPath_ + ": not found, while " + opt_.config + " holds a system password");
    } catch (const PasswordFileError& e) {
      // The menu cannot tell what such a file protects: it opens nothing.
      std::cerr << "vxsub: " << e.what() << '\n';
      frame_.bell();
      message = e.screenMessage();
      detail_ = e.what();
      return false;
    }
    systemPassword = rtrim(file.table.systemPassword);
    if (!file.table.hasSystemPassword()) return true;
    for (;;) {
      std::optional<std::string> typed = askPassword();
      if (!typed) return false;
      const bool opens = opensSelection(file.table, *typed, s.flag);
      std::fill(typed->begin(), typed->end(), ' ');
      if (opens) return true;
      frame_.bell();
      frame_.writeHighlightAt(kMessageCode, padRight("PASSWORD NOT ACCEPTED", 79));
    }
  }

  static bool opensSelection(const PasswordTable& table, const std::string& typed, int flag) {
    if (typed == table.systemPassword) return true;
    if (flag < 1 || flag > kMenuSelections) return false;
    for (const PasswordEntry& e : table.entries)
      if (!e.blank() && e.password == typed && e.access[static_cast<std::size_t>(flag - 1)] == 'Y')
        return true;
    return false;
  }

  // The password as the password file holds it (capitals, 20 characters), typed
  // without being shown; nothing when the user leaves with escape.
  std::optional<std::string> askPassword() {
    const std::string prompt = "PASSWORD:";
    const int field = kPasswordCode + static_cast<int>(prompt.size()) + 1;
    frame_.writeAt(kPasswordCode, prompt);
    std::string typed;
    const auto done = [&](std::optional<std::string> result) {
      frame_.writeAt(kPasswordCode, blanks(prompt.size()));
      std::fill(typed.begin(), typed.end(), ' ');
      return result;
    };
    for (;;) {
      frame_.locateCode(field);
      Key k = frame_.readKey();
      const KeyCodes& codes = frame_.keys();
      if (k.code == codes.escapeKey || (k.extended() && k.scan == scan::kEnd))
        return done(std::nullopt);
      if (k.code == kIgnoredCode) continue;
      if (k.code == kEnterCode) {
        std::string answer = typed;
        for (char& c : answer)
          if (static_cast<unsigned char>(c) > 96) c = static_cast<char>(c - 32);
        answer.resize(kPasswordWidth, ' ');
        return done(answer);
      }
      if (k.code == codes.backKey && !typed.empty()) {
        typed.pop_back();
      } else if (!k.extended() && k.code >= 32 && k.code <= 122 && typed.size() < kPasswordWidth) {
        typed += static_cast<char>(k.code);
      } else {
        frame_.bell();
      }
    }
  }

  int start(const Selection& s, const std::string& path, const std::string& systemPassword,
            std::string& message) {
    MenuContext child = config_;
    child.functionNumber = s.function;
    // The password file's system password, in the run's private context only.
    child.systemPassword = systemPassword;
    child.passwordFile = passwordPath_;
    const std::string contextPath = scratch_.file("qzmenu" + config_.stationSuffix() + ".ini");
    try {
      writeContextFile(contextPath, child);
    } catch (const ContextError& e) {
      frame_.bell();
      message = "CANNOT WRITE " + contextPath;
      std::cerr << "vxsub: " << e.what() << '\n';
      return kExitMenu;
    }

    // The program runs under this menu's station lock.
    std::vector<std::string> args = {"--context",      contextPath,
                                     "--function",     std::to_string(s.function),
                                     "--station-lock", std::to_string(station_.descriptor())};
    std::string keysIn, keysOut, screenOut;
    if (headless_ != nullptr) {
      keysIn = scratch_.file("keys-in");
      keysOut = scratch_.file("keys-out");
      screenOut = scratch_.file("screen");
      std::remove(keysOut.c_str());
      std::remove(screenOut.c_str());
      if (!writeTextFile(keysIn, formatKeyScript(headless_->remainingKeys(), frame_.keys())))
        throw std::runtime_error("cannot hand the keys to " + path);
      args.insert(args.end(), {"--keys", keysIn, "--keys-out", keysOut, "--screen", screenOut});
    }

    frame_.terminal().suspend();
    ChildEnd end = runChild(path, args, station_.descriptor());
    frame_.terminal().resume();

    const std::string name = upper(s.program);
    if (end.status == kExitFatal) programFailed = true;
    if (end.signal != 0) {
      message = name + " WAS STOPPED (SIGNAL " + std::to_string(end.signal) + ")";
    } else if (end.status == kExitRefused) {
      message = name + " COULD NOT START";
    } else if (end.status == 127) {
      message = name + " COULD NOT BE STARTED";
    }

    if (headless_ != nullptr) {
      if (auto left = readFile(keysOut)) {
        try {
          headless_->setKeys(parseKeyScript(*left, frame_.keys()));
        } catch (const KeyScriptError& e) {
          throw std::runtime_error(name + " handed back a malformed key script: " + e.what());
        }
      }
      if (end.status == kExitScriptRanOut) childScreen = readFile(screenOut);
    }
    takeBack(contextPath, child, message);
    if (end.status == kExitScriptRanOut) return kExitScriptRanOut;
    return kExitMenu;
  }

  // Keeps what the program changed in the menu context, in memory and in the config
  // (the system password is not taken back: the password file holds it).
  void takeBack(const std::string& contextPath, const MenuContext& handed, std::string& message) {
    std::optional<MenuContext> back;
    try {
      back = loadContext(contextPath);
    } catch (const ContextError& e) {
      std::cerr << "vxsub: " << e.what() << '\n';
      if (message.empty()) message = "THE PROGRAM'S SETTINGS COULD NOT BE READ BACK";
    }
    std::remove(contextPath.c_str());
    if (!back) return;
    MenuContext now = config_;
    if (back->lastClientNumber != handed.lastClientNumber)
      now.lastClientNumber = back->lastClientNumber;
    try {
      saveContextChanges(opt_.config, config_, now);
    } catch (const ContextError& e) {
      std::cerr << "vxsub: " << e.what() << '\n';
      if (message.empty()) message = "CANNOT WRITE " + opt_.config;
    }
    config_ = now;
    frame_.context().lastClientNumber = now.lastClientNumber;
  }

  const Options& opt_;
  const StationLock& station_;
  MenuContext config_;
  Frame frame_;
  HeadlessTerminal* headless_;
  std::string folder_;
  std::string passwordPath_;
  std::string detail_;  // a second message line, shown with the next message
  ScratchDir scratch_;

 public:
  const Frame& frame() const { return frame_; }
};

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (auto bad = parseOptions(argc, argv, opt)) {
    std::cerr << "vxsub: " << *bad << "\n\n" << kUsage;
    return kExitRefused;
  }
  if (opt.help) {
    std::cout << kUsage;
    return kExitMenu;
  }
  MenuContext config;
  try {
    config = loadContext(opt.config);
  } catch (const ContextError& e) {
    std::cerr << "vxsub: " << e.what() << '\n';
    return kExitRefused;
  }
  if (opt.station) config.stationNumber = *opt.station;
  if (auto problem = dataPathProblem(config.dataPath)) {
    std::cerr << "vxsub: " << opt.config << ": " << *problem << '\n';
    return kExitRefused;
  }
  // The station is this menu's, and its programs', until the menu ends.
  std::optional<StationLock> station;
  try {
    station.emplace(config.dataPath, config.stationNumber, config.stationSuffix());
  } catch (const std::exception& e) {
    std::cerr << "vxsub: " << e.what() << '\n';
    return kExitRefused;
  }
  // An update left half done by a crash is rolled back before anything is shown; the
  // first menu says so.
  std::string undone;
  try {
    korva::setAuditStation(config.stationNumber);
    korva::setAuditClientDecimals(config.clientNumberDecimals());
    korva::setAuditProgram("vxsub");
    if (const auto update = korva::recoverJournal(config.dataPath))
      undone = korva::undoneNotice(*update);
  } catch (const std::exception& e) {
    std::cerr << "vxsub: " << e.what() << '\n';
    return kExitFatal;
  }

  // A signal ends the program running and removes the private folder (a real
  // terminal's own handler does the same and gives the terminal back).
  installSignalCleanup();
  auto run = openRunTerminal("vxsub", opt.keys, config.keys);
  if (!run) return kExitRefused;
  std::unique_ptr<Terminal>& terminal = run->terminal;
  HeadlessTerminal* headless = run->headless;

  int status = kExitFatal;
  std::string error;
  std::string screenText;
  {
    std::optional<Menu> menu;
    try {
      menu.emplace(opt, config, *terminal, headless, *station);
      status = menu->run(undone);
    } catch (const ScriptExhausted&) {
      error = "key script ran out while the menu waited for a key";
      status = kExitScriptRanOut;
    } catch (const std::exception& e) {
      error = e.what();
      status = kExitFatal;
    }
    if (menu) screenText = menu->childScreen ? *menu->childScreen : menu->frame().screen().text();
    if (menu && menu->programFailed && status == kExitMenu) status = kExitFatal;
  }
  terminal.reset();
  if (!error.empty()) std::cerr << "vxsub: " << error << '\n';
  if (opt.screen && !writeTextFile(*opt.screen, screenText)) {
    std::cerr << "vxsub: " << *opt.screen << ": cannot write the screen\n";
    if (status == kExitMenu) status = kExitFatal;
  }
  return status;
}
