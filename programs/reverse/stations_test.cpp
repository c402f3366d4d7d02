// The program as the stations run it: separate processes on one data directory.
// Two stations reversing payments of the same client at the same time both land in
// full; a list left behind by a run that did not end is settled against the ledger
// and offered with the new blocks.
#include <gtest/gtest.h>

#include "check/check.h"
#include "station_process.h"

namespace korva::reverse {
namespace {

using testing::finish;
using testing::Firm;
using testing::Line;
using testing::startStation;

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
    payments.push_back(
        firm.payment(c, {.amount = 1000, .applyTo = s, .allocations = {{"PR ", 1000}}}));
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

  FileSet files =
      openFileSet(firm.dir.dataPath(), {FileId::Ledger, FileId::Allocation}, Access::ReadOnly);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(LedgerRecord(files.file(FileId::Ledger).read(payments[i])).ledgerStatus(), 'D') << i;
    EXPECT_EQ(LedgerRecord(files.file(FileId::Ledger).read(bills[i])).feesDue(), 5000) << i;
  }
  EXPECT_EQ(ReceiptAllocationRecord(files.file(FileId::Allocation).read(pr)).processedPayments(),
            90000);
  for (const check::Finding& f : check::checkDataSet(firm.dir.dataPath()).findings)
    ADD_FAILURE() << f.line();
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
    EXPECT_EQ(finish(startStation(firm, 1, saveList("LIST.TXT"))), 0);
    const std::string heading = Line()
                                    .at(1, "KORVA REVERSE PAYMENT VERIFICATION LIST:   03/15/24")
                                    .at(73, "PAGE: 1")
                                    .str() +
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
