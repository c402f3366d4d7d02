// The transfer of one selection run: one transaction over the whole walk of the old
// client's chain.
#include "base/amount.h"
#include "data/chain.h"
#include "data/transaction.h"
#include "transfer.h"

namespace korva::transfer {

namespace {

// Offsets of the fields the selection reads; the layouts differ between the files.
struct EntryFields {
  FileId file;
  FileId descFile;
  std::size_t next, date, billCode, transCode, status, amount;
};

constexpr EntryFields kFeeFields{FileId::Fee,       FileId::FeeDesc, fee::kNextFee,
                                 fee::kEntryDate,   fee::kBillCode,  fee::kTransCode,
                                 fee::kEntryStatus, fee::kAmount};
constexpr EntryFields kCostFields{FileId::Cost,       FileId::CostDesc, cost::kNextCost,
                                  cost::kEntryDate,   cost::kBillCode,  cost::kTransCode,
                                  cost::kEntryStatus, cost::kAmount};

const EntryFields& fieldsOf(EntryKind kind) {
  return kind == EntryKind::Fee ? kFeeFields : kCostFields;
}

// Both ends belong to the range, and a low end above the high end matches nothing.
bool within(long long v, long long low, long long high) {
  return v >= low && v <= high;
}

}  // namespace

bool selected(const Selection& s, const Record& entry, long reference, char newBillable) {
  const EntryFields& f = fieldsOf(s.kind);
  const char status = entry.character(f.status);
  if (status == 'D' || status == 'U') return false;
  if (!within(reference, s.firstReference, s.lastReference)) return false;
  if (s.beginKey || s.endKey) {
    // The key is built when at least one cut-off is set. Keys are compared as text, so the bounds
    // must have the same sortable form: "1240301" to "1240331" lets in both 03/01/24 and 03/31/24.
    const std::string key = storedDateKey(entry.date(f.date));
    if (s.beginKey && key < *s.beginKey) return false;
    if (s.endKey && key > *s.endKey) return false;
  }
  if (!within(entry.count(f.transCode, 3), s.firstCode, s.lastCode)) return false;
  const char billCode = entry.character(f.billCode);
  // Only 'N' turns the bill code test on; with a blank or any other setting every bill code
  // passes.
  if (billCode != '1' && billCode != '2' && newBillable == 'N') return false;
  // The offsets below belong to the fee layout, so they must not be applied to a cost record.
  if (s.kind == EntryKind::Fee) {
    if (!within(entry.count(fee::kTimekeeperNumber, 3), s.firstTimekeeper, s.lastTimekeeper))
      return false;
    if (!within(entry.count(fee::kFeeCategory, 3), s.firstCategory, s.lastCategory)) return false;
  }
  return true;
}

TransferRun transferSelection(FileSet& files, const Selection& s, int clientDecimals) {
  const EntryFields& f = fieldsOf(s.kind);
  TransferRun run;
  Transaction tx(files, "vxtransf", "transfer");
  // The entry files are opened under the lock; files a caller had open stay open.
  const bool openBefore = files.isOpen(f.file) && files.isOpen(f.descFile);
  if (!openBefore) {
    files.open(f.file, Access::ReadWrite);
    files.open(f.descFile, Access::ReadWrite);
  }
  // The old client's chain is walked three times (checked, selected, moved): a small read
  // cache keeps the memory the same whatever its length, and serves a chain of
  // neighbouring records as well as a large one.
  RecordFile& entries = files.file(f.file);
  RecordFile& descriptions = files.file(f.descFile);
  entries.limitCache(RecordFile::kWalkCacheBlocks);
  descriptions.limitCache(RecordFile::kWalkCacheBlocks);
  const ClientRecord oldClient = files.readClient(s.oldClientRecord);
  const ClientRecord newClient = files.readClient(s.newClientRecord);
  run.oldClientNumber = oldClient.clientNumber();
  run.newClientNumber = newClient.clientNumber();
  const char billable = newClient.optBillable();

  // Before anything is written: both clients' chains are their own, the entries
  // selected and their descriptions lie below the marks, and the copies go where
  // nothing lies.
  RecordFile& clients = files.file(FileId::Client);
  const ChainRule& rule = s.kind == EntryKind::Fee ? kFeeChainRule : kCostChainRule;
  const ChainRule& descRule = s.kind == EntryKind::Fee ? kFeeDescChainRule : kCostDescChainRule;
  const std::vector<long> chain =
      guardChain(entries, rule, {clients, s.oldClientRecord, oldClient}, false);
  guardChain(entries, rule, {clients, s.newClientRecord, newClient});
  const KeyHeader header = files.readHeader();
  const RecordField& markField =
      s.kind == EntryKind::Fee ? keyfile::kFeeRecordCount : keyfile::kExpRecordCount;
  const RecordField& descMarkField =
      s.kind == EntryKind::Fee ? keyfile::kFeeDescRecordCount : keyfile::kExpDescRecordCount;
  const long mark = static_cast<long>(header.count(markField, markField.width));
  const long descMark = static_cast<long>(header.count(descMarkField, descMarkField.width));
  // The entries selected, completed as they are moved.
  std::vector<MovedEntry>& chosen = run.moved;
  chosen.reserve(chain.size());
  long lines = 0;
  Record entry;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    entries.readInto(chain[i], entry);
    const long reference = static_cast<long>(i) + 1;
    if (!selected(s, entry, reference, billable)) continue;
    if (chain[i] > mark)
      refuseUpdate(entries, chain[i], "in use beyond the header mark " + std::to_string(mark),
                   "a mark at least as high as every record in use");
    lines += static_cast<long>(
        guardChain(descriptions, descRule, {entries, chain[i], entry}, false, descMark).size());
    chosen.push_back({reference, chain[i], 0, 0, entry.wholeDouble(f.amount)});
  }
  RecordFile& keys = files.file(FileId::ClientKey);
  if (!chosen.empty()) {
    guardAppend(entries, 0, mark, static_cast<long>(chosen.size()), keys, 1, markField);
    if (lines > 0) guardAppend(descriptions, 0, descMark, lines, keys, 1, descMarkField);
    const RecordField& countField =
        s.kind == EntryKind::Fee ? client::kFeeCount : client::kCostCount;
    guardRoom(clients, s.newClientRecord, countField,
              static_cast<long>(newClient.count(countField, countField.width)),
              static_cast<long>(chosen.size()));
  }

  for (MovedEntry& c : chosen) {
    const TransferredEntry moved = transferEntry(files, s.kind, c.oldRecord, s.newClientRecord);
    c.newRecord = moved.newRecord;
    c.newCount = moved.newCount;
  }
  if (!run.moved.empty()) {
    tx.fact("old client", amountFigure(run.oldClientNumber, clientDecimals));
    tx.fact("new client", amountFigure(run.newClientNumber, clientDecimals));
    tx.fact("kind", s.kind == EntryKind::Fee ? "fees" : "costs/payments");
    tx.fact("entries", std::to_string(run.moved.size()));
    tx.items("entry", run.moved.size(), [&run](std::size_t i) {
      const MovedEntry& m = run.moved[i];
      return "ref " + std::to_string(m.reference) + " record " + std::to_string(m.oldRecord) +
             " -> " + std::to_string(m.newRecord) + " amount " + amountFigure(m.amount, 2);
    });
    tx.commit();
  }
  entries.limitCache(RecordFile::kCacheBlocks);
  descriptions.limitCache(RecordFile::kCacheBlocks);
  if (!openBefore) {
    files.close(f.file);
    files.close(f.descFile);
  }
  return run;
}

}  // namespace korva::transfer
