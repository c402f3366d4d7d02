#include "check/check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>

#include "base/amount.h"
#include "base/error.h"
#include "base/text.h"
#include "data/chain.h"
#include "data/client_rate.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "data/mbf.h"
#include "data/transaction.h"

namespace korva::check {

namespace {

bool whole(double v) {
  return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15;
}

std::string inQuotes(const std::string& s) {
  return "\"" + s + "\"";
}

// Where a chain runs and what owns its entries.
struct ChainKind {
  FileId file;
  std::size_t next;       // offset of the next pointer
  const char* nextName;   // its layout name
  long bias;              // pointer p is record p + bias
  const char* ownerKind;  // "client record", "qzfee.dta record" ...
};

// A client as the chain and index checks need it.
struct ClientInfo {
  double number = 0;
  std::string sortName;
  long numberNext = 0, numberPrev = 0, nameNext = 0, namePrev = 0;
};

// A record that a chain leads into although another chain holds it, and the finding
// that says so, which names the holder once a second walk has found it.
struct Contested {
  std::size_t finding;
  FileId file;
  long record;
};
// The contested records with the chain owner that holds each (0 until found).
using Holders = std::map<std::pair<FileId, long>, long>;

class Checker {
 public:
  // With `holders`, the check is a second one that only finds the holders of the
  // records there: it recovers no journal.
  Checker(std::string dataPath, const Options& options, Holders* holders = nullptr)
      : dataPath_(std::move(dataPath)), options_(options), holders_(holders) {}

  const std::vector<Contested>& contested() const { return contested_; }

  Report run() {
    if (!holders_)
      if (const auto undone = recoverJournal(dataPath_, nullptr, "vxcheck")) {
        report_.recovered = true;
        const std::string of = undone->program.empty()
                                   ? std::string()
                                   : " of " + undone->program + " (transaction " +
                                         std::to_string(undone->transaction) + ")";
        add("", 0, "journal", "a journal left by a crashed update" + of + " was rolled back first",
            "", true);
      }
    openFiles();
    checkHeader();
    scanClients();
    if (holders_) {
      // Only the walks of the chains meet the contested records.
      checkTransactionCodes();
      return std::move(report_);
    }
    checkClientChain(ChainOrder::Number);
    checkClientChain(ChainOrder::Name);
    checkNumberIndex();
    checkNameIndex();
    checkUnchained();
    checkTimekeeperIndex();
    checkTransactionCodes();
    checkRates();
    for (std::size_t i = 0; i < kFileIdCount; ++i)
      if (checked_[i] > 0) report_.recordsChecked[name(static_cast<FileId>(i))] = checked_[i];
    return std::move(report_);
  }

 private:
  // --- findings ---------------------------------------------------------------------
  void add(const std::string& file, long record, const std::string& kind, const std::string& what,
           const std::string& expected = "", bool warning = false) {
    report_.findings.push_back({file, record, kind, what, expected, warning});
  }
  void add(FileId id, long record, const std::string& kind, const std::string& what,
           const std::string& expected = "", bool warning = false) {
    add(name(id), record, kind, what, expected, warning);
  }
  static std::string name(FileId id) { return fileInfo(id).name; }

  // --- files ------------------------------------------------------------------------
  void openFiles() {
    namespace fs = std::filesystem;
    for (FileId must : {FileId::ClientKey, FileId::Client})
      if (!fs::exists(dataFileName(dataPath_, must)))
        throw IoError(kErrFileNotFound,
                      dataPath_ + " holds no data set: " + name(must) + " is missing");
    for (std::size_t i = 0; i < kFileIdCount; ++i) {
      const auto id = static_cast<FileId>(i);
      if (id == FileId::ClientRateNew) continue;  // only while a rate organize runs
      if (!fs::exists(dataFileName(dataPath_, id))) {
        if (id != FileId::ClientRate)
          add(id, 0, "file", "the file is missing", "every file of the data set");
        continue;
      }
      files_.open(id, Access::ReadOnly);
      // The client, fee, cost and ledger files are walked most; the others are read
      // in short stretches, which a small cache serves as well.
      if (id != FileId::Client && id != FileId::Fee && id != FileId::Cost && id != FileId::Ledger)
        files_.file(id).limitCache(kSmallCacheBlocks);
      claimed_[i].assign(static_cast<std::size_t>(files_.file(id).recordCount()) / 64 + 1, 0);
    }
  }
  bool have(FileId id) const { return files_.isOpen(id); }
  RecordFile& file(FileId id) { return files_.file(id); }
  long records(FileId id) { return have(id) ? file(id).recordCount() : 0; }
  // Whether a chain has taken record `rec` of the file: a bit a record. The bits grow
  // with a file another station lengthens during the check.
  bool claimed(FileId id, long rec) const {
    const auto& bits = claimed_[static_cast<std::size_t>(id)];
    const auto at = static_cast<std::size_t>(rec);
    return at / 64 < bits.size() && (bits[at / 64] >> (at % 64) & 1) != 0;
  }
  void claim(FileId id, long rec, long owner) {
    auto& bits = claimed_[static_cast<std::size_t>(id)];
    const auto at = static_cast<std::size_t>(rec);
    if (at / 64 >= bits.size()) bits.resize(at / 64 + 1, 0);
    bits[at / 64] |= std::uint64_t{1} << (at % 64);
    if (holders_) {
      const auto found = holders_->find({id, rec});
      if (found != holders_->end() && found->second == 0) found->second = owner;
    }
  }

  void counted(FileId id) { ++checked_[static_cast<std::size_t>(id)]; }

  // --- fields -----------------------------------------------------------------------
  // Every field of the record by its layout: count text that is no number, pointers
  // that are not whole record numbers, amounts that are not whole hundredths.
  void checkFields(FileId id, const Record& r, long n) {
    counted(id);
    for (const RecordField& f : recordFields(id, r, n)) {
      switch (f.kind) {
        case FieldKind::Count:
          try {
            r.count(f.offset, f.width);
          } catch (const DataError&) {
            add(id, n, "field",
                std::string(f.name) + " " + inQuotes(r.text(f.offset, f.width)) + " is no number",
                "count text");
          }
          break;
        case FieldKind::Pointer:
        case FieldKind::SinglePointer: {
          const MbfWhole w = mbfWhole(r.data() + f.offset, f.width, 31);
          if (!w.whole || (w.negative && w.magnitude != 0))
            add(id, n, "field",
                std::string(f.name) + " " + fieldText(r, f) + " is no record number",
                "a whole number from 0");
          break;
        }
        case FieldKind::Amount:
        case FieldKind::AmountSingle:
        case FieldKind::ClientNumber: {
          if (!mbfWhole(r.data() + f.offset, f.width, 53).whole)
            add(id, n, "field",
                std::string(f.name) + " " + fieldText(r, f) +
                    " is not a whole number of hundredths",
                "whole hundredths");
          break;
        }
        default:
          break;
      }
    }
  }

  // A pointer field's value when it is a whole record number, else nothing (the field
  // check reports it).
  static std::optional<long> pointerAt(const Record& r, std::size_t offset) {
    const MbfWhole w = mbfWhole(r.data() + offset, kMbfDoubleSize, 31);
    if (!w.whole || (w.negative && w.magnitude != 0)) return std::nullopt;
    return static_cast<long>(w.magnitude);
  }

  // --- chains -----------------------------------------------------------------------
  // Walks one chain from pointer `first` (read from field `headName` of `headFile`
  // record `headRecord`), claiming each entry for `owner`. Every fault stops the walk
  // where it lies: a pointer past the file, back into the chain (a loop) or into the
  // chain of another owner. `visit(record, recordNumber)` sees each entry. Returns the
  // pointers walked. An owner has one chain in a file, so a record taken before is of
  // this walk (a loop) or of another owner's chain, whose owner the second check finds.
  template <class Visit>
  long walk(const ChainKind& c, long first, long owner, FileId headFile, long headRecord,
            const char* headName, long mark, Visit visit) {
    if (first == 0 || !have(c.file)) return 0;
    RecordFile& f = file(c.file);
    std::vector<long>& mine = walked_[static_cast<std::size_t>(c.file)];
    mine.clear();
    auto refused = [&](long p, FileId atFile, long at, const char* field) {
      const long rec = p + c.bias;
      if (!f.holds(rec) || rec < 1) {
        add(atFile, at, "chain",
            std::string(field) + " " + std::to_string(p) + " points past the end of " +
                name(c.file) + " (" + std::to_string(f.recordCount()) + " records)",
            "a record of the file or 0");
        return true;
      }
      if (!claimed(c.file, rec)) return false;
      if (std::find(mine.begin(), mine.end(), rec) != mine.end()) {
        add(atFile, at, "chain",
            std::string(field) + " loops back to record " + std::to_string(rec),
            "a chain without loops");
        return true;
      }
      contested_.push_back({report_.findings.size(), c.file, rec});
      add(atFile, at, "chain",
          std::string(field) + " " + std::to_string(p) + " leads into the chain of " + c.ownerKind +
              " ",
          "a chain of its own");
      return true;
    };
    if (refused(first, headFile, headRecord, headName)) return 0;
    ChainWalk chain(f, first, c.next, c.bias);
    Record& r = buffers_[static_cast<std::size_t>(c.file)];
    long steps = 0;
    for (;;) {
      try {
        if (!chain.nextInPlace(r)) break;  // the visit reads other files only
      } catch (const DataError& e) {       // a fault the checks above do not foresee
        add(c.file, 0, "chain", e.what());
        break;
      }
      ++steps;
      const long rec = chain.recordNumber();
      claim(c.file, rec, owner);
      mine.push_back(rec);
      if (mark > 0 && chain.pointer() > mark)
        add(c.file, rec, "header", "in use beyond the header mark " + std::to_string(mark),
            "a mark at least as high as every record in use");
      checkFields(c.file, r, rec);
      visit(r, rec);
      const auto next = pointerAt(r, c.next);
      if (!next || *next == 0) break;
      if (refused(*next, c.file, rec, c.nextName)) break;
    }
    return steps;
  }

  // --- the header of qzclient.key -----------------------------------------------------
  void checkHeader() {
    RecordFile& keys = file(FileId::ClientKey);
    if (keys.recordCount() < 1) {
      add(FileId::ClientKey, 0, "header", "the file has no header record",
          "record 1 with the counters");
      return;
    }
    KeyHeader h(keys.read(1));
    checkFields(FileId::ClientKey, h, 1);
    struct Mark {
      FileId file;
      const RecordField& field;
    };
    const Mark marks[] = {{FileId::Client, keyfile::kClientRecordCount},
                          {FileId::Fee, keyfile::kFeeRecordCount},
                          {FileId::FeeDesc, keyfile::kFeeDescRecordCount},
                          {FileId::Cost, keyfile::kExpRecordCount},
                          {FileId::CostDesc, keyfile::kExpDescRecordCount}};
    for (const Mark& m : marks) {
      long value = 0;
      try {
        value = static_cast<long>(h.count(m.field.offset, m.field.width));
      } catch (const DataError&) {
        continue;  // reported by the field check
      }
      marks_[static_cast<std::size_t>(m.file)] = value;
      const long held = records(m.file);
      if (value > held)
        add(FileId::ClientKey, 1, "header",
            std::string(m.field.name) + " " + std::to_string(value) + " but " + name(m.file) +
                " holds " + std::to_string(held) + " records",
            "at most the records of the file");
    }
  }
  long mark(FileId id) const { return marks_[static_cast<std::size_t>(id)]; }

  // --- clients and their chains ----------------------------------------------------
  void scanClients() {
    const long n = std::min(mark(FileId::Client), records(FileId::Client));
    clients_.assign(static_cast<std::size_t>(n) + 1, ClientInfo{});
    allocationCount_ = 0;
    if (have(FileId::Allocation) && records(FileId::Allocation) >= 1) {
      ReceiptAllocationHeader h(file(FileId::Allocation).read(1));
      checkFields(FileId::Allocation, h, 1);
      try {
        allocationCount_ = h.allocationRecordCount();
      } catch (const DataError&) {
      }
      if (allocationCount_ + 1 > records(FileId::Allocation))
        add(FileId::Allocation, 1, "header",
            "allocationRecordCount " + std::to_string(allocationCount_) + " but the file holds " +
                std::to_string(records(FileId::Allocation) - 1) + " allocation records",
            "at most the records after the header");
    }
    ClientRecord c;
    RecordFile& clientFile = file(FileId::Client);
    for (long k = 1; k <= n; ++k) {
      if (options_.progress && (k % 1024 == 0 || k == n)) options_.progress("clients", k, n);
      clientFile.readInto(k, c);
      checkFields(FileId::Client, c, k);
      ClientInfo& info = clients_[static_cast<std::size_t>(k)];
      info.number = c.mbfDouble(client::kClientNumber);
      info.sortName = c.text(client::kSortName, client::kSortName.width);
      info.numberNext = pointerAt(c, client::kNumberNext).value_or(0);
      info.numberPrev = pointerAt(c, client::kNumberPrev).value_or(0);
      info.nameNext = pointerAt(c, client::kNameNext).value_or(0);
      info.namePrev = pointerAt(c, client::kNamePrev).value_or(0);
      checkEntries(c, k);
    }
  }

  // Does `r` carry the number of client `c`?
  void sameClient(FileId id, const Record& r, long rec, const std::uint8_t* number,
                  long clientRecord) {
    if (std::memcmp(r.data(), number, kMbfDoubleSize) != 0 &&
        r.mbfDouble(0) != decodeMbfDouble(number))
      add(id, rec, "owner",
          "clientNumber " + fieldText(r, RecordField{"", 0, 8, FieldKind::ClientNumber}) +
              " in the chain of client record " + std::to_string(clientRecord),
          "the number of the client whose chain holds it");
  }

  void checkEntries(const ClientRecord& c, long k) {
    const std::uint8_t* number = c.data() + client::kClientNumber.offset;
    auto tails = [&](FileId id, long steps, long last, const RecordField& countField,
                     const RecordField& lastField, const char* chain) {
      long count = 0;
      try {
        count = static_cast<long>(c.count(countField.offset, countField.width));
      } catch (const DataError&) {
        return;
      }
      if (count != steps)
        add(FileId::Client, k, "count",
            std::string(countField.name) + " " + std::to_string(count) + " but its " + chain +
                " holds " + std::to_string(steps),
            "the number of entries in the chain");
      const long stored = pointerAt(c, lastField).value_or(-1);
      if (stored >= 0 && stored != last)
        add(FileId::Client, k, "chain",
            std::string(lastField.name) + " " + std::to_string(stored) + " but its " + chain +
                " ends at record " + std::to_string(last),
            "the last record of the chain");
      (void)id;
    };

    // Fees and their description lines.
    long last = 0;
    const long fees = walk(
        kFeeChain, pointerAt(c, client::kFirstFee).value_or(0), k, FileId::Client, k,
        client::kFirstFee.name, mark(FileId::Fee), [&](const Record& r, long rec) {
          last = rec;
          sameClient(FileId::Fee, r, rec, number, k);
          walk(kFeeDescChain, pointerAt(r, fee::kFirstFeeDesc).value_or(0), rec, FileId::Fee, rec,
               fee::kFirstFeeDesc.name, mark(FileId::FeeDesc), [](const Record&, long) {});
        });
    tails(FileId::Fee, fees, last, client::kFeeCount, client::kLastFee, "fee chain");

    last = 0;
    const long costs = walk(
        kCostChain, pointerAt(c, client::kFirstCost).value_or(0), k, FileId::Client, k,
        client::kFirstCost.name, mark(FileId::Cost), [&](const Record& r, long rec) {
          last = rec;
          sameClient(FileId::Cost, r, rec, number, k);
          walk(kCostDescChain, pointerAt(r, cost::kFirstCostDesc).value_or(0), rec, FileId::Cost,
               rec, cost::kFirstCostDesc.name, mark(FileId::CostDesc), [](const Record&, long) {});
        });
    tails(FileId::Cost, costs, last, client::kCostCount, client::kLastCost, "cost/payment chain");

    // Ledger entries: back links, and the allocations of each payment.
    long previous = 0;
    walk(kLedgerChain, pointerAt(c, client::kFirstLedger).value_or(0), k, FileId::Client, k,
         client::kFirstLedger.name, 0, [&](const Record& r, long rec) {
           sameClient(FileId::Ledger, r, rec, number, k);
           const long prev = pointerAt(r, ledger::kPrevLedger).value_or(-1);
           if (prev >= 0 && prev != previous)
             add(FileId::Ledger, rec, "chain", "prevLedger " + std::to_string(prev),
                 previous == 0 ? "0 (the first entry of the chain)"
                               : std::to_string(previous) + " (the entry before it)");
           previous = rec;
           if (LedgerRecord::isPaymentType(r.character(ledger::kLedgerEntryType)))
             checkAllocations(r, rec);
         });

    // Receipt allocation totals: pointers within the header count.
    long lastPointer = 0;
    walk(kReceiptChain, pointerAt(c, client::kFirstAllocationRecord).value_or(0), k, FileId::Client,
         k, client::kFirstAllocationRecord.name, allocationCount_, [&](const Record& r, long rec) {
           lastPointer = rec - pymt::kPointerBias;
           sameClient(FileId::Allocation, r, rec, number, k);
         });
    const long storedLast = pointerAt(c, client::kLastAllocationRecord).value_or(-1);
    if (storedLast >= 0 && storedLast != lastPointer)
      add(FileId::Client, k, "chain",
          "lastAllocationRecord " + std::to_string(storedLast) +
              " but its receipt allocation chain ends at pointer " + std::to_string(lastPointer),
          "the last pointer of the chain");
  }

  void checkAllocations(const Record& payment, long rec) {
    std::set<std::string> codes;
    long long sum = 0;
    bool sound = true;
    walk(kAllocationChain, pointerAt(payment, ledger::kFirstPaymentAllocation).value_or(0), rec,
         FileId::Ledger, rec, ledger::kFirstPaymentAllocation.name, 0,
         [&](const Record& r, long at) {
           const std::string code = r.text(pymalc::kAllocationCode, pymalc::kAllocationCode.width);
           if (!codes.insert(code).second)
             add(FileId::PaymentAlloc, at, "allocation",
                 "code " + inQuotes(code) + " a second time in one payment",
                 "each code at most once");
           const double v = r.mbfDouble(pymalc::kAllocatedAmount);
           if (whole(v))
             sum += static_cast<long long>(v);
           else
             sound = false;
         });
    const double paid = payment.mbfDouble(ledger::kPaymentAmount);
    const double unapplied = payment.mbfDouble(ledger::kUnappliedAmount);
    const double progress = payment.mbfDouble(ledger::kProgressFeesApplied);
    if (!sound || !whole(paid) || !whole(unapplied) || !whole(progress)) return;
    const long long applied = static_cast<long long>(paid) - static_cast<long long>(unapplied);
    if (sum + static_cast<long long>(progress) != applied)
      add(FileId::Ledger, rec, "allocation",
          "allocations " + amountFigure(sum, 2) + " and progressFeesApplied " +
              amountFigure(static_cast<long long>(progress), 2) + " for an applied amount of " +
              amountFigure(applied, 2),
          "allocations and progress fees adding up to paymentAmount - unappliedAmount");
  }

  // Both client chains: one head, every client once, back links, ascending keys.
  void checkClientChain(ChainOrder order) {
    const bool byNumber = order == ChainOrder::Number;
    const char* nextName = byNumber ? "numberNext" : "nameNext";
    const char* prevName = byNumber ? "numberPrev" : "namePrev";
    const char* chain = byNumber ? "number chain" : "name chain";
    const long n = static_cast<long>(clients_.size()) - 1;
    if (n <= 0) return;
    auto next = [&](long k) { return byNumber ? clients_[k].numberNext : clients_[k].nameNext; };
    auto prev = [&](long k) { return byNumber ? clients_[k].numberPrev : clients_[k].namePrev; };
    long head = 0;
    for (long k = 1; k <= n && head == 0; ++k)
      if (prev(k) == 0) head = k;
    if (head == 0) {
      add(FileId::Client, 0, "client chain",
          std::string("no client starts the ") + chain + " (every " + prevName + " is set)",
          "one client with " + std::string(prevName) + " 0");
      return;
    }
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(n) + 1, 0);
    long before = 0;
    for (long k = head; k != 0;) {
      seen[static_cast<std::size_t>(k)] = 1;
      if (prev(k) != before)
        add(FileId::Client, k, "client chain",
            std::string(prevName) + " " + std::to_string(prev(k)),
            std::to_string(before) + " (the client before it in the " + chain + ")");
      if (before != 0) {
        const ClientInfo& a = clients_[static_cast<std::size_t>(before)];
        const ClientInfo& b = clients_[static_cast<std::size_t>(k)];
        if (byNumber ? b.number <= a.number : b.sortName < a.sortName)
          add(FileId::Client, k, "client chain",
              byNumber ? "client number " + amountFigure(static_cast<long long>(b.number), 2) +
                             " follows " + amountFigure(static_cast<long long>(a.number), 2)
                       : "sort name " + inQuotes(b.sortName) + " follows " + inQuotes(a.sortName),
              std::string("ascending along the ") + chain);
      }
      const long to = next(k);
      if (to == 0) break;
      if (to < 0 || to > n) {
        add(FileId::Client, k, "client chain",
            std::string(nextName) + " " + std::to_string(to) + " points past the clients (" +
                std::to_string(n) + ")",
            "a client record or 0");
        break;
      }
      if (seen[static_cast<std::size_t>(to)]) {
        add(FileId::Client, k, "client chain",
            std::string(nextName) + " loops back to record " + std::to_string(to),
            "a chain without loops");
        break;
      }
      before = k;
      k = to;
    }
    for (long k = 1; k <= n; ++k)
      if (!seen[static_cast<std::size_t>(k)])
        add(FileId::Client, k, "client chain", std::string("not in the ") + chain,
            "every client in the chain");
  }

  // --- the indexes --------------------------------------------------------------------
  template <class Key, class KeyOf, class ClientKey, class Show>
  void checkIndex(FileId id, const RecordField& keyField, KeyOf keyOf, ClientKey clientKey,
                  Show show) {
    if (!have(id)) return;
    RecordFile& f = file(id);
    if (f.recordCount() < 1) {
      add(id, 0, "index", "the file has no header record", "record 1 with keyCount");
      return;
    }
    Record r = f.read(1);
    checkFields(id, r, 1);
    long keyCount = 0;
    try {
      keyCount = static_cast<long>(r.count(keyfile::kKeyCount, keyfile::kKeyCount.width));
    } catch (const DataError&) {
      return;
    }
    const long entries = (f.recordCount() - 1) * static_cast<long>(keyfile::kEntriesPerRecord);
    if (keyCount > entries)
      add(id, 1, "index",
          "keyCount " + std::to_string(keyCount) + " but the file holds " +
              std::to_string(entries) + " entries",
          "at most the entries of the file");
    const long n = static_cast<long>(clients_.size()) - 1;
    std::vector<std::uint8_t> listed(static_cast<std::size_t>(n) + 1, 0);
    long loaded = 0;
    std::optional<Key> before;
    for (long e = 1; e <= std::min(keyCount, entries); ++e) {
      const long rec = keyfile::entryRecord(e);
      if (rec != loaded) {
        f.readInto(rec, r);
        checkFields(id, r, rec);
        loaded = rec;
      }
      const std::size_t at = keyfile::entryOffset(e);
      const Key key = keyOf(r, at + keyField.offset);
      const auto target = pointerAt(r, at + keyfile::kKeyRecord.offset);
      const std::string entry = "entry " + std::to_string(e) + ": ";
      if (before && key < *before)
        add(id, rec, "index", entry + "key " + show(key) + " after " + show(*before),
            "ascending keys");
      before = key;
      if (!target) continue;
      if (*target < 1 || *target > n) {
        add(id, rec, "index",
            entry + "keyRecord " + std::to_string(*target) + " is no client record",
            "a record of qzclient.dta from 1 to " + std::to_string(n));
        continue;
      }
      listed[static_cast<std::size_t>(*target)] = 1;
      const Key actual = clientKey(clients_[static_cast<std::size_t>(*target)]);
      if (!(actual == key))
        add(id, rec, "index",
            entry + "key " + show(key) + " for client record " + std::to_string(*target),
            "its key " + show(actual) + ": a stale key", true);
    }
    for (long k = 1; k <= n; ++k)
      if (!listed[static_cast<std::size_t>(k)])
        add(FileId::Client, k, "index", std::string("not in ") + name(id),
            "every client in the index", true);
  }

  void checkNumberIndex() {
    checkIndex<double>(
        FileId::ClientKey, keyfile::kNumberKeyValue,
        [](const Record& r, std::size_t at) { return r.mbfDouble(at); },
        [](const ClientInfo& c) { return c.number; },
        [](double v) {
          return whole(v) ? amountFigure(static_cast<long long>(v), 2) : std::to_string(v);
        });
  }

  void checkNameIndex() {
    checkIndex<std::string>(
        FileId::NameKey, keyfile::kNameKeyValue,
        [](const Record& r, std::size_t at) { return r.text(at, keyfile::kNameKeyValue.width); },
        [](const ClientInfo& c) { return c.sortName; },
        [](const std::string& s) { return inQuotes(s); });
  }

  // Entries of the transaction files in no client's chain.
  void checkUnchained() {
    for (FileId id : {FileId::Fee, FileId::Cost, FileId::Ledger}) {
      if (!have(id)) continue;
      const long limit = id == FileId::Ledger ? records(id) : std::min(mark(id), records(id));
      for (long k = 1; k <= limit; ++k)
        if (!claimed(id, k))
          add(id, k, "chain", "in no client's chain", "every entry in the chain of its client",
              true);
    }
  }

  // --- tables -------------------------------------------------------------------------
  void checkTimekeeperIndex() {
    if (!have(FileId::TimekeeperKey)) return;
    RecordFile& f = file(FileId::TimekeeperKey);
    if (f.recordCount() < 1) return;
    InitialsRecord r(f.read(1));
    checkFields(FileId::TimekeeperKey, r, 1);
    long count = 0;
    try {
      count = r.initialsKeyCount();
    } catch (const DataError&) {
      return;
    }
    if (count + 1 > f.recordCount())
      add(FileId::TimekeeperKey, 1, "timekeeper index",
          "initialsKeyCount " + std::to_string(count) + " but the file holds " +
              std::to_string(f.recordCount() - 1) + " entries",
          "at most the entries of the file");
    std::string before;
    const long timekeepers = records(FileId::Timekeeper);
    for (long e = 2; e <= std::min(count + 1, f.recordCount()); ++e) {
      f.readInto(e, r);
      checkFields(FileId::TimekeeperKey, r, e);
      const std::string key = r.text(initials::kKey, initials::kKey.width);
      if (e > 2 && key < before)
        add(FileId::TimekeeperKey, e, "timekeeper index",
            "initials " + inQuotes(key) + " after " + inQuotes(before), "ascending initials");
      before = key;
      long t = 0;
      try {
        t = r.initialsRecord();
      } catch (const DataError&) {
        continue;
      }
      if (t < 1 || t > timekeepers) {
        add(FileId::TimekeeperKey, e, "timekeeper index",
            "initialsRecord " + std::to_string(t) + " is no timekeeper",
            "a record of qzempl.dta from 1 to " + std::to_string(timekeepers));
        continue;
      }
      const TimekeeperRecord tk(file(FileId::Timekeeper).read(t));
      const std::string initials = upper(padRight(tk.timekeeperInitials(), initials::kKey.width));
      if (initials != key)
        add(FileId::TimekeeperKey, e, "timekeeper index",
            "initials " + inQuotes(key) + " for timekeeper " + std::to_string(t),
            "its initials " + inQuotes(initials));
    }
    for (long t = 1; t <= timekeepers; ++t)
      checkFields(FileId::Timekeeper, file(FileId::Timekeeper).read(t), t);
  }

  void checkTransactionCodes() {
    if (!have(FileId::TransCode)) return;
    RecordFile& f = file(FileId::TransCode);
    Record r;
    for (long k = 1; k <= f.recordCount(); ++k) {
      f.readInto(k, r);
      checkFields(FileId::TransCode, r, k);
      walk(kCodeDescChain, pointerAt(r, tcode::kFirstDesc).value_or(0), k, FileId::TransCode, k,
           tcode::kFirstDesc.name, 0, [](const Record&, long) {});
    }
  }

  void checkRates() {
    if (!have(FileId::ClientRate)) return;
    RecordFile& f = file(FileId::ClientRate);
    if (f.recordCount() < 1) return;
    ClientRateRecord r(f.read(1));
    checkFields(FileId::ClientRate, r, 1);
    long sorted = 0;
    try {
      sorted = r.sortedRateCount();
    } catch (const DataError&) {
    }
    if (sorted + 1 > f.recordCount())
      add(FileId::ClientRate, 1, "rates",
          "sortedRateCount " + std::to_string(sorted) + " but the file holds " +
              std::to_string(f.recordCount() - 1) + " rate records",
          "at most the records after the header");
    double before = 0;
    for (long k = 2; k <= f.recordCount(); ++k) {
      f.readInto(k, r);
      checkFields(FileId::ClientRate, r, k);
      const double number = r.rateClientNumber();
      if (k <= sorted + 1 && k > 2 && number < before)
        add(FileId::ClientRate, k, "rates",
            "client " + fieldText(r, clientrate::kRateClientNumber) + " in the sorted part after " +
                amountFigure(static_cast<long long>(before), 2),
            "client numbers in ascending order in records 2 to sortedRateCount + 1");
      before = number;
    }
  }

  static constexpr std::size_t kSmallCacheBlocks = 16;  // 512 KiB
  static constexpr ChainKind kFeeChain{FileId::Fee, fee::kNextFee, "nextFee", 0, "client record"};
  static constexpr ChainKind kCostChain{FileId::Cost, cost::kNextCost, "nextCost", 0,
                                        "client record"};
  static constexpr ChainKind kLedgerChain{FileId::Ledger, ledger::kNextLedger, "nextLedger", 0,
                                          "client record"};
  static constexpr ChainKind kReceiptChain{FileId::Allocation, pymt::kNext, "nextAllocationRecord",
                                           pymt::kPointerBias, "client record"};
  static constexpr ChainKind kFeeDescChain{FileId::FeeDesc, desc::kLineNext, "descNext", 0,
                                           "qzfee.dta record"};
  static constexpr ChainKind kCostDescChain{FileId::CostDesc, desc::kLineNext, "descNext", 0,
                                            "qzexp.dta record"};
  static constexpr ChainKind kCodeDescChain{FileId::TransCodeDesc, desc::kCodeLineNext, "descNext",
                                            0, "qztcode.dta record"};
  static constexpr ChainKind kAllocationChain{FileId::PaymentAlloc, pymalc::kNext,
                                              "nextPaymentAllocation", 0, "qzledger.dta record"};

  std::string dataPath_;
  const Options& options_;
  FileSet files_{dataPath_};
  Report report_;
  Holders* holders_;
  std::array<std::vector<std::uint64_t>, kFileIdCount> claimed_;
  std::array<std::vector<long>, kFileIdCount> walked_;  // the records of the walk in progress
  std::vector<Contested> contested_;
  std::array<long, kFileIdCount> marks_{};
  std::array<long, kFileIdCount> checked_{};
  std::array<Record, kFileIdCount> buffers_;  // one per file: nested walks are of other files
  std::vector<ClientInfo> clients_;
  long allocationCount_ = 0;
};

}  // namespace

std::string Finding::line() const {
  std::string out = file.empty()  ? std::string("data set")
                    : record == 0 ? file
                                  : recordLabel(file, record);
  out += ": " + what;
  if (!expected.empty()) out += " (" + expected + ")";
  return out;
}

std::string Finding::json() const {
  return "{\"file\":" + jsonString(file) + ",\"record\":" + std::to_string(record) +
         ",\"kind\":" + jsonString(kind) +
         ",\"severity\":" + (warning ? "\"warning\"" : "\"problem\"") +
         ",\"what\":" + jsonString(what) + ",\"expected\":" + jsonString(expected) + "}";
}

long Report::problems() const {
  long n = 0;
  for (const Finding& f : findings) n += f.warning ? 0 : 1;
  return n;
}

long Report::warnings() const {
  return static_cast<long>(findings.size()) - problems();
}

std::map<std::string, long> Report::problemsByKind() const {
  std::map<std::string, long> out;
  for (const Finding& f : findings)
    if (!f.warning) ++out[f.kind];
  return out;
}

Report checkDataSet(const std::string& dataPath, const Options& options) {
  std::string path = dataPath;
  if (!path.empty() && path.back() != '/') path += '/';
  std::vector<Contested> contested;
  Report report;
  {
    Checker first(path, options);
    report = first.run();
    contested = first.contested();
  }
  if (contested.empty()) return report;
  // Who holds the records two chains lead into: the same walks again, without
  // progress shown, noting the owner of just those records.
  Holders holders;
  for (const Contested& c : contested) holders[{c.file, c.record}] = 0;
  Checker(path, Options{}, &holders).run();
  for (const Contested& c : contested)
    report.findings[c.finding].what += std::to_string(holders[{c.file, c.record}]);
  return report;
}

}  // namespace korva::check
