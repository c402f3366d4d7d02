#include "data/operations.h"

#include <cstring>

#include "base/dates.h"

namespace korva {

namespace {

// The damage is noted on the file's integrity object before the throw, so the mark remains even if
// a caller catches the DataError.
[[noreturn]] void damagedAt(RecordFile& file, long record, const std::string& what) {
  std::string message = recordLabel(file.name(), record) + ": " + what;
  file.integrity()->markDamaged(message);
  throw DataError(message);
}

// Record `n` of `file` must exist: it is named by a pointer of record `from` of `owner`.
void requireRecord(RecordFile& file, long n, RecordFile& owner, long from, const char* field) {
  // The error is charged to the record that holds the pointer, not to the file it points into,
  // since the pointer is what is wrong.
  if (!file.holds(n))
    damagedAt(owner, from,
              std::string(field) + " points past the end of " + file.name() + " (record " +
                  std::to_string(n) + ")");
}

std::size_t descNextOffset(FileId file) {
  // Lines of transaction codes keep their next pointer at another offset than fee and cost lines,
  // although the text is read from the same place in all of them.
  return file == FileId::TransCodeDesc ? desc::kCodeLineNext : desc::kLineNext;
}

}  // namespace

// --- Chains ----------------------------------------------------------------------------

ChainWalk feeChain(FileSet& files, const ClientRecord& client) {
  return ChainWalk(files.file(FileId::Fee), client.firstFee(), fee::kNextFee);
}

ChainWalk costChain(FileSet& files, const ClientRecord& client) {
  return ChainWalk(files.file(FileId::Cost), client.firstCost(), cost::kNextCost);
}

ChainWalk ledgerChain(FileSet& files, const ClientRecord& client) {
  return ChainWalk(files.file(FileId::Ledger), client.firstLedger(), ledger::kNextLedger);
}

ChainWalk ledgerChainBackward(FileSet& files, long from) {
  return ChainWalk(files.file(FileId::Ledger), from, ledger::kPrevLedger);
}

ChainWalk paymentAllocationChain(FileSet& files, const LedgerRecord& payment) {
  return ChainWalk(files.file(FileId::PaymentAlloc), payment.firstPaymentAllocation(),
                   pymalc::kNext);
}

ChainWalk receiptAllocationChain(FileSet& files, const ClientRecord& client) {
  // Pointers in this chain are not record numbers: the bias is added to get the record, and record
  // 1 of the file is its header.
  return ChainWalk(files.file(FileId::Allocation), client.firstAllocationRecord(), pymt::kNext,
                   pymt::kPointerBias);
}

// --- Tests -------------------------------------------------------------------------------

bool isWorkInProcess(const FeeRecord& f) {
  return f.entryStatus() != 'D' && f.billCode() != '1' && f.billCode() != '2' &&
         f.transferredFlag() != 'Y';
}

bool isWorkInProcess(const CostRecord& c) {
  return c.entryStatus() != 'D' && c.billCode() != '1' && c.billCode() != '2' &&
         c.transferredFlag() != 'Y' && !c.isPayment();
}

std::string sortableDateKey(std::string_view mmddyy) {
  return storedDateKey(mmddyy);
}

bool isUnpostedPayment(const CostRecord& c, std::string_view reportDateKey) {
  if (!c.isPayment() || c.transferredFlag() == 'Y') return false;
  char status = c.entryStatus();
  if (status != 'P' && status != 'U') return false;
  if (c.amount() == 0) return false;
  const std::string_view date = c.textView(cost::kEntryDate.offset, cost::kEntryDate.width);
  // Keys of seven characters compare as their packed numbers.
  if (reportDateKey.size() == 7) return storedDateKeyNumber(date) <= dateKeyNumber(reportDateKey);
  return std::string_view(sortableDateKey(date)).compare(reportDateKey) <= 0;
}

// --- Timekeepers ----------------------------------------------------------------------------

Timekeeper readTimekeeper(FileSet& files, int n) {
  TimekeeperRecord r(files.file(FileId::Timekeeper).read(n));
  return {r.timekeeperName(), r.timekeeperInitials()};
}

bool timekeeperOnFile(FileSet& files, int n, int highestTimekeeper) {
  if (n < 1 || n > highestTimekeeper) return false;
  RecordFile& f = files.file(FileId::Timekeeper);
  // The range check alone is not enough: the highest number comes from the caller, and the file
  // may hold fewer records.
  if (!f.holds(n)) return false;  // no such record at all
  return !TimekeeperRecord(f.read(n)).deleted();
}

// Binary search in the sorted initials index. The typed text is brought to the form of the stored
// keys, then compared as text; the result is the timekeeper's record number, or empty when nothing
// matches.
std::optional<int> findTimekeeperByInitials(FileSet& files, std::string_view typed) {
  std::string_view cut = typed;
  while (!cut.empty() && cut.back() == ' ') cut.remove_suffix(1);
  std::string t;
  for (char ch : cut) {
    auto code = static_cast<unsigned char>(ch);
    // Every code above 96 is lowered by 32, not just letters: 'a' becomes 'A', but '{' becomes '['
    // too.
    t += code > 96 ? static_cast<char>(code - 32) : ch;
  }
  // Pads to three characters or cuts to three, so "jb" is searched as "JB " and "jbsx" as "JBS".
  t.resize(3, ' ');

  RecordFile& f = files.file(FileId::TimekeeperKey);
  long count = InitialsRecord(f.read(1)).initialsKeyCount();
  // Record 1 holds the number of keys, so key i lies in record i + 1.
  auto entry = [&](long i) { return InitialsRecord(f.read(i + 1)); };
  auto key = [&](long i) { return i > count ? std::string("zzz") : entry(i).initialsKey(); };
  long low = 1, high = count;
  for (;;) {
    long mid = (low + high) / 2;
    // An empty index has low 1 and high 0, which makes mid 0 and ends the search before any key is
    // read.
    if (mid < 1) return std::nullopt;
    std::string k = key(mid);
    if (t < k)
      high = mid - 1;
    else if (t > k)
      low = mid + 1;
    else
      return entry(mid).initialsRecord();
    // When the range has shrunk to one key, that key is tested right below and not in another
    // round. With keys AB, CD, EF and "EF" typed, mid is 2, low becomes 3 and equals high, and key
    // 3 is the match.
    if (low < high) continue;
    if (low > high) return std::nullopt;
    if (low < 1 || key(low) != t) return std::nullopt;
    return entry(low).initialsRecord();
  }
}

// --- Descriptions ---------------------------------------------------------------------------

std::vector<std::string> readDescriptionChain(FileSet& files, FileId file, long first) {
  std::vector<std::string> lines;
  ChainWalk walk(files.file(file), first, descNextOffset(file));
  Record line;
  while (walk.next(line)) lines.push_back(line.text(desc::kText, desc::kTextWidth));
  return lines;
}

std::optional<TransactionCode> findTransactionCode(FileSet& files, int code) {
  // Codes of 0 and below name no record and must not reach the read.
  if (code <= 0) return std::nullopt;
  RecordFile& f = files.file(FileId::TransCode);
  // The code is the record number, so its record must end within the file. If it does not, the
  // file is refreshed and measured once more before the code counts as missing. The product is
  // formed in long long so that a large code cannot overflow int.
  if (static_cast<long long>(code) * static_cast<long long>(tcode::kLength) > f.byteLength()) {
    f.refresh();
    if (static_cast<long long>(code) * static_cast<long long>(tcode::kLength) > f.byteLength())
      return std::nullopt;
  }
  TransactionCodeRecord r(f.read(code));
  // A status of '*' makes the code count as not on file, just like a number past the end.
  if (r.tcodeStatus() == '*') return std::nullopt;
  return TransactionCode{r.tcodeDescription(), r.tcodeFirstDesc()};
}

namespace {

std::vector<std::string> describe(FileSet& files, FileId ownFile, long own, int code) {
  // An entry's own lines replace the code's text altogether; the two are not combined. The code's
  // description and its further lines serve only entries without lines of their own.
  if (own != 0) return readDescriptionChain(files, ownFile, own);
  auto tc = findTransactionCode(files, code);
  if (!tc) return {};
  std::vector<std::string> lines{tc->description};
  for (auto& l : readDescriptionChain(files, FileId::TransCodeDesc, tc->firstDesc))
    lines.push_back(std::move(l));
  return lines;
}

// These are the two files whose high-water marks the appending code here keeps in the key header,
// and whose lines link through desc::kLineNext.
void requireDescriptionFile(FileId file) {
  if (file != FileId::FeeDesc && file != FileId::CostDesc)
    throw IoError(kErrInternal,
                  "description lines are appended only to qzfdesc1.dta or qzedesc1.dta");
}

}  // namespace

std::vector<std::string> transactionDescription(FileSet& files, const FeeRecord& f) {
  return describe(files, FileId::FeeDesc, f.firstFeeDesc(), f.transCode());
}

std::vector<std::string> transactionDescription(FileSet& files, const CostRecord& c) {
  return describe(files, FileId::CostDesc, c.firstCostDesc(), c.transCode());
}

// Copies the lines to the records right after `highWater` and leaves the header alone. The caller
// must raise the mark by the returned number of lines, or the next append would overwrite the
// copy.
DescriptionCopy copyDescriptionChain(FileSet& files, FileId file, long first, long highWater) {
  requireDescriptionFile(file);
  RecordFile& f = files.file(file);
  DescriptionCopy copy;
  ChainWalk walk(f, first, desc::kLineNext);
  DescriptionLine source;
  DescriptionLine previous;
  long previousNumber = 0;
  while (walk.next(source)) {
    // Records above the high-water mark are free space: a chain through them would
    // be overwritten by its own copy.
    if (walk.recordNumber() > highWater)
      damagedAt(f, walk.recordNumber(),
                "description line lies above the high-water mark " + std::to_string(highWater));
    // Copies are numbered without gaps: with a mark of 40, three lines go to records 41, 42 and
    // 43, whatever the spacing of the originals.
    long target = highWater + copy.written + 1;
    DescriptionLine line(Record(source.bytes()));
    // The old link is cleared because it points into the source chain. Each copy is written as the
    // end of its chain, and its predecessor is linked to it only afterwards, so no link leads to
    // an unwritten line.
    line.setDescNext(0);
    f.write(target, line);
    if (previousNumber != 0) {
      previous.setDescNext(target);
      f.write(previousNumber, previous);
    }
    if (copy.first == 0) copy.first = target;
    previous = std::move(line);
    previousNumber = target;
    ++copy.written;
  }
  return copy;
}

// --- Receipt allocations ----------------------------------------------------------------------

long allocationRecordCount(FileSet& files) {
  // Record 1 is the file's header and carries the count.
  return ReceiptAllocationHeader(files.file(FileId::Allocation).read(1)).allocationRecordCount();
}

std::optional<FoundAllocation> findReceiptAllocation(FileSet& files, const ClientRecord& client,
                                                     std::string_view code) {
  std::optional<FoundAllocation> found;
  ChainWalk walk = receiptAllocationChain(files, client);
  ReceiptAllocationRecord r;
  // The walk goes on after a match, so if a code occurs twice the later record wins. The result
  // carries the unbiased pointer, the form updateReceiptAllocation takes.
  while (walk.next(r))
    if (allocationCodeMatches(r.allocationCode(), code)) found = FoundAllocation{walk.pointer(), r};
  return found;
}

// `client` is changed and written here, so the caller's copy must be current: its other fields go
// to disk with it. The return value is a pointer, not a record number.
long appendReceiptAllocation(FileSet& files, long clientRecord, ClientRecord& client,
                             ReceiptAllocationRecord record) {
  RecordFile& f = files.file(FileId::Allocation);
  ReceiptAllocationHeader header(f.read(1));
  // With a count of 7 the new pointer is 8, and the record written is 8 plus the bias.
  long p = header.allocationRecordCount() + 1;
  long last = client.lastAllocationRecord();
  std::optional<ReceiptAllocationRecord> tail;
  if (last != 0) {
    // The old tail is checked and read before the first write, so a pointer past the end of the
    // file throws with nothing changed.
    requireRecord(f, last + pymt::kPointerBias, files.file(FileId::Client), clientRecord,
                  "lastAllocationRecord");
    tail.emplace(f.read(last + pymt::kPointerBias));
  }
  header.setAllocationRecordCount(p);
  f.write(1, header);
  if (tail) {
    tail->setNextAllocationRecord(p);
    f.write(last + pymt::kPointerBias, *tail);
  }
  client.setLastAllocationRecord(p);
  if (client.firstAllocationRecord() == 0) client.setFirstAllocationRecord(p);
  files.writeClient(clientRecord, client);
  // The client number and the end-of-chain link are set here, whatever the caller left in
  // `record`.
  record.setClientNumber(client.clientNumber());
  record.setNextAllocationRecord(0);
  f.write(p + pymt::kPointerBias, record);
  return p;
}

void updateReceiptAllocation(FileSet& files, long pointer, const ReceiptAllocationRecord& values) {
  RecordFile& f = files.file(FileId::Allocation);
  // The record on file is the base, and just the bytes ahead of the next pointer and the reserved
  // area are taken from `values`. The link thus stays as stored, even if `values` holds an old or
  // empty one.
  Record current = f.read(pointer + pymt::kPointerBias);
  std::memcpy(current.data(), values.data(), pymt::kNext);
  std::memcpy(current.data() + pymt::kReserved, values.data() + pymt::kReserved,
              pymt::kReservedWidth);
  f.write(pointer + pymt::kPointerBias, current);
}

// --- Appending -------------------------------------------------------------------------------

namespace {

// Where one of a client's singly linked transaction chains keeps its links and counts,
// and where its entries keep the fields a transfer changes.
struct TransactionChain {
  FileId file;
  FileId descFile;
  std::size_t entryNext;  // next pointer in the entry
  std::size_t entryDesc;  // first description line
  std::size_t entryBillCode;
  std::size_t entryStatus;
  // Set in both halves of a transfer: in the old entry and in its copy.
  std::size_t entryTransferClient;  // MBF single
  std::size_t entryTransferred;
  std::size_t clientFirst;  // first, last and count in the client record
  std::size_t clientLast;
  std::size_t clientCount;
  std::size_t headerCount;  // high-water marks in the "qzclient.key" header
  std::size_t headerDescCount;
  const char* lastName;  // for messages
};

// The values are matched to the fields by position. Most are plain offsets, so two swapped lines
// would compile and then write to the wrong place in a record.
constexpr TransactionChain kFeeChain{FileId::Fee,
                                     FileId::FeeDesc,
                                     fee::kNextFee,
                                     fee::kFirstFeeDesc,
                                     fee::kBillCode,
                                     fee::kEntryStatus,
                                     fee::kTransferClientRecord,
                                     fee::kTransferredFlag,
                                     client::kFirstFee,
                                     client::kLastFee,
                                     client::kFeeCount,
                                     keyfile::kFeeRecordCount,
                                     keyfile::kFeeDescRecordCount,
                                     "lastFee"};
constexpr TransactionChain kCostChain{FileId::Cost,
                                      FileId::CostDesc,
                                      cost::kNextCost,
                                      cost::kFirstCostDesc,
                                      cost::kBillCode,
                                      cost::kEntryStatus,
                                      cost::kTransferClientRecord,
                                      cost::kTransferredFlag,
                                      client::kFirstCost,
                                      client::kLastCost,
                                      client::kCostCount,
                                      keyfile::kExpRecordCount,
                                      keyfile::kExpDescRecordCount,
                                      "lastCost"};

const TransactionChain& chainFor(EntryKind kind) {
  return kind == EntryKind::Fee ? kFeeChain : kCostChain;
}

long headerMark(const KeyHeader& header, std::size_t offset) {
  return static_cast<long>(header.count(offset, keyfile::kCountWidth));
}

// The append rule of the fee and cost/payment files: the new record at the high-water
// mark + 1 with next pointer 0, linked from the old tail (or as the first entry), the
// client's last pointer and count raised. The mark is raised in `header`, which the
// caller writes back. `client` is updated to what was written.
long appendTransaction(FileSet& files, const TransactionChain& chain, long clientRecord,
                       ClientRecord& client, Record entry, KeyHeader& header) {
  RecordFile& f = files.file(chain.file);
  // The new number comes from the mark, not from the file's length. With a mark of 120 and a last
  // entry 95, the entry goes to record 121, record 95 is linked to it, and the client's last
  // pointer becomes 121.
  const long n = headerMark(header, chain.headerCount) + 1;
  const long last = client.pointer(chain.clientLast);
  // Checked before anything is written, so a bad last pointer leaves the files as they were.
  if (last != 0) requireRecord(f, last, files.file(FileId::Client), clientRecord, chain.lastName);
  entry.setPointer(chain.entryNext, 0);
  f.write(n, entry);
  if (last != 0) {
    // The tail is read again rather than taken from the caller, so that nothing but its link
    // changes.
    Record tail = f.read(last);
    tail.setPointer(chain.entryNext, n);
    f.write(last, tail);
  } else {
    client.setPointer(chain.clientFirst, n);
  }
  client.setPointer(chain.clientLast, n);
  client.setCount(chain.clientCount, client::kChainCountWidth,
                  client.count(chain.clientCount, client::kChainCountWidth) + 1);
  files.writeClient(clientRecord, client);
  // Changed in memory only, which lets transferEntry raise a second mark and write the header
  // once.
  header.setCount(chain.headerCount, keyfile::kCountWidth, n);
  return n;
}

long appendAndWriteHeader(FileSet& files, const TransactionChain& chain, long clientRecord,
                          ClientRecord& client, Record entry) {
  KeyHeader header = files.readHeader();
  // The header is written after the entry and the client, once the new number is in use.
  const long n = appendTransaction(files, chain, clientRecord, client, std::move(entry), header);
  files.writeHeader(header);
  return n;
}

}  // namespace

long appendFee(FileSet& files, long clientRecord, ClientRecord& client, FeeRecord entry) {
  return appendAndWriteHeader(files, kFeeChain, clientRecord, client, std::move(entry));
}

long appendCost(FileSet& files, long clientRecord, ClientRecord& client, CostRecord entry) {
  return appendAndWriteHeader(files, kCostChain, clientRecord, client, std::move(entry));
}

// Adds 4 and keeps the last digit: '0' becomes '4', '2' becomes '6', and '7' gives 11 and so '1'.
// Anything that is not a digit counts as 0 and becomes '4'.
char transferredBillCode(char billCode) {
  const int value = billCode >= '0' && billCode <= '9' ? billCode - '0' : 0;
  const std::string digits = std::to_string(value + 4);
  return digits.back();
}

// Moves an entry by copying it to the end of the new client's chain and marking the original as
// deleted and transferred. The original stays linked in its old chain with its own description
// lines; the copy gets copies of them.
TransferredEntry transferEntry(FileSet& files, EntryKind kind, long oldRecord,
                               long newClientRecord) {
  const TransactionChain& chain = chainFor(kind);
  RecordFile& f = files.file(chain.file);
  KeyHeader header = files.readHeader();
  const long mark = headerMark(header, chain.headerCount);
  const long descMark = headerMark(header, chain.headerDescCount);
  // Records above the mark are free space: the copy would be written over them.
  if (oldRecord < 1 || oldRecord > mark || !f.holds(oldRecord))
    damagedAt(f, oldRecord,
              "the entry to transfer lies outside records 1 to the high-water mark " +
                  std::to_string(mark));

  Record entry = f.read(oldRecord);
  // The lines are copied before the entry, because the new entry has to hold the number of the
  // first copied line. Without lines nothing is copied.
  const long firstDesc = entry.pointer(chain.entryDesc);
  DescriptionCopy copy;
  if (firstDesc != 0) copy = copyDescriptionChain(files, chain.descFile, firstDesc, descMark);

  ClientRecord target = files.readClient(newClientRecord);
  // Offset 0 of the entry holds the client number. The copy gets that of its new owner, while the
  // transfer field below takes the client's record number.
  entry.setWholeDouble(0, target.clientNumber());
  entry.setSinglePointer(chain.entryTransferClient, newClientRecord);
  entry.setPointer(chain.entryDesc, copy.first);
  TransferredEntry moved;
  moved.newRecord =
      appendTransaction(files, chain, newClientRecord, target, std::move(entry), header);
  moved.newCount = target.count(chain.clientCount, client::kChainCountWidth);
  moved.descriptionLines = copy.written;

  // Read again, because appending may have changed this record: if the original was the last entry
  // of the receiving client's chain, it now links to the copy. Writing back the earlier bytes
  // would cut that link.
  Record old = f.read(oldRecord);
  old.setSinglePointer(chain.entryTransferClient, newClientRecord);
  old.setCharacter(chain.entryBillCode, transferredBillCode(old.character(chain.entryBillCode)));
  // With this status isWorkInProcess no longer counts the original, so the amount is not taken up
  // twice.
  old.setCharacter(chain.entryStatus, 'D');
  old.setCharacter(chain.entryTransferred, 'Y');
  f.write(oldRecord, old);

  // The entry mark was already raised in `header` by appendTransaction; now both marks go out in
  // one write. Reading the header afresh here would lose the first.
  header.setCount(chain.headerDescCount, keyfile::kCountWidth, descMark + copy.written);
  files.writeHeader(header);
  return moved;
}

long appendLedger(FileSet& files, long clientRecord, ClientRecord& client, LedgerRecord entry) {
  RecordFile& f = files.file(FileId::Ledger);
  // The ledger is numbered by the file's length instead of a high-water mark, so the length must
  // be current before the next number is taken.
  f.refresh();
  long n = f.recordCount() + 1;
  long tail = 0;
  {
    // The end of the chain is found by walking it from the client's first entry, so the cost grows
    // with the length of the client's ledger. An empty chain leaves the tail at 0.
    ChainWalk walk = ledgerChain(files, client);
    LedgerRecord r;
    while (walk.next(r)) tail = walk.recordNumber();
  }
  entry.setNextLedger(0);
  // Ledger entries are linked both ways; the backward link is what ledgerChainBackward follows.
  entry.setPrevLedger(tail);
  f.write(n, entry);
  if (tail != 0) {
    LedgerRecord last(f.read(tail));
    last.setNextLedger(n);
    f.write(tail, last);
  } else {
    // The client record is written only for a first entry; otherwise it is left untouched.
    client.setFirstLedger(n);
    files.writeClient(clientRecord, client);
  }
  return n;
}

// Writes the allocations as a new chain and puts its start into `payment` in memory only. The
// caller must store `payment` afterwards, or nothing will point to the chain.
long appendPaymentAllocations(FileSet& files, LedgerRecord& payment,
                              const std::vector<PaymentAllocationRecord>& allocations) {
  RecordFile& f = files.file(FileId::PaymentAlloc);
  f.refresh();
  long base = f.recordCount();
  for (std::size_t i = 0; i < allocations.size(); ++i) {
    PaymentAllocationRecord r = allocations[i];
    long n = base + static_cast<long>(i) + 1;
    // The records are consecutive, so each link is known in advance: three allocations after
    // record 50 are linked 51 to 52 to 53, and 53 ends the chain with 0.
    r.setNextPaymentAllocation(i + 1 < allocations.size() ? n + 1 : 0);
    f.write(n, r);
  }
  // An empty list sets the pointer to 0, which also detaches any chain the payment had before.
  long first = allocations.empty() ? 0 : base + 1;
  payment.setFirstPaymentAllocation(first);
  return first;
}

long appendDescription(FileSet& files, FileId file, const std::vector<std::string>& lines) {
  requireDescriptionFile(file);
  RecordFile& f = files.file(file);
  KeyHeader header = files.readHeader();
  // Each of the two files has its own mark in the header, and the same mark must be raised below.
  long mark = file == FileId::FeeDesc ? header.feeDescRecordCount() : header.expDescRecordCount();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    DescriptionLine line;
    line.setDescText(lines[i]);
    long n = mark + static_cast<long>(i) + 1;
    // The link names a record that the next round writes; the last line gets 0.
    line.setDescNext(i + 1 < lines.size() ? n + 1 : 0);
    f.write(n, line);
  }
  // With no lines the header is not written, and the returned 0 can be stored as "no description
  // of its own", as describe reads it.
  if (lines.empty()) return 0;
  long added = static_cast<long>(lines.size());
  if (file == FileId::FeeDesc)
    header.setFeeDescRecordCount(mark + added);
  else
    header.setExpDescRecordCount(mark + added);
  files.writeHeader(header);
  // The number of the first new line, for the caller to store in the entry it belongs to.
  return mark + 1;
}

long appendClient(FileSet& files, const ClientRecord& client) {
  KeyHeader header = files.readHeader();
  long n = header.clientRecordCount() + 1;
  // The client is written before the mark is raised, so the header does not count a record that
  // has yet to be written.
  files.writeClient(n, client);
  header.setClientRecordCount(n);
  files.writeHeader(header);
  return n;
}

}  // namespace korva
