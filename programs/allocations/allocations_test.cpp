#include "allocations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/operations.h"
#include "data/transaction_test_support.h"
#include "runtime/editor_test_support.h"
#include "runtime/program.h"
#include "testing/firm.h"

namespace korva::allocations {
namespace {

using Bytes = std::vector<std::uint8_t>;

// MBF doubles worked out by hand: value = 0.1mmm (binary) x 2^(exponent - 128).
const Bytes kZero(8, 0);
// The last byte is the exponent plus 128. The byte before it holds the sign bit and the top seven
// mantissa bits, without the leading 1 that is always implied. Here 0x81 gives 0.1 (binary) x 2^1
// = 1.
const Bytes k1{0, 0, 0, 0, 0, 0, 0x00, 0x81};
const Bytes k2{0, 0, 0, 0, 0, 0, 0x00, 0x82};
const Bytes k4{0, 0, 0, 0, 0, 0, 0x00, 0x83};
// 300 is 100101100 in binary, nine digits, so the exponent is 128 + 9 = 0x89. After the implied
// leading 1 the next seven digits, 0010110, are 0x16.
const Bytes k300{0, 0, 0, 0, 0, 0, 0x16, 0x89};
const Bytes k500{0, 0, 0, 0, 0, 0, 0x7A, 0x89};
const Bytes k800{0, 0, 0, 0, 0, 0, 0x48, 0x8A};
const Bytes k1000{0, 0, 0, 0, 0, 0, 0x7A, 0x8A};
const Bytes k1200{0, 0, 0, 0, 0, 0, 0x16, 0x8B};
// 1500 is 10111011100 in binary. The seven digits after the leading 1 fill the top byte with 0x3B,
// and the remaining 100 starts the byte below it, giving 0x80.
const Bytes k1500{0, 0, 0, 0, 0, 0x80, 0x3B, 0x8B};
const Bytes k3{0, 0, 0, 0, 0, 0, 0x40, 0x82};
// Twice 1500, so the mantissa is the same and only the exponent goes up by one.
const Bytes k3000{0, 0, 0, 0, 0, 0x80, 0x3B, 0x8C};
const Bytes k2000{0, 0, 0, 0, 0, 0, 0x7A, 0x8B};
const Bytes k4000{0, 0, 0, 0, 0, 0, 0x7A, 0x8C};
const Bytes k5200{0, 0, 0, 0, 0, 0x80, 0x22, 0x8D};
const Bytes k10000{0, 0, 0, 0, 0, 0x40, 0x1C, 0x8E};
// Client numbers, hours and amounts are stored as whole hundredths: this is client 123.00.
const Bytes k12300{0, 0, 0, 0, 0, 0x30, 0x40, 0x8E};
const Bytes k15000{0, 0, 0, 0, 0, 0x60, 0x6A, 0x8E};
const Bytes k20200{0, 0, 0, 0, 0, 0xD0, 0x1D, 0x8F};
const Bytes k50000{0, 0, 0, 0, 0, 0x50, 0x43, 0x90};

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// A label and its "########.##" figure 8 columns further on, as the screen holds them.
std::string labelled(const std::string& label, const std::string& figure) {
  // Gives 19 cells: the label filled to 8 and the figure set right in 11. The blank counts are
  // unsigned, so a label may have at most 8 characters and a figure at most 11.
  return label + std::string(8 - label.size(), ' ') + std::string(11 - figure.size(), ' ') + figure;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// --- The editing model -----------------------------------------------------------------

ReceiptAllocationRecord sample() {
  // The figures are hundredths, so 1000 hours means 10.00. HOURS and AMOUNT rise from MTD to YTD
  // to TD, which leaves room on both sides of the limits that the validation test tries.
  ReceiptAllocationRecord r;
  r.setAllocationCode("001");
  r.setMtdHours(1000);
  r.setYtdHours(5000);
  r.setTdHours(20000);
  r.setMtdAmount(800);
  r.setYtdAmount(4000);
  r.setTdAmount(10000);
  r.setProcessedPayments(2000);
  r.setTdPaid(2000);
  // With the next line this fixes the derived PAID row: MTD 2000 - 1500 = 500, YTD 2000 - 500 =
  // 1500, TD 2000.
  r.setPaidAtMonthStart(1500);
  r.setPaidAtYearStart(500);
  return r;
}

TEST(AllocationModel, ChangeCarriesIntoLaterPeriodsAndFeeTotals) {
  struct Case {
    CodeKind kind;
    int row, period;
    long long typed;
    long long mtd, ytd, td;           // the row afterwards
    long long totMtd, totYtd, totTd;  // its totals afterwards (both records summed)
  };
  // First case: 1000 typed as 1200 is a change of 200, carried into YTD and TD. Third: a TD change
  // from 10000 to 9000 has no later period, so MTD and YTD stay. Last: a category record changes
  // by -800 in all periods, but its totals stay at twice the sample.
  const Case cases[] = {
      {CodeKind::Timekeeper, kHours, 0, 1200, 1200, 5200, 20200, 2200, 10200, 40200},
      {CodeKind::Timekeeper, kHours, 1, 6000, 1000, 6000, 21000, 2000, 11000, 41000},
      {CodeKind::Timekeeper, kAmount, 2, 9000, 800, 4000, 9000, 1600, 8000, 19000},
      {CodeKind::Category, kAmount, 0, 0, 0, 3200, 9200, 1600, 8000, 20000},
  };
  for (const auto& c : cases) {
    Allocation a(c.kind, sample(), 1);
    // Added twice so that the totals differ from the record. They must then move once by the
    // change: 2 x 1000 + 200 = 2200 for MTD hours.
    a.addToTotals(sample());
    a.addToTotals(sample());
    a.setCell(c.row, c.period, c.typed);
    EXPECT_EQ(a.value(c.row, 0), c.mtd);
    EXPECT_EQ(a.value(c.row, 1), c.ytd);
    EXPECT_EQ(a.value(c.row, 2), c.td);
    EXPECT_EQ(a.total(c.row, 0), c.totMtd);
    EXPECT_EQ(a.total(c.row, 1), c.totYtd);
    EXPECT_EQ(a.total(c.row, 2), c.totTd);
  }
}

TEST(AllocationModel, Validation) {
  const std::string ytd = "YTD ENTRY IS LESS THAN THE MTD FIGURE";
  const std::string td = "TD ENTRY IS LESS THAN THE YTD FIGURE";
  const std::string paid = "PAID ENTRY IS MORE THAN THE AMOUNT BILLED";
  const Allocation a(CodeKind::Timekeeper, sample(), 1);
  // The sample has MTD amount 800 and YTD hours 5000. One below the limit is refused, the limit
  // itself passes, 0 passes although it is below 800, and MTD has no earlier period to break.
  const struct {
    int row, period;
    long long v;
    std::string message;
  } order[] = {
      {kAmount, 1, 500, ytd}, {kAmount, 1, 0, ""},   {kAmount, 1, 800, ""},
      {kHours, 2, 4999, td},  {kHours, 2, 5000, ""}, {kAmount, 0, 1, ""},
  };
  for (const auto& c : order)
    EXPECT_EQ(a.periodOrderError(c.row, c.period, c.v).value_or(""), c.message)
        << c.row << "/" << c.period << " " << c.v;

  // A negative amount billed uses the other half of the rule: a payment of 1 is refused, while 0
  // still passes.
  ReceiptAllocationRecord negative = sample();
  negative.setTdAmount(-100);
  // For the sample, 10000 was billed: exactly that much passes and 10001 does not. A role accepts
  // 15000 because it has no limit.
  const struct {
    CodeKind kind;
    ReceiptAllocationRecord record;
    long long v;
    std::string message;
  } payments[] = {
      {CodeKind::Timekeeper, sample(), 15000, paid}, {CodeKind::Timekeeper, sample(), 10000, ""},
      {CodeKind::Category, sample(), 10001, paid},   {CodeKind::Role, sample(), 15000, ""},
      {CodeKind::Timekeeper, negative, 1, paid},     {CodeKind::Timekeeper, negative, 0, ""},
  };
  for (const auto& c : payments)
    EXPECT_EQ(Allocation(c.kind, c.record, 1).paymentsError(c.v).value_or(""), c.message) << c.v;

  // tdPaid 12000 stands against 10000 billed. Escape is refused in the YTD and TD cells but not in
  // MTD, and not for a role. The unchanged sample, with 2000 paid, passes.
  ReceiptAllocationRecord overpaid = sample();
  overpaid.setTdPaid(12000);
  const Allocation o(CodeKind::Timekeeper, overpaid, 1);
  EXPECT_FALSE(o.escapeError(0));
  EXPECT_EQ(o.escapeError(1).value_or(""), paid);
  EXPECT_EQ(o.escapeError(2).value_or(""), paid);
  EXPECT_FALSE(Allocation(CodeKind::Role, overpaid, 1).escapeError(2));
  EXPECT_FALSE(a.escapeError(2));
}

TEST(AllocationModel, ProcessedPaymentsMoveThePaidFigures) {
  Allocation a(CodeKind::Timekeeper, sample(), 1);
  a.addToTotals(sample());
  // Paid: MTD 500, YTD 1500, TD 2000.
  a.setPayments(3000);
  // Payments go from 2000 to 3000, a change of 1000. The paid figures at the period starts stay at
  // 1500 and 500, so every PAID cell rises by the same 1000.
  EXPECT_EQ(a.record().tdPaid(), 3000);
  EXPECT_EQ(a.record().processedPayments(), 3000);
  EXPECT_EQ(a.value(kPaid, 0), 1500);
  EXPECT_EQ(a.value(kPaid, 1), 2500);
  EXPECT_EQ(a.value(kPaid, 2), 3000);
  EXPECT_EQ(a.total(kPaid, 0), 1500);
  EXPECT_EQ(a.total(kPaid, 2), 3000);
  // Lowered by more than the month's payments: the month starts at the new tdPaid.
  a.setPayments(1000);
  // A change of -2000 takes tdPaid to 1000, below the month start of 1500. That start comes down
  // to 1000 and MTD paid is 0; the year start of 500 is still below tdPaid, so YTD paid is 1000 -
  // 500 = 500.
  EXPECT_EQ(a.record().tdPaid(), 1000);
  EXPECT_EQ(a.record().paidAtMonthStart(), 1000);
  EXPECT_EQ(a.record().paidAtYearStart(), 500);
  EXPECT_EQ(a.value(kPaid, 0), 0);
  EXPECT_EQ(a.value(kPaid, 1), 500);
  EXPECT_EQ(a.total(kPaid, 0), -500);  // the totals move by the change; shown as 0

  // Nothing was added to these totals, so a 0 after the change shows that a category leaves them
  // alone.
  Allocation category(CodeKind::Category, sample(), 1);
  category.setPayments(3000);
  EXPECT_EQ(category.total(kPaid, 2), 0);
}

TEST(AllocationModel, CategoryWords) {
  const std::pair<const char*, const char*> words[] = {
      {"CE ", "EXPENSES"},
      {"CA", "ADVANCES"},
      {"FC ", "FINANCE CHARGE"},
      {"FT ", "FEE SALES TAX"},
      {"ET ", "EXPENSE SALES TAX"},
      {"AT ", "ADVANCE SALES TAX"},
      {"PR ", ""},
      {"XX ", ""},
      {"005", ""},
  };
  // An empty word in the table stands for "no word", which is what roles, unknown codes and
  // timekeeper numbers must give.
  for (const auto& [code, word] : words) EXPECT_EQ(categoryWord(code).value_or(""), word) << code;
}

// --- The program on a small firm ------------------------------------------------------------

// Timekeepers 1 ANN ARCHER, 2 BOB BAKER, 3 deleted, 4 DAN DOYLE. Clients: record 1 SMITH
// 123.00 (primary 1, secondary 2) with allocations 1 "001", 2 "PR ", 3 "CE "; record 2
// JONES 500.00 (primary 4) with none.
struct Firm {
  Firm() {
    // Only the name and the initials are set, so it is the star at the front of the third name
    // that makes timekeeper 3 a deleted one.
    const char* names[][2] = {
        {"ANN ARCHER", "AA"}, {"BOB BAKER", "BB"}, {"*GONE", "CC"}, {"DAN DOYLE", "DD"}};
    for (int n = 1; n <= 4; ++n) {
      TimekeeperRecord t;
      t.setTimekeeperName(names[n - 1][0]);
      t.setTimekeeperInitials(names[n - 1][1]);
      firm.files.file(FileId::Timekeeper).write(n, t);
    }
    smith = client(12300, "SMITH", "SMITH & CO", 1, 2);
    jones = client(50000, "JONES", "JONES LLP", 4, 0);
    firm.finish();

    // The three appends below must keep their order: the pointers 1, 2 and 3 follow from it, and
    // the tests pass them to `allocation()` as plain numbers.
    ClientRecord c = firm.files.readClient(smith);
    ReceiptAllocationRecord tk = sample();
    // Marks the reserved bytes so that a test can see a save carry them over unchanged.
    tk.setText(pymt::kReserved, pymt::kReservedWidth, std::string(24, 'R'));
    appendReceiptAllocation(firm.files, smith, c, tk);
    ReceiptAllocationRecord pr;
    pr.setAllocationCode("PR ");
    pr.setTdAmount(3000);
    pr.setProcessedPayments(1000);
    pr.setTdPaid(1000);
    // PAID of this record is 1000 - 1000 = 0 for MTD, 1000 - 500 = 500 for YTD and 1000 for TD.
    pr.setPaidAtMonthStart(1000);
    pr.setPaidAtYearStart(500);
    appendReceiptAllocation(firm.files, smith, c, pr);
    ReceiptAllocationRecord ce;
    ce.setAllocationCode("CE ");
    ce.setMtdAmount(800);
    ce.setYtdAmount(4000);
    ce.setTdAmount(5000);
    ce.setProcessedPayments(1000);
    ce.setTdPaid(1000);
    ce.setPaidAtMonthStart(1000);
    ce.setPaidAtYearStart(1000);
    appendReceiptAllocation(firm.files, smith, c, ce);
    // Closed before the program opens the same files itself and before the tests read their bytes.
    firm.files.closeAll();

    context.dataPath = firm.dir.dataPath();
    context.highestTimekeeper = 4;
    context.clientNumberFormat = 7.2;
    context.todayDate = "031524";
  }
  long client(long long number, const char* sort, const char* name, int primary, int secondary) {
    ClientRecord c;
    c.setClientNumber(number);
    c.setSortName(sort);
    c.setClientName(name);
    c.setPrimaryTimekeeper(primary);
    c.setSecondaryTimekeeper(secondary);
    return appendClient(firm.files, c);
  }
  Bytes file(FileId id) const { return testing::fileBytes(firm.path(id)); }
  // Record n of a file as its bytes.
  Bytes record(FileId id, long n, std::size_t length) const {
    const Bytes all = file(id);
    const auto from = static_cast<std::ptrdiff_t>((n - 1) * static_cast<long>(length));
    // A file too short for the record gives an empty result, so the comparison in the test fails
    // instead of reading past the end.
    if (all.size() < static_cast<std::size_t>(from) + length) return {};
    return Bytes(all.begin() + from, all.begin() + from + static_cast<std::ptrdiff_t>(length));
  }
  // The file begins with a header record, so pointer 1 is the second record of the file and
  // pointer 0 gives the header.
  Bytes allocation(long pointer) const {
    return record(FileId::Allocation, pointer + 1, pymt::kLength);
  }
  Bytes clientBytes(long n) const { return record(FileId::Client, n, client::kLength); }

  testing::TestFirm firm;
  MenuContext context;
  long smith = 0;
  long jones = 0;
};

struct Station {
  Station(const MenuContext& ctx, std::string_view keys)
      : terminal(fieldtest::typed(keys)), frame(ctx, terminal) {}
  int run() { return runJob(frame, vxedpymt, errors); }
  // `wait` counts keys from 0 and picks the screen on which that key was awaited. `code` holds the
  // row in its hundreds and the column, from 0, in the rest: 908 is the field in row 9 whose first
  // cell the cursor reports as column 9.
  std::string at(std::size_t wait, int code, int count) const {
    return fieldtest::cellsAt(terminal.shown.at(wait), code, count);
  }
  // Declared before `frame`, whose constructor takes it.
  fieldtest::RecordingTerminal terminal;
  Frame frame;
  std::string errors;
};

// Client SMITH, code "1", MTD hours typed 12, escape in YTD hours, saved, menu.
constexpr const char* kCorrectHours = "123<Enter>1<Enter>12<Enter><Esc>Y<Enter><Esc><Enter>";

TEST(ChangeReceiptAllocations, CorrectionWrittenInPlace) {
  Firm f;
  const Bytes before = f.file(FileId::Allocation);
  const Bytes clientsBefore = f.file(FileId::Client);
  Station s(f.context, kCorrectHours);
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);

  const Bytes expected = cat({k12300, text("001"), k1200, k800, k1500, k5200, k4000, k500, k20200,
                              k10000, k2000, k2000, k2, text(std::string(24, 'R'))});
  EXPECT_EQ(f.allocation(1), expected);
  // Nothing else changed: the header, the other records and the clients.
  const Bytes after = f.file(FileId::Allocation);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 123, before.begin()));
  EXPECT_TRUE(std::equal(after.begin() + 246, after.end(), before.begin() + 246));
  EXPECT_EQ(f.file(FileId::Client), clientsBefore);
  // The audit line names the figures as amounts, like its changes.
  const std::string audit = testing::readFile(f.firm.dir.file("audit.log"));
  EXPECT_NE(audit.find("\"facts\":{\"client\":\"123.00\",\"code\":\"001\",\"allocation\":\"1\","
                       "\"processedPayments\":\"20.00\",\"tdPaid\":\"20.00\"}"),
            std::string::npos)
      << audit;

  // At the escape in YTD hours: the row and its totals (record 1 plus the PR record).
  EXPECT_EQ(s.at(9, 908, 11), "      12.00");
  EXPECT_EQ(s.at(9, 937, 11), "      52.00");
  EXPECT_EQ(s.at(9, 966, 11), "     202.00");
  EXPECT_EQ(s.at(9, 1000, 19), labelled("TOTAL:", "12.00"));
  EXPECT_EQ(s.at(9, 1058, 19), labelled("TOTAL:", "202.00"));
  EXPECT_EQ(s.at(9, 2200, 47), "NOTE: TOTALS DISPLAYED ABOVE ARE CLIENT TOTALS.");
  EXPECT_EQ(s.at(9, 622, 15), "AA   ANN ARCHER");
  // The confirmation waits with its answer field at 2012: row 20, column 13.
  const Screen& confirm = s.terminal.shown.at(10);
  EXPECT_EQ(fieldtest::cellsAt(confirm, 2000, 13), "OK? (Y/N):   ");
  EXPECT_EQ(confirm.cursorRow(), 20);
  EXPECT_EQ(confirm.cursorCol(), 13);
}

// Station 1 types SMITH's "001" MTD hours as 12.00 (10.00 before) and waits at the
// confirmation. Meanwhile station 2, in a process of its own, saves a change of the same
// record. Station 1's save then keeps station 2's change in the cells it did not type
// into: processed payments lowered to 15.00 (tdPaid 15.00 with them), or YTD hours
// raised to 60.00 (TD to 210.00), which the carry of the 2.00 typed raises to 62.00
// and 212.00.
TEST(ChangeReceiptAllocationsStations, CellsNotTypedIntoKeepWhatIsStoredUnderTheLock) {
  const Bytes k6200{0, 0, 0, 0, 0, 0xC0, 0x41, 0x8D};
  const Bytes k21200{0, 0, 0, 0, 0, 0xA0, 0x25, 0x8F};
  const Bytes reserved = text(std::string(24, 'R'));
  const struct {
    const char* other;
    Bytes record;
  } cases[] = {
      {"123<Enter>1<Enter><PgDn><PgDn>15<Enter>Y<Enter><Esc><Enter>",
       cat({k12300, text("001"), k1200, k800, k1500, k5200, k4000, k500, k20200, k10000, k1500,
            k1500, k2, reserved})},
      {"123<Enter>1<Enter><Enter>60<Enter><Esc>Y<Enter><Esc><Enter>",
       cat({k12300, text("001"), k1200, k800, k1500, k6200, k4000, k500, k21200, k10000, k2000,
            k2000, k2, reserved})},
  };
  for (const auto& c : cases) {
    Firm f;
    MenuContext second = f.context;
    second.stationNumber = 2;
    int otherStatus = -1;
    fieldtest::PausingTerminal terminal(
        "123<Enter>1<Enter>12<Enter><Esc>", "Y<Enter><Esc><Enter>", [&] {
          otherStatus = korva::testing::inChild(fault::Plan{}, [&] {
            const HeadlessResult r = runHeadless(second, c.other, vxedpymt);
            if (r.status != kExitMenu || !r.keysLeft.empty()) throw std::runtime_error(r.errors);
          });
        });
    Frame frame(f.context, terminal);
    std::string errors;
    EXPECT_EQ(runJob(frame, vxedpymt, errors), kExitMenu) << errors;
    EXPECT_EQ(terminal.keysLeft(), 0u);
    EXPECT_EQ(otherStatus, 0);
    EXPECT_EQ(f.allocation(1), c.record) << c.other;
  }
}

TEST(ChangeReceiptAllocations, FirstRecordOfAClientIsAppended) {
  Firm f;
  const Bytes header = f.allocation(0);
  const Bytes jonesBefore = f.clientBytes(f.jones);
  Station s(f.context, "500<Enter>4<Enter>3<Enter><Esc>Y<Enter><Esc><Enter>");
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);

  // Header: count text 8 of 4; the rest as it was.
  Bytes expectedHeader = header;
  const Bytes count = text("       4");
  std::copy(count.begin(), count.end(), expectedHeader.begin());
  EXPECT_EQ(f.allocation(0), expectedHeader);
  // Typed 3.00 in MTD hours carries into YTD and TD.
  EXPECT_EQ(f.allocation(4), cat({k50000, text("004"), k300, kZero, kZero, k300, kZero, kZero, k300,
                                  kZero, kZero, kZero, kZero, Bytes(24, 0)}));
  Bytes expectedClient = jonesBefore;
  // The client's first and last allocation pointers lie side by side from byte 658. JONES had no
  // records, so the new one is both.
  const Bytes links = cat({k4, k4});
  std::copy(links.begin(), links.end(), expectedClient.begin() + 658);
  EXPECT_EQ(f.clientBytes(f.jones), expectedClient);
}

TEST(ChangeReceiptAllocations, RecordAppendedAfterExistingOnes) {
  Firm f;
  const Bytes third = f.allocation(3);
  const Bytes smithBefore = f.clientBytes(f.smith);
  Station s(f.context, "123<Enter>2<Enter><Esc>Y<Enter><Esc><Enter>");
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);

  const Bytes header = f.allocation(0);
  EXPECT_EQ(Bytes(header.begin(), header.begin() + 8), text("       4"));
  Bytes linked = third;
  // The pointer to the next record sits behind the 8-byte client number, the 3-byte code and ten
  // 8-byte figures: 8 + 3 + 80 = 91. The former last record must now lead to record 4.
  std::copy(k4.begin(), k4.end(), linked.begin() + 91);
  EXPECT_EQ(f.allocation(3), linked);
  // A save without changes still creates the record.
  EXPECT_EQ(f.allocation(4), cat({k12300, text("002"), Bytes(112, 0)}));
  Bytes expectedClient = smithBefore;
  // The first pointer stays at 1; only the last one moves to 4.
  const Bytes links = cat({k1, k4});
  std::copy(links.begin(), links.end(), expectedClient.begin() + 658);
  EXPECT_EQ(f.clientBytes(f.smith), expectedClient);
}

TEST(ChangeReceiptAllocations, CategoryCodeAndPeriodOrderMessage) {
  Firm f;
  // "ce": AMOUNT MTD kept, YTD 5.00 refused, 0 accepted (TD drops by 40.00), escape in
  // TD, saved.
  Station s(f.context, "123<Enter>ce<Enter><Enter>5<Enter>0<Enter><Esc>Y<Enter><Esc><Enter>");
  // Keys 0 to 6 are the client and the code, so wait 7 is the first cell. Wait 10 follows the
  // refused 5.00 and wait 12 is the TD cell after the accepted 0.
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);

  // The first wait after the code is AMOUNT MTD; no HOURS, TOTAL or NOTE lines.
  const Screen& first = s.terminal.shown.at(7);
  EXPECT_EQ(first.cursorRow(), 12);
  EXPECT_EQ(first.cursorCol(), 9);
  EXPECT_EQ(s.at(7, 613, 3), "CE ");
  EXPECT_EQ(s.at(7, 622, 13), "     EXPENSES");
  EXPECT_EQ(s.at(7, 900, 79), std::string(79, ' '));
  EXPECT_EQ(s.at(7, 1000, 79), std::string(79, ' '));
  EXPECT_EQ(s.at(7, 1300, 79), std::string(79, ' '));
  EXPECT_EQ(s.at(7, 1800, 79), std::string(79, ' '));
  EXPECT_EQ(s.at(7, 2200, 79), std::string(79, ' '));
  EXPECT_EQ(s.at(7, 1700, 19), labelled("PAID:", "0.00"));
  // The refusal, with the previous value shown again.
  EXPECT_EQ(s.at(10, 2000, 57), "** ERROR: YTD ENTRY IS LESS THAN THE MTD FIGURE - REENTER");
  EXPECT_EQ(s.at(10, 1237, 11), "      40.00");
  EXPECT_EQ(s.at(12, 2000, 57), std::string(57, ' '));
  EXPECT_EQ(s.at(12, 1266, 11), "      10.00");

  // The stored YTD amount is 0 under an MTD amount of 800: zero is exempt from the order check. TD
  // is 5000 - 4000 = 1000, and the payment figures are as before.
  EXPECT_EQ(f.allocation(3), cat({k12300, text("CE "), kZero, k800, k1000, kZero, kZero, k1000,
                                  kZero, k1000, k1000, k1000, kZero, Bytes(24, 0)}));
}

TEST(ChangeReceiptAllocations, RoleChangesProcessedPaymentsOnly) {
  Firm f;
  // "pr" resolves to timekeeper 1; 150.00 is accepted although only 30.00 was billed.
  Station s(f.context, "123<Enter>pr<Enter>150<Enter>Y<Enter><Esc><Enter>");
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);

  const Screen& first = s.terminal.shown.at(7);
  EXPECT_EQ(first.cursorRow(), 15);
  EXPECT_EQ(first.cursorCol(), 21);
  EXPECT_EQ(s.at(7, 613, 3), "PR ");
  EXPECT_EQ(s.at(7, 622, 15), "AA   ANN ARCHER");
  EXPECT_EQ(s.at(7, 900, 79), std::string(79, ' '));
  EXPECT_EQ(s.at(7, 1200, 79), std::string(79, ' '));
  // Amount totals: 8.00, 40.00, 130.00 over the "001" and "PR " records.
  const std::string gap(10, ' ');
  EXPECT_EQ(s.at(7, 1300, 77), labelled("TOTAL:", "8.00") + gap + labelled("TOTAL:", "40.00") +
                                   gap + labelled("TOTAL:", "130.00"));
  // At the confirmation every paid figure has risen by 140.00: TD 30.00 + 140.00 = 170.00.
  EXPECT_EQ(s.at(11, 1766, 11), "     150.00");
  EXPECT_EQ(s.at(11, 1866, 11), "     170.00");

  // Payments and tdPaid both rise from 1000 to 15000. The paid figures at month and year start
  // stay at 1000 and 500, so MTD paid is now 14000. The pointer to record 3 is kept.
  EXPECT_EQ(f.allocation(2), cat({k12300, text("PR "), kZero, kZero, k1000, kZero, kZero, k500,
                                  kZero, k3000, k15000, k15000, k3, Bytes(24, 0)}));
}

TEST(ChangeReceiptAllocations, CodesNotOnFile) {
  const struct {
    const char* client;
    const char* code;
  } cases[] = {
      {"123", "3"},                  // deleted timekeeper
      {"123", "9"},                  // above highestTimekeeper
      {"123", "xx"},                 // none of the kinds
      {"123", "0"},  {"123", "or"},  // SMITH has no originating timekeeper
      {"500", "se"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // A new firm for each case, so that the bell count and the unchanged bytes speak for this code
    // alone.
    Firm f;
    const Bytes before = f.file(FileId::Allocation);
    const std::string keys =
        std::string(c.client) + "<Enter>" + c.code + "<Enter><Left><Esc><Enter>";
    Station s(f.context, keys);
    EXPECT_EQ(s.run(), kExitMenu) << s.errors;
    EXPECT_EQ(s.terminal.keysLeft(), 0u);
    // One wait for each character typed plus the two Enters: client "123" and code "3" give 3 + 1
    // + 2 = 6, the first wait after the code was looked up.
    const std::size_t wait = std::string(c.client).size() + std::string(c.code).size() + 2;
    EXPECT_EQ(s.at(wait, 622, 26), "     NOT ON FILE          ");
    EXPECT_EQ(s.terminal.bells(), 1);
    EXPECT_EQ(f.file(FileId::Allocation), before);
  }
}

TEST(ChangeReceiptAllocations, BrowsingTimekeepers) {
  Firm f;
  Station s(f.context, "123<Enter><F4><F4><F4><F4><F3><F3><Enter><Left><Esc><Enter>");
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
  // Wait 5 follows the first F4. F4 steps from 2 to 4, past the deleted 3, and at the end the
  // field keeps 4 with the refusal beside it. The first F3 leaves that display as it is and the
  // second reaches 2.
  const struct {
    std::size_t wait;
    const char* field;
    const char* shown;
  } steps[] = {
      {5, "1  ", "AA   ANN ARCHER           "}, {6, "2  ", "BB   BOB BAKER            "},
      {7, "4  ", "DD   DAN DOYLE            "}, {8, "4  ", "     NOT ON FILE          "},
      {9, "4  ", "     NOT ON FILE          "}, {10, "2  ", "BB   BOB BAKER            "},
  };
  for (const auto& st : steps) {
    EXPECT_EQ(s.at(st.wait, 613, 3), st.field) << st.wait;
    EXPECT_EQ(s.at(st.wait, 622, 26), st.shown) << st.wait;
  }
  // Enter took timekeeper 2: the first cell of a new record is waiting.
  EXPECT_EQ(s.at(11, 908, 11), "       0.00");
  EXPECT_EQ(s.terminal.bells(), 2);
}

TEST(ChangeReceiptAllocations, SeveralCorrectionsInOneRun) {
  Firm f;
  // The hours of "001", then (the client field offering SMITH again) the expenses of
  // "CE": AMOUNT MTD 8.00 becomes 9.00.
  Station s(f.context,
            "123<Enter>1<Enter>12<Enter><Esc>Y<Enter>"
            "<Enter>ce<Enter>9<Enter><Esc>Y<Enter><Esc><Enter>");
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
  const Bytes first = f.allocation(1);
  // Bytes 11 to 18 are the MTD hours, right after the 8-byte client number and the 3-byte code.
  // The second correction in the same run must not have disturbed them.
  EXPECT_EQ(Bytes(first.begin() + 11, first.begin() + 19), k1200);
  const ReceiptAllocationRecord ce(Record(f.allocation(3)));
  // 800 typed as 900 is a change of 100, which takes YTD from 4000 to 4100 and TD from 5000 to
  // 5100.
  EXPECT_EQ(ce.mtdAmount(), 900);
  EXPECT_EQ(ce.ytdAmount(), 4100);
  EXPECT_EQ(ce.tdAmount(), 5100);
}

TEST(ChangeReceiptAllocations, ConfirmationNoKeepsTheValuesAndStartsAgain) {
  Firm f;
  // MTD hours 12, escape, N: the cells start again at MTD hours showing 12.00; escape, Y.
  Station s(f.context, "123<Enter>1<Enter>12<Enter><Esc>N<Enter><Esc>Y<Enter><Esc><Enter>");
  EXPECT_EQ(s.run(), kExitMenu) << s.errors;
  EXPECT_EQ(s.terminal.keysLeft(), 0u);
  // Wait 12 is the first after N and its Enter. The typed 12.00 is still in the model although
  // nothing has been saved, and the cursor is back on the first cell.
  EXPECT_EQ(s.at(12, 908, 11), "      12.00");
  const Screen& again = s.terminal.shown.at(12);
  EXPECT_EQ(again.cursorRow(), 9);
  EXPECT_EQ(again.cursorCol(), 9);
  const Bytes first = f.allocation(1);
  // The hours were not typed a second time, so the final Y saves the value kept through the N.
  EXPECT_EQ(Bytes(first.begin() + 11, first.begin() + 19), k1200);
}

}  // namespace
}  // namespace korva::allocations
