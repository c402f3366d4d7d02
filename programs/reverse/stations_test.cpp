// The program as the stations run it: separate processes on one data directory.
// Two stations reversing payments of the same client at the same time both land in
// full; a list left behind by a run that did not end is settled against the ledger
// and offered with the new blocks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "firm_fixture.h"
#include "runtime/context.h"

extern char** environ;

namespace korva::reverse {
namespace {

using testing::Firm;
using testing::Line;

pid_t start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return err == 0 ? pid : -1;
}

int finish(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts vxrevpym for `station` with the keys given; returns its process.
pid_t startStation(Firm& firm, int station, const std::string& keys) {
  MenuContext ctx = firm.context;
  ctx.stationNumber = station;
  const std::string n = std::to_string(station);
  writeContextFile(firm.dir.file("station" + n + ".ini"), ctx);
  korva::testing::writeFile(firm.dir.file("station" + n + ".keys"), keys);
  return start({VXREVPYM_PATH, "--context", firm.dir.file("station" + n + ".ini"), "--keys",
                firm.dir.file("station" + n + ".keys")});
}

std::string saveList(const std::string& name) {
  return "<Esc><Enter>S<Enter>" + name + "<Enter>N<Enter><Enter><Enter><Enter><Enter>";
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Ten bills, each followed by a payment of 10.00 in fees applied to it; every
// payment lowers the same receipt allocation record.
TEST(Stations, TwoStationsReversePaymentsOfOneClient) {
  Firm firm;
  const long c = firm.client(10000, "ACME TOOLS");
  std::vector<long> bills, payments;
  for (long s = 1; s <= 10; ++s) {
    bills.push_back(firm.bill(c, s, {.feesBilled = 5000, .feesDue = 4000}));
    payments.push_back(firm.payment(c, {.amount = 1000, .applyTo = s, .allocations = {{"PR ", 1000}}}));
  }
  const long pr = firm.receipt(c, "PR ", 100000);

  std::string one = "100<Enter>", two = "100<Enter>";
  for (int i = 0; i < 5; ++i) {
    one += (i ? "<Enter>" : "") + std::to_string(2 * i + 2) + "<Enter>Y<Enter>";
    two += (i ? "<Enter>" : "") + std::to_string(2 * i + 12) + "<Enter>Y<Enter>";
  }
  const pid_t a = startStation(firm, 1, one + saveList("ONE.TXT"));
  const pid_t b = startStation(firm, 2, two + saveList("TWO.TXT"));
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(finish(a), 0);
  EXPECT_EQ(finish(b), 0);

  FileSet files = openFileSet(firm.dir.dataPath(), {FileId::Ledger, FileId::Allocation},
                              Access::ReadOnly);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(LedgerRecord(files.file(FileId::Ledger).read(payments[i])).ledgerStatus(), 'D') << i;
    EXPECT_EQ(LedgerRecord(files.file(FileId::Ledger).read(bills[i])).feesDue(), 5000) << i;
  }
  EXPECT_EQ(ReceiptAllocationRecord(files.file(FileId::Allocation).read(pr)).processedPayments(),
            90000);
  EXPECT_EQ(count(korva::testing::readFile(firm.dir.file("ONE.TXT")), "TOTAL APPLIED"), 5u);
  EXPECT_EQ(count(korva::testing::readFile(firm.dir.file("TWO.TXT")), "TOTAL APPLIED"), 5u);
}

// A list left by a run that did not end: its last block was noted as pending. The
// block stays when the ledger shows its payment deleted, and is cut off when not.
TEST(Stations, LeftBehindListIsSettledAndOffered) {
  for (const char status : {'D', 'P'}) {
    Firm firm;
    const long c = firm.client(10000, "ACME TOOLS");
    const long pay = firm.payment(c, {.amount = 1000, .unapplied = 1000}, status);
    const std::string earlier = "EARLIER BLOCK\n\n\n";
    const std::string pending = "PENDING BLOCK\n\n\n";
    korva::testing::writeFile(firm.dir.file("qzpver01.dta"), earlier + pending);
    korva::testing::writeFile(firm.dir.file("qzpver01.pnd"),
                              std::to_string(earlier.size()) + " " + std::to_string(pay) + "\n");
    writeContextFile(firm.dir.file("station.ini"), firm.context);
    korva::testing::writeFile(firm.dir.file("station.keys"), saveList("LIST.TXT"));
    const pid_t p = start({VXREVPYM_PATH, "--context", firm.dir.file("station.ini"), "--keys",
                           firm.dir.file("station.keys")});
    ASSERT_GT(p, 0);
    EXPECT_EQ(finish(p), 0);
    const std::string heading =
        Line().at(1, "KORVA REVERSE PAYMENT VERIFICATION LIST:   03/15/24").at(73, "PAGE: 1").str() +
        "\n";
    EXPECT_EQ(korva::testing::readFile(firm.dir.file("LIST.TXT")),
              heading + (status == 'D' ? "EARLIER BLOCK\n\n\nPENDING BLOCK\n" : "EARLIER BLOCK\n"))
        << status;
    EXPECT_FALSE(std::filesystem::exists(firm.dir.file("qzpver01.dta")));
    EXPECT_FALSE(std::filesystem::exists(firm.dir.file("qzpver01.pnd")));
  }
}

}  // namespace
}  // namespace korva::reverse
