// The program as the firm starts it: from the menu (vxsub, which finds vxtransf beside
// itself), in processes of their own, with one key script for the menu and the
// program: a fee moved, then a cost/payment in a second pass, the list saved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "check/check.h"
#include "runtime/context.h"
#include "testing/firm.h"

// Tests a whole session from outside: the firm's data, its context file and a key script go to
// disk, runMenu starts the menu on them, and the test then looks at the exit status, the data
// files and the saved list. Nothing is shared with the programs in memory, so the data is opened
// only after the menu has ended. environ is passed on so that the menu gets the test's own
// environment.
extern char** environ;

namespace korva::transfer {
namespace {

// Returns the exit status, -1 when the process could not be started or waited for, or 128 plus the
// signal number when it was killed, such as 139 for signal 11.
int runMenu(const std::string& config, const std::string& keys) {
  std::vector<std::string> args{VXSUB_PATH, "--config", config, "--keys", keys};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until posix_spawn has
  // returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FromTheMenu, FeesAndThenCostsMovedAndTheListSaved) {
  korva::testing::TestFirm firm;
  const long acme = firm.client({.number = 10000, .name = "ACME TOOLS", .primary = 1});
  const long beta = firm.client({.number = 20000, .name = "BETA BAKERY", .primary = 1});
  firm.fee(acme, {.timekeeper = 1,
                  .date = "030124",
                  .hours = 100,
                  .rate = 10000,
                  .amount = 10000,
                  .status = ' ',
                  .billCode = ' ',
                  .transCode = 1,
                  .more = [](FeeRecord& f) { f.setFeeCategory(1); }});
  firm.cost(
      acme,
      {.date = "030224", .amount = 4500, .status = 'P', .billCode = ' ', .more = [](CostRecord& c) {
         c.setTransCode(1);
       }});
  firm.finish();
  const std::string config = firm.dir.file("korva.ini");
  writeContextFile(config, firm.context);
  // The keys must match the questions one for one. Fees take ten Enters: two each for codes,
  // timekeepers, categories, cut-off questions and references. Costs skip timekeepers and
  // categories and take six. Client 10000 is typed as 100.
  korva::testing::writeFile(
      firm.dir.file("keys.txt"),
      "7<Enter>"                      // TRANSFER TRANSACTIONS
      "100<Enter>200<Enter>F<Enter>"  // fees
      "<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>Y<Enter>OK<Enter>"
      "<Enter><Enter>C<Enter>"  // the same clients, costs
      "<Enter><Enter><Enter><Enter><Enter><Enter>Y<Enter><Esc>"
      "S<Enter>LIST.TXT<Enter>N<Enter>N<Enter><Enter><Enter><Enter>"  // the list saved
      "<Esc>");                                                       // the menu left
  ASSERT_EQ(runMenu(config, firm.dir.file("keys.txt")), 0);
  for (const check::Finding& f : check::checkDataSet(firm.dataPath()).findings)
    ADD_FAILURE() << f.line();

  FileSet files =
      openFileSet(firm.dataPath(), {FileId::Client, FileId::Fee, FileId::Cost}, Access::ReadOnly);
  const ClientRecord b = files.readClient(beta);
  EXPECT_EQ(b.feeCount(), 1);
  EXPECT_EQ(b.costCount(), 1);
  EXPECT_EQ(FeeRecord(files.file(FileId::Fee).read(b.lastFee())).clientNumber(), 20000);
  EXPECT_EQ(CostRecord(files.file(FileId::Cost).read(b.lastCost())).amount(), 4500);
  // Record 1 of each file is the original entry, which stays in place and is marked; the copies
  // were checked above.
  EXPECT_EQ(FeeRecord(files.file(FileId::Fee).read(1)).transferredFlag(), 'Y');
  EXPECT_EQ(CostRecord(files.file(FileId::Cost).read(1)).transferredFlag(), 'Y');
  const std::string list = firm.read("LIST.TXT");
  EXPECT_NE(list.find("COST/PAYMENT"), std::string::npos) << list;
  std::size_t olds = 0;
  // OLD stands on the second line of each block, so counting it counts the entries listed.
  for (std::size_t at = list.find(" OLD"); at != std::string::npos; at = list.find(" OLD", at + 1))
    ++olds;
  EXPECT_EQ(olds, 2u) << "one block per entry moved, in both passes";
  EXPECT_FALSE(std::filesystem::exists(firm.path("qztver01.dta")));
}

}  // namespace
}  // namespace korva::transfer
