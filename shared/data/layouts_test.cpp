/*
 * Pins down how the record classes lay out their stored bytes and how the field tables describe
 * those bytes. The layout tests call typed setters, then compare raw bytes with values encoded by
 * hand, so a setter and getter that share the same mistake cannot hide it. The client test also
 * goes through a real file written by TestFirm, and the others work on records in memory. The
 * later tests check the tables for complete coverage, for decoding to text and for naming what
 * changed between two records. Tests share only the constant encodings and helpers below, so they
 * can run in any order.
 */
#include "data/layouts.h"

#include <gtest/gtest.h>

#include "data/client_rate.h"
#include "data/fileset.h"
#include "testing/firm.h"

namespace korva {
namespace {

using testing::bytesOf;
using testing::fileBytes;
using testing::TestFirm;

// Joins the parts in argument order with nothing between them, so an expected record lists its
// fields in file order and a part of the wrong width shifts everything after it.
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Copies the characters without a terminating zero, so blanks written in the literal count toward
// the field width: text("  5") is three bytes.
std::vector<std::uint8_t> text(std::string_view s) {
  return {s.begin(), s.end()};
}

// MBF doubles worked out by hand (see mbf_test.cpp for the rule):
// 12301 = 0.11000000001101 x 2^14: exponent 0x8E; 12301 x 4 = 0xC034 gives the
// two top mantissa bytes C0 34, the implied bit cleared: 40 34.
const auto k12301 = bytesOf({0, 0, 0, 0, 0, 0x34, 0x40, 0x8E});
// 150 = 0.10010110 x 2^8: exponent 0x88, top mantissa byte 0x96, which becomes 0x16 once the
// implied bit is cleared. As an amount this is 1.50, since amounts and hours are held in
// hundredths.
const auto k150 = bytesOf({0, 0, 0, 0, 0, 0, 0x16, 0x88});
const auto k1234 = bytesOf({0, 0, 0, 0, 0, 0x40, 0x1A, 0x8B});
const auto k1600 = bytesOf({0, 0, 0, 0, 0, 0, 0x48, 0x8B});
const auto k1 = bytesOf({0, 0, 0, 0, 0, 0, 0, 0x81});
// Zero is the all-zero pattern, so a cleared record reads as 0 in its numeric fields.
const auto k0 = bytesOf({0, 0, 0, 0, 0, 0, 0, 0});

TEST(FeeLayout, EveryFieldAtItsOffsetAndTheUnusedByteKept) {
  // Filling with 0xEE rather than 0 shows up a setter that writes too little: bytes it misses stay
  // 0xEE and fail the comparison. The one 0xEE expected is the last byte, offset 73, which no
  // setter may touch.
  FeeRecord f(Record(std::vector<std::uint8_t>(fee::kLength, 0xEE)));
  f.setClientNumber(12301);
  f.setTimekeeperNumber(5);
  f.setEntryDate("031525");
  f.setBillCode('0');
  f.setRcCode('1');
  f.setTransCode(12);
  f.setFeeKind('5');
  f.setHours(150);
  f.setAmount(1234);
  f.setEntryStatus(' ');
  f.setTCode('0');
  f.setRate(1600);
  f.setFeeCategory(3);
  f.setNextFee(1);
  f.setFirstFeeDesc(0);
  // This link is a four-byte single, not a double like the other links here. For 150 it keeps just
  // the top four bytes of k150: 00 00 16 88.
  f.setTransferClientRecord(150);
  f.setTransferredFlag('N');
  auto expected = concat({k12301, text("  5"), text("031525"), text("01"), text(" 12"), text("5"),
                          k150, k1234, text(" 0"), k1600, text("  3"), k1, k0,
                          bytesOf({0, 0, 0x16, 0x88}), text("N"), bytesOf({0xEE})});
  // Asserted first so that a miscounted expectation stops the test here instead of showing up as a
  // confusing byte mismatch.
  ASSERT_EQ(expected.size(), fee::kLength);
  EXPECT_EQ(f.bytes(), expected);
  // Rate 16.00 times 1.50 hours: 1600 x 150 = 240000, divided by 100 gives 2400. The amount of
  // 1234 set above plays no part.
  EXPECT_EQ(f.standardValue(), 2400);
  EXPECT_EQ(f.transferClientRecord(), 150);
}

TEST(CostLayout, EveryFieldAtItsOffset) {
  CostRecord c(Record(std::vector<std::uint8_t>(cost::kLength, 0xEE)));
  c.setClientNumber(12301);
  c.setEntryDate("123125");
  c.setBillCode(' ');
  c.setRcCode('2');
  c.setTransCode(7);
  c.setEntryKind('1');
  c.setAmount(1234);
  c.setEntryStatus('P');
  c.setTCode('0');
  c.setNextCost(0);
  c.setFirstCostDesc(1);
  c.setTransferClientRecord(0);
  c.setTransferredFlag(' ');
  c.setApplyToStatement(10);
  c.setCostType('E');
  c.setBaseAmount(1600);
  // The 0xEE lies inside the record, at offset 56 between the cost type and the base amount, so
  // the setters on both sides must stop short of it.
  auto expected =
      concat({k12301, text("123125"), text(" 2"), text("  7"), text("1"), k1234, text("P0"), k0, k1,
              bytesOf({0, 0, 0, 0}), text(" "), text("  10"), text("E"), bytesOf({0xEE}), k1600});
  ASSERT_EQ(expected.size(), cost::kLength);
  EXPECT_EQ(c.bytes(), expected);
  EXPECT_TRUE(c.isPayment());
}

// A payment reuses byte positions that a bill uses for other figures, so a value set under one
// name can be read under the other. Moving a field in one view alone breaks this pairing.
TEST(LedgerLayout, PaymentViewSharesTheBillsOffsets) {
  LedgerRecord l;
  l.setLedgerEntryType('R');
  l.setProgressFeesApplied(150);
  l.setPaymentAmount(1234);
  l.setUnappliedAmount(1600);
  l.setFirstPaymentAllocation(1);
  l.setApplyToStatement(10);
  auto at = [&](std::size_t off, std::size_t n) {
    return std::vector<std::uint8_t>(l.bytes().begin() + static_cast<long>(off),
                                     l.bytes().begin() + static_cast<long>(off + n));
  };
  EXPECT_EQ(at(33, 1), text("R"));
  EXPECT_EQ(at(41, 4), text("  10"));
  EXPECT_EQ(at(49, 8), k150);
  EXPECT_EQ(at(89, 8), k1234);
  EXPECT_EQ(at(97, 8), k1600);
  EXPECT_EQ(at(226, 8), k1);
  // The bill getters read back what the payment setters stored at 49, 89 and 97. They do not check
  // the entry type first.
  EXPECT_EQ(l.feesBilled(), 150);
  EXPECT_EQ(l.expensesBilled(), 1234);
  EXPECT_EQ(l.expensesDue(), 1600);
  EXPECT_TRUE(l.isPaymentEntry());
  EXPECT_FALSE(l.isBill());

  LedgerRecord bill;
  // Byte 33 holds the entry type in a payment but is the low byte of a double in a bill. 1234
  // encodes with a low byte of 0, which is no payment or adjustment code, so the record still
  // counts as a bill.
  bill.setMbfDouble(33, 1234);  // the uninterpreted doubles: low byte 0
  EXPECT_TRUE(bill.isBill());
  EXPECT_TRUE(bill.fullyPaid());
  // A balance of -1 also makes the bill not fully paid, so the test is for a nonzero balance and
  // not just a positive one.
  bill.setAdvanceTaxDue(-1);
  EXPECT_EQ(bill.bytes()[192], 0x81);
  EXPECT_EQ(bill.bytes()[191], 0x80);  // sign of the single at 189
  EXPECT_FALSE(bill.fullyPaid());
  LedgerRecord adjustment;
  adjustment.setLedgerEntryType('W');
  EXPECT_TRUE(adjustment.isAdjustmentEntry());
  EXPECT_FALSE(adjustment.isBill());
}

TEST(ClientLayout, RewriteKeepsTheBytesThisSystemDoesNotOwn) {
  TestFirm firm;
  // The pattern gives neighbouring bytes different values, so bytes that are shifted, cleared or
  // copied from elsewhere are noticed in the ranges checked at the end.
  std::vector<std::uint8_t> pattern(client::kLength);
  for (std::size_t i = 0; i < pattern.size(); ++i)
    pattern[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // Readable fields where the pattern would be damage.
  auto put = [&](std::size_t off, std::string_view s) {
    std::copy(s.begin(), s.end(), pattern.begin() + static_cast<long>(off));
  };
  for (std::size_t off :
       {client::kNumberNext, client::kNumberPrev, client::kNameNext, client::kNamePrev,
        client::kFirstFee, client::kLastFee, client::kFirstCost, client::kLastCost,
        client::kFirstAllocationRecord, client::kLastAllocationRecord, client::kFirstLedger})
    std::fill(pattern.begin() + static_cast<long>(off),
              pattern.begin() + static_cast<long>(off + 8), 0);
  // The client number takes the first eight bytes and needs a readable value too.
  std::fill(pattern.begin(), pattern.begin() + 8, 0);
  // Three timekeeper numbers of three characters each, side by side: primary 1, secondary 2,
  // originating 3.
  put(411, "  1  2  3");
  put(429, "  4");
  put(648, "    9");
  // A count field of blanks must read as 0 and not as damage.
  put(653, "     ");
  firm.files.writeClient(1, ClientRecord(Record(pattern)));

  // Edits start from the record as read back, because that is what carries the unowned bytes
  // through to the second write.
  ClientRecord c = firm.files.readClient(1);
  EXPECT_EQ(c.secondaryTimekeeper(), 2);
  EXPECT_EQ(c.costCount(), 0);
  c.setClientNumber(12301);
  c.setClientName("ACME WIDGETS");
  c.setSortName("ACME");
  c.setReDescription("GENERAL MATTERS");
  c.setPrimaryTimekeeper(7);
  c.setSecondaryTimekeeper(0);
  c.setOriginatingTimekeeper(12);
  c.setClientCategory(3);
  for (std::size_t i = 0; i < kStatementOptionCount; ++i) c.setOption(i, "Y");
  c.setStatementUpdateMark("UPDATE");
  c.setNumberNext(1);
  c.setNameNext(1);
  c.setFirstFee(1);
  c.setLastAllocationRecord(1);
  c.setFirstLedger(1);
  // The stored count is 9, so this gives 10, right-justified in its five characters as "   10".
  c.setFeeCount(c.feeCount() + 1);
  firm.files.writeClient(1, c);

  auto bytes = fileBytes(firm.path(FileId::Client));
  // One record makes up the whole file, so record 1 starts at file offset 0 and record offsets can
  // index these bytes directly.
  ASSERT_EQ(bytes.size(), client::kLength);
  // Ranges are half-open: {66, 241} covers bytes 66 to 240. A field newly given to a setter must
  // be taken out of these ranges.
  const std::pair<std::size_t, std::size_t> kNotOurs[] = {{66, 241},  {291, 411}, {420, 429},
                                                          {432, 521}, {546, 578}, {682, 710}};
  for (auto [from, to] : kNotOurs)
    for (std::size_t i = from; i < to; ++i) ASSERT_EQ(bytes[i], pattern[i]) << "byte " << i;
  auto field = [&](std::size_t off, std::size_t n) {
    return std::string(bytes.begin() + static_cast<long>(off),
                       bytes.begin() + static_cast<long>(off + n));
  };
  EXPECT_EQ(field(648, 5), "   10");
  EXPECT_EQ(field(411, 9), "  7  0 12");
  EXPECT_EQ(field(429, 3), "  3");
  EXPECT_EQ(field(58, 8), "ACME    ");
  EXPECT_EQ(field(521, 5), "YYYYY");
  EXPECT_EQ(field(526, 3), "Y  ");  // the finance charge is 3 wide
  EXPECT_EQ(field(545, 1), "Y");
  EXPECT_EQ(field(578, 6), "UPDATE");
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8), k12301);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 666, bytes.begin() + 674), k1);
}

TEST(ClientLayout, StatementOptionsCoverBytes521To545InOrder) {
  std::size_t next = client::kStatementOptions;
  // Each option must start where the previous one ended, which rules out gaps, overlaps and
  // reordering together.
  for (const auto& o : kStatementOptions) {
    EXPECT_EQ(o.offset, next) << o.field;
    next += o.width;
  }
  EXPECT_EQ(next, client::kStatementOptions + client::kStatementOptionsWidth);
  EXPECT_STREQ(kStatementOptions[0].code, "PB");
  EXPECT_STREQ(kStatementOptions[5].code, "FC");
  EXPECT_STREQ(kStatementOptions[5].field, "optFinanceCharge");
  EXPECT_EQ(kStatementOptions[5].width, 3u);
  EXPECT_STREQ(kStatementOptions[22].code, "AF");
  EXPECT_EQ(kStatementOptions[22].offset, 545u);
  ClientRecord c;
  // A value shorter than its field is padded with blanks on the right.
  c.setOption(5, "12");
  EXPECT_EQ(c.optFinanceCharge(), "12 ");
  EXPECT_EQ(c.primaryTimekeeper(), 0) << "zero bytes read as timekeeper 0";
}

// Int rounds down, so exact halves go up: 3350 x 1 is 33.5 and gives 34, while 3350 x -25 is
// -837.5 and gives -837. The case of -2400 tells rounding down from cutting off the fraction:
// -2399.5 must become -2400, not -2399.
TEST(FeeLayout, StandardValueIsIntOfRateTimesHoursPlusAHalf) {
  struct Case {
    long long rate, hours, value;
  };
  const Case kCases[] = {{1600, 150, 2400},   {3333, 25, 833},   {3350, 1, 34},
                         {1600, -150, -2400}, {3350, -25, -837}, {3350, -3, -100}};
  for (const auto& c : kCases) {
    FeeRecord f;
    f.setRate(c.rate);
    f.setHours(c.hours);
    EXPECT_EQ(f.standardValue(), c.value) << c.rate << " x " << c.hours;
  }
  // Damaged rates and hours: a product past what 64 bits hold, or a value past any
  // amount (2^53 hundredths), is damage of the fee record, never a wrapped figure.
  const Case kDamaged[] = {{9007199254740991LL, 9007199254740991LL, 0},
                           {-9007199254740991LL, 4611686018427387LL, 0},
                           {900719925474100LL, 1001, 0}};
  for (const auto& c : kDamaged) {
    // Held outside the record so the test can still ask, after the exception, whether the damage
    // was noted. The origin supplies the file name and the record number 17 for the message.
    auto integrity = std::make_shared<Integrity>();
    FeeRecord f(Record(std::vector<std::uint8_t>(fee::kLength, 0),
                       std::make_shared<RecordOrigin>(RecordOrigin{"qzfee.dta", integrity}), 17));
    // Storing the figures stays outside the try block: the setters must accept them, and the error
    // may come only from standardValue.
    f.setRate(c.rate);
    f.setHours(c.hours);
    try {
      (void)f.standardValue();
      ADD_FAILURE() << c.rate << " x " << c.hours;
    } catch (const DataError& e) {
      // rfind with position 0 tests for a prefix, leaving the rest of the message free to change.
      EXPECT_EQ(std::string(e.what()).rfind("qzfee.dta record 17: standard value of rate", 0), 0u)
          << e.what();
    }
    EXPECT_TRUE(integrity->damaged());
  }
  // The largest standard value that is an amount still is one.
  FeeRecord edge;
  edge.setRate(900719925474099LL);
  edge.setHours(1000);
  EXPECT_EQ(edge.standardValue(), 9007199254740990LL);
}

TEST(AllocationLayout, BlankRecordAndCodes) {
  // A blank record is not all zeros: its allocation code is the text "000", between the eight-byte
  // number and the zeroed remainder.
  ReceiptAllocationRecord blank;
  auto expected =
      concat({std::vector<std::uint8_t>(8, 0), text("000"), std::vector<std::uint8_t>(112, 0)});
  EXPECT_EQ(blank.bytes(), expected);
  EXPECT_EQ(timekeeperAllocationCode(5), "005");
  EXPECT_EQ(timekeeperAllocationCode(123), "123");
  struct Case {
    const char* stored;
    const char* wanted;
    bool match;
  };
  // The cases fit a prefix match: trailing blanks of the wanted code are dropped and the rest must
  // open the stored code. Hence "CEX" matches "CE ", but "005" and "5  " differ both ways, as
  // leading zeros count.
  const Case kCases[] = {{"CE ", "CE", true},   {"CE ", "CE ", true}, {"CEX", "CE ", true},
                         {"CA ", "CE ", false}, {"005", "005", true}, {"5  ", "005", false},
                         {"005", "5  ", false}, {"PR ", "PR", true},  {"000", "00 ", true}};
  for (const auto& c : kCases)
    EXPECT_EQ(allocationCodeMatches(c.stored, c.wanted), c.match) << c.stored << " / " << c.wanted;
  // Timekeeper numbers and PR, SE and OR count as fees. "000" does not, although it is all digits,
  // and letter case matters.
  const std::pair<const char*, bool> kFeeCodes[] = {{"005", true},  {"120", true},  {"PR ", true},
                                                    {"SE ", true},  {"OR ", true},  {"CE ", false},
                                                    {"AT ", false}, {"000", false}, {"pr ", false}};
  for (const auto& [code, fee] : kFeeCodes) EXPECT_EQ(isFeeAllocationCode(code), fee) << code;

  ReceiptAllocationRecord r;
  r.setTdPaid(500);
  r.setPaidAtMonthStart(700);
  r.setPaidAtYearStart(200);
  // A period start may not exceed what is paid to date. The month start of 700 drops to 500,
  // leaving 0 for the month; the year start of 200 is already below 500 and stays, leaving 300 for
  // the year.
  r.restorePeriodStarts();
  EXPECT_EQ(r.paidAtMonthStart(), 500);
  EXPECT_EQ(r.paidAtYearStart(), 200);
  EXPECT_EQ(r.ytdPaid(), 300);
  EXPECT_EQ(r.mtdPaid(), 0);
}

// Every record kind of every file: its table starts at 0, runs without gap or overlap
// and ends at the file's record length (the tables built at run time included).
TEST(FieldTables, EveryRecordKindCoversItsWholeRecord) {
  for (std::size_t i = 0; i < kFileIdCount; ++i) {
    const auto id = static_cast<FileId>(i);
    const std::size_t length = fileInfo(id).recordLength;
    // The blank stands for a bill, and the letters select the payment and adjustment tables. Other
    // files ignore the type and are simply checked again.
    for (char ledgerType : {' ', 'R', 'F', 'C', 'W'}) {
      // The table can depend on the record number as well, as in the index file, so the first few
      // numbers are tried.
      for (long number : {1L, 2L, 3L}) {
        Record r(length);
        if (id == FileId::Ledger) r.setCharacter(ledger::kLedgerEntryType, ledgerType);
        const auto fields = recordFields(id, r, number);
        EXPECT_TRUE(checkLayout(fields, length))
            << fileInfo(id).name << " record " << number << " type '" << ledgerType << "'";
        for (const RecordField& f : fields)
          EXPECT_EQ(f.kind == FieldKind::NotUsed, std::string(f.name).empty()) << fileInfo(id).name;
      }
    }
  }
  // The bill keeps its zeroed type byte, which selects the bill table.
  Record bill(ledger::kLength), payment(ledger::kLength), adjustment(ledger::kLength);
  payment.setCharacter(33, 'C');
  adjustment.setCharacter(33, 'W');
  EXPECT_EQ(recordFields(FileId::Ledger, bill, 2).size(), ledger::kBillFields.size());
  EXPECT_EQ(recordFields(FileId::Ledger, payment, 2).size(), ledger::kPaymentFields.size());
  EXPECT_EQ(recordFields(FileId::Ledger, adjustment, 2).size(), ledger::kAdjustmentFields.size());
  EXPECT_EQ(recordFields(FileId::ClientKey, bill, 3).size(), 32u);
  EXPECT_EQ(fileIdByName("qzexp.dta"), FileId::Cost);
  // This name gives an empty result, not an exception.
  EXPECT_FALSE(fileIdByName("qzledg01.dta"));
}

TEST(FieldTables, FieldTextDecodesEachKind) {
  struct Case {
    FieldKind kind;
    std::vector<std::uint8_t> bytes;
    int decimals;
    const char* text;
  };
  // Bytes 0x40, 0x81 encode 1.5: as an Amount that is one and a half hundredths, so "0.015", while
  // as a plain Number it is "1.5". Setting the top bit of the second-last byte makes a value
  // negative, as 0x16 to 0x96 turns 1.50 into -1.50. The decimals figure moves the point in client
  // numbers only; amounts keep theirs.
  const std::vector<Case> kCases{
      {FieldKind::Text, text("AB  "), 2, "AB  "},
      {FieldKind::Char, text("D"), 2, "D"},
      {FieldKind::Date, text("031525"), 2, "031525"},
      {FieldKind::Count, text("  5"), 2, "5"},
      {FieldKind::Count, text("   "), 2, "0"},
      {FieldKind::Amount, k150, 2, "1.50"},
      {FieldKind::Amount, bytesOf({0, 0, 0, 0, 0, 0, 0x96, 0x88}), 2, "-1.50"},
      {FieldKind::Amount, k0, 2, "0.00"},
      // Not whole hundredths: still in currency units, with the digits they need.
      {FieldKind::Amount, bytesOf({0, 0, 0, 0, 0, 0, 0x40, 0x81}), 2, "0.015"},
      {FieldKind::Amount, bytesOf({0, 0, 0, 0, 0, 0, 0x00, 0x80}), 2, "0.005"},
      {FieldKind::Amount, bytesOf({0, 0, 0, 0, 0, 0, 0xC0, 0x81}), 2, "-0.015"},
      {FieldKind::Number, bytesOf({0, 0, 0, 0, 0, 0, 0x40, 0x81}), 2, "1.5"},
      {FieldKind::AmountSingle, bytesOf({0, 0, 0x16, 0x88}), 2, "1.50"},
      {FieldKind::Number, k1234, 2, "1234"},
      {FieldKind::Pointer, k1, 2, "1"},
      {FieldKind::SinglePointer, bytesOf({0, 0, 0x16, 0x88}), 2, "150"},
      {FieldKind::ClientNumber, k12301, 2, "123.01"},
      {FieldKind::ClientNumber, k12301, 3, "12.301"},
      {FieldKind::NotUsed, bytesOf({0x00, 0x2A}), 2, "00 2A"},
  };
  for (const Case& c : kCases) {
    // The field starts at 0 and spans the whole record, so its width follows from the bytes of the
    // case.
    const RecordField f{"f", 0, c.bytes.size(), c.kind};
    EXPECT_EQ(fieldText(Record(c.bytes), f, c.decimals), c.text) << static_cast<int>(c.kind);
  }
  // Blanks before digits are normal padding, but a letter in a count is an error and must not be
  // read as 1.
  EXPECT_THROW(fieldText(Record(text(" 1X")), RecordField{"f", 0, 3, FieldKind::Count}), DataError);
}

TEST(FieldTables, ChangedFieldsNameWhatDifferedWithBothValues) {
  FeeRecord before;
  before.setHours(150);
  before.setEntryStatus(' ');
  FeeRecord after = before;
  after.setHours(200);
  after.setEntryStatus('D');
  after.setCharacter(73, 'X');  // a byte no layout name owns
  // Three bytes ranges differ, but only two changes come back, in table order: the one at 73 has
  // no field name to report.
  const auto changes = changedFields(FileId::Fee, before, after, 4);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].name, "hours");
  EXPECT_EQ(changes[0].before, "1.50");
  EXPECT_EQ(changes[0].after, "2.00");
  EXPECT_EQ(changes[1].name, "entryStatus");
  EXPECT_EQ(changes[1].before, " ");
  EXPECT_EQ(changes[1].after, "D");

  // Entry 17 is the first place of index record 3.
  Record keysBefore(keyfile::kLength);
  Record keysAfter = keysBefore;
  // Only the record pointer of the entry is altered, so its key text must not be reported.
  keysAfter.setPointer(keyfile::entryOffset(17) + keyfile::kEntryRecord, 9);
  const auto keyChanges =
      changedFields(FileId::ClientKey, keysBefore, keysAfter, keyfile::entryRecord(17));
  // The name counts places within the index record, so entry 17 appears as place 1.
  ASSERT_EQ(keyChanges.size(), 1u);
  EXPECT_EQ(keyChanges[0].name, "keyRecord1");
  EXPECT_EQ(keyChanges[0].after, "9");

  // A client's rates: slot 2 filled.
  ClientRateRecord ratesBefore;
  ratesBefore.clearAll();
  ClientRateRecord ratesAfter = ratesBefore;
  ratesAfter.setSlot(2, 7, 15000);
  const auto rateChanges = changedFields(FileId::ClientRate, ratesBefore, ratesAfter, 5);
  // Filling one slot changes two fields, the timekeeper and the amount. The timekeeper is shown as
  // three digits, "007", and 15000 hundredths as "150.00".
  ASSERT_EQ(rateChanges.size(), 2u);
  EXPECT_EQ(rateChanges[0].name, "rateTimekeeper2");
  EXPECT_EQ(rateChanges[0].after, "007");
  EXPECT_EQ(rateChanges[1].name, "rateAmount2");
  EXPECT_EQ(rateChanges[1].before, "0.00");
  EXPECT_EQ(rateChanges[1].after, "150.00");
}

}  // namespace
}  // namespace korva
