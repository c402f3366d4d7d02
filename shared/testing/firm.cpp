/*
 * Fills a temporary directory with a small firm's data files, so that a program can run against
 * known records. Each add call copies named fields into a fresh record, lets `more` adjust it and
 * hands it to an append function of the data library. Entries are tied to a client by its record
 * number, so the client has to be added before its fees, costs and ledger entries. finish() then
 * orders the clients and writes the indexes. The two index writers replace an index with
 * hand-picked contents, so they belong after finish(), which would write over them.
 */
#include "testing/firm.h"

#include "base/text.h"
#include "data/operations.h"

namespace korva::testing {

namespace {

// Starts at 2 because record 1 is the header. Old entries are zeroed in place, so the file keeps
// its length.
void clearEntries(RecordFile& f) {
  const Record zero(keyfile::kLength);
  for (long r = 2; r <= f.recordCount(); ++r) f.write(r, zero);
}

template <class Entry>
void writeIndex(RecordFile& f, const std::vector<std::pair<Entry, long>>& entries, long keyCount,
                const std::function<void(Record&, std::size_t, const Entry&)>& setKey) {
  Record header = f.read(1);
  // Only a negative keyCount means "count the entries". With three entries, -1 stores 3, while 0
  // or 5 is stored as given and the three entries are still written, so a test can make header and
  // entries disagree.
  header.set<keyfile::kKeyCount>(keyCount < 0 ? static_cast<long>(entries.size()) : keyCount);
  clearEntries(f);
  f.write(1, header);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const long e = static_cast<long>(i) + 1;
    // Entries are numbered from 1 and placed by record and offset. The record is read back before
    // each change so that entries already put in the same record survive.
    Record r = f.read(keyfile::entryRecord(e));
    setKey(r, keyfile::entryOffset(e), entries[i].first);
    r.setPointer(keyfile::entryOffset(e) + keyfile::kEntryRecord, entries[i].second);
    f.write(keyfile::entryRecord(e), r);
  }
}

}  // namespace

// `dir` is declared before `files`, so the directory exists when the file set is created in it,
// and the file set is destroyed before the directory is removed.
TestFirm::TestFirm() : files(createFileSet(dir.dataPath())) {
  context.dataPath = dir.dataPath();
  context.todayDate = "031524";
  context.firmName = "BAKER & PARTNERS";
  context.clientLabel = "CLIENT";
  context.timekeeperLabel = "ATTORNEY";
  context.clientNumberFormat = 7.2;
  context.highestTimekeeper = 3;
  context.stationNumber = 1;
  context.topMargin = 2;
  context.printerDevice = dir.file("printer.out");
}

void TestFirm::timekeeper(int n, std::string_view name, std::string_view initials) {
  TimekeeperRecord t;
  t.setTimekeeperName(name);
  t.setTimekeeperInitials(initials);
  files.file(FileId::Timekeeper).write(n, t);
}

long TestFirm::client(const ClientFields& s) {
  ClientRecord c;
  c.setClientNumber(s.number);
  c.setClientName(s.name);
  // Without a sort name, "Acme Tools" gets "ACME TOO"; a name shorter than 8 characters is used
  // whole.
  c.setSortName(s.sortName.empty() ? upper(std::string_view(s.name).substr(0, 8)) : s.sortName);
  c.setReDescription(s.re);
  // Counts of 0 are left as zero bytes, which read as 0.
  if (s.primary != 0) c.setPrimaryTimekeeper(s.primary);
  if (s.secondary != 0) c.setSecondaryTimekeeper(s.secondary);
  if (s.originating != 0) c.setOriginatingTimekeeper(s.originating);
  if (s.category != 0) c.setClientCategory(s.category);
  c.set<client::kOptBillingFrequency>(s.billingFrequency);
  // Runs after the named fields are set and before the append, so it can override them and its
  // changes reach the file.
  if (s.more) s.more(c);
  return appendClient(files, c);
}

long TestFirm::fee(long clientRecord, const FeeFields& s) {
  ClientRecord c = files.readClient(clientRecord);
  FeeRecord r;
  // Taken from the stored client, not from the caller, so it also matches a number that the
  // client's `more` changed.
  r.setClientNumber(c.clientNumber());
  r.setTimekeeperNumber(s.timekeeper);
  r.setEntryDate(s.date);
  r.setHours(s.hours);
  r.setRate(s.rate);
  r.setAmount(s.amount);
  r.setEntryStatus(s.status);
  r.setFeeKind(s.kind);
  r.setBillCode(s.billCode);
  if (s.transCode != 0) r.setTransCode(s.transCode);
  r.setTransferredFlag(s.transferred);
  if (s.more) s.more(r);
  return appendFee(files, clientRecord, c, r);
}

long TestFirm::cost(long clientRecord, const CostFields& s) {
  ClientRecord c = files.readClient(clientRecord);
  CostRecord r;
  r.setClientNumber(c.clientNumber());
  r.setEntryKind(s.kind);
  r.setEntryDate(s.date);
  r.setAmount(s.amount);
  r.setEntryStatus(s.status);
  r.setCostType(s.costType);
  r.setBaseAmount(s.base);
  r.setBillCode(s.billCode);
  if (s.applyTo != 0) r.setApplyToStatement(s.applyTo);
  r.setTransferredFlag(s.transferred);
  if (s.more) s.more(r);
  return appendCost(files, clientRecord, c, r);
}

long TestFirm::ledger(long clientRecord, const LedgerFields& s) {
  ClientRecord c = files.readClient(clientRecord);
  LedgerRecord r;
  r.setClientNumber(c.clientNumber());
  r.setLedgerStatus(s.status);
  r.setLedgerDate(s.date);
  // A blank type is a bill and ignores amount, unapplied and applyTo. 'W' stores only the
  // adjustment amount, and every other type is treated as a payment. So type 'R' with amount 5000
  // sets a payment of 5000 and leaves the billed and due fields unset.
  if (s.type != ' ') {
    r.setLedgerEntryType(s.type);
    r.setLedgerSubtype(s.subtype);
    if (s.type == 'W') {
      r.setAdjustmentAmount(s.amount);
    } else {
      r.setPaymentAmount(s.amount);
      r.setUnappliedAmount(s.unapplied);
      if (s.applyTo != 0) r.setApplyToStatement(s.applyTo);
    }
  } else {
    if (s.statement != 0) r.setStatementNumber(s.statement);
    r.setFeesBilled(s.feesBilled);
    r.setFeesDue(s.feesDue);
    r.setExpensesBilled(s.expensesBilled);
    r.setExpensesDue(s.expensesDue);
    r.setAdvancesBilled(s.advancesBilled);
    r.setAdvancesDue(s.advancesDue);
    r.setProgressBill(s.progress);
  }
  if (s.more) s.more(r);
  return appendLedger(files, clientRecord, c, r);
}

void TestFirm::finish() {
  rebuildClientOrder(files);
}

void TestFirm::writeNumberIndex(const std::vector<std::pair<long long, long>>& entries,
                                long keyCount) {
  writeIndex<long long>(files.file(FileId::ClientKey), entries, keyCount,
                        [](Record& r, std::size_t at, const long long& number) {
                          r.setWholeDouble(at + keyfile::kEntryKey, number);
                        });
}

void TestFirm::writeNameIndex(const std::vector<std::pair<std::string, long>>& entries,
                              long keyCount) {
  writeIndex<std::string>(files.file(FileId::NameKey), entries, keyCount,
                          [](Record& r, std::size_t at, const std::string& name) {
                            r.setText(at + keyfile::kEntryKey, keyfile::kNameKeyWidth, name);
                          });
}

bool TestFirm::exists(const std::string& name) const {
  // With an error code, a failed lookup gives false instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(dir.file(name), ec);
}

}  // namespace korva::testing
