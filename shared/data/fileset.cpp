/*
 * Opens the data files of a firm as one set and finds clients in it through two sorted indexes, by
 * number and by name. The files of a set share one integrity state, so damage found in one is
 * known to the others. A search runs a binary search over the index entries, then settle()
 * corrects the result along the client chain, because index keys may be stale.
 * rebuildClientOrder() writes both chains and both indexes anew from the client records. Client
 * searches need the index file and the client file open beforehand; file() throws for one that is
 * not.
 */
#include "data/fileset.h"

#include <algorithm>
#include <numeric>

#include "data/client_rate.h"
#include "data/signal_cleanup.h"

namespace korva {

namespace {

// Indexed by the value of FileId, so the rows must stay in the order of that enum.
constexpr std::array<FileInfo, kFileIdCount> kFiles{{
    {"qzclient.key", keyfile::kLength},
    {"qzname.key", keyfile::kLength},
    {"qzclient.dta", client::kLength},
    {"qzfee.dta", fee::kLength},
    {"qzexp.dta", cost::kLength},
    {"qzledger.dta", ledger::kLength},
    {"qzfdesc1.dta", desc::kLineLength},
    {"qzedesc1.dta", desc::kLineLength},
    {"qzempl.dta", timekeeper::kLength},
    {"qzempl.key", initials::kLength},
    {"qztcode.dta", tcode::kLength},
    {"qztcdesc.dta", desc::kCodeLineLength},
    {"qzpymt.dta", pymt::kLength},
    {"qzpymalc.dta", pymalc::kLength},
    {"qzclrate.dta", clientrate::kLength},
    {"qzclrate.new", clientrate::kLength},
}};

struct WorkInfo {
  FileInfo info;
  const char* extension;
};
// Rows follow the order of WorkFileId. Record length 0 marks the file of text lines, which has no
// fixed records.
constexpr std::array<WorkInfo, 6> kWorkFiles{{
    {{"qzledg", ledger::kLength}, ".dta"},
    {{"qzstat", 256}, ".dta"},
    {{"qzord", 11}, ".key"},
    {{"qzpver", 0}, ".dta"},
    {{"qztver", tver::kLength}, ".dta"},
    {{"qzsort", 16}, ".dta"},
}};

std::size_t index(FileId id) {
  return static_cast<std::size_t>(id);
}

// Marks the shared integrity state before throwing, so the set stays marked even if a caller
// catches the error.
[[noreturn]] void damagedAt(RecordFile& file, long record, const std::string& what) {
  std::string message = recordLabel(file.name(), record) + ": " + what;
  file.integrity()->markDamaged(message);
  throw DataError(message);
}

}  // namespace

const FileInfo& fileInfo(FileId id) {
  return kFiles.at(index(id));
}

// Compares the whole name, extension included, so "qzclrate.dta" and "qzclrate.new" give different
// ids. An unknown name gives nothing rather than an error.
std::optional<FileId> fileIdByName(std::string_view name) {
  for (std::size_t i = 0; i < kFiles.size(); ++i)
    if (name == kFiles[i].name) return static_cast<FileId>(i);
  return std::nullopt;
}
const FileInfo& workFileInfo(WorkFileId id) {
  return kWorkFiles.at(static_cast<std::size_t>(id)).info;
}

std::string dataFileName(const std::string& dataPath, FileId id) {
  return dataPath + fileInfo(id).name;
}

// The suffix goes between name and extension: "01" with LedgerCopy gives "qzledg01.dta".
std::string workFileBaseName(const std::string& stationSuffix, WorkFileId id) {
  const WorkInfo& w = kWorkFiles.at(static_cast<std::size_t>(id));
  return std::string(w.info.name) + stationSuffix + w.extension;
}

std::string workFileName(const std::string& dataPath, const std::string& stationSuffix,
                         WorkFileId id) {
  return dataPath + workFileBaseName(stationSuffix, id);
}

// --- FileSet ----------------------------------------------------------------------

FileSet::FileSet(std::string dataPath, ErrorTrap* trap)
    : dataPath_(std::move(dataPath)), trap_(trap), integrity_(std::make_shared<Integrity>()) {}
FileSet::FileSet(FileSet&&) noexcept = default;
FileSet& FileSet::operator=(FileSet&&) noexcept = default;
FileSet::~FileSet() = default;

// Opening an id again destroys its old RecordFile, so references taken earlier from file(), also
// those held by a ChainWalk or ClientScan, are no longer valid.
void FileSet::open(FileId id, Access access) {
  const FileInfo& info = fileInfo(id);
  // The old file is closed before the new one is opened. If opening throws, the slot stays empty
  // and isOpen() says false.
  files_[index(id)].reset();
  files_[index(id)] = std::make_unique<RecordFile>(dataFileName(dataPath_, id), info.name,
                                                   info.recordLength, access, trap_, integrity_);
  // A file opened after setGuard() must get the guard too, since setGuard() itself reaches just
  // the files open at that time.
  files_[index(id)]->setGuard(guard_);
}

bool FileSet::isOpen(FileId id) const {
  return files_[index(id)] != nullptr;
}

// The reference belongs to the set and lasts until the file is closed or opened again.
RecordFile& FileSet::file(FileId id) {
  auto& f = files_[index(id)];
  if (!f) throw IoError(kErrInternal, std::string(fileInfo(id).name) + " is not open");
  return *f;
}

void FileSet::close(FileId id) {
  files_[index(id)].reset();
}

void FileSet::closeAll() {
  for (auto& f : files_) f.reset();
}

void FileSet::dropCaches() {
  for (auto& f : files_)
    if (f) f->dropCache();
}

void FileSet::reopenAll() {
  for (auto& f : files_)
    if (f) f->reopen();
}

// Remembers the guard for files opened later and hands it to those already open.
void FileSet::setGuard(WriteGuard* guard) {
  guard_ = guard;
  for (auto& f : files_)
    if (f) f->setGuard(guard);
}

// The caller owns the returned file. It shares the trap and the integrity state of the set but is
// not kept in files_, so closeAll(), reopenAll() and setGuard() do not reach it.
RecordFile FileSet::openWorkFile(const std::string& stationSuffix, WorkFileId id, Access access) {
  const FileInfo& info = workFileInfo(id);
  const std::string path = workFileName(dataPath_, stationSuffix, id);
  // The work files of one report go with a signal as with the report's end; the
  // verification lists stay (the next run offers them), and so does the sort file.
  if (id == WorkFileId::Order || id == WorkFileId::Status || id == WorkFileId::LedgerCopy)
    removeOnSignal(path);
  return RecordFile(path, workFileBaseName(stationSuffix, id), info.recordLength, access, trap_,
                    integrity_);
}

KeyHeader FileSet::readHeader() {
  RecordFile& key = file(FileId::ClientKey);
  // Tested before the read so that an empty key file is reported as damage to the set.
  if (!key.holds(1))
    damagedAt(key, 1, "the header record is missing (the file is empty or cut short)");
  return KeyHeader(key.read(1));
}

void FileSet::writeHeader(const KeyHeader& header) {
  file(FileId::ClientKey).write(1, header);
}

ClientRecord FileSet::readClient(long n) {
  return ClientRecord(file(FileId::Client).read(n));
}

void FileSet::writeClient(long n, const ClientRecord& record) {
  file(FileId::Client).write(n, record);
}

// If one file fails to open, the exception destroys the local set and with it closes those already
// opened.
FileSet openFileSet(const std::string& dataPath, std::initializer_list<FileId> files, Access access,
                    ErrorTrap* trap) {
  FileSet set(dataPath, trap);
  for (FileId id : files) set.open(id, access);
  return set;
}

// Builds an empty firm. The files are opened with Access::Truncate, then the four that start with
// a header record get one with zero counts, so that readHeader() and indexKeyCount() work on the
// new set at once.
FileSet createFileSet(const std::string& dataPath, ErrorTrap* trap) {
  FileSet set(dataPath, trap);
  for (std::size_t i = 0; i < kFileIdCount; ++i) {
    auto id = static_cast<FileId>(i);
    if (id == FileId::ClientRateNew) continue;  // exists only while the rate file is organized
    set.open(id, Access::Truncate);
  }
  KeyHeader header;
  header.setKeyCount(0);
  header.setClientRecordCount(0);
  header.setFeeRecordCount(0);
  header.setFeeDescRecordCount(0);
  header.setExpRecordCount(0);
  header.setExpDescRecordCount(0);
  set.writeHeader(header);
  // The name index uses the same header type, but its keyCount is the one count set here.
  KeyHeader nameHeader;
  nameHeader.setKeyCount(0);
  set.file(FileId::NameKey).write(1, nameHeader);
  ReceiptAllocationHeader allocHeader;
  allocHeader.setAllocationRecordCount(0);
  set.file(FileId::Allocation).write(1, allocHeader);
  InitialsRecord initialsHeader;
  initialsHeader.setInitialsKeyCount(0);
  set.file(FileId::TimekeeperKey).write(1, initialsHeader);
  return set;
}

// --- Index entries ------------------------------------------------------------------

namespace {

RecordFile& indexFile(FileSet& files, IndexId index) {
  return files.file(index == IndexId::Number ? FileId::ClientKey : FileId::NameKey);
}

// Stands for an entry that does not exist. Its keys compare above real ones, so a binary search
// that meets it turns to the lower half.
IndexEntry aboveAll() {
  IndexEntry e;
  e.numberKey = kNumberKeyAbove;
  e.nameKey = kNameKeyAbove;
  return e;
}

// Entry i of an index holding `count` entries.
IndexEntry entryOf(FileSet& files, IndexId index, long count, long i) {
  // An index with count 0 ends here for entry 1, which lets the searches ask for entry(1) without
  // testing for an empty index.
  if (i < 1 || i > count) return aboveAll();
  RecordFile& f = indexFile(files, index);
  long recordNumber = keyfile::entryRecord(i);
  if (!f.holds(recordNumber))
    damagedAt(f, 1,
              "keyCount " + std::to_string(count) + " counts entry " + std::to_string(i) +
                  ", which lies past the end of the file");
  Record r = f.read(recordNumber);
  std::size_t offset = keyfile::entryOffset(i);
  IndexEntry e;
  e.record = r.pointer(offset + keyfile::kEntryRecord);
  // An entry counted but never filled in (no record) sorts above every real key.
  if (e.record == 0) return aboveAll();
  if (index == IndexId::Number)
    e.numberKey = r.wholeDouble(offset + keyfile::kEntryKey);
  else
    e.nameKey = r.text(offset + keyfile::kEntryKey, keyfile::kNameKeyWidth);
  // Checked here so that callers may read the client of an entry directly, as positionByName()
  // does. It also means that the client file must be open even to read an index entry.
  RecordFile& clients = files.file(FileId::Client);
  if (!clients.holds(e.record))
    damagedAt(f, recordNumber,
              "index entry " + std::to_string(i) + " points past the end of " + clients.name() +
                  " (record " + std::to_string(e.record) + ")");
  return e;
}

}  // namespace

// Both index files keep keyCount at the same place in record 1, so one function serves both.
long indexKeyCount(FileSet& files, IndexId index) {
  RecordFile& f = indexFile(files, index);
  if (!f.holds(1)) damagedAt(f, 1, "the header record is missing (the file is empty or cut short)");
  Record header = f.read(1);
  return static_cast<long>(header.count(keyfile::kKeyCount, keyfile::kCountWidth));
}

// Reads the header again on each call. The searches below fetch the count once and call entryOf()
// instead.
IndexEntry readIndexEntry(FileSet& files, IndexId index, long i) {
  return entryOf(files, index, indexKeyCount(files, index), i);
}

// --- Positioning ------------------------------------------------------------------

namespace {

// Whether a client qualifies as a search result.
struct NumberTarget {
  long long target;
  bool operator()(const ClientRecord& c) const { return c.clientNumber() >= target; }
};
// Compares just as many characters as were typed: for "SM", "SMITH" qualifies as equal and
// "TAYLOR" as above, while "SLATER" does not. The search text is a view and must outlive this
// object.
struct NameTarget {
  std::string_view search;
  bool operator()(const ClientRecord& c) const {
    std::string name = c.sortName();
    return std::string_view(name).substr(0, search.size()).compare(search) >= 0;
  }
};

// From a client found through the index, the first client of the chain that
// qualifies: back along the chain while the previous client qualifies too (it was
// added before the index entries or the keys are stale), else forward to the first
// that does. 0 when none does.
template <class Qualifies>
long settle(FileSet& files, ChainOrder order, long anchor, Qualifies qualifies) {
  // No anchor means no entry was found, and 0 is passed on as "no client".
  if (anchor == 0) return 0;
  RecordFile& clients = files.file(FileId::Client);
  if (!clients.holds(anchor))
    damagedAt(clients, anchor, "client record lies past the end of the file");
  ClientRecord client(clients.read(anchor));
  bool byNumber = order == ChainOrder::Number;
  if (qualifies(client)) {
    long result = anchor;
    // A ChainWalk given the previous-pointer offset runs backwards. With clients 90, 100, 105 and
    // target 100, anchor 105 moves back to 100 and stops at 90, which does not qualify.
    ChainWalk back(clients, byNumber ? client.numberPrev() : client.namePrev(),
                   byNumber ? client::kNumberPrev : client::kNamePrev);
    ClientRecord prev;
    while (back.next(prev) && qualifies(prev)) result = back.recordNumber();
    return result;
  }
  // The anchor lies below the target: from 90 in the same chain, the first client that qualifies
  // is 100. The result relies on the chain being in ascending order.
  ChainWalk forward(clients, byNumber ? client.numberNext() : client.nameNext(),
                    byNumber ? client::kNumberNext : client::kNameNext);
  ClientRecord next;
  while (forward.next(next))
    if (qualifies(next)) return forward.recordNumber();
  return 0;
}

}  // namespace

// Returns the record of the first client whose number is at or above the target, or 0. The index
// supplies a starting point near it, and settle() makes the final choice from the clients' own
// numbers.
long positionByNumber(FileSet& files, long long target) {
  long count = indexKeyCount(files, IndexId::Number);
  NumberTarget qualifies{target};
  auto entry = [&](long i) { return entryOf(files, IndexId::Number, count, i); };
  // Zero or less asks for the start of the order; settle() still goes back along the chain in case
  // a client precedes the first entry.
  if (target <= 0) return settle(files, ChainOrder::Number, entry(1).record, qualifies);

  // With keys 10, 20, 30, 40 and target 25, entry 2 (20) is too low and entry 3 (30) too high,
  // which leaves low 3 and high 2. The step back below then picks entry 2, and settle() goes
  // forward from 20 to 30.
  long low = 1, high = count, last = 1;
  IndexEntry e = aboveAll();
  bool read = false;
  while (low < high) {
    long mid = (low + high) / 2;
    if (mid < 1) break;
    e = entry(mid);
    last = mid;
    read = true;
    if (target < e.numberKey)
      high = mid - 1;
    else if (target > e.numberKey)
      low = mid + 1;
    else
      return settle(files, ChainOrder::Number, e.record, qualifies);
  }
  // One entry is left that the loop has not tested. An index of a single entry comes straight
  // here.
  if (low == high) {
    e = entry(low);
    last = low;
    read = true;
    if (e.numberKey == target) return settle(files, ChainOrder::Number, e.record, qualifies);
  }
  // Neither branch ran, so the index is empty: entry(1) carries no client and settle() answers 0.
  if (!read) e = entry(last);
  // Approximate match: from an entry at or below the target, or the first entry.
  if (e.numberKey > target && last > 1) {
    // In a sorted index one step is enough, since the entry before the last one tested lies below
    // the target.
    --last;
    e = entry(last);
  }
  return settle(files, ChainOrder::Number, e.record, qualifies);
}

// Returns the first client whose sort name, cut to the length of the search text, is at or above
// it, or 0. Unlike numbers, several entries may match a short text, so the search has to find the
// first of a run.
long positionByName(FileSet& files, std::string_view search) {
  long count = indexKeyCount(files, IndexId::Name);
  NameTarget qualifies{search};
  auto entry = [&](long i) { return entryOf(files, IndexId::Name, count, i); };
  auto keyCompare = [&](const std::string& key) {
    return std::string_view(key).substr(0, search.size()).compare(search);
  };
  // An empty or blank search text sorts no higher than eight blanks and asks for the start of the
  // name order.
  if (search.compare(std::string(8, ' ')) <= 0)
    return settle(files, ChainOrder::Name, entry(1).record, qualifies);

  long low = 1, high = count, current = 1;
  bool read = false;
  bool equal = false;
  while (low < high) {
    long mid = (low + high) / 2;
    if (mid < 1) break;
    IndexEntry e = entry(mid);
    current = mid;
    read = true;
    int c = keyCompare(e.nameKey);
    if (c > 0)
      high = mid - 1;
    else if (c < 0)
      low = mid + 1;
    else {
      equal = true;
      break;
    }
  }
  if (!equal && low == high) {
    current = low;
    read = true;
    equal = keyCompare(entry(low).nameKey) == 0;
  }
  (void)read;
  // The binary search may hit the middle of a run. With ADAMS, SMART, SMITH, SMYTHE, TAYLOR and
  // "SM" it stops at entry 3, and this goes back to entry 2.
  if (equal)
    while (current > 1 && keyCompare(entry(current - 1).nameKey) == 0) --current;

  // Step back over the clients' own sort names until one lies below the search text.
  RecordFile& clients = files.file(FileId::Client);
  IndexEntry at = entry(current);
  // The position holds no client, as in an empty index or at an entry never filled in, so the
  // search starts over from the first entry.
  if (at.record == 0) return settle(files, ChainOrder::Name, entry(1).record, qualifies);
  bool atOrAbove = true;  // decided below from the client's actual name
  for (;;) {
    if (at.record == 0) break;
    // The index key may differ from the name now in the client record, so the record decides.
    // Stopping at a client below the text lets settle() go forward to the first that qualifies; at
    // entry 1 it looks back along the chain instead.
    ClientRecord c(clients.read(at.record));
    atOrAbove = qualifies(c);
    if (!atOrAbove || current <= 1) break;
    --current;
    at = entry(current);
  }
  return settle(files, ChainOrder::Name, at.record, qualifies);
}

// Takes one step from any record without keeping a walk; 0 goes in and comes out as "no client".
// The pointer is checked before it is returned, so a caller may read that record.
long nextClient(FileSet& files, ChainOrder order, long record) {
  if (record == 0) return 0;
  RecordFile& clients = files.file(FileId::Client);
  ClientRecord c(clients.read(record));
  long p = order == ChainOrder::Number ? c.numberNext() : c.nameNext();
  checkChainStep(clients, record, p);
  return p;
}

long previousClient(FileSet& files, ChainOrder order, long record) {
  if (record == 0) return 0;
  RecordFile& clients = files.file(FileId::Client);
  ClientRecord c(clients.read(record));
  long p = order == ChainOrder::Number ? c.numberPrev() : c.namePrev();
  checkChainStep(clients, record, p);
  return p;
}

// The walk begins with `start` itself, and 0 gives an empty walk. It holds a reference to the
// client file, which must stay open meanwhile.
ClientWalk::ClientWalk(FileSet& files, ChainOrder order, long start)
    : walk_(files.file(FileId::Client), start,
            order == ChainOrder::Number ? client::kNumberNext : client::kNameNext) {}

// Goes through the clients by record number, not along a chain, so it does not depend on the
// links. The count is taken from the header once, and clients appended later are not visited.
ClientScan::ClientScan(FileSet& files)
    : file_(files.file(FileId::Client)), last_(files.readHeader().clientRecordCount()) {
  // A count of 0 is valid and must pass, as there is no last record to test then.
  if (!file_.holds(last_) && last_ > 0)
    damagedAt(files.file(FileId::ClientKey), 1,
              "clientRecordCount " + std::to_string(last_) + " lies past the end of " +
                  file_.name() + " (" + std::to_string(file_.recordCount()) + " records)");
}

bool ClientScan::next(ClientRecord& out) {
  if (current_ >= last_) return false;
  ++current_;
  file_.readInto(current_, out);
  return true;
}

// --- Building the client order -------------------------------------------------------

void rebuildClientOrder(FileSet& files) {
  // All clients are held in memory while the chains are built. The count comes from the header, so
  // an appended client takes part once clientRecordCount includes it.
  KeyHeader header = files.readHeader();
  long count = header.clientRecordCount();
  RecordFile& clientFile = files.file(FileId::Client);
  std::vector<ClientRecord> clients(static_cast<std::size_t>(count));
  for (long i = 1; i <= count; ++i)
    clientFile.readInto(i, clients[static_cast<std::size_t>(i - 1)]);

  // These vectors hold record numbers, which start at 1, while the vectors they look into start at
  // 0; hence the r - 1 in the helpers.
  std::vector<long> byNumber(static_cast<std::size_t>(count));
  std::iota(byNumber.begin(), byNumber.end(), 1L);
  auto at = [&](long r) -> const ClientRecord& { return clients[static_cast<std::size_t>(r - 1)]; };
  // Keys are decoded once here, not at each comparison of the sorts.
  std::vector<long long> numbers(static_cast<std::size_t>(count));
  std::vector<std::string> names(static_cast<std::size_t>(count));
  for (long r = 1; r <= count; ++r) {
    numbers[static_cast<std::size_t>(r - 1)] = at(r).clientNumber();
    names[static_cast<std::size_t>(r - 1)] = at(r).sortName();
  }
  auto num = [&](long r) { return numbers[static_cast<std::size_t>(r - 1)]; };
  auto nam = [&](long r) -> const std::string& { return names[static_cast<std::size_t>(r - 1)]; };
  // Equal numbers are ordered by record number, which makes the result the same on each run.
  std::sort(byNumber.begin(), byNumber.end(),
            [&](long a, long b) { return num(a) != num(b) ? num(a) < num(b) : a < b; });
  // Starting from the number order and sorting stably keeps clients of the same name in number
  // order. Records 1 (200, SMITH), 2 (100, SMITH) and 3 (150, ADAMS) give 2, 3, 1 by number and 3,
  // 2, 1 by name.
  std::vector<long> byName = byNumber;
  std::stable_sort(byName.begin(), byName.end(), [&](long a, long b) { return nam(a) < nam(b); });

  // Sets both pointers of each client from its neighbours in the order, with 0 at either end. For
  // the order 2, 3, 1, record 3 gets previous 2 and next 1.
  auto link = [&](const std::vector<long>& order, std::size_t nextOff, std::size_t prevOff) {
    for (std::size_t i = 0; i < order.size(); ++i) {
      ClientRecord& c = clients[static_cast<std::size_t>(order[i] - 1)];
      c.setPointer(prevOff, i == 0 ? 0 : order[i - 1]);
      c.setPointer(nextOff, i + 1 == order.size() ? 0 : order[i + 1]);
    }
  };
  link(byNumber, client::kNumberNext, client::kNumberPrev);
  link(byName, client::kNameNext, client::kNamePrev);
  // Written after both calls of link(), so each record goes out once with all four pointers set.
  for (long r = 1; r <= count; ++r) clientFile.write(r, at(r));

  // Fills index records entry by entry behind the header. `head` is a copy of record 1, so
  // whatever else it holds is written back unchanged beside the new keyCount.
  auto writeIndex = [&](RecordFile& f, const std::vector<long>& order, bool numeric, Record head) {
    head.setCount(keyfile::kKeyCount, keyfile::kCountWidth, static_cast<long long>(order.size()));
    f.write(1, head);
    Record block(keyfile::kLength);
    for (std::size_t i = 0; i < order.size(); ++i) {
      long entry = static_cast<long>(i) + 1;
      std::size_t off = keyfile::entryOffset(entry);
      // A new index record starts empty, so the slots after the last client hold no pointer and no
      // entries of the record before.
      if (off == 0) block = Record(keyfile::kLength);
      if (numeric)
        block.setWholeDouble(off + keyfile::kEntryKey, num(order[i]));
      else
        block.setText(off + keyfile::kEntryKey, keyfile::kNameKeyWidth, nam(order[i]));
      block.setPointer(off + keyfile::kEntryRecord, order[i]);
      // A record is written when its last slot is filled or the clients run out. Older index
      // records further on are left alone; entryOf() does not read them, as they lie beyond
      // keyCount.
      if (off == keyfile::kEntrySize * (keyfile::kEntriesPerRecord - 1) || i + 1 == order.size())
        f.write(keyfile::entryRecord(entry), block);
    }
  };
  header.setKeyCount(count);
  // Passing the header read at the start keeps its other counts, clientRecordCount among them.
  writeIndex(files.file(FileId::ClientKey), byNumber, true, header);
  RecordFile& nameFile = files.file(FileId::NameKey);
  // The name index must already have its record 1, as createFileSet() writes it.
  writeIndex(nameFile, byName, false, nameFile.read(1));
}

}  // namespace korva
