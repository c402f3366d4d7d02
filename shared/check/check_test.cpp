// The checker on a generated firm (sound) and on damaged copies of it, one fault each:
// every fault is reported once, as a problem, at the file and record damaged.
#include "check/check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/chain.h"
#include "data/fileset.h"
#include "data/journal.h"
#include "data/layouts.h"
#include "data/netlock.h"
#include "generator.h"
#include "testing/files.h"
#include "testing/firm.h"

namespace korva::check {
namespace {

using korva::testing::TempDir;

// A generated firm of 40 clients, open read-write for the damage.
struct Firm {
  Firm() {
    mkdata::Options o;
    o.dir = dir.dataPath();
    o.clients = 40;
    o.seed = 3;
    mkdata::generateFirm(o);
    files =
        openFileSet(dir.dataPath(),
                    {FileId::ClientKey, FileId::NameKey, FileId::Client, FileId::Fee, FileId::Cost,
                     FileId::Ledger, FileId::FeeDesc, FileId::Allocation, FileId::PaymentAlloc},
                    Access::ReadWrite);
  }
  RecordFile& f(FileId id) { return files.file(id); }

  // Records of a chain from `first`, in order.
  std::vector<long> chain(FileId id, long first, std::size_t next, long bias = 0) {
    std::vector<long> out;
    ChainWalk walk(f(id), first, next, bias);
    for (Record r; walk.next(r);) out.push_back(walk.recordNumber());
    return out;
  }
  // The first client whose chain (by `first`) holds at least `n` entries, with them.
  std::pair<long, std::vector<long>> clientWith(
      std::size_t n, const std::function<long(const ClientRecord&)>& first, FileId id,
      std::size_t next, long bias = 0) {
    for (long k = 1; k <= f(FileId::Client).recordCount(); ++k) {
      const ClientRecord c = files.readClient(k);
      auto records = chain(id, first(c), next, bias);
      if (records.size() >= n) return {k, records};
    }
    ADD_FAILURE() << "no client with " << n << " entries";
    return {0, {}};
  }
  void setPointer(FileId id, long record, std::size_t offset, long value) {
    Record r = f(id).read(record);
    r.setPointer(offset, value);
    f(id).write(record, r);
  }

  TempDir dir;
  FileSet files{""};
};

// The problems found, as "file record N: what".
std::vector<Finding> problems(const std::string& dataPath) {
  std::vector<Finding> out;
  for (const Finding& f : checkDataSet(dataPath).findings)
    if (!f.warning) out.push_back(f);
  return out;
}

TEST(Check, GeneratedFirmIsSoundWithItsStaleAndMissingKeysAsWarnings) {
  Firm firm;
  const Report r = checkDataSet(firm.dir.dataPath());
  for (const Finding& f : r.findings) EXPECT_TRUE(f.warning) << f.line();
  EXPECT_TRUE(r.sound());
  EXPECT_FALSE(r.recovered);
  // The generator leaves one stale key in each index.
  long stale = 0;
  for (const Finding& f : r.findings) stale += f.expected.find("a stale key") != std::string::npos;
  EXPECT_EQ(stale, 2);
  EXPECT_EQ(r.recordsChecked.at("qzclient.dta"), 40);
  EXPECT_EQ(r.recordsChecked.at("qzfee.dta"), firm.f(FileId::Fee).recordCount());
}

// A journal left by an update is rolled back first, and the report names the update.
TEST(Check, AJournalLeftIsRolledBackFirstAndTheUpdateNamed) {
  Firm firm;
  const DirectoryIdentity directory = NetworkLock(firm.dir.dataPath()).directoryIdentity();
  JournalImage image;
  image.file = "qzclient.key";
  image.recordLength = 256;
  image.originalLength = static_cast<std::uint64_t>(firm.f(FileId::ClientKey).byteLength());
  image.image = firm.f(FileId::ClientKey).read(1).bytes();
  std::vector<std::uint8_t> journal = encodeJournalHeader(4, directory, 77);
  for (const JournalImage& e :
       {updateEntry({"vxselpas", "statement options for a range", 2}), image}) {
    const std::vector<std::uint8_t> bytes = encodeJournalEntry(e, 77);
    journal.insert(journal.end(), bytes.begin(), bytes.end());
  }
  korva::testing::writeFile(firm.dir.file(kJournalFileName),
                            std::string(journal.begin(), journal.end()));
  const Report r = checkDataSet(firm.dir.dataPath());
  EXPECT_TRUE(r.recovered);
  ASSERT_FALSE(r.findings.empty());
  EXPECT_TRUE(r.findings[0].warning);
  EXPECT_EQ(r.findings[0].line(),
            "data set: a journal left by a crashed update of vxselpas (transaction 4) was rolled "
            "back first");
}

struct Damage {
  const char* name;
  // Damages the firm; returns the file and record where the fault lies.
  std::function<std::pair<FileId, long>(Firm&)> apply;
  const char* says;  // part of the finding's text
};

TEST(Check, EachFaultIsReportedOnceWhereItLies) {
  const Damage kCases[] = {
      {"a loop in a fee chain",
       [](Firm& firm) {
         auto [k, fees] = firm.clientWith(
             2, [](const ClientRecord& c) { return c.firstFee(); }, FileId::Fee, fee::kNextFee);
         firm.setPointer(FileId::Fee, fees.back(), fee::kNextFee, fees.front());
         return std::pair{FileId::Fee, fees.back()};
       },
       "nextFee loops back to record"},
      {"a loop in a cost chain",
       [](Firm& firm) {
         auto [k, costs] = firm.clientWith(
             3, [](const ClientRecord& c) { return c.firstCost(); }, FileId::Cost, cost::kNextCost);
         firm.setPointer(FileId::Cost, costs.back(), cost::kNextCost, costs[1]);
         return std::pair{FileId::Cost, costs.back()};
       },
       "nextCost loops back to record"},
      {"a loop in a ledger chain",
       [](Firm& firm) {
         auto [k, entries] = firm.clientWith(
             2, [](const ClientRecord& c) { return c.firstLedger(); }, FileId::Ledger,
             ledger::kNextLedger);
         firm.setPointer(FileId::Ledger, entries.back(), ledger::kNextLedger, entries.front());
         return std::pair{FileId::Ledger, entries.back()};
       },
       "nextLedger loops back to record"},
      {"a loop in a receipt allocation chain",
       [](Firm& firm) {
         auto [k, receipts] = firm.clientWith(
             2, [](const ClientRecord& c) { return c.firstAllocationRecord(); }, FileId::Allocation,
             pymt::kNext, pymt::kPointerBias);
         firm.setPointer(FileId::Allocation, receipts.back(), pymt::kNext,
                         receipts.front() - pymt::kPointerBias);
         return std::pair{FileId::Allocation, receipts.back()};
       },
       "nextAllocationRecord loops back to record"},
      {"a loop in a description chain",
       [](Firm& firm) {
         for (long n = 1; n <= firm.f(FileId::Fee).recordCount(); ++n) {
           const FeeRecord fe(firm.f(FileId::Fee).read(n));
           auto lines = firm.chain(FileId::FeeDesc, fe.firstFeeDesc(), desc::kLineNext);
           if (lines.size() < 2) continue;
           firm.setPointer(FileId::FeeDesc, lines.back(), desc::kLineNext, lines.front());
           return std::pair{FileId::FeeDesc, lines.back()};
         }
         ADD_FAILURE() << "no fee with two description lines";
         return std::pair{FileId::FeeDesc, 0L};
       },
       "descNext loops back to record"},
      {"a loop in a payment allocation chain",
       [](Firm& firm) {
         for (long n = 1; n <= firm.f(FileId::Ledger).recordCount(); ++n) {
           const LedgerRecord e(firm.f(FileId::Ledger).read(n));
           if (!e.isPaymentEntry()) continue;
           auto parts = firm.chain(FileId::PaymentAlloc, e.firstPaymentAllocation(), pymalc::kNext);
           if (parts.size() < 2) continue;
           firm.setPointer(FileId::PaymentAlloc, parts.back(), pymalc::kNext, parts.front());
           return std::pair{FileId::PaymentAlloc, parts.back()};
         }
         ADD_FAILURE() << "no payment with two allocations";
         return std::pair{FileId::PaymentAlloc, 0L};
       },
       "nextPaymentAllocation loops back to record"},
      {"a loop in the number chain",
       [](Firm& firm) {
         long k = positionByNumber(firm.files, 0), last = 0;
         const long head = k;
         for (; k != 0; k = firm.files.readClient(k).numberNext()) last = k;
         firm.setPointer(FileId::Client, last, client::kNumberNext, head);
         return std::pair{FileId::Client, last};
       },
       "numberNext loops back to record"},
      {"a loop in the name chain",
       [](Firm& firm) {
         long k = positionByName(firm.files, ""), last = 0;
         const long head = k;
         for (; k != 0; k = firm.files.readClient(k).nameNext()) last = k;
         firm.setPointer(FileId::Client, last, client::kNameNext, head);
         return std::pair{FileId::Client, last};
       },
       "nameNext loops back to record"},
      {"a fee chain pointing past the end of its file",
       [](Firm& firm) {
         auto [k, fees] = firm.clientWith(
             1, [](const ClientRecord& c) { return c.firstFee(); }, FileId::Fee, fee::kNextFee);
         firm.setPointer(FileId::Fee, fees.back(), fee::kNextFee,
                         firm.f(FileId::Fee).recordCount() + 5);
         return std::pair{FileId::Fee, fees.back()};
       },
       "points past the end of qzfee.dta"},
      {"a fee count that disagrees",
       [](Firm& firm) {
         auto [k, fees] = firm.clientWith(
             1, [](const ClientRecord& c) { return c.firstFee(); }, FileId::Fee, fee::kNextFee);
         ClientRecord c = firm.files.readClient(k);
         c.setFeeCount(c.feeCount() + 1);
         firm.files.writeClient(k, c);
         return std::pair{FileId::Client, k};
       },
       "but its fee chain holds"},
      {"a header mark too low",
       [](Firm& firm) {
         KeyHeader h = firm.files.readHeader();
         const long last = firm.f(FileId::Fee).recordCount();
         h.setFeeRecordCount(last - 1);
         firm.files.writeHeader(h);
         return std::pair{FileId::Fee, last};
       },
       "in use beyond the header mark"},
      {"a receipt allocation count one too low",
       [](Firm& firm) {
         ReceiptAllocationHeader h(firm.f(FileId::Allocation).read(1));
         const long pointers = h.allocationRecordCount();
         h.setAllocationRecordCount(pointers - 1);
         firm.f(FileId::Allocation).write(1, h);
         return std::pair{FileId::Allocation, pointers + pymt::kPointerBias};
       },
       "in use beyond the header mark"},
      {"a receipt allocation tail pointer off by one",
       [](Firm& firm) {
         auto [k, receipts] = firm.clientWith(
             1, [](const ClientRecord& c) { return c.firstAllocationRecord(); }, FileId::Allocation,
             pymt::kNext, pymt::kPointerBias);
         ClientRecord c = firm.files.readClient(k);
         c.setLastAllocationRecord(c.lastAllocationRecord() + 1);
         firm.files.writeClient(k, c);
         return std::pair{FileId::Client, k};
       },
       "lastAllocationRecord"},
      {"an index out of order",
       [](Firm& firm) {
         // Entries 2 and 3 (both in record 2) trade places, keys and records alike.
         Record r = firm.f(FileId::ClientKey).read(2);
         std::vector<std::uint8_t> b = r.bytes();
         std::swap_ranges(b.begin() + 16, b.begin() + 32, b.begin() + 32);
         firm.f(FileId::ClientKey).write(2, Record(b));
         return std::pair{FileId::ClientKey, 2L};
       },
       "entry 3: key"},
      {"a description line shared by two entries",
       [](Firm& firm) {
         long first = 0, second = 0;
         for (long n = 1; n <= firm.f(FileId::Fee).recordCount() && second == 0; ++n) {
           if (FeeRecord(firm.f(FileId::Fee).read(n)).firstFeeDesc() == 0) continue;
           (first == 0 ? first : second) = n;
         }
         // The later entry takes the earlier one's lines: it is the one walked second.
         firm.setPointer(FileId::Fee, second, fee::kFirstFeeDesc,
                         FeeRecord(firm.f(FileId::Fee).read(first)).firstFeeDesc());
         return std::pair{FileId::Fee, second};
       },
       "leads into the chain of qzfee.dta record"},
      {"text where a count belongs",
       [](Firm& firm) {
         Record r = firm.f(FileId::Fee).read(3);
         r.setText(fee::kTransCode, fee::kTransCode.width, " 1X");
         firm.f(FileId::Fee).write(3, r);
         return std::pair{FileId::Fee, 3L};
       },
       "transCode \" 1X\" is no number"},
      {"an amount that is not whole hundredths",
       [](Firm& firm) {
         Record r = firm.f(FileId::Fee).read(4);
         r.setMbfDouble(fee::kAmount, 100.5);
         firm.f(FileId::Fee).write(4, r);
         return std::pair{FileId::Fee, 4L};
       },
       "amount 1.005 is not a whole number of hundredths"},
      {"an entry carrying another client's number",
       [](Firm& firm) {
         auto [k, fees] = firm.clientWith(
             1, [](const ClientRecord& c) { return c.firstFee(); }, FileId::Fee, fee::kNextFee);
         FeeRecord fe(firm.f(FileId::Fee).read(fees.front()));
         fe.setClientNumber(fe.clientNumber() + 7);
         firm.f(FileId::Fee).write(fees.front(), fe);
         return std::pair{FileId::Fee, fees.front()};
       },
       "in the chain of client record"},
  };
  for (const Damage& d : kCases) {
    SCOPED_TRACE(d.name);
    Firm firm;
    const auto [file, record] = d.apply(firm);
    firm.files.closeAll();
    const auto found = problems(firm.dir.dataPath());
    ASSERT_EQ(found.size(), 1u) << [&] {
      std::string all;
      for (const Finding& f : found) all += f.line() + "\n";
      return all;
    }();
    EXPECT_EQ(found[0].file, fileInfo(file).name);
    EXPECT_EQ(found[0].record, record);
    EXPECT_NE(found[0].line().find(d.says), std::string::npos) << found[0].line();
  }
}

// A chain that leads into another owner's chain names that owner, the one whose chain
// was walked first: found by a second walk, as the first keeps only a bit a record.
TEST(Check, AChainLeadingIntoAnotherNamesTheChainThatHoldsIt) {
  const auto lineOf = [](const std::string& dataPath, const std::string& says) {
    for (const Finding& f : checkDataSet(dataPath).findings)
      if (f.line().find(says) != std::string::npos) return f.line();
    return std::string();
  };
  {
    // A later client's last fee leads into the fee chain of client a.
    Firm firm;
    auto [a, aFees] = firm.clientWith(
        1, [](const ClientRecord& c) { return c.firstFee(); }, FileId::Fee, fee::kNextFee);
    std::vector<long> bFees;
    for (long b = a + 1; b <= firm.f(FileId::Client).recordCount() && bFees.empty(); ++b)
      bFees = firm.chain(FileId::Fee, firm.files.readClient(b).firstFee(), fee::kNextFee);
    ASSERT_FALSE(bFees.empty());
    firm.setPointer(FileId::Fee, bFees.back(), fee::kNextFee, aFees[0]);
    firm.files.closeAll();
    const std::string says = "nextFee " + std::to_string(aFees[0]) +
                             " leads into the chain of client record " + std::to_string(a) +
                             " (a chain of its own)";
    EXPECT_EQ(lineOf(firm.dir.dataPath(), "leads into"),
              "qzfee.dta record " + std::to_string(bFees.back()) + ": " + says);
  }
  {
    // Two fees share description lines: the later one names the earlier.
    Firm firm;
    long first = 0, second = 0;
    for (long n = 1; n <= firm.f(FileId::Fee).recordCount() && second == 0; ++n) {
      if (FeeRecord(firm.f(FileId::Fee).read(n)).firstFeeDesc() == 0) continue;
      (first == 0 ? first : second) = n;
    }
    const long lines = FeeRecord(firm.f(FileId::Fee).read(first)).firstFeeDesc();
    firm.setPointer(FileId::Fee, second, fee::kFirstFeeDesc, lines);
    firm.files.closeAll();
    EXPECT_EQ(lineOf(firm.dir.dataPath(), "leads into"),
              "qzfee.dta record " + std::to_string(second) + ": firstFeeDesc " +
                  std::to_string(lines) + " leads into the chain of qzfee.dta record " +
                  std::to_string(first) + " (a chain of its own)");
  }
}

TEST(Check, AFolderWithoutADataSetIsRefused) {
  TempDir empty;
  EXPECT_THROW(checkDataSet(empty.dataPath()), IoError);
}

// The command: exit 0 sound, 1 problems, 2 bad arguments or no data set.
TEST(VxcheckCommand, ExitStatus) {
  auto run = [](const std::string& args) {
    const int status =
        std::system((std::string(VXCHECK_PATH) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  Firm firm;
  EXPECT_EQ(run("--dir " + firm.dir.path()), 0);
  EXPECT_EQ(run("--dir " + firm.dir.path() + " --json --quiet"), 0);
  firm.setPointer(FileId::Fee, 1, fee::kNextFee, 1);  // record 1 points to itself
  firm.files.closeAll();
  EXPECT_EQ(run("--dir " + firm.dir.path()), 1);
  TempDir empty;
  EXPECT_EQ(run("--dir " + empty.path()), 2);
  EXPECT_EQ(run(""), 2);
  EXPECT_EQ(run("--dir " + firm.dir.path() + " --bogus"), 2);
}

TEST(Check, FindingLinesAndJson) {
  const Finding f{
      "qzfee.dta", 17, "chain", "nextFee loops back to record 12", "a chain without loops", false};
  EXPECT_EQ(f.line(),
            "qzfee.dta record 17: nextFee loops back to record 12 (a chain without loops)");
  EXPECT_EQ(f.json(),
            "{\"file\":\"qzfee.dta\",\"record\":17,\"kind\":\"chain\",\"severity\":\"problem\","
            "\"what\":\"nextFee loops back to record 12\",\"expected\":\"a chain without loops\"}");
}

}  // namespace
}  // namespace korva::check
