// The status report started from the menu: the menu program and vxemstat as built,
// run headless on the test firm.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/context.h"
#include "status_firm.h"

namespace korva::status {
namespace {

// Runs the menu with its context file and key script; its exit status.
int runMenu(const std::string& config, const std::string& keys, const std::string& screen) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::string args[] = {VXSUB_BINARY, "--config", config, "--keys", keys, "--screen", screen};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                    args[4].data(), args[5].data(), args[6].data(), nullptr};
    ::execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StatusReportFromTheMenu, SelectionThreeSavesTheReportAndReturnsToTheMenu) {
  testing::Firm firm;
  firm.context.agingDays = {45, 0, 0, 0, 0};
  const std::string config = firm.dir.file("korva.ini");
  writeContextFile(config, firm.context);
  // Selection 3; the secondary summary saved to OUT.TXT; no other report; leave the menu.
  korva::testing::writeFile(firm.dir.file("run.keys"),
                            "3<Enter>S<Enter>OUT.TXT<Enter>N<Enter>N<Enter><Enter><Enter>"
                            "S<Enter>S<Enter><Enter><Enter>Y<Enter>N<Enter><Esc>");
  ASSERT_EQ(runMenu(config, firm.dir.file("run.keys"), firm.dir.file("end.txt")), 0)
      << korva::testing::readFile(firm.dir.file("end.txt"));
  EXPECT_EQ(firm.read("OUT.TXT"), testing::secondarySummary());
}

}  // namespace
}  // namespace korva::status
