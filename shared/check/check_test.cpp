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
  explicit Firm(bool staleKeys = false) {
    mkdata::Options o;
    o.dir = dir.dataPath();
    o.clients = 40;
    o.seed = 3;
    o.staleKeys = staleKeys;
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
    // Collects record numbers only, so a case can afterwards pick front() or back() and rewrite
    // that record. With a bias the numbers are file records, not stored pointers: a caller that
    // writes one back as a pointer has to subtract the bias first.
    std::vector<long> out;
    ChainWalk walk(f(id), first, next, bias);
    for (Record r; walk.next(r);) out.push_back(walk.recordNumber());
    return out;
  }
  // The first client whose chain (by `first`) holds at least `n` entries, with them.
  std::pair<long, std::vector<long>> clientWith(
      std::size_t n, const std::function<long(const ClientRecord&)>& first, FileId id,
      std::size_t next, long bias = 0) {
    // Goes through the clients in record order, not by client number, and returns the record
    // number of the first match. The whole chain comes with it, not just n entries, so back() is
    // the true end of the chain.
    for (long k = 1; k <= f(FileId::Client).recordCount(); ++k) {
      const ClientRecord c = files.readClient(k);
      auto records = chain(id, first(c), next, bias);
      if (records.size() >= n) return {k, records};
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a value must still
    // be returned.
    ADD_FAILURE() << "no client with " << n << " entries";
    return {0, {}};
  }
  // Reads the record, changes one pointer and writes it back, so the other fields keep their
  // values and the damage stays a single fault. The value is stored as given, with no bias
  // applied.
  void setPointer(FileId id, long record, std::size_t offset, long value) {
    Record r = f(id).read(record);
    r.setPointer(offset, value);
    f(id).write(record, r);
  }

  // Declared before the file set because members are destroyed in reverse order: the files go
  // first, while their directory is still there.
  TempDir dir;
  FileSet files{""};
};

// The problems found, as "file record N: what".
std::vector<Finding> problems(const std::string& dataPath) {
  // Warnings are left out because even an undamaged firm has some, for its stale keys. What
  // remains in a damaged copy is the effect of the damage alone.
  std::vector<Finding> out;
  for (const Finding& f : checkDataSet(dataPath).findings)
    if (!f.warning) out.push_back(f);
  return out;
}

TEST(Check, GeneratedFirmIsSoundWithoutWarnings) {
  Firm firm;
  const Report r = checkDataSet(firm.dir.dataPath());
  for (const Finding& f : r.findings) ADD_FAILURE() << f.line();
  EXPECT_TRUE(r.sound());
  EXPECT_FALSE(r.recovered);
  EXPECT_EQ(r.endedEarly, "");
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

// The indexes' flaws of a firm made with staleKeys are warnings: the searches cope.
TEST(Check, StaleAndMissingKeysAreWarnings) {
  Firm firm(true);
  const Report r = checkDataSet(firm.dir.dataPath());
  EXPECT_TRUE(r.sound());
  std::vector<std::string> stale, missing;
  for (const Finding& f : r.findings) {
    EXPECT_TRUE(f.warning) << f.line();
    if (f.expected.find("a stale key") != std::string::npos) stale.push_back(f.file);
    if (f.what.find("not in qz") != std::string::npos) missing.push_back(f.what);
  }
  EXPECT_EQ(stale, (std::vector<std::string>{"qzclient.key", "qzname.key"}));
  // The two clients added last, missing from each index.
  EXPECT_EQ(missing, (std::vector<std::string>{"not in qzclient.key", "not in qzclient.key",
                                               "not in qzname.key", "not in qzname.key"}));
}

// Everything a report holds, each finding as a line and as JSON, then the summary.
std::string everything(const Report& r) {
  std::string out;
  for (const Finding& f : r.findings)
    out += (f.warning ? "warning: " : "") + f.line() + "\n" + f.json() + "\n";
  for (const auto& [file, n] : r.recordsChecked)
    out += file + ": " + std::to_string(n) + " records checked\n";
  return out + "recovered " + std::to_string(r.recovered) + ", ended early: " + r.endedEarly + "\n";
}

// The check on several threads reports what it reports on one, in the same order.
void expectTheSameOnThreads(const std::string& dataPath) {
  Options one, several;
  one.threads = 1;
  several.threads = 4;
  EXPECT_EQ(everything(checkDataSet(dataPath, several)), everything(checkDataSet(dataPath, one)));
}

// One row of the table below. The pair returned by `apply` is compared with the finding's file and
// record, so it must name where the checker reports the fault, which is not always the record a
// case writes to.
struct Damage {
  const char* name;
  // Damages the firm; returns the file and record where the fault lies.
  std::function<std::pair<FileId, long>(Firm&)> apply;
  // Searched for in Finding::line(), so it may match the file and record prefix or the expected
  // text as well as `what`.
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
    expectTheSameOnThreads(firm.dir.dataPath());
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

// What a planted damage must give: a problem at this file and record (0: the file) whose
// line ends with `says`.
struct Expect {
  std::string file;
  long record;
  std::string says;
};

struct Planted {
  std::string name;
  std::function<std::vector<Expect>(Firm&)> plant;
};

// The output of vxcheck and its exit status.
// `environment`: settings before the command ("NAME=value ").
std::pair<std::string, int> vxcheck(const std::string& args, const std::string& environment = "") {
  TempDir out;
  const int status = std::system(
      (environment + std::string(VXCHECK_PATH) + " " + args + " >" + out.file("out") + " 2>&1")
          .c_str());
  return {korva::testing::readFile(out.file("out")), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}
std::string lastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const std::size_t begin = text.find_last_of('\n', end);
  return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin + 1) + 1);
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> b) {
  return std::vector<std::uint8_t>(b.begin(), b.end());
}

// The kinds of damage of the campaigns over damaged firms: pointers that are negative,
// fractional, huge or no number at all, counts that are text or too large, dates that
// are no dates, files that are no whole number of records or of another record length,
// header marks below the records in use, empty indexes, missing files. Each one gives a
// problem at the file and record damaged; the check runs to its end and vxcheck closes
// with its summary.
TEST(Check, EveryDamageIsAFindingAndTheCheckRunsToItsSummary) {
  auto fees = [](Firm& firm) {
    return firm.clientWith(
        1, [](const ClientRecord& c) { return c.firstFee(); }, FileId::Fee, fee::kNextFee);
  };
  auto setBytes = [](Firm& firm, FileId id, long record, std::size_t offset,
                     const std::vector<std::uint8_t>& b) {
    std::vector<std::uint8_t> all = firm.f(id).read(record).bytes();
    std::copy(b.begin(), b.end(), all.begin() + static_cast<long>(offset));
    firm.f(id).write(record, Record(all));
  };
  auto setDouble = [](Firm& firm, FileId id, long record, std::size_t offset, double v) {
    Record r = firm.f(id).read(record);
    r.setMbfDouble(offset, v);
    firm.f(id).write(record, r);
  };
  auto setText = [](Firm& firm, FileId id, long record, const RecordField& f,
                    const std::string& v) {
    Record r = firm.f(id).read(record);
    r.setText(f.offset, f.width, v);
    firm.f(id).write(record, r);
  };
  auto path = [](Firm& firm, FileId id) { return firm.dir.file(fileInfo(id).name); };
  auto resize = [&](Firm& firm, FileId id, std::uintmax_t size) {
    firm.files.closeAll();
    std::filesystem::resize_file(path(firm, id), size);
  };
  auto feeMark = [](Firm& firm, long value) {
    KeyHeader h = firm.files.readHeader();
    h.setFeeRecordCount(value);
    firm.files.writeHeader(h);
  };
  std::vector<Planted> cases = {
      {"a negative pointer",
       [&](Firm& firm) -> std::vector<Expect> {
         const long k = fees(firm).first;
         setDouble(firm, FileId::Client, k, client::kFirstFee, -110);
         return {{"qzclient.dta", k, "firstFee -110 is no record number (a whole number from 0)"}};
       }},
      {"a fractional pointer",
       [&](Firm& firm) -> std::vector<Expect> {
         const long n = fees(firm).second.front();
         setDouble(firm, FileId::Fee, n, fee::kNextFee, 2.5);
         return {{"qzfee.dta", n, "nextFee 2.5 is no record number (a whole number from 0)"}};
       }},
      {"a pointer too large for a record number",
       [&](Firm& firm) -> std::vector<Expect> {
         const long n = firm.clientWith(
                                1, [](const ClientRecord& c) { return c.firstLedger(); },
                                FileId::Ledger, ledger::kNextLedger)
                            .second.front();
         setDouble(firm, FileId::Ledger, n, ledger::kNextLedger, 1e12);
         return {{"qzledger.dta", n,
                  "nextLedger 1000000000000 is no record number"
                  " (a whole number from 0)"}};
       }},
      {"a pointer holding the bytes of an IEEE NaN",
       [&](Firm& firm) -> std::vector<Expect> {
         // MBF exponent 7F, sign set, mantissa .11111: -0.96875 x 2^-1.
         setBytes(firm, FileId::Client, 1, client::kNumberNext,
                  bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x7F}));
         return {{"qzclient.dta", 1,
                  "numberNext -0.484375 is no record number (a whole number from 0)"}};
       }},
      {"a pointer holding the largest stored number",
       [&](Firm& firm) -> std::vector<Expect> {
         // All bits set: -(1 - 2^-56) x 2^127, -2^127 as a double.
         setBytes(firm, FileId::Fee, 2, fee::kFirstFeeDesc, std::vector<std::uint8_t>(8, 0xFF));
         return {{"qzfee.dta", 2,
                  "firstFeeDesc -1.7014118346046923e+38 is no record number"
                  " (a whole number from 0)"}};
       }},
      {"a single pointer that is negative",
       [&](Firm& firm) -> std::vector<Expect> {
         Record r = firm.f(FileId::Fee).read(3);
         r.setMbfSingle(fee::kTransferClientRecord, -2);
         firm.f(FileId::Fee).write(3, r);
         return {{"qzfee.dta", 3,
                  "transferClientRecord -2 is no record number"
                  " (a whole number from 0)"}};
       }},
      {"an index entry pointing at a negative record",
       [&](Firm& firm) -> std::vector<Expect> {
         setDouble(firm, FileId::ClientKey, 2, keyfile::kEntryRecord, -3);
         return {{"qzclient.key", 2, "keyRecord1 -3 is no record number (a whole number from 0)"}};
       }},
      {"a receipt allocation pointer past its file",
       [&](Firm& firm) -> std::vector<Expect> {
         setDouble(firm, FileId::Allocation, 2, pymt::kNext, 1e9);
         return {{"qzpymt.dta", 2,
                  "nextAllocationRecord 1000000000 points past the end of"
                  " qzpymt.dta (" +
                      std::to_string(firm.f(FileId::Allocation).recordCount()) +
                      " records) (a record of the file or 0)"}};
       }},
      {"a count that is text",
       [&](Firm& firm) -> std::vector<Expect> {
         const long k = fees(firm).first;
         setText(firm, FileId::Client, k, client::kFeeCount, "  1X2");
         return {{"qzclient.dta", k, "feeCount \"  1X2\" is no number (count text)"}};
       }},
      {"a count too large for its chain",
       [&](Firm& firm) -> std::vector<Expect> {
         const auto [k, chain] = fees(firm);
         setText(firm, FileId::Client, k, client::kFeeCount, "99999");
         return {{"qzclient.dta", k,
                  "feeCount 99999 but its fee chain holds " + std::to_string(chain.size()) +
                      " (the number of entries in the chain)"}};
       }},
      {"a header count beyond its file",
       [&](Firm& firm) -> std::vector<Expect> {
         feeMark(firm, 99999999);
         return {{"qzclient.key", 1,
                  "feeRecordCount 99999999 but qzfee.dta holds " +
                      std::to_string(firm.f(FileId::Fee).recordCount()) +
                      " records (at most the records of the file)"}};
       }},
      {"an index count that is text",
       [&](Firm& firm) -> std::vector<Expect> {
         firm.files.open(FileId::TimekeeperKey, Access::ReadWrite);
         setText(firm, FileId::TimekeeperKey, 1, initials::kKeyCount, "    A1");
         return {{"qzempl.key", 1, "initialsKeyCount \"    A1\" is no number (count text)"}};
       }},
      {"a date with letters",
       [&](Firm& firm) -> std::vector<Expect> {
         setText(firm, FileId::Fee, 3, fee::kEntryDate, "13XX26");
         return {{"qzfee.dta", 3, "entryDate \"13XX26\" is no date (a date MMDDYY or none)"}};
       }},
      {"February 30",
       [&](Firm& firm) -> std::vector<Expect> {
         setText(firm, FileId::Ledger, 1, ledger::kLedgerDate, "023026");
         return {{"qzledger.dta", 1, "ledgerDate \"023026\" is no date (a date MMDDYY or none)"}};
       }},
      {"7 stray bytes after the last fee",
       [&](Firm& firm) -> std::vector<Expect> {
         const long n = firm.f(FileId::Fee).recordCount();
         resize(firm, FileId::Fee, static_cast<std::uintmax_t>(n) * 74 + 7);
         return {{"qzfee.dta", 0,
                  "length " + std::to_string(n * 74 + 7) +
                      " is not a whole number of 74-byte records (" + std::to_string(n) +
                      " records and 7 bytes) (a whole number of records)"}};
       }},
      {"a client file of another record length",
       [&](Firm& firm) -> std::vector<Expect> {
         firm.files.closeAll();
         const std::string file = path(firm, FileId::Client);
         const std::string all = korva::testing::readFile(file);
         std::string cut;
         for (std::size_t at = 0; at < all.size(); at += 710) cut += all.substr(at, 700);
         korva::testing::writeFile(file, cut);
         return {{"qzclient.dta", 0,
                  "28000 bytes are 40 records of 700 bytes, as many as its"
                  " header count says: a file of another record length"
                  " (records of 710 bytes)"}};
       }},
      {"a fee mark one below the last fee in use",
       [&](Firm& firm) -> std::vector<Expect> {
         const long last = firm.f(FileId::Fee).recordCount();
         feeMark(firm, last - 1);
         const std::string below = std::to_string(last - 1);
         return {{"qzclient.key", 1,
                  "feeRecordCount " + below + " is below record " + std::to_string(last) +
                      " of qzfee.dta, which is in use"},
                 {"qzfee.dta", last,
                  "in use beyond the header mark " + below +
                      " (a mark at least as high as every record in use)"}};
       }},
      {"a fee mark of 0 while fees are in chains",
       [&](Firm& firm) -> std::vector<Expect> {
         const long last = firm.f(FileId::Fee).recordCount();
         feeMark(firm, 0);
         return {{"qzclient.key", 1,
                  "feeRecordCount 0 is below record " + std::to_string(last) +
                      " of qzfee.dta, which is in use"}};
       }},
      {"a client mark one below the last client",
       [&](Firm& firm) -> std::vector<Expect> {
         KeyHeader h = firm.files.readHeader();
         h.setClientRecordCount(39);
         firm.files.writeHeader(h);
         return {{"qzclient.key", 1,
                  "clientRecordCount 39 is below record 40 of qzclient.dta, which is in use"}};
       }},
      {"a receipt allocation mark one too low",
       [&](Firm& firm) -> std::vector<Expect> {
         ReceiptAllocationHeader h(firm.f(FileId::Allocation).read(1));
         const long pointers = h.allocationRecordCount();
         h.setAllocationRecordCount(pointers - 1);
         firm.f(FileId::Allocation).write(1, h);
         const std::string below = std::to_string(pointers - 1);
         return {
             {"qzpymt.dta", 1,
              "allocationRecordCount " + below + " is below pointer " + std::to_string(pointers) +
                  " of qzpymt.dta (record " + std::to_string(pointers + 1) + "), which is in use"},
             {"qzpymt.dta", pointers + 1,
              "in use beyond the header mark " + below +
                  " (a mark at least as high as every record"
                  " in use)"}};
       }},
      {"qzclient.key cut to 0 bytes",
       [&](Firm& firm) -> std::vector<Expect> {
         resize(firm, FileId::ClientKey, 0);
         return {{"qzclient.key", 0, "the file has no header record (record 1 with the counters)"}};
       }},
      {"qzname.key cut to 0 bytes",
       [&](Firm& firm) -> std::vector<Expect> {
         resize(firm, FileId::NameKey, 0);
         return {{"qzname.key", 0, "the file has no header record (record 1 with keyCount)"}};
       }},
      {"qzempl.key cut to 0 bytes",
       [&](Firm& firm) -> std::vector<Expect> {
         resize(firm, FileId::TimekeeperKey, 0);
         return {
             {"qzempl.key", 0, "the file has no header record (record 1 with initialsKeyCount)"}};
       }},
      {"qzempl.key cut to its first entry",
       [&](Firm& firm) -> std::vector<Expect> {
         firm.files.open(FileId::TimekeeperKey, Access::ReadOnly);
         const long count =
             InitialsRecord(firm.f(FileId::TimekeeperKey).read(1)).initialsKeyCount();
         resize(firm, FileId::TimekeeperKey, 12);
         return {{"qzempl.key", 1,
                  "initialsKeyCount " + std::to_string(count) +
                      " but the file holds 1 entries (at most the entries of"
                      " the file)"}};
       }},
      {"qzpymt.dta cut to 0 bytes",
       [&](Firm& firm) -> std::vector<Expect> {
         resize(firm, FileId::Allocation, 0);
         return {{"qzpymt.dta", 0,
                  "the file has no header record (record 1 with allocationRecordCount)"}};
       }},
  };
  // Every file of the set but the two without which there is no data set and the rate
  // file, which VXCLRATE creates.
  for (FileId id : {FileId::NameKey, FileId::Fee, FileId::Cost, FileId::Ledger, FileId::FeeDesc,
                    FileId::CostDesc, FileId::Timekeeper, FileId::TimekeeperKey, FileId::TransCode,
                    FileId::TransCodeDesc, FileId::Allocation, FileId::PaymentAlloc})
    cases.push_back(
        {std::string(fileInfo(id).name) + " missing",
         [&path, id](Firm& firm) -> std::vector<Expect> {
           firm.files.closeAll();
           std::filesystem::remove(path(firm, id));
           return {{fileInfo(id).name, 0, "the file is missing (every file of the data set)"}};
         }});
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.name);
    Firm firm;
    const std::vector<Expect> expected = c.plant(firm);
    firm.files.closeAll();
    expectTheSameOnThreads(firm.dir.dataPath());
    const Report r = checkDataSet(firm.dir.dataPath());
    EXPECT_EQ(r.endedEarly, "");
    std::string lines;
    for (const Finding& f : r.findings) lines += f.line() + "\n";
    for (const Expect& e : expected) {
      const std::string want =
          (e.record == 0 ? e.file : e.file + " record " + std::to_string(e.record)) + ": " + e.says;
      const bool found = std::any_of(r.findings.begin(), r.findings.end(), [&](const Finding& f) {
        return !f.warning && f.file == e.file && f.record == e.record && f.line() == want;
      });
      EXPECT_TRUE(found) << want << "\nin\n" << lines;
    }
    const auto [out, status] = vxcheck("--dir " + firm.dir.path());
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(lastLine(out).rfind("vxcheck: NOT SOUND, ", 0), 0u) << out;
  }
}

// A chain that leads into another owner's chain names that owner, the one whose chain
// was walked first: found by a second walk, as the first keeps only a bit a record.
TEST(Check, AChainLeadingIntoAnotherNamesTheChainThatHoldsIt) {
  const auto lineOf = [](const std::string& dataPath, const std::string& says) {
    expectTheSameOnThreads(dataPath);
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

// Threads check the clients' fees, ledgers and own fields at once; the findings still
// come client by client, each client's in the order of a one-thread check, and vxcheck
// prints the same bytes whatever KORVA_CHECK_THREADS says.
TEST(Check, FindingsOfThreadsComeInTheOrderOfOne) {
  Firm firm;
  const auto ledgerOf = [&](long k) {
    return firm.chain(FileId::Ledger, firm.files.readClient(k).firstLedger(), ledger::kNextLedger);
  };
  long a = 1;
  while (ledgerOf(a).size() < 2) ++a;
  long b = a + 1;
  while (firm.files.readClient(b).firstFee() == 0) ++b;
  long c = b + 1;
  while (ledgerOf(c).size() < 2) ++c;
  const std::vector<long> aLedger = ledgerOf(a), cLedger = ledgerOf(c);
  const long bFee = firm.files.readClient(b).firstFee();
  // Client a's ledger loops, b's first fee points nowhere, c's own field and ledger
  // are damaged: findings of three parts, in the order a, b, c (c's field first).
  const auto setNegative = [&](FileId id, long record, std::size_t offset, double v) {
    Record r = firm.f(id).read(record);
    r.setMbfDouble(offset, v);
    firm.f(id).write(record, r);
  };
  firm.setPointer(FileId::Ledger, aLedger.back(), ledger::kNextLedger, aLedger.front());
  setNegative(FileId::Fee, bFee, fee::kNextFee, -4);
  setNegative(FileId::Client, c, client::kFirstCost, -5);
  firm.setPointer(FileId::Ledger, cLedger.back(), ledger::kNextLedger, cLedger.front());
  firm.files.closeAll();
  Options several;
  several.threads = 4;
  const Report r = checkDataSet(firm.dir.dataPath(), several);
  const auto at = [&](const std::string& start) {
    for (std::size_t i = 0; i < r.findings.size(); ++i)
      if (r.findings[i].line().rfind(start, 0) == 0) return i;
    ADD_FAILURE() << "no finding " << start;
    return r.findings.size();
  };
  const std::size_t aLoop = at("qzledger.dta record " + std::to_string(aLedger.back()) +
                               ": nextLedger loops back to record");
  const std::size_t bPointer = at("qzfee.dta record " + std::to_string(bFee) + ": nextFee -4 ");
  const std::size_t cField = at("qzclient.dta record " + std::to_string(c) + ": firstCost -5 ");
  const std::size_t cLoop = at("qzledger.dta record " + std::to_string(cLedger.back()) +
                               ": nextLedger loops back to record");
  EXPECT_LT(aLoop, bPointer);
  EXPECT_LT(bPointer, cField);
  EXPECT_LT(cField, cLoop);
  expectTheSameOnThreads(firm.dir.dataPath());
  const auto one = vxcheck("--dir " + firm.dir.path(), "KORVA_CHECK_THREADS=1 ");
  EXPECT_EQ(one.second, 1);
  EXPECT_EQ(vxcheck("--dir " + firm.dir.path(), "KORVA_CHECK_THREADS=4 "), one);
  EXPECT_EQ(vxcheck("--dir " + firm.dir.path() + " --json", "KORVA_CHECK_THREADS=4 "),
            vxcheck("--dir " + firm.dir.path() + " --json", "KORVA_CHECK_THREADS=1 "));
}

TEST(Check, AFolderWithoutADataSetIsRefused) {
  TempDir empty;
  EXPECT_THROW(checkDataSet(empty.dataPath()), IoError);
}

// The command: exit 0 sound, 1 problems, 2 bad arguments or no data set; every run
// that checks something ends with the summary.
TEST(VxcheckCommand, ExitStatusAndSummary) {
  Firm firm;
  firm.files.closeAll();
  {
    const auto [out, status] = vxcheck("--dir " + firm.dir.path());
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(lastLine(out), "vxcheck: sound, 0 problems, 0 warnings");
  }
  EXPECT_EQ(vxcheck("--dir " + firm.dir.path() + " --json --quiet"),
            (std::pair<std::string, int>{"", 0}));
  TempDir empty;
  const struct {
    std::string args;
    int status;
    std::string last;  // the last line of the output
  } kCases[] = {
      {"--dir " + empty.path(), 2,
       "vxcheck: NOT SOUND (the check ended early), 1 problems, 0 warnings"},
      {"--dir " + firm.dir.file("qzfee.dta"), 2, "Try 'vxcheck --help'."},
      {"--dir " + empty.file("nothing"), 2, "Try 'vxcheck --help'."},
      {"", 2, "Try 'vxcheck --help'."},
      {"--dir " + firm.dir.path() + " --bogus", 2, "Try 'vxcheck --help'."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    const auto [out, status] = vxcheck(c.args);
    EXPECT_EQ(status, c.status) << out;
    EXPECT_EQ(lastLine(out), c.last) << out;
  }
  EXPECT_NE(vxcheck("--dir " + firm.dir.file("qzfee.dta"))
                .first.find("vxcheck: " + firm.dir.file("qzfee.dta") + ": not a folder\n"),
            std::string::npos);
  EXPECT_NE(vxcheck("--dir " + empty.file("nothing"))
                .first.find("vxcheck: " + empty.file("nothing") + ": no such folder\n"),
            std::string::npos);
  EXPECT_NE(vxcheck("--dir " + empty.path())
                .first.find("data set: " + empty.dataPath() +
                            " holds no data set: qzclient.key is"
                            " missing (a data set in DIR)\n"),
            std::string::npos);
}

// A file that cannot be read at all ends the check early: a finding, the summary that
// says so, exit status 1.
TEST(VxcheckCommand, AFileThatCannotBeReadEndsTheCheckWithItsSummary) {
  Firm firm;
  firm.files.closeAll();
  std::filesystem::remove(firm.dir.file("qzledger.dta"));
  std::filesystem::create_directory(firm.dir.file("qzledger.dta"));  // read: EISDIR
  expectTheSameOnThreads(firm.dir.dataPath());
  const Report r = checkDataSet(firm.dir.dataPath());
  EXPECT_NE(r.endedEarly, "");
  ASSERT_FALSE(r.findings.empty());
  EXPECT_EQ(r.findings.back().line().rfind("data set: the check ended early: ", 0), 0u)
      << r.findings.back().line();
  const auto [out, status] = vxcheck("--dir " + firm.dir.path());
  EXPECT_EQ(status, 1) << out;
  EXPECT_EQ(lastLine(out).rfind("vxcheck: NOT SOUND (the check ended early), ", 0), 0u) << out;
}

// The rate file is the one file the check does not ask for: VXCLRATE creates it, and an
// empty one holds no rates.
TEST(Check, AMissingOrEmptyRateFileIsSound) {
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "empty");
    Firm firm;
    firm.files.closeAll();
    const std::string rates = firm.dir.file("qzclrate.dta");
    if (missing)
      std::filesystem::remove(rates);
    else
      std::filesystem::resize_file(rates, 0);
    const Report r = checkDataSet(firm.dir.dataPath());
    for (const Finding& f : r.findings) ADD_FAILURE() << f.line();
  }
}

TEST(Check, FindingLinesAndJson) {
  const Finding f{
      "qzfee.dta", 17, "chain", "nextFee loops back to record 12", "a chain without loops", false};
  EXPECT_EQ(f.line(),
            "qzfee.dta record 17: nextFee loops back to record 12 (a chain without loops)");
  // The bool `warning` appears as the word "problem" under "severity". The comparison is of the
  // whole string, so the order of the keys counts as well.
  EXPECT_EQ(f.json(),
            "{\"file\":\"qzfee.dta\",\"record\":17,\"kind\":\"chain\",\"severity\":\"problem\","
            "\"what\":\"nextFee loops back to record 12\",\"expected\":\"a chain without loops\"}");
}

}  // namespace
}  // namespace korva::check
