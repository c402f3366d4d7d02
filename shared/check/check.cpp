#include "check/check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/amount.h"
#include "base/error.h"
#include "base/text.h"
#include "data/client_rate.h"
#include "data/fileset.h"
#include "data/journal.h"
#include "data/layouts.h"
#include "data/mbf.h"
#include "data/transaction.h"
#include "report/processors.h"

namespace korva::check {

namespace {

// The bound lies just below 2^53 (about 9.007e15), up to which a double holds each whole number
// exactly, so a value that passes can be cast to long long without loss. NaN and the infinities
// fail the first test.
bool whole(double v) {
  return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15;
}

std::string inQuotes(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

std::string number(long long n) {
  return std::to_string(n);
}

// A stored number read as a whole number; the two widths are told apart here so that
// each read is a copy of a known size.
MbfWhole wholeAt(const std::uint8_t* b, std::size_t width, int maxBits) {
  return width == kMbfDoubleSize ? mbfWhole(b, kMbfDoubleSize, maxBits)
                                 : mbfWhole(b, kMbfSingleSize, maxBits);
}

// Whether a pointer field holds a record number (0 included).
bool isPointer(const std::uint8_t* b, std::size_t width) {
  const MbfWhole w = wholeAt(b, width, 31);
  return w.whole && (!w.negative || w.magnitude == 0);
}

// A number of a finding, whatever it holds: a whole one with `decimals` implied
// ("123.01"), any other in the same units with the digits it needs ("-0.5", "1.7e+38").
std::string figure(double v, int decimals) {
  if (whole(v)) return amountFigure(static_cast<long long>(v), decimals);
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v / scale);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// The value of a field as a finding shows it: the text of counts and dates, pointers
// as the numbers they hold, whatever those are.
std::string valueText(const Record& r, const RecordField& f) {
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Char:
    case FieldKind::Date:
    case FieldKind::Count:
      return inQuotes(r.textView(f.offset, f.width));
    case FieldKind::Pointer:
      return figure(r.mbfDouble(f.offset), 0);
    case FieldKind::SinglePointer:
      return figure(r.mbfSingle(f.offset), 0);
    default:
      return fieldText(r, f);  // amounts and numbers: every stored value has a text
  }
}

// A date MMDDYY (February has 29 days in years divisible by 4), or none: blanks, or
// the zero bytes of a record made without one (filler, as in count text).
bool isDate(const std::uint8_t* p) {
  if (std::all_of(p, p + 6, [](std::uint8_t c) { return c == ' ' || c == 0; })) return true;
  if (!std::all_of(p, p + 6, [](std::uint8_t c) { return c >= '0' && c <= '9'; })) return false;
  const int month = (p[0] - '0') * 10 + (p[1] - '0');
  const int day = (p[2] - '0') * 10 + (p[3] - '0');
  const int year = (p[4] - '0') * 10 + (p[5] - '0');
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= (month == 2 && year % 4 != 0 ? 28 : kDays[month - 1]);
}

// Whether count text is a number: digits between blanks or zero bytes (filler).
bool isCount(const std::uint8_t* p, std::size_t width) {
  const auto filler = [](std::uint8_t c) { return c == ' ' || c == 0; };
  std::size_t begin = 0, end = width;
  while (begin < end && filler(p[begin])) ++begin;
  while (end > begin && filler(p[end - 1])) --end;
  return std::all_of(p + begin, p + end, [](std::uint8_t c) { return c >= '0' && c <= '9'; });
}

// The fields of a layout table that can hold a wrong value: in table order for the
// findings, and by kind for a look at a whole record (most are sound) without a
// choice a field.
struct FieldChecks {
  explicit FieldChecks(std::span<const RecordField> of) : table(of.data()) {
    for (const RecordField& f : of) {
      const auto at = static_cast<std::uint16_t>(f.offset);
      const bool single = f.width == kMbfSingleSize;
      switch (f.kind) {
        case FieldKind::Count:
          counts.emplace_back(at, static_cast<std::uint16_t>(f.width));
          break;
        case FieldKind::Date:
          dates.push_back(at);
          break;
        case FieldKind::Pointer:
        case FieldKind::SinglePointer:
          (single ? singlePointers : pointers).push_back(at);
          break;
        case FieldKind::Amount:
        case FieldKind::AmountSingle:
        case FieldKind::ClientNumber:
          (single ? singleAmounts : amounts).push_back(at);
          break;
        default:
          continue;
      }
      fields.push_back(&f);
    }
  }
  // Whether every field of record `b` holds what it may.
  bool sound(const std::uint8_t* b) const {
    bool ok = true;
    for (std::uint16_t at : pointers) ok &= isPointer(b + at, kMbfDoubleSize);
    for (std::uint16_t at : amounts) ok &= mbfWhole(b + at, kMbfDoubleSize, 53).whole;
    for (std::uint16_t at : singlePointers) ok &= isPointer(b + at, kMbfSingleSize);
    for (std::uint16_t at : singleAmounts) ok &= mbfWhole(b + at, kMbfSingleSize, 53).whole;
    for (std::uint16_t at : dates) ok &= isDate(b + at);
    for (const auto& [at, width] : counts) ok &= isCount(b + at, width);
    return ok;
  }

  const RecordField* table;  // its first field
  std::vector<const RecordField*> fields;
  std::vector<std::uint16_t> pointers, singlePointers, amounts, singleAmounts, dates;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> counts;  // offset, width
};

// One bit a record or client. The memory is taken at the first bit set: the bits of a
// file that threads' parts of the check claim on their own cost nothing here.
class Bits {
 public:
  void reset(std::size_t n) {
    words_.clear();
    size_ = n / 64 + 1;
  }
  bool test(std::size_t i) const {
    return i / 64 < words_.size() && (words_[i / 64] >> (i % 64) & 1) != 0;
  }
  void set(std::size_t i) {
    if (words_.empty()) words_.assign(size_, 0);
    if (i / 64 >= words_.size()) words_.resize(i / 64 + 1, 0);  // a file lengthened meanwhile
    words_[i / 64] |= std::uint64_t{1} << (i % 64);
  }

 private:
  std::vector<std::uint64_t> words_;
  std::size_t size_ = 1;  // words when the first bit is set
};

// Where a chain runs and what owns its entries.
struct ChainKind {
  FileId file;
  std::size_t next;       // offset of the next pointer
  const char* nextName;   // its layout name
  long bias;              // pointer p is record p + bias
  const char* ownerKind;  // "client record", "qzfee.dta record" ...
};

// A record that a chain leads into although another chain holds it, and the finding
// that says so, which names the holder once a second walk has found it.
struct Contested {
  // Index into the findings of the first run's report. That finding's text ends in a blank, after
  // which the holder's record number is appended.
  std::size_t finding;
  FileId file;
  long record;
};
// The contested records with the chain owner that holds each (0 until found).
using Holders = std::map<std::pair<FileId, long>, long>;

// A header count that is not known (not a number, or its file unreadable).
constexpr long kUnknown = -1;

// What the scan of the clients checks of each client, in the order its findings come.
enum ScanKind : unsigned {
  kClientFields = 1,  // the client's own fields, chain heads and the clients it names
  kFees = 2,          // its fee chain and their description lines
  kCosts = 4,         // its cost/payment chain and their description lines
  kLedger = 8,        // its ledger chain and the payments' allocations
  kReceipts = 16,     // its receipt allocation chain
  kWholeScan = 31,
};
// A check of the clients after the scan: both chains and both indexes.
enum class Later { None, NumberChain, NameChain, NumberIndex, NameIndex };

// The parts in which threads check the clients at once, each reading the files it
// needs on its own: the longest first, so that the threads end at about one time.
struct Part {
  unsigned scan;  // ScanKind bits
  Later later;
};
constexpr std::array<Part, 8> kParts{{{kLedger, Later::None},
                                      {kFees, Later::None},
                                      {kCosts, Later::None},
                                      {kClientFields | kReceipts, Later::None},
                                      {0, Later::NameIndex},
                                      {0, Later::NameChain},
                                      {0, Later::NumberIndex},
                                      {0, Later::NumberChain}}};
// With fewer clients the whole check takes milliseconds: threads are not started.
constexpr long kThreadsFrom = 2048;

class Checker {
 public:
  // With `holders`, the check is a second one that only finds the holders of the
  // records there: it recovers no journal, and runs on one thread.
  Checker(std::string dataPath, const Options& options, Holders* holders = nullptr)
      : dataPath_(std::move(dataPath)),
        progress_(options.progress),
        threads_(options.threads),
        holders_(holders) {
    marks_.fill(kUnknown);
  }

  // One part of the check of `main`'s clients, after its header counts and lengths:
  // opens the files the part reads.
  Checker(const Checker& main, const Part& part)
      : dataPath_(main.dataPath_), holders_(nullptr), scan_(part.scan), tagged_(true) {
    marks_ = main.marks_;
    allocationCount_ = main.allocationCount_;
    initialsCount_ = main.initialsCount_;
    clients_ = main.clients_;
    if (part.scan & kLedger) progress_ = main.progress_;  // the longest part shows it
    for (FileId id : partFiles(part)) {
      const auto i = static_cast<std::size_t>(id);
      if (!main.usable_[i]) continue;
      files_.open(id, Access::ReadOnly);
      // Clients are read in order, or along a chain or index a cache serves little.
      if (id != FileId::Fee && id != FileId::Cost && id != FileId::Ledger)
        files_.file(id).limitCache(kSmallCacheBlocks);
      usable_[i] = true;
      claimed_[i].reset(static_cast<std::size_t>(files_.file(id).wholeRecords()));
    }
  }

  const std::vector<Contested>& contested() const { return contested_; }

  Report run() {
    if (dataSetReadable()) {
      try {
        if (!holders_) recover();
        openFiles();
        readCounts();
        checkLengths();
        checkCountsAgainstFiles();
        countClients();
        if (holders_) {
          // Only the walks of the chains meet the contested records.
          scanClients();
          checkTransactionCodes();
          return std::move(report_);
        }
        checkClients();
        checkUnchained();
        checkTimekeeperIndex();
        checkTransactionCodes();
        checkRates();
        checkMarksInUse();
      } catch (const IoError& e) {  // a file that cannot be read
        endEarly(e.what());
      }
    }
    for (std::size_t i = 0; i < kFileIdCount; ++i)
      if (checked_[i] > 0) report_.recordsChecked[name(static_cast<FileId>(i))] = checked_[i];
    return std::move(report_);
  }

 private:
  // --- findings ---------------------------------------------------------------------
  void add(const std::string& file, long record, const std::string& kind, const std::string& what,
           const std::string& expected = "", bool warning = false) {
    report_.findings.push_back({file, record, kind, what, expected, warning});
    if (tagged_) tags_.push_back(tag_);
  }
  void add(FileId id, long record, const std::string& kind, const std::string& what,
           const std::string& expected = "", bool warning = false) {
    add(name(id), record, kind, what, expected, warning);
  }
  static std::string name(FileId id) { return fileInfo(id).name; }
  void endEarly(const std::string& why) {
    report_.endedEarly = why;
    add("", 0, "read", "the check ended early: " + why, "a data directory that can be read");
  }

  // --- files ------------------------------------------------------------------------
  // False (the check ended early) when the directory cannot be looked into; throws
  // IoError(kErrFileNotFound) when it holds no data set.
  bool dataSetReadable() {
    namespace fs = std::filesystem;
    for (FileId must : {FileId::ClientKey, FileId::Client}) {
      std::error_code ec;
      const fs::file_status s = fs::status(dataFileName(dataPath_, must), ec);
      if (s.type() == fs::file_type::not_found)
        throw IoError(kErrFileNotFound,
                      dataPath_ + " holds no data set: " + name(must) + " is missing");
      if (ec) {
        endEarly(dataPath_ + " cannot be read: " + ec.message());
        return false;
      }
    }
    return true;
  }

  void recover() {
    try {
      if (const auto undone = recoverJournal(dataPath_, nullptr, "vxcheck")) {
        report_.recovered = true;
        const std::string of = undone->program.empty()
                                   ? std::string()
                                   : " of " + undone->program + " (transaction " +
                                         std::to_string(undone->transaction) + ")";
        add("", 0, "journal", "a journal left by a crashed update" + of + " was rolled back first",
            "", true);
      }
    } catch (const DataError& e) {  // the files are checked as they are
      add(kJournalFileName, 0, "journal", e.what(), "a journal that can be rolled back");
    }
  }

  void openFiles() {
    namespace fs = std::filesystem;
    for (std::size_t i = 0; i < kFileIdCount; ++i) {
      const auto id = static_cast<FileId>(i);
      if (id == FileId::ClientRateNew) continue;  // only while a rate organize runs
      std::error_code ec;
      if (fs::status(dataFileName(dataPath_, id), ec).type() == fs::file_type::not_found) {
        // VXCLRATE creates the rate file when it is missing.
        if (id != FileId::ClientRate)
          add(id, 0, "file", "the file is missing", "every file of the data set");
        continue;
      }
      try {
        files_.open(id, Access::ReadOnly);
      } catch (const IoError& e) {
        add(id, 0, "file", std::string("cannot be read: ") + e.what(), "a file that can be read");
        continue;
      }
      // The client, fee, cost and ledger files are walked most; the others are read
      // in short stretches, which a small cache serves as well.
      if (id != FileId::Client && id != FileId::Fee && id != FileId::Cost && id != FileId::Ledger)
        files_.file(id).limitCache(kSmallCacheBlocks);
      usable_[i] = true;
      claimed_[i].reset(static_cast<std::size_t>(files_.file(id).wholeRecords()));
    }
  }
  // Whether the file's records are read: it is there, can be read and has records of
  // its layout's length.
  bool usable(FileId id) const { return usable_[static_cast<std::size_t>(id)]; }
  RecordFile& file(FileId id) { return files_.file(id); }
  long records(FileId id) { return usable(id) ? file(id).wholeRecords() : 0; }
  // Whether a chain has taken record `rec` of the file.
  bool claimed(FileId id, long rec) const {
    return claimed_[static_cast<std::size_t>(id)].test(static_cast<std::size_t>(rec));
  }
  void claim(FileId id, long rec, long owner) {
    claimed_[static_cast<std::size_t>(id)].set(static_cast<std::size_t>(rec));
    if (holders_) {
      const auto found = holders_->find({id, rec});
      if (found != holders_->end() && found->second == 0) found->second = owner;
    }
  }

  void counted(FileId id) { ++checked_[static_cast<std::size_t>(id)]; }

  // --- fields -----------------------------------------------------------------------
  // Every field of the record by its layout: count text that is no number, dates that
  // are no dates, pointers that are not whole record numbers, amounts that are not
  // whole hundredths.
  void checkFields(FileId id, const Record& r, long n) {
    counted(id);
    const std::uint8_t* bytes = r.data();
    const FieldChecks& checks = fieldChecks(id, recordFields(id, r, n));
    if (checks.sound(bytes)) return;
    for (const RecordField* f : checks.fields) {
      const std::uint8_t* p = bytes + f->offset;
      switch (f->kind) {
        case FieldKind::Count:
          if (!isCount(p, f->width)) fieldFinding(id, n, r, *f, "is no number", "count text");
          break;
        case FieldKind::Date:
          if (!isDate(p)) fieldFinding(id, n, r, *f, "is no date", "a date MMDDYY or none");
          break;
        case FieldKind::Pointer:
        case FieldKind::SinglePointer:
          if (!isPointer(p, f->width))
            fieldFinding(id, n, r, *f, "is no record number", "a whole number from 0");
          break;
        default:  // amounts and client numbers
          if (!wholeAt(p, f->width, 53).whole)
            fieldFinding(id, n, r, *f, "is not a whole number of hundredths", "whole hundredths");
          break;
      }
    }
  }
  // The checks of a table of file `id`.
  const FieldChecks& fieldChecks(FileId id, std::span<const RecordField> table) {
    auto& tables = fieldChecks_[static_cast<std::size_t>(id)];
    for (const FieldChecks& checks : tables)
      if (checks.table == table.data()) return checks;
    return tables.emplace_back(table);
  }
  void fieldFinding(FileId id, long n, const Record& r, const RecordField& f, const char* what,
                    const char* expected) {
    add(id, n, "field", std::string(f.name) + " " + valueText(r, f) + " " + what, expected);
  }

  // A pointer field's value when it is a whole record number, else nothing (the field
  // check reports it).
  [[gnu::always_inline]] static std::optional<long> pointerAt(const Record& r, std::size_t offset) {
    const MbfWhole w = mbfWhole(r.data() + offset, kMbfDoubleSize, 31);
    if (!w.whole || (w.negative && w.magnitude != 0)) return std::nullopt;
    return static_cast<long>(w.magnitude);
  }
  // A count field's value, or kUnknown when it is no number (the field check reports it).
  static long countAt(const Record& r, const RecordField& f) {
    try {
      return static_cast<long>(r.count(f.offset, f.width));
    } catch (const DataError&) {
      return kUnknown;
    }
  }

  // --- chains -----------------------------------------------------------------------
  // Walks one chain from pointer `first` (read from field `headName` of `headFile`
  // record `headRecord`), claiming each entry for `owner`. Every fault stops the walk
  // where it lies: a pointer that is no record number, past the file, back into the
  // chain (a loop) or into the chain of another owner. `visit(record, recordNumber)`
  // sees each entry. A pointer above `mark` (kUnknown: none) is beyond the header's
  // high-water mark. Returns the pointers walked, or kUnknown when the file cannot be
  // walked (it was reported once). An owner has one chain in a file, so a record
  // taken before is of this walk (a loop) or of another owner's chain, whose owner the
  // second check finds.
  template <class Visit>
  long walk(const ChainKind& c, long first, long owner, FileId headFile, long headRecord,
            const char* headName, long mark, Visit visit) {
    if (first == 0) return 0;
    if (!usable(c.file)) return kUnknown;
    RecordFile& f = file(c.file);
    std::vector<long>& mine = walked_[static_cast<std::size_t>(c.file)];
    mine.clear();
    auto refused = [&](long p, FileId atFile, long at, const char* field) {
      const long rec = p + c.bias;
      if (rec < 1 || !f.holds(rec)) {
        add(atFile, at, "chain",
            std::string(field) + " " + number(p) + " points past the end of " + name(c.file) +
                " (" + number(f.wholeRecords()) + " records)",
            "a record of the file or 0");
        return true;
      }
      if (!claimed(c.file, rec)) return false;
      if (std::find(mine.begin(), mine.end(), rec) != mine.end()) {
        add(atFile, at, "chain", std::string(field) + " loops back to record " + number(rec),
            "a chain without loops");
        return true;
      }
      contested_.push_back({report_.findings.size(), c.file, rec});
      add(atFile, at, "chain",
          std::string(field) + " " + number(p) + " leads into the chain of " + c.ownerKind + " ",
          "a chain of its own");
      return true;
    };
    if (refused(first, headFile, headRecord, headName)) return 0;
    Record& r = buffers_[static_cast<std::size_t>(c.file)];
    long& highest = highest_[static_cast<std::size_t>(c.file)];
    long steps = 0;
    for (long p = first;;) {
      const long rec = p + c.bias;
      f.readInPlace(rec, r);  // the visit reads other files only
      ++steps;
      claim(c.file, rec, owner);
      mine.push_back(rec);
      highest = std::max(highest, p);
      const auto next = pointerAt(r, c.next);
      if (next && *next > 0) f.prefetch(*next + c.bias);
      if (mark != kUnknown && p > mark)
        add(c.file, rec, "header", "in use beyond the header mark " + number(mark),
            "a mark at least as high as every record in use");
      checkFields(c.file, r, rec);
      visit(r, rec);
      if (!next || *next == 0) break;
      if (refused(*next, c.file, rec, c.nextName)) break;
      p = *next;
    }
    return steps;
  }

  // --- header counts ----------------------------------------------------------------
  // The high-water marks of qzclient.key, the receipt allocation count of qzpymt.dta
  // and the initials count of qzempl.key, as far as they are numbers.
  void readCounts() {
    if (usable(FileId::ClientKey)) {
      RecordFile& keys = file(FileId::ClientKey);
      if (keys.wholeRecords() < 1) {
        add(FileId::ClientKey, 0, "header", "the file has no header record",
            "record 1 with the counters");
      } else {
        KeyHeader h(keys.read(1));
        checkFields(FileId::ClientKey, h, 1);
        for (const Mark& m : kMarks) marks_[static_cast<std::size_t>(m.file)] = countAt(h, m.field);
      }
    }
    if (usable(FileId::Allocation)) {
      RecordFile& f = file(FileId::Allocation);
      if (f.wholeRecords() < 1) {
        add(FileId::Allocation, 0, "header", "the file has no header record",
            "record 1 with allocationRecordCount");
      } else {
        ReceiptAllocationHeader h(f.read(1));
        checkFields(FileId::Allocation, h, 1);
        allocationCount_ = countAt(h, pymt::kRecordCount);
      }
    }
    if (usable(FileId::TimekeeperKey)) {
      RecordFile& f = file(FileId::TimekeeperKey);
      if (f.wholeRecords() < 1) {
        add(FileId::TimekeeperKey, 0, "timekeeper index", "the file has no header record",
            "record 1 with initialsKeyCount");
      } else {
        InitialsRecord h(f.read(1));
        checkFields(FileId::TimekeeperKey, h, 1);
        initialsCount_ = countAt(h, initials::kKeyCount);
      }
    }
  }
  long mark(FileId id) const { return marks_[static_cast<std::size_t>(id)]; }

  // The records a header count says the file holds (kUnknown when none says it).
  long countedRecords(FileId id) const {
    if (id == FileId::Allocation)
      return allocationCount_ == kUnknown ? kUnknown : allocationCount_ + 1;
    if (id == FileId::TimekeeperKey)
      return initialsCount_ == kUnknown ? kUnknown : initialsCount_ + 1;
    return mark(id);
  }

  // Files that are not a whole number of records: stray bytes at the end, or records
  // of another length (a file of another version), which is named once and not read.
  void checkLengths() {
    for (std::size_t i = 0; i < kFileIdCount; ++i) {
      const auto id = static_cast<FileId>(i);
      if (!usable(id)) continue;
      const RecordFile& f = file(id);
      const long long bytes = f.byteLength();
      const auto length = static_cast<long long>(f.recordLength());
      if (bytes % length == 0) continue;
      const long count = countedRecords(id);
      const long long other = count > 0 && bytes % count == 0 ? bytes / count : 0;
      if (other * 2 > length && other < length * 2) {
        add(id, 0, "file",
            number(bytes) + " bytes are " + number(count) + " records of " + number(other) +
                " bytes, as many as its header count says: a file of another record length",
            "records of " + number(length) + " bytes");
        usable_[i] = false;
        continue;
      }
      add(id, 0, "file",
          "length " + number(bytes) + " is not a whole number of " + number(length) +
              "-byte records (" + number(f.wholeRecords()) + " records and " +
              number(bytes % length) + " bytes)",
          "a whole number of records");
    }
  }

  // The header counts against the records the files hold.
  void checkCountsAgainstFiles() {
    for (const Mark& m : kMarks) {
      const long value = mark(m.file);
      if (value == kUnknown || !usable(m.file)) continue;
      const long held = records(m.file);
      if (value > held)
        add(FileId::ClientKey, 1, "header",
            std::string(m.field.name) + " " + number(value) + " but " + name(m.file) + " holds " +
                number(held) + " records",
            "at most the records of the file");
    }
    if (allocationCount_ != kUnknown && usable(FileId::Allocation) &&
        allocationCount_ + 1 > records(FileId::Allocation))
      add(FileId::Allocation, 1, "header",
          "allocationRecordCount " + number(allocationCount_) + " but the file holds " +
              number(records(FileId::Allocation) - 1) + " allocation records",
          "at most the records after the header");
  }

  // Every high-water mark at least as high as the records in use (kept in chains).
  void checkMarksInUse() {
    for (const Mark& m : kMarks) {
      const long value = mark(m.file);
      const long inUse =
          m.file == FileId::Client ? clientInUse_ : highest_[static_cast<std::size_t>(m.file)];
      if (value != kUnknown && inUse > value)
        add(FileId::ClientKey, 1, "header",
            std::string(m.field.name) + " " + number(value) + " is below record " + number(inUse) +
                " of " + name(m.file) + ", which is in use");
    }
    const long pointer = highest_[static_cast<std::size_t>(FileId::Allocation)];
    if (allocationCount_ != kUnknown && pointer > allocationCount_)
      add(FileId::Allocation, 1, "header",
          "allocationRecordCount " + number(allocationCount_) + " is below pointer " +
              number(pointer) + " of qzpymt.dta (record " + number(pointer + pymt::kPointerBias) +
              "), which is in use");
  }

  // --- clients and their chains ----------------------------------------------------
  // The client records checked: 1 .. clients_ (within the header's mark).
  void countClients() {
    if (!usable(FileId::Client)) return;
    const long held = file(FileId::Client).wholeRecords();
    clients_ = mark(FileId::Client) == kUnknown ? held : std::min(mark(FileId::Client), held);
  }

  // The clients: the scan, both chains and both indexes; on threads when there are
  // idle processors and enough clients. The findings are those of one thread, in
  // its order.
  void checkClients() {
    const int threads = holders_ ? 1
                        : threads_ > 0
                            ? threads_
                            : (clients_ < kThreadsFrom ? 1 : 1 + idleProcessors(processorLoad()));
    if (threads > 1 && clients_ > 0 && checkClientsAtOnce(threads)) return;
    scanClients();
    checkClientChain(ChainOrder::Number);
    checkClientChain(ChainOrder::Name);
    checkNumberIndex();
    checkNameIndex();
  }

  // What one part of checkClients does.
  void checkPart(const Part& part) {
    if (part.scan) scanClients();
    switch (part.later) {
      case Later::None:
        break;
      case Later::NumberChain:
        numberHead_ = firstWithoutPredecessor(client::kNumberPrev);
        checkClientChain(ChainOrder::Number);
        break;
      case Later::NameChain:
        nameHead_ = firstWithoutPredecessor(client::kNamePrev);
        checkClientChain(ChainOrder::Name);
        break;
      case Later::NumberIndex:
        checkNumberIndex();
        break;
      case Later::NameIndex:
        checkNameIndex();
        break;
    }
  }

  // The files a part reads.
  static std::vector<FileId> partFiles(const Part& part) {
    std::vector<FileId> ids{FileId::Client};
    if (part.scan & kFees) ids.insert(ids.end(), {FileId::Fee, FileId::FeeDesc});
    if (part.scan & kCosts) ids.insert(ids.end(), {FileId::Cost, FileId::CostDesc});
    if (part.scan & kLedger) ids.insert(ids.end(), {FileId::Ledger, FileId::PaymentAlloc});
    if (part.scan & kReceipts) ids.push_back(FileId::Allocation);
    if (part.later == Later::NumberIndex) ids.push_back(FileId::ClientKey);
    if (part.later == Later::NameIndex) ids.push_back(FileId::NameKey);
    return ids;
  }

  // checkClients on `threads` threads, this one among them, each taking the next part
  // of kParts until none is left. False when a part failed (a file that could not be
  // read, say): nothing of the parts is kept, and the check is done on one thread,
  // which ends where a one-thread check ends.
  bool checkClientsAtOnce(int threads) {
    std::array<std::unique_ptr<Checker>, kParts.size()> parts;
    std::array<bool, kParts.size()> failed{};
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t next = 0;
    int running = 1;  // threads still taking parts
    // A thread the machine's idle processors sized (not the calling one) that was
    // kept waiting for a processor takes no further part: the others do them.
    const bool sized = threads_ == 0;
    auto work = [&](bool mayLeave) {
      CrowdWatch watch(mayLeave);
      for (;;) {
        if (watch.crowded()) break;
        std::size_t i;
        {
          const std::lock_guard<std::mutex> lock(mutex);
          if (next == kParts.size()) break;
          i = next++;
        }
        try {
          auto part = std::make_unique<Checker>(*this, kParts[i]);
          part->checkPart(kParts[i]);
          part->files_.closeAll();  // its caches' memory is free for the next parts
          parts[i] = std::move(part);
        } catch (...) {
          failed[i] = true;
        }
      }
      const std::lock_guard<std::mutex> lock(mutex);
      --running;
      ended.notify_all();
    };
    std::vector<std::thread> pool;
    pool.reserve(kParts.size());  // only starting a thread can fail below
    for (int t = 1; t < std::min<int>(threads, kParts.size()); ++t) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        ++running;
      }
      try {
        pool.emplace_back(work, sized);
      } catch (const std::system_error&) {  // no more threads: those there do the parts
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        break;
      }
    }
    work(false);
    {
      std::unique_lock<std::mutex> lock(mutex);
      ended.wait(lock, [&] { return running == 0; });
    }
    for (std::thread& t : pool) t.join();
    if (std::find(failed.begin(), failed.end(), true) != failed.end()) return false;
    takeParts(parts);
    return true;
  }

  // The findings of the parts in the order of a one-thread check: the scan's by client
  // and by what of the client they are about, then the later checks' in their order.
  void takeParts(std::array<std::unique_ptr<Checker>, kParts.size()>& parts) {
    struct At {
      long long tag;
      std::size_t part, index;
    };
    std::vector<At> scanned;
    for (std::size_t p = 0; p < parts.size(); ++p)
      if (kParts[p].scan)
        for (std::size_t i = 0; i < parts[p]->tags_.size(); ++i)
          scanned.push_back({parts[p]->tags_[i], p, i});
    std::stable_sort(scanned.begin(), scanned.end(),
                     [](const At& a, const At& b) { return a.tag < b.tag; });
    std::array<std::vector<std::size_t>, kParts.size()> placed;
    for (std::size_t p = 0; p < parts.size(); ++p) placed[p].resize(parts[p]->tags_.size());
    for (const At& at : scanned) {
      placed[at.part][at.index] = report_.findings.size();
      report_.findings.push_back(std::move(parts[at.part]->report_.findings[at.index]));
    }
    for (Later later : {Later::NumberChain, Later::NameChain, Later::NumberIndex, Later::NameIndex})
      for (std::size_t p = 0; p < parts.size(); ++p)
        if (kParts[p].later == later)
          for (std::size_t i = 0; i < parts[p]->report_.findings.size(); ++i) {
            placed[p][i] = report_.findings.size();
            report_.findings.push_back(std::move(parts[p]->report_.findings[i]));
          }
    for (std::size_t p = 0; p < parts.size(); ++p) {
      Checker& part = *parts[p];
      for (const Contested& c : part.contested_)
        contested_.push_back({placed[p][c.finding], c.file, c.record});
      for (std::size_t i = 0; i < kFileIdCount; ++i) {
        checked_[i] += part.checked_[i];
        highest_[i] = std::max(highest_[i], part.highest_[i]);
      }
      if (kParts[p].scan)
        for (FileId id : partFiles(kParts[p]))
          if (id != FileId::Client && part.usable(id))
            claimed_[static_cast<std::size_t>(id)] =
                std::move(part.claimed_[static_cast<std::size_t>(id)]);
      clientInUse_ = std::max(clientInUse_, part.clientInUse_);
    }
  }

  // What the scan of the clients checks of client k from now on (the findings'
  // order when parts of the scan run at once).
  void scanning(long k, int kind) { tag_ = static_cast<long long>(k) * 8 + kind; }

  void scanClients() {
    if (!usable(FileId::Client)) return;
    RecordFile& clientFile = file(FileId::Client);
    const long n = clients_;
    ClientRecord& c = clientBuffer_;
    for (long k = 1; k <= n; ++k) {
      if (progress_ && (k % 1024 == 0 || k == n)) progress_("clients", k, n);
      clientFile.readInPlace(k, c);  // the entries' walks read other files only
      if (scan_ & kClientFields) {
        scanning(k, 0);
        checkFields(FileId::Client, c, k);
        const long numberPrev = pointerAt(c, client::kNumberPrev).value_or(0);
        const long namePrev = pointerAt(c, client::kNamePrev).value_or(0);
        if (numberHead_ == 0 && numberPrev == 0) numberHead_ = k;
        if (nameHead_ == 0 && namePrev == 0) nameHead_ = k;
        for (const RecordField* f :
             {&client::kNumberNext, &client::kNumberPrev, &client::kNameNext, &client::kNamePrev})
          clientReferenced(pointerAt(c, f->offset).value_or(0));
      }
      checkEntries(c, k);
    }
  }
  // The first client whose `prevField` is 0 (or no record number), as the scan finds
  // it; 0 when there is none.
  long firstWithoutPredecessor(const RecordField& prevField) {
    if (!usable(FileId::Client)) return 0;
    RecordFile& clientFile = file(FileId::Client);
    for (long k = 1; k <= clients_; ++k) {
      clientFile.readInPlace(k, clientBuffer_);
      if (pointerAt(clientBuffer_, prevField).value_or(0) == 0) return k;
    }
    return 0;
  }
  // A client record that a chain or an index names: in use.
  void clientReferenced(long k) {
    if (k > clients_ && k <= records(FileId::Client)) clientInUse_ = std::max(clientInUse_, k);
  }
  void add(FileId id, const ChainFault& f) { add(id, f.record, "chain", f.what, f.expected); }

  // Does `r` carry the number of client `c`?
  void sameClient(FileId id, const Record& r, long rec, const std::uint8_t* clientNumber,
                  long clientRecord) {
    if (auto f = ownerFault(r, rec, clientNumber, clientRecord))
      add(id, f->record, "owner", f->what, f->expected);
  }

  void checkEntries(const ClientRecord& c, long k) {
    const std::uint8_t* clientNumber = c.data() + client::kClientNumber.offset;
    auto tails = [&](long steps, long last, const RecordField& countField,
                     const RecordField& lastField, const char* chain) {
      if (steps == kUnknown) return;  // its file cannot be walked
      const long count = countAt(c, countField);
      if (count == kUnknown) return;
      if (count != steps)
        add(FileId::Client, k, "count",
            std::string(countField.name) + " " + number(count) + " but its " + chain + " holds " +
                number(steps),
            "the number of entries in the chain");
      const long stored = pointerAt(c, lastField).value_or(-1);
      if (stored >= 0)
        if (auto f = tailFault(lastField.name, k, stored, last, chain, false))
          add(FileId::Client, *f);
    };

    // Fees and their description lines.
    long last = 0;
    if (scan_ & kFees) {
      scanning(k, 1);
      const long fees = walk(
          kFeeChain, pointerAt(c, client::kFirstFee).value_or(0), k, FileId::Client, k,
          client::kFirstFee.name, mark(FileId::Fee), [&](const Record& r, long rec) {
            last = rec;
            sameClient(FileId::Fee, r, rec, clientNumber, k);
            walk(kFeeDescChain, pointerAt(r, fee::kFirstFeeDesc).value_or(0), rec, FileId::Fee, rec,
                 fee::kFirstFeeDesc.name, mark(FileId::FeeDesc), [](const Record&, long) {});
          });
      tails(fees, last, client::kFeeCount, client::kLastFee, "fee chain");
    }

    last = 0;
    if (scan_ & kCosts) {
      scanning(k, 2);
      const long costs =
          walk(kCostChain, pointerAt(c, client::kFirstCost).value_or(0), k, FileId::Client, k,
               client::kFirstCost.name, mark(FileId::Cost), [&](const Record& r, long rec) {
                 last = rec;
                 sameClient(FileId::Cost, r, rec, clientNumber, k);
                 walk(kCostDescChain, pointerAt(r, cost::kFirstCostDesc).value_or(0), rec,
                      FileId::Cost, rec, cost::kFirstCostDesc.name, mark(FileId::CostDesc),
                      [](const Record&, long) {});
               });
      tails(costs, last, client::kCostCount, client::kLastCost, "cost/payment chain");
    }

    // Ledger entries: back links, and the allocations of each payment.
    long previous = 0;
    if (scan_ & kLedger) {
      scanning(k, 3);
      walk(kLedgerChain, pointerAt(c, client::kFirstLedger).value_or(0), k, FileId::Client, k,
           client::kFirstLedger.name, kUnknown, [&](const Record& r, long rec) {
             sameClient(FileId::Ledger, r, rec, clientNumber, k);
             const long prev = pointerAt(r, ledger::kPrevLedger).value_or(-1);
             if (prev >= 0)
               if (auto f = backFault(ledger::kPrevLedger.name, rec, prev, previous))
                 add(FileId::Ledger, *f);
             previous = rec;
             if (LedgerRecord::isPaymentType(r.character(ledger::kLedgerEntryType)))
               checkAllocations(r, rec);
           });
    }

    // Receipt allocation totals: pointers within the header count.
    if (!(scan_ & kReceipts)) return;
    scanning(k, 4);
    long lastPointer = 0;
    const long receipts = walk(
        kReceiptChain, pointerAt(c, client::kFirstAllocationRecord).value_or(0), k, FileId::Client,
        k, client::kFirstAllocationRecord.name, allocationCount_, [&](const Record& r, long rec) {
          lastPointer = rec - pymt::kPointerBias;
          sameClient(FileId::Allocation, r, rec, clientNumber, k);
        });
    const long storedLast = pointerAt(c, client::kLastAllocationRecord).value_or(-1);
    if (receipts != kUnknown && storedLast >= 0)
      if (auto f = tailFault(client::kLastAllocationRecord.name, k, storedLast, lastPointer,
                             kReceiptChainRule.chain, true))
        add(FileId::Client, *f);
  }

  void checkAllocations(const Record& payment, long rec) {
    std::vector<std::array<char, 3>>& codes = codes_;
    codes.clear();
    long long sum = 0;
    bool sound = true;
    const long parts =
        walk(kAllocationChain, pointerAt(payment, ledger::kFirstPaymentAllocation).value_or(0), rec,
             FileId::Ledger, rec, ledger::kFirstPaymentAllocation.name, kUnknown,
             [&](const Record& r, long at) {
               std::array<char, 3> code;
               std::memcpy(code.data(), r.data() + pymalc::kAllocationCode.offset, code.size());
               if (std::find(codes.begin(), codes.end(), code) != codes.end())
                 add(FileId::PaymentAlloc, at, "allocation",
                     "code " + inQuotes(std::string_view(code.data(), code.size())) +
                         " a second time in one payment",
                     "each code at most once");
               else
                 codes.push_back(code);
               const double v = r.mbfDouble(pymalc::kAllocatedAmount);
               if (whole(v))
                 sum += static_cast<long long>(v);
               else
                 sound = false;
             });
    const double paid = payment.mbfDouble(ledger::kPaymentAmount);
    const double unapplied = payment.mbfDouble(ledger::kUnappliedAmount);
    const double progress = payment.mbfDouble(ledger::kProgressFeesApplied);
    if (parts == kUnknown || !sound || !whole(paid) || !whole(unapplied) || !whole(progress))
      return;
    const long long applied = static_cast<long long>(paid) - static_cast<long long>(unapplied);
    if (sum + static_cast<long long>(progress) != applied)
      add(FileId::Ledger, rec, "allocation",
          "allocations " + amountFigure(sum, 2) + " and progressFeesApplied " +
              amountFigure(static_cast<long long>(progress), 2) + " for an applied amount of " +
              amountFigure(applied, 2),
          "allocations and progress fees adding up to paymentAmount - unappliedAmount");
  }

  // Both client chains: one head, every client once, back links, ascending keys. The
  // client records are read again along the chain.
  void checkClientChain(ChainOrder order) {
    const bool byNumber = order == ChainOrder::Number;
    const RecordField& nextField = byNumber ? client::kNumberNext : client::kNameNext;
    const RecordField& prevField = byNumber ? client::kNumberPrev : client::kNamePrev;
    const char* chain = byNumber ? "number chain" : "name chain";
    const long n = clients_;
    if (n <= 0) return;
    const long head = byNumber ? numberHead_ : nameHead_;
    if (head == 0) {
      add(FileId::Client, 0, "client chain",
          std::string("no client starts the ") + chain + " (every " + prevField.name + " is set)",
          "one client with " + std::string(prevField.name) + " 0");
      return;
    }
    RecordFile& clientFile = file(FileId::Client);
    ClientRecord& c = clientBuffer_;
    Bits seen;
    seen.reset(static_cast<std::size_t>(n) + 1);
    long before = 0;
    double beforeNumber = 0;
    std::string beforeName;
    for (long k = head; k != 0;) {
      seen.set(static_cast<std::size_t>(k));
      clientFile.readInPlace(k, c);
      const long prev = pointerAt(c, prevField).value_or(0);
      const double clientNumber = c.mbfDouble(client::kClientNumber);
      const std::string_view sortName = c.textView(client::kSortName, client::kSortName.width);
      if (prev != before)
        add(FileId::Client, k, "client chain", std::string(prevField.name) + " " + number(prev),
            number(before) + " (the client before it in the " + chain + ")");
      if (before != 0 && (byNumber ? clientNumber <= beforeNumber : sortName < beforeName))
        add(FileId::Client, k, "client chain",
            byNumber
                ? "client number " + figure(clientNumber, 2) + " follows " + figure(beforeNumber, 2)
                : "sort name " + inQuotes(sortName) + " follows " + inQuotes(beforeName),
            std::string("ascending along the ") + chain);
      const long to = pointerAt(c, nextField).value_or(0);
      if (to == 0) break;
      if (to < 0 || to > n) {
        add(FileId::Client, k, "client chain",
            std::string(nextField.name) + " " + number(to) + " points past the clients (" +
                number(n) + ")",
            "a client record or 0");
        break;
      }
      if (seen.test(static_cast<std::size_t>(to))) {
        add(FileId::Client, k, "client chain",
            std::string(nextField.name) + " loops back to record " + number(to),
            "a chain without loops");
        break;
      }
      before = k;
      beforeNumber = clientNumber;
      beforeName.assign(sortName);
      k = to;
    }
    for (long k = 1; k <= n; ++k)
      if (!seen.test(static_cast<std::size_t>(k)))
        add(FileId::Client, k, "client chain", std::string("not in the ") + chain,
            "every client in the chain");
  }

  // --- the indexes --------------------------------------------------------------------
  template <class Key, class KeyOf, class ClientKey, class Show>
  void checkIndex(FileId id, const RecordField& keyField, KeyOf keyOf, ClientKey clientKey,
                  Show show) {
    if (!usable(id)) return;
    RecordFile& f = file(id);
    const long held = f.wholeRecords();
    if (held < 1) {
      if (id != FileId::ClientKey)  // its missing counters said so
        add(id, 0, "index", "the file has no header record", "record 1 with keyCount");
      return;
    }
    Record r = f.read(1);
    if (id != FileId::ClientKey) checkFields(id, r, 1);  // the counters' header: read before
    const long keyCount = countAt(r, keyfile::kKeyCount);
    if (keyCount == kUnknown) return;
    const long entries = (held - 1) * static_cast<long>(keyfile::kEntriesPerRecord);
    if (keyCount > entries)
      add(id, 1, "index",
          "keyCount " + number(keyCount) + " but the file holds " + number(entries) + " entries",
          "at most the entries of the file");
    const long n = clients_;
    RecordFile* clientFile = usable(FileId::Client) ? &file(FileId::Client) : nullptr;
    Bits listed;
    listed.reset(static_cast<std::size_t>(n) + 1);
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
      const std::string entry = "entry " + number(e) + ": ";
      if (before && key < *before)
        add(id, rec, "index", entry + "key " + show(key) + " after " + show(*before),
            "ascending keys");
      before = key;
      if (!target || !clientFile) continue;
      if (*target < 1 || *target > n) {
        clientReferenced(*target);
        add(id, rec, "index", entry + "keyRecord " + number(*target) + " is no client record",
            "a record of qzclient.dta from 1 to " + number(n));
        continue;
      }
      listed.set(static_cast<std::size_t>(*target));
      clientFile->readInPlace(*target, clientBuffer_);
      const Key actual = clientKey(clientBuffer_);
      if (!(actual == key))
        add(id, rec, "index", entry + "key " + show(key) + " for client record " + number(*target),
            "its key " + show(actual) + ": a stale key", true);
    }
    for (long k = 1; k <= n; ++k)
      if (!listed.test(static_cast<std::size_t>(k)))
        add(FileId::Client, k, "index", std::string("not in ") + name(id),
            "every client in the index", true);
  }

  void checkNumberIndex() {
    checkIndex<double>(
        FileId::ClientKey, keyfile::kNumberKeyValue,
        [](const Record& r, std::size_t at) { return r.mbfDouble(at); },
        [](const ClientRecord& c) { return c.mbfDouble(client::kClientNumber); },
        [](double v) { return figure(v, 2); });
  }

  void checkNameIndex() {
    checkIndex<std::string>(
        FileId::NameKey, keyfile::kNameKeyValue,
        [](const Record& r, std::size_t at) { return r.text(at, keyfile::kNameKeyValue.width); },
        [](const ClientRecord& c) { return c.text(client::kSortName, client::kSortName.width); },
        [](const std::string& s) { return inQuotes(s); });
  }

  // Entries of the transaction files in no client's chain.
  void checkUnchained() {
    if (!usable(FileId::Client)) return;  // no chain was walked
    for (FileId id : {FileId::Fee, FileId::Cost, FileId::Ledger}) {
      if (!usable(id)) continue;
      const long limit = id == FileId::Ledger || mark(id) == kUnknown
                             ? records(id)
                             : std::min(mark(id), records(id));
      for (long k = 1; k <= limit; ++k)
        if (!claimed(id, k))
          add(id, k, "chain", "in no client's chain", "every entry in the chain of its client",
              true);
    }
  }

  // --- tables -------------------------------------------------------------------------
  void checkTimekeeperIndex() {
    const long timekeepers = records(FileId::Timekeeper);
    if (usable(FileId::TimekeeperKey) && initialsCount_ != kUnknown) {
      RecordFile& f = file(FileId::TimekeeperKey);
      if (initialsCount_ + 1 > f.wholeRecords())
        add(FileId::TimekeeperKey, 1, "timekeeper index",
            "initialsKeyCount " + number(initialsCount_) + " but the file holds " +
                number(f.wholeRecords() - 1) + " entries",
            "at most the entries of the file");
      InitialsRecord r;
      std::string before;
      for (long e = 2; e <= std::min(initialsCount_ + 1, f.wholeRecords()); ++e) {
        f.readInto(e, r);
        checkFields(FileId::TimekeeperKey, r, e);
        const std::string key = r.text(initials::kKey, initials::kKey.width);
        if (e > 2 && key < before)
          add(FileId::TimekeeperKey, e, "timekeeper index",
              "initials " + inQuotes(key) + " after " + inQuotes(before), "ascending initials");
        before = key;
        const long t = countAt(r, initials::kRecord);
        if (t == kUnknown || !usable(FileId::Timekeeper)) continue;
        if (t < 1 || t > timekeepers) {
          add(FileId::TimekeeperKey, e, "timekeeper index",
              "initialsRecord " + number(t) + " is no timekeeper",
              "a record of qzempl.dta from 1 to " + number(timekeepers));
          continue;
        }
        const TimekeeperRecord tk(file(FileId::Timekeeper).read(t));
        const std::string initials = upper(padRight(tk.timekeeperInitials(), initials::kKey.width));
        if (initials != key)
          add(FileId::TimekeeperKey, e, "timekeeper index",
              "initials " + inQuotes(key) + " for timekeeper " + number(t),
              "its initials " + inQuotes(initials));
      }
    }
    for (long t = 1; t <= timekeepers; ++t)
      checkFields(FileId::Timekeeper, file(FileId::Timekeeper).read(t), t);
  }

  void checkTransactionCodes() {
    if (!usable(FileId::TransCode)) return;
    RecordFile& f = file(FileId::TransCode);
    Record r;
    for (long k = 1; k <= f.wholeRecords(); ++k) {
      f.readInto(k, r);
      checkFields(FileId::TransCode, r, k);
      walk(kCodeDescChain, pointerAt(r, tcode::kFirstDesc).value_or(0), k, FileId::TransCode, k,
           tcode::kFirstDesc.name, kUnknown, [](const Record&, long) {});
    }
  }

  void checkRates() {
    if (!usable(FileId::ClientRate)) return;
    RecordFile& f = file(FileId::ClientRate);
    const long held = f.wholeRecords();
    if (held < 1) return;  // an empty rate file holds no rates
    ClientRateRecord r(f.read(1));
    checkFields(FileId::ClientRate, r, 1);
    const long sorted = std::max(0L, countAt(r, clientrate::kSortedRateCount));
    if (sorted + 1 > held)
      add(FileId::ClientRate, 1, "rates",
          "sortedRateCount " + number(sorted) + " but the file holds " + number(held - 1) +
              " rate records",
          "at most the records after the header");
    double before = 0;
    for (long k = 2; k <= held; ++k) {
      f.readInto(k, r);
      checkFields(FileId::ClientRate, r, k);
      const double clientNumber = r.mbfDouble(clientrate::kRateClientNumber.offset);
      if (k <= sorted + 1 && k > 2 && clientNumber < before)
        add(FileId::ClientRate, k, "rates",
            "client " + fieldText(r, clientrate::kRateClientNumber) + " in the sorted part after " +
                figure(before, 2),
            "client numbers in ascending order in records 2 to sortedRateCount + 1");
      before = clientNumber;
    }
  }

  // The high-water marks of qzclient.key and their files.
  struct Mark {
    FileId file;
    const RecordField& field;
  };
  static constexpr std::array<Mark, 5> kMarks{{{FileId::Client, keyfile::kClientRecordCount},
                                               {FileId::Fee, keyfile::kFeeRecordCount},
                                               {FileId::FeeDesc, keyfile::kFeeDescRecordCount},
                                               {FileId::Cost, keyfile::kExpRecordCount},
                                               {FileId::CostDesc, keyfile::kExpDescRecordCount}}};
  static constexpr std::size_t kSmallCacheBlocks = 4;  // 128 KiB
  static constexpr ChainKind kFeeChain{FileId::Fee, fee::kNextFee, "nextFee", 0, "client record"};
  static constexpr ChainKind kCostChain{FileId::Cost, cost::kNextCost, "nextCost", 0,
                                        "client record"};
  static constexpr ChainKind kLedgerChain{FileId::Ledger, ledger::kNextLedger, "nextLedger", 0,
                                          "client record"};
  // The one chain here with a bias: its pointers are not record numbers, so the receipt walk
  // converts back before it compares or reports them.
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
  std::function<void(const std::string& stage, long done, long total)> progress_;
  int threads_ = 1;  // Options::threads
  FileSet files_{dataPath_};
  Report report_;
  Holders* holders_;
  unsigned scan_ = kWholeScan;  // what scanClients checks
  bool tagged_ = false;         // a part: each finding has its place in tags_
  long long tag_ = 0;           // where the findings come now: client x 8 + kind (0 to 4)
  std::vector<long long> tags_;
  std::array<bool, kFileIdCount> usable_{};
  std::array<Bits, kFileIdCount> claimed_;
  std::array<std::vector<long>, kFileIdCount> walked_;  // the records of the walk in progress
  std::array<long, kFileIdCount> highest_{};            // the highest pointer walked
  std::vector<Contested> contested_;
  std::array<long, kFileIdCount> marks_{};
  std::array<long, kFileIdCount> checked_{};
  std::array<std::vector<FieldChecks>, kFileIdCount> fieldChecks_;  // per file, its tables
  std::array<Record, kFileIdCount> buffers_;  // one per file: nested walks are of other files
  ClientRecord clientBuffer_;                 // the client read last
  std::vector<std::array<char, 3>> codes_;    // the allocation codes of a payment
  long clients_ = 0;                          // the client records checked: 1 .. clients_
  long numberHead_ = 0, nameHead_ = 0;        // the first clients without a predecessor
  long clientInUse_ = 0;                      // the highest client named beyond clients_
  long allocationCount_ = kUnknown;
  long initialsCount_ = kUnknown;
};

}  // namespace

// A finding about "x.dta" with record 0 and the text "the file is missing" reads "x.dta: the file
// is missing", followed by the expectation in brackets when there is one. Without a file name it
// speaks of the data set as a whole.
std::string Finding::line() const {
  std::string out = file.empty()  ? std::string("data set")
                    : record == 0 ? file
                                  : recordLabel(file, record);
  out += ": " + what;
  if (!expected.empty()) out += " (" + expected + ")";
  return out;
}

// The texts go through jsonString because findings quote field contents, which may hold quotes,
// control characters or bytes outside ASCII.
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

// A finding is either a warning or a problem, so the warnings are what remains.
long Report::warnings() const {
  return static_cast<long>(findings.size()) - problems();
}

// A kind that has only warnings gets no entry.
std::map<std::string, long> Report::problemsByKind() const {
  std::map<std::string, long> out;
  for (const Finding& f : findings)
    if (!f.warning) ++out[f.kind];
  return out;
}

Report checkDataSet(const std::string& dataPath, const Options& options) {
  std::string path = dataPath;
  // An empty path is left empty, since a lone "/" would name the root directory.
  if (!path.empty() && path.back() != '/') path += '/';
  std::vector<Contested> contested;
  Report report;
  {
    // The inner scope ends the first checker, and its file set with it, before the second opens
    // the same files.
    Checker first(path, options);
    report = first.run();
    contested = first.contested();
  }
  if (contested.empty()) return report;
  // Who holds the records two chains lead into: the same walks again, without
  // progress shown, noting the owner of just those records.
  Holders holders;
  // Two findings may name the same record, which the map then holds once. The 0 is what claim()
  // takes as still to be found.
  for (const Contested& c : contested) holders[{c.file, c.record}] = 0;
  // The report of this run is dropped; only the map matters. The temporary Options lives to the
  // end of the full expression, so the reference the checker holds stays valid throughout run().
  Checker(path, Options{}, &holders).run();
  // Completes texts that end in "the chain of client record " or the like with the owner's number.
  // The stored indexes still fit, because no finding has been added or removed since the first
  // run. The number is 0 if this run found no holder.
  for (const Contested& c : contested)
    report.findings[c.finding].what += std::to_string(holders[{c.file, c.record}]);
  return report;
}

}  // namespace korva::check
