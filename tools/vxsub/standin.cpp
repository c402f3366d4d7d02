// A stand-in for a real program in the menu's tests: copied under a program's name
// (vxclrate, vxselpas ...), it notes how it was started and hands back what it is told.
//
// It logs "NAME function=N station=SS context=PATH" to dataPath + "standin.log", shows
// "STAND-IN NAME FUNCTION N" and reads a line: digits set lastClientNumber, "pw:TEXT"
// sets systemPassword, "fatal" raises a fatal error; Esc returns at once. The line
// "menu" runs the command of STANDIN_SECOND_MENU (another menu, while this program
// runs), logs its status and reads the next line. The line "show" logs the
// systemPassword and passwordFile it was handed; "wait" logs "waiting pid=N" and waits
// for SIGTERM or SIGHUP, then logs "ended by signal N" and ends.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/text.h"
#include "runtime/frame.h"
#include "runtime/program.h"

using namespace korva;

namespace {

int gLog = -1;

extern "C" void endedBySignal(int sig) {
  char line[] = "ended by signal 00\n";
  line[16] = static_cast<char>('0' + sig / 10);
  line[17] = static_cast<char>('0' + sig % 10);
  ssize_t ignored = ::write(gLog, line, sizeof line - 1);
  (void)ignored;
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = upper(std::filesystem::path(argv[0]).filename().string());
  std::string contextPath;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--context") contextPath = argv[i + 1];

  return runProgram(argc, argv, name, [&](Frame& f) {
    MenuContext& c = f.context();
    std::ofstream(c.dataPath + "standin.log", std::ios::app)
        << name << " function=" << c.functionNumber << " station=" << c.stationSuffix()
        << " context=" << contextPath << '\n';
    f.clearScreen();
    f.writeHighlightAt(300, "STAND-IN " + name + " FUNCTION " + std::to_string(c.functionNumber));
    std::string typed;
    for (;;) {
      Key k = f.readKey();
      if (k.code == f.keys().escapeKey) f.returnToMenu();
      if (k.code == kEnterCode && typed == "menu") {
        const char* command = std::getenv("STANDIN_SECOND_MENU");
        const int status = command != nullptr ? std::system(command) : -1;
        std::ofstream(c.dataPath + "standin.log", std::ios::app)
            << "second menu status=" << status << '\n';
        typed.clear();
        continue;
      }
      if (k.code == kEnterCode && typed == "show") {
        std::ofstream(c.dataPath + "standin.log", std::ios::app)
            << "systemPassword=" << c.systemPassword << " passwordFile=" << c.passwordFile << '\n';
        typed.clear();
        continue;
      }
      if (k.code == kEnterCode && typed == "wait") {
        gLog = ::open((c.dataPath + "standin.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        std::signal(SIGTERM, endedBySignal);
        std::signal(SIGHUP, endedBySignal);
        std::ofstream(c.dataPath + "standin.log", std::ios::app)
            << "waiting pid=" << ::getpid() << '\n';
        for (;;) ::pause();
      }
      if (k.code == kEnterCode) break;
      typed += static_cast<char>(k.code);
      f.writeAt(500, typed);
    }
    if (typed == "fatal") throw IoError(kErrFileNotFound, "stand-in fatal error");
    if (typed.starts_with("pw:")) {
      c.systemPassword = typed.substr(3);
    } else if (!typed.empty()) {
      c.lastClientNumber = std::stod(typed);
    }
    f.returnToMenu();
  });
}
