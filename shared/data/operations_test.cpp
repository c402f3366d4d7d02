#include "data/operations.h"

#include <gtest/gtest.h>

#include "testing/firm.h"

namespace korva {
namespace {

using testing::bytesOf;
using testing::fileBytes;
using testing::TestFirm;

// Description text comes back at its full 50-character width, so expected values need the same
// trailing spaces. Text longer than 50 would be cut.
std::string line50(std::string_view s) {
  std::string out(s);
  out.resize(50, ' ');
  return out;
}

// R must be the layout of the chain's file, since next() fills it. The numbers collected are file
// record numbers, so for receipt allocations they are one above the stored pointers. A DataError
// from the walk passes through to the caller.
template <class R>
std::vector<long> walkRecords(ChainWalk walk) {
  std::vector<long> out;
  R r;
  while (walk.next(r)) out.push_back(walk.recordNumber());
  return out;
}

// Returns a fixed text when nothing was thrown, so a search for the expected file and record then
// fails instead of passing unnoticed. Exceptions of other types are not caught.
std::string message(const std::function<void()>& f) {
  try {
    f();
  } catch (const DataError& e) {
    return e.what();
  }
  return "(no DataError)";
}

// --- Receipt allocations -------------------------------------------------------------

struct ReceiptAllocations : ::testing::Test {
  ReceiptAllocations() {
    firm.client({.number = 12301, .name = "ACME"});
    ReceiptAllocationHeader h;
    // The count says 9 though no allocation records exist. New pointers come from this count and
    // not from the file's length, so the first append gets 9 + 1 = 10.
    h.setAllocationRecordCount(9);
    firm.files.file(FileId::Allocation).write(1, h);
  }
  long append(std::string_view code, long long paid = 0) {
    // The client is read from the file for each append, so a second append finds the tail only if
    // the first one wrote the client's links back.
    ClientRecord c = firm.files.readClient(1);
    ReceiptAllocationRecord r;
    r.setAllocationCode(code);
    r.setTdPaid(paid);
    return appendReceiptAllocation(firm.files, 1, c, r);
  }
  TestFirm firm;
};

TEST_F(ReceiptAllocations, HeaderNineGivesPointerTenAtRecordElevenAndBothClientLinks) {
  EXPECT_EQ(append("CE "), 10);
  auto bytes = fileBytes(firm.path(FileId::Allocation));
  // Record 1 is the header, so pointer 10 is stored at record 11, and the file grows to 11 records
  // of 123 bytes. The new record starts at byte 10 x 123 = 1230.
  ASSERT_EQ(bytes.size(), 11u * 123);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "      10");
  // Record 11: the client's number (12301 by hand: 00 00 00 00 00 34 40 8E), the code,
  // zeros, next pointer 0.
  std::vector<std::uint8_t> rec(bytes.begin() + 10 * 123, bytes.end());
  EXPECT_EQ(std::vector<std::uint8_t>(rec.begin(), rec.begin() + 8),
            bytesOf({0, 0, 0, 0, 0, 0x34, 0x40, 0x8E}));
  EXPECT_EQ(std::string(rec.begin() + 8, rec.begin() + 11), "CE ");
  // After 8 bytes of client number and 3 of code, 123 - 11 = 112 bytes remain. They hold the
  // amounts, the reserved bytes and the next pointer.
  EXPECT_EQ(std::vector<std::uint8_t>(rec.begin() + 11, rec.end()),
            std::vector<std::uint8_t>(112, 0));

  // 10 = 0.101 x 2^4: exponent 0x84, mantissa top byte 0x20; first and last link.
  auto client = fileBytes(firm.path(FileId::Client));
  const auto k10 = bytesOf({0, 0, 0, 0, 0, 0, 0x20, 0x84});
  // The first and last links are adjacent 8-byte doubles. With a single allocation both must hold
  // 10.
  EXPECT_EQ(std::vector<std::uint8_t>(client.begin() + 658, client.begin() + 666), k10);
  EXPECT_EQ(std::vector<std::uint8_t>(client.begin() + 666, client.begin() + 674), k10);
}

TEST_F(ReceiptAllocations, AppendsLinkTheTailAndLastMatchWins) {
  EXPECT_EQ(append("CE ", 100), 10);
  EXPECT_EQ(append("5  ", 200), 11);
  EXPECT_EQ(append("CE ", 300), 12);
  ClientRecord c = firm.files.readClient(1);
  EXPECT_EQ(c.firstAllocationRecord(), 10);
  EXPECT_EQ(c.lastAllocationRecord(), 12);
  // The walk reports record numbers while the client holds pointers, so pointers 10, 11 and 12
  // show up here as records 11, 12 and 13.
  EXPECT_EQ(walkRecords<ReceiptAllocationRecord>(receiptAllocationChain(firm.files, c)),
            (std::vector<long>{11, 12, 13}));
  EXPECT_EQ(allocationRecordCount(firm.files), 12);

  // Both pointer 10 (paid 100) and pointer 12 (paid 300) carry this code, so the search has to go
  // on to the end of the chain and keep the later one. The typed "CE" matches the stored "CE "
  // without its trailing space.
  auto ce = findReceiptAllocation(firm.files, c, "CE");
  ASSERT_TRUE(ce);
  EXPECT_EQ(ce->pointer, 12);
  EXPECT_EQ(ce->record.tdPaid(), 300);
  // Codes are compared as text and not as numbers: "005" does not find the stored "5  ".
  EXPECT_FALSE(findReceiptAllocation(firm.files, c, "005"));
  EXPECT_TRUE(findReceiptAllocation(firm.files, c, "5  "));
  EXPECT_FALSE(findReceiptAllocation(firm.files, c, "CA "));
}

TEST_F(ReceiptAllocations, UpdateInPlaceKeepsTheNextPointerAsRead) {
  append("CE ", 100);
  append("FC ", 50);
  ReceiptAllocationRecord changed =
      findReceiptAllocation(firm.files, firm.files.readClient(1), "CE")->record;
  changed.setTdPaid(777);
  changed.setNextAllocationRecord(999);  // never stored by an update
  changed.setText(pymt::kReserved, pymt::kReservedWidth, "RESERVED BYTES KEPT HERE");
  updateReceiptAllocation(firm.files, 10, changed);
  // Pointer 10 is record 11. Its link must still be 11, the pointer of the "FC " record. Had the
  // 999 been stored, the chain would have lost that record.
  ReceiptAllocationRecord back(firm.files.file(FileId::Allocation).read(11));
  EXPECT_EQ(back.tdPaid(), 777);
  EXPECT_EQ(back.nextAllocationRecord(), 11);
  EXPECT_EQ(back.text(pymt::kReserved, 24), "RESERVED BYTES KEPT HERE");
}

// --- Descriptions ------------------------------------------------------------------------

TEST(Descriptions, CopyAtHighWaterFortyWritesFortyOneToFortyThree) {
  TestFirm firm;
  RecordFile& f = firm.files.file(FileId::FeeDesc);
  // Forty records make the file end exactly at the mark of 40 passed below, so the copy has to
  // begin at record 41.
  for (long n = 1; n <= 40; ++n) {
    DescriptionLine l;
    l.setDescText("FILLER " + std::to_string(n));
    f.write(n, l);
  }
  auto put = [&](long n, std::string_view text, long next) {
    DescriptionLine l;
    l.setDescText(text);
    l.setDescNext(next);
    f.write(n, l);
  };
  // The chain runs 5, 9, 2, against the order of the record numbers. The copy must follow the
  // links and still come out as 41, 42, 43.
  put(5, "LINE ONE", 9);
  put(9, "LINE TWO", 2);
  put(2, "LINE THREE", 0);
  auto before = fileBytes(firm.path(FileId::FeeDesc));

  DescriptionCopy copy = copyDescriptionChain(firm.files, FileId::FeeDesc, 5, 40);
  EXPECT_EQ(copy.first, 41);
  EXPECT_EQ(copy.written, 3);
  auto after = fileBytes(firm.path(FileId::FeeDesc));
  ASSERT_EQ(after.size(), 43u * 58);
  // Compares only the first 40 records, the length of `before`. The three copied records lie after
  // them.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "source touched";
  EXPECT_EQ(walkRecords<DescriptionLine>(ChainWalk(f, 41, desc::kLineNext)),
            (std::vector<long>{41, 42, 43}));
  EXPECT_EQ(
      readDescriptionChain(firm.files, FileId::FeeDesc, 41),
      (std::vector<std::string>{line50("LINE ONE"), line50("LINE TWO"), line50("LINE THREE")}));
  // The mark was passed in as an argument and the header was never set, so its count stays 0. A
  // caller that forgot to raise it would have the next copy overwrite this one.
  EXPECT_EQ(firm.files.readHeader().feeDescRecordCount(), 0) << "the caller raises the mark";

  EXPECT_EQ(copyDescriptionChain(firm.files, FileId::FeeDesc, 0, 43).first, 0);
  // A chain through free records above the mark would overwrite itself.
  EXPECT_NE(message([&] {
              // With a mark of 41 the copy's first record would be 42, which is also the second
              // record of the chain being read. The error names that record.
              copyDescriptionChain(firm.files, FileId::FeeDesc, 41, 41);
            }).find("qzfdesc1.dta record 42"),
            std::string::npos);
}

TEST(Descriptions, AppendRaisesTheHighWaterMark) {
  TestFirm firm;
  // Two lines take records 1 and 2 and raise the mark to 2, so the next chain starts at 3. Each
  // call builds a chain of its own, which is why reading from 1 below ends after "SECOND".
  EXPECT_EQ(appendDescription(firm.files, FileId::CostDesc, {"FIRST", "SECOND"}), 1);
  EXPECT_EQ(appendDescription(firm.files, FileId::CostDesc, {"THIRD"}), 3);
  EXPECT_EQ(firm.files.readHeader().expDescRecordCount(), 3);
  EXPECT_EQ(readDescriptionChain(firm.files, FileId::CostDesc, 1),
            (std::vector<std::string>{line50("FIRST"), line50("SECOND")}));
}

// --- Timekeepers and transaction codes -----------------------------------------------

struct Tables : ::testing::Test {
  Tables() {
    auto tk = [&](int n, std::string_view name, std::string_view initials) {
      TimekeeperRecord r;
      r.setTimekeeperName(name);
      r.setTimekeeperInitials(initials);
      firm.files.file(FileId::Timekeeper).write(n, r);
    };
    tk(1, "ALICE ADAMS", "AA");
    // The leading "*" marks a deleted timekeeper. The record and its entry in the initials file
    // both stay.
    tk(2, "*BOB GONE", "BG");
    tk(3, "CAROL JONES", "CJ");
    RecordFile& key = firm.files.file(FileId::TimekeeperKey);
    InitialsRecord h;
    h.setInitialsKeyCount(3);
    key.write(1, h);
    // The entries must be in ascending order of initials for the binary search. Record 1 holds the
    // count, so entry i goes to record i + 2.
    const std::pair<const char*, int> kEntries[] = {{"AA", 1}, {"BG", 2}, {"CJ", 3}};
    for (int i = 0; i < 3; ++i) {
      InitialsRecord e;
      e.setInitialsKey(kEntries[i].first);
      e.setInitialsRecord(kEntries[i].second);
      key.write(i + 2, e);
    }
    auto code = [&](int n, char status, std::string_view text, long first) {
      TransactionCodeRecord r;
      r.setTcodeStatus(status);
      r.setTcodeDescription(text);
      r.setTcodeFirstDesc(first);
      firm.files.file(FileId::TransCode).write(n, r);
    };
    code(1, ' ', "CONFERENCE", 1);
    code(2, '*', "DELETED CODE", 0);
    code(3, ' ', "RESEARCH", 0);
    auto line = [&](long n, std::string_view text, long next) {
      CodeDescriptionLine l;
      l.setDescText(text);
      l.setDescNext(next);
      firm.files.file(FileId::TransCodeDesc).write(n, l);
    };
    line(1, "WITH CLIENT", 2);
    line(2, "AND COUNSEL", 0);
  }
  TestFirm firm;
};

TEST_F(Tables, InitialsSearch) {
  // Case and trailing spaces do not matter, but the initials must match in full: neither "A" nor
  // "CJX" finds anything. "BG" still gives 2 although that timekeeper is deleted, so a caller that
  // needs an active one must also ask timekeeperOnFile.
  const std::pair<const char*, std::optional<int>> kCases[] = {
      {"cj", 3},          {"CJ ", 3},           {"Aa", 1},
      {"BG", 2},          {"BB", std::nullopt}, {"ZZ", std::nullopt},
      {"", std::nullopt}, {"A", std::nullopt},  {"CJX", std::nullopt}};
  for (auto [typed, expected] : kCases)
    EXPECT_EQ(findTimekeeperByInitials(firm.files, typed), expected) << typed;
  InitialsRecord h;
  // The count alone limits the search. The three entries are still on file, yet with a count of 0
  // none of them may be found.
  h.setInitialsKeyCount(0);
  firm.files.file(FileId::TimekeeperKey).write(1, h);
  EXPECT_EQ(findTimekeeperByInitials(firm.files, "AA"), std::nullopt);
}

TEST_F(Tables, TimekeeperOnFile) {
  EXPECT_EQ(readTimekeeper(firm.files, 3).name, "CAROL JONES         ");
  EXPECT_EQ(readTimekeeper(firm.files, 3).initials, "CJ ");
  EXPECT_TRUE(timekeeperOnFile(firm.files, 1, 20));
  EXPECT_FALSE(timekeeperOnFile(firm.files, 2, 20)) << "deleted";
  EXPECT_FALSE(timekeeperOnFile(firm.files, 0, 20));
  // Record 3 exists and is active, but the limit of 2 rules it out. In the next check 10 is within
  // the limit of 20 but past the three records on file, which must give false and not an error.
  EXPECT_FALSE(timekeeperOnFile(firm.files, 3, 2)) << "above highestTimekeeper";
  EXPECT_FALSE(timekeeperOnFile(firm.files, 10, 20)) << "no such record";
}

TEST_F(Tables, TransactionCodesAndDescriptions) {
  EXPECT_FALSE(findTransactionCode(firm.files, 0));
  EXPECT_FALSE(findTransactionCode(firm.files, 4)) << "one past the last record";
  EXPECT_FALSE(findTransactionCode(firm.files, 2)) << "deleted";
  auto c = findTransactionCode(firm.files, 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->description, line50("CONFERENCE"));
  EXPECT_EQ(c->firstDesc, 1);

  FeeRecord fee;
  fee.setTransCode(1);
  EXPECT_EQ(transactionDescription(firm.files, fee),
            (std::vector<std::string>{line50("CONFERENCE"), line50("WITH CLIENT"),
                                      line50("AND COUNSEL")}));
  // Once the entry has a description of its own, it replaces all the lines of the code and is not
  // added to them.
  fee.setFirstFeeDesc(appendDescription(firm.files, FileId::FeeDesc, {"OWN WORDS"}));
  EXPECT_EQ(transactionDescription(firm.files, fee), std::vector<std::string>{line50("OWN WORDS")});
  CostRecord cost;
  cost.setTransCode(3);
  EXPECT_EQ(transactionDescription(firm.files, cost), std::vector<std::string>{line50("RESEARCH")});
  // A deleted code gives no lines, just as code 0 does, and raises no error.
  cost.setTransCode(2);
  EXPECT_TRUE(transactionDescription(firm.files, cost).empty());
  cost.setTransCode(0);
  EXPECT_TRUE(transactionDescription(firm.files, cost).empty());
}

// --- Work in process and unposted payments -------------------------------------------

TEST(Selection, WorkInProcess) {
  struct Case {
    char billCode, status;
    bool wip;
  };
  const Case kFees[] = {{'1', ' ', false}, {'2', 'P', false}, {' ', 'D', false},
                        {' ', ' ', true},  {'0', 'P', true},  {'5', 'U', true}};
  for (const auto& c : kFees) {
    FeeRecord f;
    f.setBillCode(c.billCode);
    f.setEntryStatus(c.status);
    EXPECT_EQ(isWorkInProcess(f), c.wip) << c.billCode << c.status;
    f.setFeeKind('6');
    EXPECT_EQ(isWorkInProcess(f), c.wip) << "progress fees are work in process too";
    f.setTransferredFlag('Y');
    EXPECT_FALSE(isWorkInProcess(f)) << "transferred away";
  }
  for (char kind : {'1', '2', '3', '0', ' ', 'E'}) {
    CostRecord c;
    c.setEntryKind(kind);
    c.setEntryStatus('P');
    c.setBillCode(' ');
    EXPECT_EQ(isWorkInProcess(c), !(kind >= '1' && kind <= '3')) << kind;
    c.setTransferredFlag('Y');
    EXPECT_FALSE(isWorkInProcess(c)) << kind << " transferred away";
  }
}

TEST(Selection, UnpostedPayments) {
  std::string reportKey = sortableDateKey("123125");
  EXPECT_EQ(reportKey, "1251231");
  EXPECT_EQ(sortableDateKey("010199"), "0990101");
  struct Case {
    char kind, status;
    long long amount;
    const char* date;
    bool unposted;
  };
  const Case kCases[] = {{'1', 'P', 100, "123125", true},
                         {'2', 'U', 100, "060199", true},
                         {'3', 'P', -5, "010125", true},
                         {'1', 'D', 100, "010125", false},
                         {'1', 'P', 0, "010125", false},
                         {'1', 'P', 100, "010126", false},
                         {'4', 'P', 100, "010125", false},
                         {'1', ' ', 100, "010125", false},
                         // A damaged day: key "12512 1", below "1251231" by its blank.
                         {'1', 'P', 100, "12 125", true}};
  for (const auto& c : kCases) {
    CostRecord r;
    r.setEntryKind(c.kind);
    r.setEntryStatus(c.status);
    r.setAmount(c.amount);
    r.setEntryDate(c.date);
    EXPECT_EQ(isUnpostedPayment(r, reportKey), c.unposted) << c.kind << c.status << c.date;
    r.setTransferredFlag('Y');
    EXPECT_FALSE(isUnpostedPayment(r, reportKey)) << c.kind << c.status << " transferred away";
  }
}

// --- Appending and walking transactions --------------------------------------------

TEST(Transactions, AppendsLinkChainsAndRaiseCounts) {
  TestFirm firm;
  // This client takes the first record, so the one under test has a client record number that
  // differs from its first fee, cost and ledger numbers.
  firm.client({.number = 100, .name = "ONE"});
  long rec = firm.client({.number = 200, .name = "TWO"});
  ClientRecord c = firm.files.readClient(rec);
  FeeRecord f;
  f.setAmount(500);
  EXPECT_EQ(appendFee(firm.files, rec, c, f), 1);
  EXPECT_EQ(appendFee(firm.files, rec, c, f), 2);
  CostRecord k;
  EXPECT_EQ(appendCost(firm.files, rec, c, k), 1);
  c = firm.files.readClient(rec);
  EXPECT_EQ(c.firstFee(), 1);
  EXPECT_EQ(c.lastFee(), 2);
  EXPECT_EQ(c.feeCount(), 2);
  // Reads two adjacent 5-character fields at once: the fee count 2 and the cost count 1, each
  // right-aligned.
  EXPECT_EQ(c.text(client::kFeeCount, 10), "    2    1");
  EXPECT_EQ(firm.files.readHeader().feeRecordCount(), 2);
  EXPECT_EQ(firm.files.readHeader().expRecordCount(), 1);
  EXPECT_EQ(walkRecords<FeeRecord>(feeChain(firm.files, c)), (std::vector<long>{1, 2}));
  EXPECT_EQ(walkRecords<CostRecord>(costChain(firm.files, c)), (std::vector<long>{1}));

  LedgerRecord bill;
  bill.setStatementNumber(1);
  LedgerRecord payment;
  payment.setLedgerEntryType('R');
  PaymentAllocationRecord a, b;
  a.setAllocationCode("005");
  a.setAllocatedAmount(300);
  b.setAllocationCode("CE ");
  b.setAllocatedAmount(200);
  // The allocations have to be appended before the ledger entry: this call sets the first pointer
  // in `payment`, and appendLedger then stores it. In the other order the ledger record on file
  // would lack the pointer.
  EXPECT_EQ(appendPaymentAllocations(firm.files, payment, {a, b}), 1);
  EXPECT_EQ(appendLedger(firm.files, rec, c, bill), 1);
  EXPECT_EQ(appendLedger(firm.files, rec, c, payment), 2);
  c = firm.files.readClient(rec);
  EXPECT_EQ(walkRecords<LedgerRecord>(ledgerChain(firm.files, c)), (std::vector<long>{1, 2}));
  EXPECT_EQ(walkRecords<LedgerRecord>(ledgerChainBackward(firm.files, 2)),
            (std::vector<long>{2, 1}));
  // The payment is read back from the file, so the walk below starts from the stored pointer and
  // not from the one in memory.
  LedgerRecord stored(firm.files.file(FileId::Ledger).read(2));
  std::vector<std::string> codes;
  ChainWalk allocations = paymentAllocationChain(firm.files, stored);
  PaymentAllocationRecord r;
  while (allocations.next(r)) codes.push_back(r.allocationCode());
  EXPECT_EQ(codes, (std::vector<std::string>{"005", "CE "}));
  // A ledger record without allocations has a first pointer of 0, which gives an empty walk and no
  // error.
  EXPECT_TRUE(
      walkRecords<PaymentAllocationRecord>(paymentAllocationChain(firm.files, LedgerRecord()))
          .empty());
}

// --- Damaged transaction chains ----------------------------------------------------------

struct DamagedFirm {
  DamagedFirm() {
    rec = firm.client({.number = 100, .name = "ONE"});
    ClientRecord c = firm.files.readClient(rec);
    FeeRecord f;
    f.setClientNumber(100);
    appendFee(firm.files, rec, c, f);
    appendFee(firm.files, rec, c, f);
    appendFee(firm.files, rec, c, f);
  }
  void setNext(long feeRecord, double next) {
    RecordFile& fees = firm.files.file(FileId::Fee);
    FeeRecord f(fees.read(feeRecord));
    f.setMbfDouble(fee::kNextFee, next);
    fees.write(feeRecord, f);
  }
  std::string walkError() {
    return message(
        [&] { walkRecords<FeeRecord>(feeChain(firm.files, firm.files.readClient(rec))); });
  }
  TestFirm firm;
  long rec = 0;
};
// DamagedFirm is kept apart from the fixture class so that a plain test can also build a new one
// for each case.
struct Damaged : ::testing::Test, DamagedFirm {};

TEST(DamagedChains, ChainFaultsNameFileAndRecord) {
  struct Case {
    long record;
    double next;
    const char* error;
  };
  // The error names the record holding the bad pointer, not its target. With {2, 1} the walk reads
  // 1, then 2, and finds 1 again, so record 2 is reported. With {2, 7} the target lies beyond the
  // three records on file.
  const Case kCases[] = {
      {2, 1, "qzfee.dta record 2: chain loops"},
      {3, 1, "qzfee.dta record 3: chain loops"},
      {3, 3, "qzfee.dta record 3: chain loops"},
      {2, 7, "qzfee.dta record 2: chain points past the end"},
      {2, -5, "qzfee.dta record 2: negative record pointer"},
      {2, 1.5, "qzfee.dta record 2: record pointer 1.5"},
  };
  for (const auto& c : kCases) {
    // Damage stays set on the file set and blocks later writes, as the last check of the loop
    // shows, so each case needs its own firm.
    DamagedFirm fresh;
    fresh.setNext(c.record, c.next);
    std::string error = fresh.walkError();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(fresh.firm.files.damaged()) << c.error;
    EXPECT_THROW(fresh.firm.files.file(FileId::Fee).write(1, FeeRecord()), DataError);
  }
}

// The guard of the updates walks the same chain whole before anything is written: it
// names the field that leads astray, refuses the update and marks the set damaged.
TEST(DamagedChains, GuardNamesTheFieldAndRefusesTheUpdate) {
  struct Case {
    long record;  // fee whose nextFee is set (0: none)
    double next;
    long mark;  // high-water mark the guard is given (0: none)
    const char* error;
  };
  const Case kCases[] = {
      {3, 1, 0, "qzfee.dta record 3: nextFee loops back to record 1 (a chain without loops)"},
      {2, 2, 0, "qzfee.dta record 2: nextFee loops back to record 2 (a chain without loops)"},
      {2, 7, 0,
       "qzfee.dta record 2: nextFee 7 points past the end of qzfee.dta (3 records) (a record of "
       "the file or 0)"},
      {2, 0, 0,
       "qzclient.dta record 1: lastFee 3 but its fee chain ends at record 2 (the last record of "
       "the chain)"},
      {0, 0, 2,
       "qzfee.dta record 3: in use beyond the header mark 2 (a mark at least as high as every "
       "record in use)"},
  };
  for (const auto& c : kCases) {
    DamagedFirm fresh;
    if (c.record != 0) fresh.setNext(c.record, c.next);
    FileSet& files = fresh.firm.files;
    const ClientRecord client = files.readClient(fresh.rec);
    const std::string error = message([&] {
      guardChain(files.file(FileId::Fee), kFeeChainRule,
                 {files.file(FileId::Client), fresh.rec, client}, true, c.mark);
    });
    EXPECT_EQ(error,
              std::string(c.error) + "; the update was refused, nothing was written: run vxcheck");
    EXPECT_TRUE(files.damaged()) << c.error;
  }
  DamagedFirm sound;
  const ClientRecord client = sound.firm.files.readClient(sound.rec);
  EXPECT_EQ(guardChain(sound.firm.files.file(FileId::Fee), kFeeChainRule,
                       {sound.firm.files.file(FileId::Client), sound.rec, client}, true, 3),
            (std::vector<long>{1, 2, 3}));
  EXPECT_FALSE(sound.firm.files.damaged());
}

TEST_F(Damaged, HeadPastTheEndAndCountTextThatIsNoNumber) {
  ClientRecord c = firm.files.readClient(rec);
  // No fee record precedes the head of the chain, so here the error names the target, record 50,
  // itself.
  c.setFirstFee(50);
  firm.files.writeClient(rec, c);
  EXPECT_NE(walkError().find("qzfee.dta record 50: chain starts past the end"), std::string::npos);

  TestFirm other;
  long r = other.client({.number = 100, .name = "ONE"});
  ClientRecord bad = other.files.readClient(r);
  bad.setText(client::kFeeCount, 5, "  12X");
  other.files.writeClient(r, bad);
  EXPECT_NE(
      message([&] { (void)other.files.readClient(r).feeCount(); }).find("qzclient.dta record 1"),
      std::string::npos);
  // Reading the client succeeds even with the bad count. The text is only checked when the count
  // is used, which is why the append below throws and this line does not.
  ClientRecord again = other.files.readClient(r);
  EXPECT_THROW(appendFee(other.files, r, again, FeeRecord()), DataError);
  EXPECT_EQ(fileBytes(other.path(FileId::Fee)).size(), 0u) << "nothing written after damage";
}

// --- Transferring an entry -------------------------------------------------------------

// MBF doubles and singles of the figures below, worked out by hand:
//   501   = 0.111110101b x 2^9   -> 00 00 00 00 00 80 7A 89
//   101   = 0.1100101b x 2^7     -> 00 00 00 00 00 00 4A 87
//   102   = 0.1100110b x 2^7     -> 00 00 00 00 00 00 4C 87
//   20000 = 0.100111000100000b x 2^15 -> 00 00 00 00 00 40 1C 8F (client 200.00)
//   2 (single) = 0.1b x 2^2      -> 00 00 00 82
const std::vector<std::uint8_t> kMbf501 = bytesOf({0, 0, 0, 0, 0, 0x80, 0x7A, 0x89});
const std::vector<std::uint8_t> kMbf101 = bytesOf({0, 0, 0, 0, 0, 0, 0x4A, 0x87});
const std::vector<std::uint8_t> kMbf102 = bytesOf({0, 0, 0, 0, 0, 0, 0x4C, 0x87});
const std::vector<std::uint8_t> kMbf20000 = bytesOf({0, 0, 0, 0, 0, 0x40, 0x1C, 0x8F});
const std::vector<std::uint8_t> kSingle2 = bytesOf({0, 0, 0, 0x82});

// Records are numbered from 1, so record 501 of 74 bytes starts at 500 x 74 = 37000. The record
// must lie wholly within the file; there is no check.
std::vector<std::uint8_t> recordBytes(const std::vector<unsigned char>& file, std::size_t length,
                                      long n) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * length;
  return {file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + length)};
}

// Overwrites in place and never lengthens the vector, so offset plus the length of `with` must
// stay within it.
void patch(std::vector<std::uint8_t>& bytes, std::size_t offset,
           const std::vector<std::uint8_t>& with) {
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<long>(offset));
}

// Client 100.00 (record 1) holds one fee at record 500 with a two-line description in
// records 99 and 100; client 200.00 (record 2) has no fees; the marks are 500 and 100.
struct TransferOne : ::testing::Test {
  TransferOne() {
    from = firm.client({.number = 10000, .name = "FROM"});
    to = firm.client({.number = 20000, .name = "TO"});
    DescriptionLine l1, l2;
    l1.setDescText("FIRST LINE");
    l1.setDescNext(100);
    l2.setDescText("SECOND LINE");
    firm.files.file(FileId::FeeDesc).write(99, l1);
    firm.files.file(FileId::FeeDesc).write(100, l2);
    FeeRecord f;
    f.setClientNumber(10000);
    f.setTimekeeperNumber(7);
    f.setEntryDate("031524");
    f.setBillCode('2');
    f.setRcCode('3');
    f.setTransCode(12);
    f.setHours(150);
    f.setAmount(22500);
    f.setEntryStatus(' ');
    f.setTCode('1');
    f.setRate(15000);
    f.setFeeCategory(4);
    f.setFirstFeeDesc(99);
    f.setTransferredFlag(' ');
    f.setCharacter(73, '#');  // a byte this system does not own
    firm.files.file(FileId::Fee).write(500, f);
    ClientRecord c = firm.files.readClient(from);
    c.setFirstFee(500);
    c.setLastFee(500);
    c.setFeeCount(1);
    firm.files.writeClient(from, c);
    // The records above were written directly, which does not move the marks. The transfer places
    // its copies by the marks, so they are set by hand to the last fee and the last description
    // line.
    KeyHeader h = firm.files.readHeader();
    h.setFeeRecordCount(500);
    h.setFeeDescRecordCount(100);
    firm.files.writeHeader(h);
    // The expected results are built from these bytes by changing only what a transfer may change.
    // Every other byte, including the "#" at 73, must therefore come through unaltered.
    oldBytes = f.bytes();
    fromBytes = firm.files.readClient(from).bytes();
  }
  TestFirm firm;
  long from = 0, to = 0;
  std::vector<std::uint8_t> oldBytes, fromBytes;
};

TEST_F(TransferOne, CopyAtTheMarksWithItsOwnDescriptionAndTheOldEntryLeftBehind) {
  const TransferredEntry moved = transferEntry(firm.files, EntryKind::Fee, 500, to);
  EXPECT_EQ(moved.newRecord, 501);
  EXPECT_EQ(moved.newCount, 1);
  EXPECT_EQ(moved.descriptionLines, 2);

  const auto fees = fileBytes(firm.path(FileId::Fee));
  ASSERT_EQ(fees.size(), 501u * 74);
  std::vector<std::uint8_t> copy = oldBytes;
  patch(copy, 0, kMbf20000);                           // clientNumber 200.00
  patch(copy, 52, bytesOf({0, 0, 0, 0, 0, 0, 0, 0}));  // nextFee 0
  patch(copy, 60, kMbf101);                            // firstFeeDesc 101
  // The copy carries the new client's record number too, just like the entry left behind, although
  // only the old one gets the "Y" flag.
  patch(copy, 68, kSingle2);                           // transferClientRecord 2
  EXPECT_EQ(recordBytes(fees, 74, 501), copy);
  // The next pointer at byte 52 is not patched here: the old entry stays linked in its chain,
  // merely marked as deleted.
  std::vector<std::uint8_t> left = oldBytes;
  left[17] = '6';  // bill code 2 + 4
  left[39] = 'D';
  left[72] = 'Y';
  patch(left, 68, kSingle2);
  EXPECT_EQ(recordBytes(fees, 74, 500), left);

  const auto descs = fileBytes(firm.path(FileId::FeeDesc));
  ASSERT_EQ(descs.size(), 102u * 58);
  std::vector<std::uint8_t> line1(58, ' '), line2(58, ' ');
  patch(line1, 0, std::vector<std::uint8_t>{'F', 'I', 'R', 'S', 'T', ' ', 'L', 'I', 'N', 'E'});
  // The copied first line must point to 102, the copy of the second line. A link carried over
  // unchanged would lead back to the source's record 100.
  patch(line1, 50, kMbf102);
  patch(line2, 0, std::vector<std::uint8_t>{'S', 'E', 'C', 'O', 'N', 'D', ' ', 'L', 'I', 'N', 'E'});
  patch(line2, 50, bytesOf({0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(recordBytes(descs, 58, 101), line1);
  EXPECT_EQ(recordBytes(descs, 58, 102), line2);
  EXPECT_EQ(recordBytes(descs, 58, 99)[50], 0) << "the source keeps its pointer";

  const auto key = fileBytes(firm.path(FileId::ClientKey));
  // Two 8-character counts of the header, fees and fee description lines, each raised by what the
  // transfer wrote: 500 + 1 and 100 + 2.
  EXPECT_EQ(std::string(key.begin() + 16, key.begin() + 32), "     501     102");
  const auto clients = fileBytes(firm.path(FileId::Client));
  const auto target = recordBytes(clients, 710, to);
  EXPECT_EQ(std::vector<std::uint8_t>(target.begin() + 616, target.begin() + 624),
            kMbf501);  // firstFee
  EXPECT_EQ(std::vector<std::uint8_t>(target.begin() + 624, target.begin() + 632),
            kMbf501);  // lastFee
  EXPECT_EQ(std::string(target.begin() + 648, target.begin() + 653), "    1");
  // The old client keeps its count of 1 and its links to record 500, because the transferred entry
  // is still part of its chain.
  EXPECT_EQ(recordBytes(clients, 710, from), fromBytes) << "the old client is not touched";
}

TEST_F(TransferOne, SecondTransferLinksFromTheTailAndRaisesTheCount) {
  // A second entry of the old client, without a description, at record 501.
  FeeRecord second(firm.files.file(FileId::Fee).read(500));
  second.setFirstFeeDesc(0);
  second.setBillCode(' ');
  firm.files.file(FileId::Fee).write(501, second);
  FeeRecord first(firm.files.file(FileId::Fee).read(500));
  first.setNextFee(501);
  firm.files.file(FileId::Fee).write(500, first);
  ClientRecord c = firm.files.readClient(from);
  c.setLastFee(501);
  c.setFeeCount(2);
  firm.files.writeClient(from, c);
  KeyHeader h = firm.files.readHeader();
  h.setFeeRecordCount(501);
  firm.files.writeHeader(h);

  // The mark is 501, so the first copy becomes 502. It is then the new client's tail, and the
  // second transfer must link it to 503 and leave the first pointer at 502.
  EXPECT_EQ(transferEntry(firm.files, EntryKind::Fee, 500, to).newRecord, 502);
  const TransferredEntry moved = transferEntry(firm.files, EntryKind::Fee, 501, to);
  EXPECT_EQ(moved.newRecord, 503);
  EXPECT_EQ(moved.newCount, 2);
  EXPECT_EQ(moved.descriptionLines, 0);
  ClientRecord target = firm.files.readClient(to);
  EXPECT_EQ(target.firstFee(), 502);
  EXPECT_EQ(target.lastFee(), 503);
  EXPECT_EQ(FeeRecord(firm.files.file(FileId::Fee).read(502)).nextFee(), 503);
  EXPECT_EQ(FeeRecord(firm.files.file(FileId::Fee).read(503)).firstFeeDesc(), 0);
  EXPECT_EQ(FeeRecord(firm.files.file(FileId::Fee).read(501)).billCode(), '4');
  EXPECT_EQ(FeeRecord(firm.files.file(FileId::Fee).read(500)).nextFee(), 501)
      << "the old chain keeps its links";
  KeyHeader after = firm.files.readHeader();
  EXPECT_EQ(after.feeRecordCount(), 503);
  // Only the first entry had a description: 100 + 2 = 102, and the second transfer adds nothing to
  // this mark.
  EXPECT_EQ(after.feeDescRecordCount(), 102);
}

TEST_F(TransferOne, EntryAboveTheMarkIsDamageAndNothingIsWritten) {
  KeyHeader h = firm.files.readHeader();
  // Entry 500 now lies above the mark of 499, and a copy at mark + 1 would land on the entry
  // itself. The transfer has to refuse before its first write.
  h.setFeeRecordCount(499);
  firm.files.writeHeader(h);
  const auto before = fileBytes(firm.path(FileId::Fee));
  EXPECT_NE(message([&] {
              transferEntry(firm.files, EntryKind::Fee, 500, to);
            }).find("qzfee.dta record 500"),
            std::string::npos);
  EXPECT_EQ(fileBytes(firm.path(FileId::Fee)), before);
}

TEST(TransferredBillCode, RaisesTheDigitByFourKeepingTheLastDigit) {
  // "6" gives 10, of which only the last digit "0" is kept. "A" has the numeric value 0 and so
  // becomes "4", like a blank.
  const struct {
    char from, to;
  } kCases[] = {{' ', '4'}, {'0', '4'}, {'1', '5'}, {'2', '6'}, {'5', '9'}, {'6', '0'}, {'A', '4'}};
  for (const auto& c : kCases) EXPECT_EQ(transferredBillCode(c.from), c.to) << c.from;
}

TEST(TransferCost, CostEntryUsesTheCostFieldsAndMarks) {
  TestFirm firm;
  const long from = firm.client({.number = 10000, .name = "FROM"});
  const long to = firm.client({.number = 20000, .name = "TO"});
  ClientRecord c = firm.files.readClient(from);
  CostRecord cost;
  cost.setEntryDate("031524");
  cost.setBillCode('1');
  cost.setAmount(1234);
  cost.setEntryStatus('P');
  appendCost(firm.files, from, c, cost);
  const long lines = appendDescription(firm.files, FileId::CostDesc, {"TAXI"});
  // The cost was appended before its description existed, so the pointer is added to the stored
  // record afterwards. Reading it back first keeps what appendCost wrote.
  CostRecord stored(firm.files.file(FileId::Cost).read(1));
  stored.setFirstCostDesc(lines);
  firm.files.file(FileId::Cost).write(1, stored);

  const TransferredEntry moved = transferEntry(firm.files, EntryKind::Cost, 1, to);
  EXPECT_EQ(moved.newRecord, 2);
  CostRecord copy(firm.files.file(FileId::Cost).read(2));
  CostRecord left(firm.files.file(FileId::Cost).read(1));
  EXPECT_EQ(copy.clientNumber(), 20000);
  // The source line is record 1 of the cost descriptions, so its copy is record 2. The status "P"
  // also goes into the copy, while the entry left behind changes to "D".
  EXPECT_EQ(copy.firstCostDesc(), 2);
  EXPECT_EQ(copy.entryStatus(), 'P');
  EXPECT_EQ(copy.transferClientRecord(), to);
  EXPECT_EQ(left.billCode(), '5');
  EXPECT_EQ(left.entryStatus(), 'D');
  EXPECT_EQ(left.transferredFlag(), 'Y');
  EXPECT_EQ(left.transferClientRecord(), to);
  KeyHeader h = firm.files.readHeader();
  EXPECT_EQ(h.expRecordCount(), 2);
  EXPECT_EQ(h.expDescRecordCount(), 2);
  // A cost transfer must raise only the cost marks; the fee count stays at 0.
  EXPECT_EQ(h.feeRecordCount(), 0);
  EXPECT_EQ(firm.files.readClient(to).costCount(), 1);
}

}  // namespace
}  // namespace korva
