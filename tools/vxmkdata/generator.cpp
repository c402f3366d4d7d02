// The sample firm: its plan (plan.cpp), the simulation of each client (simulation.cpp)
// and the writing of the files (records.cpp, tables.cpp, indexes.cpp), run block by
// block of clients so that memory stays bounded.
#include "generator.h"

#include <algorithm>
#include <map>

#include "calendar.h"
#include "codes.h"
#include "data/fileset.h"
#include "data/operations.h"
#include "data/transaction.h"
#include "model.h"
#include "records.h"

namespace korva::mkdata {

namespace {

// Builds the whole data set from one seed. generateFirm plans timekeepers and accounts, writes the
// tables, then simulates and writes clients in blocks, holding back late clients and their rates
// until the sorted part is complete. Once the sequential files are finished, it fills in the
// headers, writes the indexes, and applies the chosen fee transfers to the files through a
// transaction. FirmShape gathers the counts along the way, and firmContext later turns them into
// matching menu settings.
void transferChosen(const std::string& dir, const std::vector<std::pair<long, long>>& chosen,
                    FirmShape& shape) {
  if (chosen.empty()) return;
  FileSet files = openFileSet(
      dir, {FileId::ClientKey, FileId::Client, FileId::Fee, FileId::FeeDesc}, Access::ReadWrite);
  Transaction tx(files, "vxmkdata", "transfer");
  for (const auto& [record, to] : chosen) {
    const TransferredEntry moved = transferEntry(files, EntryKind::Fee, record, to);
    // The shape's counts were taken before the transfers, so the records each transfer adds are
    // counted here.
    ++shape.fees;
    shape.feeDescs += moved.descriptionLines;
  }
  tx.commit();
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<std::string>& dataFileNames() {
  static const std::vector<std::string> names{
      "qzclient.key", "qzname.key",   "qzclient.dta", "qzfee.dta",    "qzexp.dta",
      "qzledger.dta", "qzfdesc1.dta", "qzedesc1.dta", "qzempl.dta",   "qzempl.key",
      "qztcode.dta",  "qztcdesc.dta", "qzpymt.dta",   "qzpymalc.dta", "qzclrate.dta"};
  return names;
}

FirmShape generateFirm(const Options& options) {
  if (options.clients < 1 || options.clients > kMaxClients)
    throw IoError(kErrInternal, "client count out of range");
  std::string dir = options.dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';

  FirmShape shape;
  Firm firm;
  firm.options = options;
  // With today at 12/22/2026, the window starts on 12/22/2024, the departure falls on 12/22/2025,
  // the year starts on 01/01/2026 and the month on 12/01/2026.
  firm.today = dayFromMmddyy(kFirmToday);
  firm.lastUpdate = dayFromMmddyy(kFirmLastUpdate);
  firm.windowStart = firm.today - 730;
  firm.departure = firm.today - 365;
  const CivilDate t = civilFromDays(firm.today);
  firm.yearStart = daysFromCivil(t.year, 1, 1);
  firm.monthStart = daysFromCivil(t.year, t.month, 1);
  // This generator serves both planning steps and later writeIndexes. Changing the order of those
  // calls changes the data a given seed produces.
  Prng rng(options.seed);
  planTimekeepers(firm, rng, shape);
  planAccounts(firm, rng, shape);
  shape.clients = static_cast<long>(firm.accounts.size());
  shape.transCodes = static_cast<int>(kCodes.size());
  shape.deletedTransCode = kDeletedCode;
  shape.categories = kCategories;

  writeTables(firm, dir);

  Output out(dir);
  {
    ReceiptAllocationHeader head;  // placeholder, written at the end
    clear(head, ' ');
    out.receipts.append(head);
    ClientRateRecord rateHead;
    clear(rateHead, ' ');
    out.rates.append(rateHead);
  }
  // Keyed by record number, so the late clients come out in ascending record order whatever order
  // the accounts had.
  std::map<long, std::vector<std::uint8_t>> lateClients;  // record -> bytes
  std::vector<std::pair<long long, std::vector<std::pair<int, long long>>>> lateRates;

  // Clients simulated and written at a time: 600 clients make blocks of 256, 256 and 88.
  constexpr std::size_t kBlock = 256;
  std::vector<AccountWork> block;
  std::vector<Account*> blockAccounts;
  std::vector<std::pair<long, long>> chosen;  // fees to transfer: record, receiving client
  long sortedRates = 0;
  for (std::size_t start = 0; start < firm.accounts.size(); start += kBlock) {
    const std::size_t end = std::min(start + kBlock, firm.accounts.size());
    // Gives every slot a fresh AccountWork, so nothing carries over from the previous block.
    block.assign(end - start, AccountWork{});
    blockAccounts.clear();
    for (std::size_t i = start; i < end; ++i) {
      // Each client draws from its own generator, keyed by its index, so its data does not depend
      // on how many draws other clients made.
      Prng clientRng = Prng::forItem(options.seed, i);
      simulateAccount(firm, firm.accounts[i], clientRng, block[i - start]);
      // Points into firm.accounts, which must not grow or shrink while these pointers are in use.
      blockAccounts.push_back(&firm.accounts[i]);
    }
    // Now and then an unbilled fee was moved to another client of the block.
    Prng blockRng = Prng::forItem(options.seed ^ 0x5bd1e995ULL, start);
    // One attempt per 64 clients and at least one: a block of 256 gets 4, a block of 88 gets 1. A
    // block with a single client gets none, having nobody to receive the fee.
    const std::size_t attempts = std::max<std::size_t>(1, block.size() / 64);
    for (std::size_t attempt = 0; block.size() >= 2 && attempt < attempts; ++attempt) {
      // The first block always gets one, so that even a small firm has a transfer.
      const bool forced = start == 0 && attempt == 0;
      if (!forced && !blockRng.chance(60)) continue;
      // The forced attempt may draw up to 50 pairs until one is accepted; the others get a single
      // draw.
      for (int tries = forced ? 50 : 1; tries > 0; --tries) {
        const auto x =
            static_cast<std::size_t>(blockRng.between(0, static_cast<long long>(block.size()) - 1));
        auto y =
            static_cast<std::size_t>(blockRng.between(0, static_cast<long long>(block.size()) - 2));
        // Picks a client other than x without drawing again. In a block of 5 with x = 2, y is
        // drawn from 0 to 3; 0 and 1 stay, while 2 and 3 become 3 and 4.
        if (y >= x) ++y;
        if (chooseTransfer(block[x], *blockAccounts[y])) {
          ++shape.transfers;
          break;
        }
      }
    }
    // Comes after the transfers are chosen and before the fee record numbers and the client
    // records are taken from the block; keep this order.
    writeBlock(blockAccounts, block, out, shape);
    if (options.progress)
      options.progress(static_cast<long>(end), static_cast<long>(firm.accounts.size()));
    for (const AccountWork& w : block)
      for (const FeeItem& f : w.fees)
        if (f.transferTo != 0) chosen.emplace_back(f.record, f.transferTo);
    for (Account* a : blockAccounts) {
      encodeClient(*a, out.clientRecord);
      // Late clients belong behind all the others, so their bytes are copied out before the shared
      // clientRecord is reused.
      if (a->late) {
        lateClients[a->record] = out.clientRecord.bytes();
        if (!a->rates.empty()) lateRates.emplace_back(a->number, a->rates);
      } else {
        // The planned record number must be the next one in the file: after 9 records only a
        // client planned as record 10 may follow.
        if (out.clients.records() + 1 != a->record)
          throw IoError(kErrInternal, "client records out of order");
        out.clients.append(out.clientRecord);
        if (!a->rates.empty()) {
          encodeRate(a->number, a->rates, out.rate);
          out.rates.append(out.rate);
          ++sortedRates;
        }
      }
    }
  }
  for (auto& [record, bytes] : lateClients) {
    if (out.clients.records() + 1 != record)
      throw IoError(kErrInternal, "late client records out of order");
    out.clients.append(Record(bytes));
  }
  // Rate records appended by maintenance runs since the last organize: the new
  // clients' rates, a client entered twice by a run that ended in the error trap,
  // and a client whose rates were all cleared.
  long appended = 0;
  for (const auto& [number, slots] : lateRates) {
    encodeRate(number, slots, out.rate);
    out.rates.append(out.rate);
    ++appended;
  }
  // Only the first client in the sorted part that has rates is used. Its second record raises the
  // first slot by 1000, and a third one has no slots. The slots are a copy, so the account itself
  // is unchanged.
  for (const Account& a : firm.accounts) {
    if (a.late || a.rates.empty()) continue;
    auto slots = a.rates;
    slots.front().second += 1000;
    encodeRate(a.number, slots, out.rate);
    out.rates.append(out.rate);
    encodeRate(a.number, {}, out.rate);
    out.rates.append(out.rate);
    appended += 2;
    break;
  }
  // The header counts only the sorted records, while rateRecords adds the appended ones. With 150
  // sorted and 2 late clients' rates, that is 150 and 154. The header record is in neither.
  shape.sortedRates = sortedRates;
  shape.rateRecords = sortedRates + appended;

  shape.feeDescs = out.feeDescs.records();
  shape.costDescs = out.costDescs.records();
  // Leaves out the placeholder header, which is record 1.
  const long receiptPointers = out.receipts.records() - 1;
  // All sequential output must be finished before the headers are filled in and the transfers
  // reopen the files by directory.
  for (SequentialFile* f : {&out.clients, &out.fees, &out.feeDescs, &out.costs, &out.costDescs,
                            &out.ledger, &out.paymentAllocations, &out.receipts, &out.rates})
    f->finish();

  ReceiptAllocationHeader receiptHeader;
  clear(receiptHeader, ' ');
  receiptHeader.setAllocationRecordCount(receiptPointers);
  writeHeader(dir, "qzpymt.dta", pymt::kLength, receiptHeader);
  ClientRateRecord rateHeader;
  clear(rateHeader, ' ');
  rateHeader.setSortedRateCount(sortedRates);
  writeHeader(dir, "qzclrate.dta", clientrate::kLength, rateHeader);

  writeIndexes(firm, dir, out, shape, rng);
  transferChosen(dir, chosen, shape);
  // Zero in both first-record fields means the client has neither a fee nor a cost chain.
  for (const Account& a : firm.accounts)
    if (a.firstFee == 0 && a.firstCost == 0) ++shape.emptyClients;
  return shape;
}

// Takes the highest timekeeper, code and category from the shape, so the limits match the data
// that was written.
MenuContext firmContext(const Options& options, const FirmShape& shape,
                        const std::string& dataPath) {
  MenuContext ctx;
  ctx.stationNumber = options.station;
  ctx.todayDate = kFirmToday;
  ctx.firmName = "HARGROVE, PELL & OKAFOR";
  ctx.dataPath = dataPath;
  ctx.clientLabel = "CLIENT";
  ctx.timekeeperLabel = "ATTORNEY";
  ctx.clientNumberFormat = 7.2;
  ctx.highestTimekeeper = static_cast<int>(shape.timekeepers);
  ctx.highestTransCode = shape.transCodes;
  ctx.highestCategory = shape.categories;
  ctx.agingDays = {30, 60, 90, 0, 0};
  ctx.feeTaxFlag = "Y";
  ctx.expenseTaxFlag = "Y";
  ctx.advanceTaxFlag = "Y";
  // Cleared first, then filled from the table as fractions: 600 becomes 0.06 and 725 becomes
  // 0.0725.
  ctx.taxRates = {};
  for (std::size_t i = 0; i < kTaxBasisPoints.size(); ++i)
    ctx.taxRates[i] = static_cast<double>(kTaxBasisPoints[i]) / 10000.0;
  // Plain concatenation, which is why dataPath needs its trailing slash.
  ctx.printerDevice = dataPath + "printer.out";
  return ctx;
}

}  // namespace korva::mkdata
