// vxdump's decoding: records built from bytes worked out by hand print the values
// the layout gives them; damaged files are refused with the file and record named.
#include "dump.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "base/amount.h"
#include "base/error.h"
#include "data/layouts.h"
#include "data/recordfile.h"
#include "testing/files.h"

namespace korva::dump {
namespace {

namespace fs = std::filesystem;

using ScratchDir = korva::testing::TempDir;

// Bytes of a record: text pieces and hex bytes, in order.
struct Bytes {
  // Each call appends and returns the object, so a record reads as one chain in layout order; hex
  // takes ints, which spares the casts at the calls.
  std::vector<std::uint8_t> b;
  Bytes& text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& hex(std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
};

// Truncate replaces the whole file, which lets a test damage a record and write it again. Records
// are numbered from 1, and an empty list leaves a file of no bytes.
void writeRecords(const std::string& dir, const std::string& name,
                  const std::vector<std::vector<std::uint8_t>>& records) {
  RecordFile f(dir + name, name, recordLength(name), Access::Truncate);
  long n = 0;
  for (const auto& r : records) f.write(++n, Record(r));
}

std::string dumpText(const std::string& dir, const std::string& name,
                     std::optional<long> only = std::nullopt) {
  std::ostringstream out;
  // Errors from dumpFile pass through, which the tests of damaged files count on.
  dumpFile(dir, name, only, Settings{}, [&](const Node& n) { printText(out, n); });
  return out.str();
}

// Fee of client 123.01: 1.50 hours at 10.00, billed at 16.00; its description starts
// at record 2. MBF doubles by hand: 12301 = 0.11000000001101b x 2^14 -> 34 40 8E;
// 150 -> 16 88; 1600 = 0.11001b x 2^11 -> 48 8B; 1000 = 0.1111101b x 2^10 -> 7A 8A;
// 2 = 0.1b x 2^2 -> 00 82.
std::vector<std::uint8_t> handFee() {
  // MBF is stored low byte first with the exponent plus 128 last, and the leading 1 of the
  // mantissa is not stored, its bit being the sign. So 150 = 0.10010110b x 2^8 has the mantissa
  // byte 96 (hex), stored as 16, then 88. The pieces add up to 74 bytes. Tests below change single
  // bytes by offset, timekeeperNumber starting at 8 and transCode at 19, so a piece of another
  // length would shift them.
  Bytes r;
  r.hex({0, 0, 0, 0, 0, 0x34, 0x40, 0x8E})  // clientNumber
      .text("  5")                          // timekeeperNumber
      .text("031526")                       // entryDate
      .text(" 1")                           // billCode, rcCode
      .text("  7")                          // transCode
      .text("0")                            // feeKind
      .hex({0, 0, 0, 0, 0, 0, 0x16, 0x88})  // hours
      .hex({0, 0, 0, 0, 0, 0, 0x48, 0x8B})  // amount
      .text(" 0")                           // entryStatus, tCode
      .hex({0, 0, 0, 0, 0, 0, 0x7A, 0x8A})  // rate
      .text("  3")                          // feeCategory
      .zeros(8)                             // nextFee
      .hex({0, 0, 0, 0, 0, 0, 0, 0x82})     // firstFeeDesc
      .zeros(4)                             // transferClientRecord
      .text("  ");                          // transferredFlag, unused
  return r.b;
}

TEST(DumpFormat, FeeRecordPrintsItsFieldsByName) {
  ScratchDir d;
  const auto fee = handFee();
  // A piece of the wrong length is caught here, before it shows up as shifted values.
  ASSERT_EQ(fee.size(), 74u);
  writeRecords(d.dataPath(), "qzfee.dta", {fee});
  // Numbers kept as text lose their blanks ("  5" prints 5) while text fields keep theirs in
  // quotes. The last byte of the record is unused and has no line.
  EXPECT_EQ(dumpText(d.dataPath(), "qzfee.dta"),
            "qzfee.dta record 1\n"
            "  clientNumber             123.01\n"
            "  timekeeperNumber         5\n"
            "  entryDate                \"031526\"\n"
            "  billCode                 \" \"\n"
            "  rcCode                   \"1\"\n"
            "  transCode                7\n"
            "  feeKind                  \"0\"\n"
            "  hours                    1.50\n"
            "  amount                   16.00\n"
            "  entryStatus              \" \"\n"
            "  tCode                    \"0\"\n"
            "  rate                     10.00\n"
            "  feeCategory              3\n"
            "  nextFee                  0\n"
            "  firstFeeDesc             2\n"
            "  transferClientRecord     0\n"
            "  transferredFlag          \" \"\n");
}

TEST(DumpFormat, JsonCarriesTheSameValues) {
  ScratchDir d;
  // "CE " with 20.00 = 2000 = 0.1111101b x 2^11 -> 7A 8B; next 0.
  writeRecords(d.dataPath(), "qzpymalc.dta",
               {Bytes().text("CE ").hex({0, 0, 0, 0, 0, 0, 0x7A, 0x8B}).zeros(8).b});
  std::ostringstream out;
  dumpFile(d.dataPath(), "qzpymalc.dta", std::nullopt, Settings{},
           [&](const Node& n) { printJson(out, n); });
  // No kind and no children, so both keys are missing. The amount stands bare with its decimals,
  // the code keeps its trailing blank.
  EXPECT_EQ(out.str(),
            "{\"title\":\"qzpymalc.dta record 1\",\"file\":\"qzpymalc.dta\",\"record\":1,"
            "\"fields\":{\"allocationCode\":\"CE "
            "\",\"allocatedAmount\":20.00,\"nextPaymentAllocation\":0}}");
  EXPECT_EQ(jsonString(std::string("A\"\\\x01", 4)), "\"A\\\"\\\\\\u0001\"");
}

TEST(DumpFormat, IndexShowsItsCountersAndEntriesAcrossRecords) {
  ScratchDir d;
  // Header: keyCount 17, clientRecordCount 17, the rest 0; entries 1..17 with keys
  // 100.00 .. 116.00 (stored 10000 ..), entry i pointing at record i.
  Record header(256);
  // Blanks first, since this would wipe the counters written next. Six counters of eight
  // characters make up the 48.
  header.setText(0, 256, "");
  header.setText(0, 48, "      17      17       0       0       0       0");
  std::vector<std::vector<std::uint8_t>> recs{header.bytes()};
  Record block(256);
  for (int i = 1; i <= 17; ++i) {
    // Sixteen entries fill record 2, so entry 17 opens a new block, and entryOffset(17) is the
    // first slot again.
    if (i == 17) {
      recs.push_back(block.bytes());
      block = Record(256);
    }
    const std::size_t at = keyfile::entryOffset(i);
    // The key value takes eight bytes and the record pointer follows. Entry 16 gets 10000 + 1500 =
    // 11500, shown as 115.00.
    block.setWholeDouble(at, 10000 + 100LL * (i - 1));
    block.setPointer(at + 8, i);
  }
  // The other slots of this block stay zero; keyCount 17 keeps them out of the listing.
  recs.push_back(block.bytes());
  writeRecords(d.dataPath(), "qzclient.key", recs);

  const std::string all = dumpText(d.dataPath(), "qzclient.key");
  EXPECT_EQ(all.substr(0, all.find("entry 1\n")),
            "qzclient.key record 1 (header)\n"
            "  keyCount                 17\n"
            "  clientRecordCount        17\n"
            "  feeRecordCount           0\n"
            "  feeDescRecordCount       0\n"
            "  expRecordCount           0\n"
            "  expDescRecordCount       0\n");
  EXPECT_NE(
      all.find("entry 16\n  keyValue                 115.00\n  keyRecord                16\n"),
      std::string::npos);
  // Record 3 holds entry 17 alone.
  EXPECT_EQ(dumpText(d.dataPath(), "qzclient.key", 3),
            "entry 17\n  keyValue                 116.00\n  keyRecord                17\n");
  // A keyCount promising entries the file does not hold is damage.
  header.setText(0, 8, "      40");
  // recs holds a copy of the bytes, so the changed header must be put in again. Entry 40 would be
  // in record 4 and the file has three.
  recs[0] = header.bytes();
  writeRecords(d.dataPath(), "qzclient.key", recs);
  EXPECT_THROW(dumpText(d.dataPath(), "qzclient.key"), DataError);
}

TEST(DumpFormat, LedgerEntriesPrintAsBillOrPayment) {
  // No type is set, and anything that is neither a payment type nor 'W' is a bill.
  LedgerRecord bill;
  bill.setLedgerStatus('P');
  bill.setStatementNumber(12);
  bill.setFeesBilled(8000);
  bill.setFeesDue(3000);
  const Node b = describe("qzledger.dta", bill, 4, Settings{});
  EXPECT_EQ(b.title, "qzledger.dta record 4 (bill)");
  LedgerRecord pay;
  pay.setLedgerEntryType('C');
  pay.setLedgerSubtype("E");
  pay.setPaymentAmount(10000);
  pay.setUnappliedAmount(3000);
  const Node p = describe("qzledger.dta", pay, 5, Settings{});
  EXPECT_EQ(p.title, "qzledger.dta record 5 (payment)");
  auto value = [](const Node& n, const std::string& name) {
    for (const Value& v : n.fields)
      if (v.name == name) return v.text;
    return std::string("<none>");
  };
  EXPECT_EQ(value(b, "feesDue"), "30.00");
  EXPECT_EQ(value(b, "statementNumber"), "12");
  EXPECT_EQ(value(p, "paymentAmount"), "100.00");
  EXPECT_EQ(value(p, "unappliedAmount"), "30.00");
  EXPECT_EQ(value(p, "ledgerSubtype"), "E ");
  // The field table follows the entry type: a payment's node has no feesDue at all, not a zero.
  EXPECT_EQ(value(p, "feesDue"), "<none>");
}

TEST(DumpFormat, ClientIsFollowedThroughAllItsChains) {
  ScratchDir d;
  const std::string dir = d.dataPath();
  ClientRecord c;
  c.setClientNumber(10001);
  c.setFirstFee(1);
  c.setLastFee(1);
  c.setFeeCount(1);
  c.setFirstLedger(1);
  c.setFirstAllocationRecord(1);
  c.setLastAllocationRecord(1);
  writeRecords(dir, "qzclient.dta", {c.bytes()});
  FeeRecord f;
  f.setClientNumber(10001);
  f.setFirstFeeDesc(1);
  writeRecords(dir, "qzfee.dta", {f.bytes()});
  DescriptionLine line;
  line.setDescText("FIRST LINE");
  writeRecords(dir, "qzfdesc1.dta", {line.bytes()});
  // dumpClient opens these even though the client has no costs, so they must exist.
  writeRecords(dir, "qzexp.dta", {});
  writeRecords(dir, "qzedesc1.dta", {});
  LedgerRecord pay;
  pay.setClientNumber(10001);
  pay.setLedgerEntryType('R');
  pay.setFirstPaymentAllocation(1);
  writeRecords(dir, "qzledger.dta", {pay.bytes()});
  PaymentAllocationRecord a;
  a.setAllocationCode("005");
  writeRecords(dir, "qzpymalc.dta", {a.bytes()});
  // The header is record 1, so the client's pointer 1 leads to record 2.
  ReceiptAllocationHeader h;
  h.setAllocationRecordCount(1);
  ReceiptAllocationRecord r;
  r.setClientNumber(10001);
  writeRecords(dir, "qzpymt.dta", {h.bytes(), r.bytes()});

  const auto node = dumpClient(dir, 10001, Settings{});
  ASSERT_TRUE(node.has_value());
  std::ostringstream out;
  printText(out, *node);
  std::string titles;
  std::istringstream lines(out.str());
  // Keeps the title lines with their indentation, which shows what hangs below what; field lines
  // are dropped.
  for (std::string l; std::getline(lines, l);)
    if (l.find(" record ") != std::string::npos) titles += l + "\n";
  EXPECT_EQ(titles,
            "qzclient.dta record 1\n"
            "  qzfee.dta record 1\n"
            "    qzfdesc1.dta record 1\n"
            "  qzledger.dta record 1 (payment)\n"
            "    qzpymalc.dta record 1\n"
            "  qzpymt.dta record 2 (pointer 1)\n");
  EXPECT_FALSE(dumpClient(dir, 10002, Settings{}).has_value());

  // A fee chain that loops back on itself is damage, not an endless listing.
  f.setNextFee(1);
  writeRecords(dir, "qzfee.dta", {f.bytes()});
  EXPECT_THROW(dumpClient(dir, 10001, Settings{}), DataError);
  // So is a ledger pointer past the end of its file.
  f.setNextFee(0);
  // The fee chain is walked before the ledger, so it is mended first; otherwise its error would
  // come again and hide this one.
  writeRecords(dir, "qzfee.dta", {f.bytes()});
  pay.setNextLedger(9);
  writeRecords(dir, "qzledger.dta", {pay.bytes()});
  EXPECT_THROW(dumpClient(dir, 10001, Settings{}), DataError);
}

TEST(DumpFormat, TextWhereANumberBelongsIsDamage) {
  ScratchDir d;
  auto fee = handFee();
  fee[19] = '1';
  fee[20] = 'X';  // transCode "1X7"
  writeRecords(d.dataPath(), "qzfee.dta", {fee});
  try {
    dumpText(d.dataPath(), "qzfee.dta");
    FAIL() << "no error";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("qzfee.dta record 1"), std::string::npos) << e.what();
  }
}

TEST(DumpFormat, NumberTexts) {
  struct Case {
    long long value;
    int decimals;
    const char* text;
  };
  for (const Case& c : {Case{12301, 2, "123.01"}, Case{5, 2, "0.05"}, Case{-150, 2, "-1.50"},
                        Case{0, 2, "0.00"}, Case{12001, 3, "12.001"}, Case{42, 0, "42"}})
    EXPECT_EQ(amountFigure(c.value, c.decimals), c.text);
  EXPECT_EQ(parseClientNumber("100.01", 2), 10001);
  EXPECT_EQ(parseClientNumber("100", 2), 10000);
  EXPECT_EQ(parseClientNumber("100.1", 2), 10010);
  EXPECT_EQ(parseClientNumber("12.001", 3), 12001);
  EXPECT_FALSE(parseClientNumber("100.001", 2));
  EXPECT_FALSE(parseClientNumber("1.0.0", 2));
  EXPECT_FALSE(parseClientNumber("A100", 2));
  EXPECT_FALSE(parseClientNumber("", 2));
}

// Runs the built program through the shell, with its output thrown away. std::system gives a wait
// status, from which the exit code must be taken; -1 marks an end by signal and matches none of
// the statuses expected below.
int run(const std::string& args) {
  const std::string command = std::string(VXDUMP_PATH) + " " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VxdumpCommand, ExitStatus) {
  ScratchDir d;
  writeRecords(d.dataPath(), "qzfee.dta", {handFee()});
  // Status 0 is a dump without errors, 1 a failure met in the data or files, 2 a call that was
  // wrong from the start. A known file that is missing gives 1; a name outside the set gives 2,
  // and so do a missing --dir and a client number with three decimals.
  EXPECT_EQ(run("--dir " + d.dataPath() + " qzfee.dta"), 0);
  EXPECT_EQ(run("--dir " + d.dataPath() + " qzfee.dta --record 1 --json"), 0);
  EXPECT_EQ(run("--dir " + d.dataPath() + " qzfee.dta --record 2"), 1);  // no such record
  EXPECT_EQ(run("--dir " + d.dataPath() + " qzexp.dta"), 1);             // no such file
  EXPECT_EQ(run("--dir " + d.dataPath() + " --client 999.00"), 1);       // no client file
  EXPECT_EQ(run("--dir " + d.dataPath() + " notafile.dta"), 2);
  EXPECT_EQ(run("--dir " + d.dataPath()), 2);
  EXPECT_EQ(run("qzfee.dta"), 2);
  EXPECT_EQ(run("--dir " + d.dataPath() + " --client 1.234"), 2);
  auto fee = handFee();
  fee[8] = 'Q';  // timekeeper "Q 5"
  writeRecords(d.dataPath(), "qzfee.dta", {fee});
  EXPECT_EQ(run("--dir " + d.dataPath() + " qzfee.dta"), 1);
  // Files cut short: a fee file of one record and a half, an empty client index.
  writeRecords(d.dataPath(), "qzfee.dta", {handFee(), handFee()});
  // Two records are 148 bytes; 104 leaves the first whole and 30 bytes of the second.
  std::filesystem::resize_file(d.dataPath() + "qzfee.dta", 74 + 30);
  EXPECT_EQ(run("--dir " + d.dataPath() + " qzfee.dta"), 1);
  // Record 1 can still be dumped alone, as the cut is reported only when the last record is
  // reached or asked for.
  EXPECT_EQ(run("--dir " + d.dataPath() + " qzfee.dta --record 1"), 0);
  EXPECT_EQ(run("--dir " + d.dataPath() + " qzfee.dta --record 2"), 1);
  writeRecords(d.dataPath(), "qzclient.key", {});
  // No header means no keyCount, so dumpFile stops with a DataError.
  EXPECT_EQ(run("--dir " + d.dataPath() + " qzclient.key"), 1);
}

}  // namespace
}  // namespace korva::dump
