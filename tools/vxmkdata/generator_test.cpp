// The generated firm read back through the data library: every chain, count, index
// and total must agree, for several seeds; same seed, same bytes; the command line.
#include "generator.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/chain.h"
#include "data/client_rate.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "data/recordfile.h"
#include "data/statement_options.h"
#include "data/transaction.h"
#include "runtime/context.h"
#include "testing/files.h"

namespace korva::mkdata {
namespace {

namespace fs = std::filesystem;

using ScratchDir = korva::testing::TempDir;

// Reads the file in binary mode, so the byte comparisons of the tests see exactly what is on disk.
std::vector<char> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// All records of a file, read through the library.
template <class R>
std::vector<R> readAll(const std::string& dir, const char* name, std::size_t length,
                       long from = 1) {
  RecordFile f(dir + name, name, length, Access::ReadOnly);
  std::vector<R> out;
  // Record numbers start at 1. With the default start, record n lands at index n - 1 of the
  // result, which the tests rely on when they follow a record pointer into it.
  for (long n = from; n <= f.recordCount(); ++n) out.emplace_back(f.read(n));
  return out;
}

struct Firm {
  ScratchDir dir;
  FirmShape shape;
};

// Passed to the generator and also used as the expected count and the upper bound of record
// numbers. It must stay large enough for every required case to turn up under each seed.
constexpr long kClients = 60;

class GeneratedFirm : public ::testing::TestWithParam<std::uint64_t> {
 protected:
  void SetUp() override {
    firm_ = std::make_unique<Firm>();
    Options o;
    o.dir = firm_->dir.dataPath();
    o.clients = kClients;
    o.seed = GetParam();
    o.staleKeys = true;  // the indexes' flaws are tested here
    firm_->shape = generateFirm(o);
    dir_ = firm_->dir.dataPath();
    files_ = std::make_unique<FileSet>(openFileSet(
        dir_,
        {FileId::ClientKey, FileId::NameKey, FileId::Client, FileId::Fee, FileId::Cost,
         FileId::Ledger, FileId::FeeDesc, FileId::CostDesc, FileId::Allocation,
         FileId::PaymentAlloc, FileId::Timekeeper, FileId::TransCode, FileId::TransCodeDesc},
        Access::ReadOnly));
    for (long n = 1; n <= files_->file(FileId::Client).recordCount(); ++n)
      clients_.push_back(files_->readClient(n));
  }

  // Declared before the file set, and so destroyed after it: the scratch directory outlives the
  // files opened in it.
  std::unique_ptr<Firm> firm_;
  std::string dir_;
  std::unique_ptr<FileSet> files_;
  std::vector<ClientRecord> clients_;  // record n at index n - 1
};

TEST_P(GeneratedFirm, HeaderCountersEqualTheFiles) {
  // The counters sit in the header of the client key file. They are compared with the record
  // counts of the data files themselves.
  const KeyHeader h = files_->readHeader();
  EXPECT_EQ(h.clientRecordCount(), kClients);
  EXPECT_EQ(h.clientRecordCount(), files_->file(FileId::Client).recordCount());
  EXPECT_EQ(h.feeRecordCount(), files_->file(FileId::Fee).recordCount());
  EXPECT_EQ(h.feeDescRecordCount(), files_->file(FileId::FeeDesc).recordCount());
  EXPECT_EQ(h.expRecordCount(), files_->file(FileId::Cost).recordCount());
  EXPECT_EQ(h.expDescRecordCount(), files_->file(FileId::CostDesc).recordCount());
  EXPECT_GT(h.feeDescRecordCount(), 0);
  EXPECT_GT(h.expDescRecordCount(), 0);

  // Record 1 of the allocation file is a header, so its counter is one less than the number of
  // records in the file.
  ReceiptAllocationHeader r(files_->file(FileId::Allocation).read(1));
  EXPECT_EQ(r.allocationRecordCount(), files_->file(FileId::Allocation).recordCount() - 1);

  // Every record file is a whole number of records.
  for (const std::string& name : dataFileNames()) {
    const auto size = fs::file_size(dir_ + name);
    // Finds the file's id by its name to get the record length. A name that is not in the table is
    // measured with the record length of ClientRateNew.
    const FileId id = [&] {
      for (std::size_t i = 0; i < kFileIdCount; ++i)
        if (name == fileInfo(static_cast<FileId>(i)).name) return static_cast<FileId>(i);
      return FileId::ClientRateNew;
    }();
    EXPECT_EQ(size % fileInfo(id).recordLength, 0u) << name;
  }
}

TEST_P(GeneratedFirm, ClientChainsAreCompleteSortedAndDoublyLinked) {
  for (ChainOrder order : {ChainOrder::Number, ChainOrder::Name}) {
    const bool byNumber = order == ChainOrder::Number;
    std::vector<long> heads;
    // A record with no predecessor is the head of the chain. Exactly one may exist: a second would
    // mean the chain is broken into parts, none would mean a ring.
    for (std::size_t i = 0; i < clients_.size(); ++i)
      if ((byNumber ? clients_[i].numberPrev() : clients_[i].namePrev()) == 0)
        heads.push_back(static_cast<long>(i) + 1);
    // Must stop the test here, because heads.front() below needs an element.
    ASSERT_EQ(heads.size(), 1u);
    ClientWalk walk(*files_, order, heads.front());
    ClientRecord c;
    std::set<long> seen;
    long previous = 0;
    std::optional<ClientRecord> last;
    while (walk.next(c)) {
      // A record reached twice fails the insert. Together with the size check after the walk this
      // shows that the chain visits each client exactly once.
      EXPECT_TRUE(seen.insert(walk.recordNumber()).second);
      // Walking forward while comparing the back pointer with the record just left checks both
      // directions in one pass. The first record has to point back to 0.
      EXPECT_EQ(byNumber ? c.numberPrev() : c.namePrev(), previous);
      if (last) {
        if (byNumber) {
          EXPECT_LT(last->clientNumber(), c.clientNumber());
        } else {
          // Equal sort names are ordered by client number, so two clients named alike still have
          // one fixed order.
          EXPECT_TRUE(last->sortName() < c.sortName() || (last->sortName() == c.sortName() &&
                                                          last->clientNumber() < c.clientNumber()));
        }
      }
      previous = walk.recordNumber();
      last = c;
    }
    EXPECT_EQ(seen.size(), clients_.size());
  }
}

TEST_P(GeneratedFirm, TransactionChainsAgreeWithTheirCountsAndEnds) {
  // Totals over all clients, compared with the file sizes at the end. A record that no chain
  // reaches leaves its total short.
  long fees = 0, costs = 0, entries = 0, receipts = 0, allocations = 0;
  RecordFile& feeFile = files_->file(FileId::Fee);
  RecordFile& costFile = files_->file(FileId::Cost);
  RecordFile& ledgerFile = files_->file(FileId::Ledger);
  for (const ClientRecord& c : clients_) {
    const long long number = c.clientNumber();
    {
      // A walk takes the file, the first record and the offset of the next pointer within a
      // record. The same class therefore serves every kind of chain.
      ChainWalk walk(feeFile, c.firstFee(), fee::kNextFee);
      FeeRecord f;
      // For a client without fees the loop does not run, and both stay 0, as the stored count and
      // tail pointer must then be.
      long n = 0, tail = 0;
      while (walk.next(f)) {
        ++n;
        tail = walk.recordNumber();
        // As each record carries its owner's number, a chain that strays into another client's
        // records fails here.
        EXPECT_EQ(f.clientNumber(), number);
        if (f.firstFeeDesc() != 0) {
          ChainWalk lines(files_->file(FileId::FeeDesc), f.firstFeeDesc(), desc::kLineNext);
          Record line;
          // The body is empty on purpose: the walk is run to its end only so that steps() counts
          // the lines.
          while (lines.next(line)) {
          }
          // A fee that points to a description must have at least one line there.
          EXPECT_GE(lines.steps(), 1);
        }
      }
      EXPECT_EQ(n, c.feeCount());
      EXPECT_EQ(tail, c.lastFee());
      fees += n;
    }
    {
      ChainWalk walk(costFile, c.firstCost(), cost::kNextCost);
      CostRecord k;
      long n = 0, tail = 0;
      while (walk.next(k)) {
        ++n;
        tail = walk.recordNumber();
        EXPECT_EQ(k.clientNumber(), number);
      }
      // Payments are kept in the cost file too and are not filtered out here, so the client's cost
      // count includes them.
      EXPECT_EQ(n, c.costCount());
      EXPECT_EQ(tail, c.lastCost());
      costs += n;
    }
    {
      ChainWalk walk(ledgerFile, c.firstLedger(), ledger::kNextLedger);
      LedgerRecord l;
      long previous = 0;
      while (walk.next(l)) {
        EXPECT_EQ(l.clientNumber(), number);
        // The ledger chain is doubly linked, so its back pointers are checked in the same way as
        // those of the client chains.
        EXPECT_EQ(l.prevLedger(), previous);
        previous = walk.recordNumber();
        ++entries;
        // Only payment entries own a chain of allocations; bills are passed over.
        if (l.isPaymentEntry()) {
          ChainWalk a(files_->file(FileId::PaymentAlloc), l.firstPaymentAllocation(),
                      pymalc::kNext);
          PaymentAllocationRecord p;
          while (a.next(p)) ++allocations;
        }
      }
    }
    {
      // Pointers in this chain are stored with a bias, which the walk has to be told to find the
      // right record.
      ChainWalk walk(files_->file(FileId::Allocation), c.firstAllocationRecord(), pymt::kNext,
                     pymt::kPointerBias);
      ReceiptAllocationRecord r;
      long tail = 0;
      while (walk.next(r)) {
        EXPECT_EQ(r.clientNumber(), number);
        // The client's tail field holds the pointer in its stored form, so it is compared with
        // pointer() and not with the record number.
        tail = walk.pointer();
        ++receipts;
      }
      EXPECT_EQ(tail, c.lastAllocationRecord());
    }
  }
  // Every record of every file belongs to exactly one chain.
  EXPECT_EQ(fees, feeFile.recordCount());
  EXPECT_EQ(costs, costFile.recordCount());
  EXPECT_EQ(entries, ledgerFile.recordCount());
  // The header in record 1 belongs to no client and is left out.
  EXPECT_EQ(receipts, files_->file(FileId::Allocation).recordCount() - 1);
  EXPECT_EQ(allocations, files_->file(FileId::PaymentAlloc).recordCount());
}

TEST_P(GeneratedFirm, IndexesAscendMissSomeClientsAndHoldOneStaleKey) {
  for (IndexId index : {IndexId::Number, IndexId::Name}) {
    const bool byNumber = index == IndexId::Number;
    const long keys = indexKeyCount(*files_, index);
    // The index writer plants a stale key only when it has at least three keys, so fewer would
    // make the stale count below meaningless.
    ASSERT_GT(keys, 2);
    std::set<long> listed;
    long stale = 0;
    for (long i = 1; i <= keys; ++i) {
      const IndexEntry e = readIndexEntry(*files_, index, i);
      // The range is asserted before the record number is used as an index into clients_.
      ASSERT_GE(e.record, 1);
      ASSERT_LE(e.record, kClients);
      listed.insert(e.record);
      const ClientRecord& c = clients_[static_cast<std::size_t>(e.record - 1)];
      // A key is stale when it differs from the number or name now in the client record it points
      // to.
      if (byNumber ? e.numberKey != c.clientNumber() : e.nameKey != c.sortName()) ++stale;
      if (i > 1) {
        // Client numbers are unique, so number keys must rise strictly. Sort names may repeat, so
        // name keys may also be equal.
        const IndexEntry p = readIndexEntry(*files_, index, i - 1);
        if (byNumber)
          EXPECT_LT(p.numberKey, e.numberKey);
        else
          EXPECT_LE(p.nameKey, e.nameKey);
      }
    }
    EXPECT_EQ(stale, 1) << (byNumber ? "number index" : "name index");
    // Some clients must be absent from the index, otherwise the searches below would have nothing
    // to prove.
    EXPECT_LT(static_cast<long>(listed.size()), kClients);
    // The clients missing from the index are found by the searches all the same.
    for (long n = 1; n <= kClients; ++n) {
      if (listed.count(n)) continue;
      const ClientRecord& c = clients_[static_cast<std::size_t>(n - 1)];
      if (byNumber) {
        EXPECT_EQ(positionByNumber(*files_, c.clientNumber()), n);
      } else {
        // Several clients can share a sort name, so the search may return another record than n.
        // Only the name found is compared.
        const long found = positionByName(*files_, c.sortName());
        ASSERT_NE(found, 0);
        EXPECT_EQ(clients_[static_cast<std::size_t>(found - 1)].sortName(), c.sortName());
      }
    }
  }
  EXPECT_EQ(indexKeyCount(*files_, IndexId::Number), firm_->shape.numberKeys);
}

TEST_P(GeneratedFirm, ReceiptAllocationsAndBillsAgreeWithTheLedgerPayments) {
  RecordFile& ledgerFile = files_->file(FileId::Ledger);
  for (const ClientRecord& c : clients_) {
    // Filled from payments with status P only. Deleted payments still have to add up in themselves
    // but must not count in these totals.
    std::map<std::string, long long> allocated;  // live payments, per code
    long long allocatedTotal = 0, progressApplied = 0, paidOnBills = 0;
    ChainWalk walk(ledgerFile, c.firstLedger(), ledger::kNextLedger);
    LedgerRecord l;
    while (walk.next(l)) {
      if (l.isBill()) {
        // Billed minus due is what has been paid, summed over every part of the bill. Fees billed
        // at 500 with 200 still due add 300.
        paidOnBills += l.feesBilled() - l.feesDue() + l.expensesBilled() - l.expensesDue() +
                       l.advancesBilled() - l.advancesDue() + l.feeTaxBilled() - l.feeTaxDue() +
                       l.expenseTaxBilled() - l.expenseTaxDue() + l.advanceTaxBilled() -
                       l.advanceTaxDue() + l.financeChargeBilled() - l.financeChargeDue();
        continue;
      }
      // A ledger entry that is not a bill has to be a payment. There is no third kind.
      ASSERT_TRUE(l.isPaymentEntry());
      long long sum = 0;
      std::set<std::string> codes;
      ChainWalk a(files_->file(FileId::PaymentAlloc), l.firstPaymentAllocation(), pymalc::kNext);
      PaymentAllocationRecord p;
      while (a.next(p)) {
        EXPECT_TRUE(codes.insert(p.allocationCode()).second) << "code twice in one payment";
        sum += p.allocatedAmount();
        if (l.ledgerStatus() == 'P') allocated[p.allocationCode()] += p.allocatedAmount();
      }
      // What was not left unapplied must be fully distributed. A payment of 1000 with 150
      // unapplied and 200 applied to progress fees needs allocations of 650.
      EXPECT_EQ(sum + l.progressFeesApplied(), l.paymentAmount() - l.unappliedAmount())
          << "ledger record " << walk.recordNumber();
      if (l.ledgerStatus() == 'P') {
        allocatedTotal += sum;
        progressApplied += l.progressFeesApplied();
      }
    }
    // What the bills show as paid is what the live payments applied.
    EXPECT_EQ(paidOnBills, allocatedTotal + progressApplied) << "client " << c.clientNumber();
    std::map<std::string, long long> processed;
    ChainWalk r(files_->file(FileId::Allocation), c.firstAllocationRecord(), pymt::kNext,
                pymt::kPointerBias);
    ReceiptAllocationRecord rec;
    while (r.next(rec)) {
      // A client has at most one receipt allocation record per code, so a second one fails the
      // emplace.
      EXPECT_TRUE(processed.emplace(rec.allocationCode(), rec.processedPayments()).second);
      EXPECT_EQ(rec.tdPaid(), rec.processedPayments());
      // The paid amounts are cumulative: the figure at the start of the year cannot exceed the one
      // at the start of the month, nor that one the figure to date.
      EXPECT_LE(rec.paidAtMonthStart(), rec.tdPaid());
      EXPECT_LE(rec.paidAtYearStart(), rec.paidAtMonthStart());
    }
    // A code without a receipt record is created here with 0, so a missing record shows up as a
    // wrong amount.
    for (const auto& [code, amount] : allocated) EXPECT_EQ(processed[code], amount) << code;
    // The other direction: a code that no live payment uses, for instance because its payments
    // were all deleted, must stand at zero.
    for (const auto& [code, amount] : processed) {
      if (!allocated.count(code)) {
        EXPECT_EQ(amount, 0) << code;
      }
    }
  }
}

TEST_P(GeneratedFirm, ClientRateFileHasASortedPartAndAppends) {
  const auto rates = readAll<ClientRateRecord>(dir_, "qzclrate.dta", clientrate::kLength);
  // Index 0 is the header record with the sorted count, and at least one rate record must follow
  // it.
  ASSERT_GE(rates.size(), 2u);
  const long sorted = rates[0].sortedRateCount();
  EXPECT_EQ(sorted, firm_->shape.sortedRates);
  // The header is taken off before comparing. With 12 records in the file and 8 sorted, 11 rate
  // records leave 3 appended ones.
  EXPECT_GT(static_cast<long>(rates.size()) - 1, sorted);  // unsorted appends follow
  // Starts at 2 so that the header at index 0 is never compared as a rate record. Strict order
  // also means that no client occurs twice in the sorted part.
  for (long i = 2; i <= sorted; ++i)
    EXPECT_LT(rates[static_cast<std::size_t>(i - 1)].rateClientNumber(),
              rates[static_cast<std::size_t>(i)].rateClientNumber());
  // The rate file stores client numbers as doubles, so the integers are converted once to be
  // looked up in that form.
  std::set<double> numbers;
  for (const ClientRecord& c : clients_) numbers.insert(static_cast<double>(c.clientNumber()));
  bool allEmpty = false;
  for (std::size_t i = 1; i < rates.size(); ++i) {
    EXPECT_TRUE(numbers.count(rates[i].rateClientNumber()));
    bool empty = true;
    std::set<std::string> timekeepers;
    // Slots are numbered from 1. An empty one must not keep a rate, and a timekeeper may fill only
    // one slot of a record.
    for (int s = 1; s <= clientrate::kSlots; ++s) {
      if (rates[i].slotEmpty(s)) {
        EXPECT_EQ(rates[i].slotRate(s), 0);
        continue;
      }
      empty = false;
      EXPECT_TRUE(timekeepers.insert(rates[i].slotTimekeeper(s)).second);
      // Throws on text that is not a number, which also fails the test.
      const int t = std::stoi(rates[i].slotTimekeeper(s));
      EXPECT_GE(t, 1);
      EXPECT_LE(t, firm_->shape.timekeepers);
    }
    allEmpty = allEmpty || empty;
  }
  EXPECT_TRUE(allEmpty) << "a cleared client waiting for the organize";
}

// The cases the reports and update programs act on are all present.
TEST_P(GeneratedFirm, HoldsTheCasesTheProgramsActOn) {
  std::map<std::string, int> seen;
  // Counts how often a case occurs. A case that never occurs gets no entry and reads as 0 in the
  // final check.
  auto mark = [&](const std::string& what, bool cond) {
    if (cond) ++seen[what];
  };
  for (const ClientRecord& c : clients_) {
    mark("primary 0", c.primaryTimekeeper() == 0);
    mark("frequency N", c.optBillingFrequency() == 'N');
    mark("frequency I", c.optBillingFrequency() == 'I');
    mark("progress client", c.optProgressBilling() == 'Y');
    // The last two digits of a client number tell matters apart: 12003 leaves 3 and is a matter,
    // 12000 leaves 0 and is not.
    mark("matter", c.clientNumber() % 100 != 0);
    mark("no transactions", c.firstFee() == 0 && c.firstCost() == 0);
  }
  // Kept in record order, because the transfer check below follows record pointers into this
  // vector.
  const auto allFees = readAll<FeeRecord>(dir_, "qzfee.dta", fee::kLength);
  for (const FeeRecord& f : allFees) {
    if (f.transferredFlag() != 'Y') continue;
    // Left behind as the transfer program leaves it, with its copy at the tail of
    // the receiving client's chain.
    ++seen["transferred fee"];
    EXPECT_EQ(f.entryStatus(), 'D');
    EXPECT_TRUE(f.billCode() >= '4' && f.billCode() <= '6');
    // The transferred fee names the receiving client by record number, counted from 1.
    const ClientRecord& to = clients_[static_cast<std::size_t>(f.transferClientRecord() - 1)];
    // The copy is looked up as the receiver's last fee. That works only while nothing is added to
    // that chain after the copy, a second transferred fee included.
    const FeeRecord& copy = allFees[static_cast<std::size_t>(to.lastFee() - 1)];
    EXPECT_EQ(copy.clientNumber(), to.clientNumber());
    EXPECT_EQ(copy.transferClientRecord(), f.transferClientRecord());
    EXPECT_EQ(copy.transferredFlag(), ' ');
    EXPECT_EQ(copy.amount(), f.amount());
    EXPECT_EQ(copy.entryDate(), f.entryDate());
  }
  for (const FeeRecord& f : allFees) {
    mark("fee billed", f.entryStatus() == 'D');
    mark("fee wip", f.entryStatus() != 'D' && f.billCode() != '1' && f.billCode() != '2');
    mark("fee billCode 1", f.billCode() == '1');
    mark("fee billCode 2", f.billCode() == '2');
    mark("progress fee", f.feeKind() == '6');
    mark("fee kind 5", f.feeKind() == '5');
    // Progress fees, kind 6, are left out of the comparison with the standard value. Above it a
    // fee is a write-up, below it a write-down.
    mark("write-up", f.feeKind() != '6' && f.amount() > f.standardValue());
    mark("write-down", f.feeKind() != '6' && f.amount() < f.standardValue());
    mark("fee description", f.firstFeeDesc() != 0);
  }
  for (const CostRecord& k : readAll<CostRecord>(dir_, "qzexp.dta", cost::kLength)) {
    const bool payment = k.isPayment();
    mark("expense", !payment && k.costType() == 'E');
    mark("advance", !payment && k.costType() == 'A');
    mark("cost write-up/down", !payment && k.amount() != k.baseAmount());
    // Payments waiting in the cost file have status P or U; D marks those already posted.
    mark("unposted payment", payment && (k.entryStatus() == 'P' || k.entryStatus() == 'U'));
    mark("posted payment", payment && k.entryStatus() == 'D');
    mark("cost description", k.firstCostDesc() != 0);
  }
  for (const LedgerRecord& l : readAll<LedgerRecord>(dir_, "qzledger.dta", ledger::kLength)) {
    mark("progress bill", l.isBill() && l.progressBill() == 'P');
    mark("bill", l.isBill());
    mark("payment R", l.ledgerEntryType() == 'R');
    mark("payment F", l.ledgerEntryType() == 'F');
    mark("payment C", l.ledgerEntryType() == 'C');
    mark("deleted payment", l.isPaymentEntry() && l.ledgerStatus() == 'D');
    // A payment directed to one statement carries its number; 0 means that none was chosen.
    mark("directed payment", l.isPaymentEntry() && l.applyToStatement() > 0);
  }
  const auto tks = readAll<TimekeeperRecord>(dir_, "qzempl.dta", timekeeper::kLength);
  for (const TimekeeperRecord& t : tks) mark("deleted timekeeper", t.deleted());
  for (const TransactionCodeRecord& t :
       readAll<TransactionCodeRecord>(dir_, "qztcode.dta", tcode::kLength)) {
    mark("deleted code", t.tcodeStatus() == '*');
    mark("code with more lines", t.tcodeFirstDesc() != 0);
  }
  // The cases that must be present for each seed. Bill code 2, clients without transactions and
  // cost descriptions are counted above but not demanded here.
  for (const char* what : {"primary 0",        "frequency N",
                           "frequency I",      "progress client",
                           "matter",           "fee billed",
                           "fee wip",          "fee billCode 1",
                           "progress fee",     "fee kind 5",
                           "write-up",         "write-down",
                           "fee description",  "expense",
                           "advance",          "cost write-up/down",
                           "unposted payment", "posted payment",
                           "progress bill",    "bill",
                           "payment R",        "payment F",
                           "payment C",        "deleted payment",
                           "directed payment", "deleted timekeeper",
                           "deleted code",     "code with more lines",
                           "transferred fee"})
    EXPECT_GT(seen[what], 0) << what;
  // These two are planted exactly once, so more than one is as wrong as none.
  EXPECT_EQ(seen["deleted timekeeper"], 1);
  EXPECT_EQ(seen["deleted code"], 1);
}

// Google Test expands the suite when the tests start, so the parameterized test defined below this
// line runs for the three seeds too.
INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedFirm, ::testing::Values(1, 2, 3));

// The statement options form refuses a client whose stored codes it does not know, so a
// sample client could not be saved without retyping them.
TEST_P(GeneratedFirm, OptionLettersAreOnesTheOptionsFormAccepts) {
  for (const ClientRecord& c : clients_) {
    for (std::size_t i = 0; i < kStatementOptionCount; ++i) {
      const char* letters = statement_option::kLetters[i];
      // Options without a fixed set of letters have a null entry and are not checked here.
      if (letters == nullptr) continue;
      const std::string v = c.option(i);
      // The stored value must be exactly one character from the allowed set, so an empty option
      // fails as well.
      EXPECT_TRUE(v.size() == 1 && std::string_view(letters).find(v[0]) != std::string_view::npos)
          << c.clientNumber() << " " << kStatementOptions[i].code << " \"" << v << "\"";
    }
    // Each of the two letters is valid alone, but they may not occur together.
    EXPECT_FALSE(c.optPrintFeeDates() == 'Y' && c.optParagraphFormat() == 'T') << c.clientNumber();
    // The finance charge as the form stores what it accepts: left-aligned.
    const std::string fc = c.option(statement_option::kFinanceCharge);
    // Running the stored text through the form's own conversion and padding it back to the field
    // width must give the same text.
    const std::optional<std::string> stored = financeChargeValue(fc);
    EXPECT_TRUE(stored && padRight(*stored, fc.size()) == fc)
        << c.clientNumber() << " FC \"" << fc << "\"";
  }
}

// Without staleKeys both indexes list every client once under its current key, and
// the indexes are all that differ from the flawed firm of the same seed.
TEST(FirmGenerator, IndexesListEveryClientUnderItsKeyUnlessAskedForStaleKeys) {
  ScratchDir sound, flawed;
  Options o;
  o.clients = 60;
  o.seed = 4;
  o.dir = sound.dataPath();
  const FirmShape shape = generateFirm(o);
  ASSERT_GT(shape.lateClients, 0);
  o.staleKeys = true;
  o.dir = flawed.dataPath();
  generateFirm(o);
  for (const std::string& name : dataFileNames()) {
    const bool index = name == "qzclient.key" || name == "qzname.key";
    EXPECT_EQ(bytesOf(sound.dataPath() + name) != bytesOf(flawed.dataPath() + name), index) << name;
  }
  FileSet files = openFileSet(
      sound.dataPath(), {FileId::ClientKey, FileId::NameKey, FileId::Client}, Access::ReadOnly);
  for (IndexId index : {IndexId::Number, IndexId::Name}) {
    const bool byNumber = index == IndexId::Number;
    ASSERT_EQ(indexKeyCount(files, index), o.clients);
    std::set<long> listed;
    for (long i = 1; i <= o.clients; ++i) {
      const IndexEntry e = readIndexEntry(files, index, i);
      listed.insert(e.record);
      const ClientRecord c = files.readClient(e.record);
      if (byNumber)
        EXPECT_EQ(e.numberKey, c.clientNumber()) << i;
      else
        EXPECT_EQ(e.nameKey, c.sortName()) << i;
    }
    EXPECT_EQ(static_cast<long>(listed.size()), o.clients);
  }
}

TEST(FirmGenerator, SameSeedSameBytesOtherSeedOtherFirm) {
  ScratchDir a, b, c;
  Options o;
  o.clients = 40;
  o.seed = 11;
  o.dir = a.dataPath();
  generateFirm(o);
  // Only the directory differs between the first two runs, so equal bytes also show that the path
  // does not leak into the data.
  o.dir = b.dataPath();
  generateFirm(o);
  o.seed = 12;
  o.dir = c.dataPath();
  generateFirm(o);
  for (const std::string& name : dataFileNames()) {
    EXPECT_EQ(bytesOf(a.dataPath() + name), bytesOf(b.dataPath() + name)) << name;
  }
  // One differing file is enough to show that the seed matters.
  EXPECT_NE(bytesOf(a.dataPath() + "qzfee.dta"), bytesOf(c.dataPath() + "qzfee.dta"));
}

// Progress is told after every block of 256 clients, rising to the total.
TEST(FirmGenerator, TellsItsProgressBlockByBlock) {
  ScratchDir d;
  Options o;
  o.dir = d.dataPath();
  o.clients = 600;
  std::vector<std::pair<long, long>> told;
  o.progress = [&](long done, long total) { told.emplace_back(done, total); };
  generateFirm(o);
  // 600 clients are two full blocks of 256 and a rest of 88, which is reported as a third step at
  // the total.
  const std::vector<std::pair<long, long>> expected{{256, 600}, {512, 600}, {600, 600}};
  EXPECT_EQ(told, expected);
}

TEST(FirmGenerator, SingleClientFirmIsConsistent) {
  ScratchDir d;
  Options o;
  o.dir = d.dataPath();
  o.clients = 1;
  const FirmShape shape = generateFirm(o);
  EXPECT_EQ(shape.clients, 1);
  FileSet files = openFileSet(d.dataPath(), {FileId::ClientKey, FileId::Client}, Access::ReadOnly);
  const ClientRecord c = files.readClient(1);
  // The only client is head and tail of both chains, so all four links are 0.
  EXPECT_EQ(c.numberNext(), 0);
  EXPECT_EQ(c.numberPrev(), 0);
  EXPECT_EQ(c.nameNext(), 0);
  EXPECT_EQ(c.namePrev(), 0);
  // A search for number 0 must still land on record 1, the only client there is.
  EXPECT_EQ(positionByNumber(files, 0), 1);
}

// ---------------------------------------------------------------------------------
// The command line.

int run(const std::string& args) {
  // The arguments pass through the shell and are split at spaces. Output is discarded, since only
  // the exit status is tested.
  const std::string command = std::string(VXMKDATA_PATH) + " " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // A program killed by a signal gives -1, which equals none of the expected exit codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VxmkdataCommand, BadArgumentsExitTwo) {
  for (const char* args :
       {"", "--clients 5", "--dir", "--dir /tmp/x --clients 0", "--dir /tmp/x --clients ten",
        "--dir /tmp/x --seed -1", "--dir /tmp/x --station 0", "--dir /tmp/x --bogus"})
    EXPECT_EQ(run(args), 2) << args;
  EXPECT_EQ(run("--help"), 0);
}

TEST(VxmkdataCommand, WritesAMatchingContextAndRefusesToOverwrite) {
  ScratchDir d;
  // This subdirectory does not exist yet, so the program has to create it.
  const std::string dir = d.dataPath() + "firm";
  ASSERT_EQ(run("--dir " + dir + " --clients 12 --station 7"), 0);
  const MenuContext ctx = loadContext(dir + "/korva.ini");
  EXPECT_EQ(ctx.dataPath, fs::weakly_canonical(dir).string() + "/");
  // The firm's fixed today, 12/22/26, written as month, day and year. It does not depend on the
  // clock.
  EXPECT_EQ(ctx.todayDate, "122226");
  EXPECT_EQ(ctx.stationNumber, 7);
  EXPECT_EQ(ctx.clientLabel, "CLIENT");
  EXPECT_EQ(ctx.timekeeperLabel, "ATTORNEY");
  EXPECT_DOUBLE_EQ(ctx.clientNumberFormat, 7.2);
  EXPECT_EQ(ctx.printerDevice, ctx.dataPath + "printer.out");
  // The highest timekeeper number must equal the number of records in the file, at 60 bytes each:
  // 8 timekeepers make 480 bytes. Transaction codes work the same way with 131 bytes.
  EXPECT_EQ(static_cast<long>(fs::file_size(dir + "/qzempl.dta")), ctx.highestTimekeeper * 60L);
  EXPECT_EQ(static_cast<long>(fs::file_size(dir + "/qztcode.dta")), ctx.highestTransCode * 131L);
  EXPECT_GE(ctx.highestCategory, 1);

  const auto before = bytesOf(dir + "/qzfee.dta");
  // A different seed is used so that an overwrite would show in the bytes. The refused run must
  // leave the fee file as it was.
  EXPECT_EQ(run("--dir " + dir + " --clients 12 --seed 5"), 1);
  EXPECT_EQ(bytesOf(dir + "/qzfee.dta"), before);
  EXPECT_EQ(run("--dir " + dir + " --clients 12 --seed 5 --force"), 0);
  EXPECT_NE(bytesOf(dir + "/qzfee.dta"), before);
}

// A firm written anew over an old one starts its own audit trail, numbered from 1.
TEST(VxmkdataCommand, ANewFirmStartsANewAuditTrail) {
  ScratchDir d;
  const std::string dir = d.dataPath() + "firm/";
  // An update of the firm: the fee count of the client index header raised by one.
  auto update = [&](const std::string& action) {
    FileSet files = openFileSet(dir, {FileId::ClientKey}, Access::ReadWrite);
    Transaction tx(files, "vxtest", action);
    KeyHeader h = files.readHeader();
    h.setFeeRecordCount(h.feeRecordCount() + 1);
    files.writeHeader(h);
    tx.commit();
    return tx.number();
  };
  // The transaction numbers of the audit trail's lines, and its actions.
  auto trail = [&](std::string& actions) {
    std::vector<long> numbers;
    std::ifstream in(dir + "audit.log");
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find("\"transaction\":");
      numbers.push_back(at == std::string::npos ? -1 : std::atol(line.c_str() + at + 14));
      if (line.find("\"action\":\"old firm\"") != std::string::npos) actions += "old firm;";
    }
    return numbers;
  };
  ASSERT_EQ(run("--dir " + dir + " --clients 12"), 0);
  update("old firm");
  update("old firm");
  ASSERT_EQ(run("--dir " + dir + " --clients 12 --seed 5 --force"), 0);
  std::string actions;
  std::vector<long> numbers = trail(actions);
  EXPECT_EQ(actions, "");  // nothing of the old firm's trail
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<long>(i) + 1);
  EXPECT_EQ(update("new firm"), static_cast<long>(numbers.size()) + 1);
}

}  // namespace
}  // namespace korva::mkdata
