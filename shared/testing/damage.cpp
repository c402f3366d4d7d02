#include "testing/damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "check/check.h"
#include "data/client_rate.h"
#include "data/netlock.h"
#include "testing/headless.h"

namespace korva::testing {

namespace {

void setReceiptCount(TestFirm& firm, long count) {
  RecordFile& f = firm.files.file(FileId::Allocation);
  ReceiptAllocationHeader h(f.read(1));
  h.setAllocationRecordCount(count);
  f.write(1, h);
}

void setHeaderCount(TestFirm& firm, const RecordField& field, long count) {
  KeyHeader h = firm.files.readHeader();
  h.setCount(field, field.width, count);
  firm.files.writeHeader(h);
}

void receipt(TestFirm& firm, long clientRecord, const std::string& code, long long processed) {
  ClientRecord c = firm.files.readClient(clientRecord);
  ReceiptAllocationRecord r;
  r.setAllocationCode(code);
  r.setTdAmount(processed + 10000);
  r.setProcessedPayments(processed);
  r.setTdPaid(processed);
  appendReceiptAllocation(firm.files, clientRecord, c, r);
}

}  // namespace

DamagedFirm::DamagedFirm(Damage damage) {
  timekeeper(1, "ANN ARCHER", "AA");
  timekeeper(3, "CAL COOK", "CC");
  const long acme = client({.number = 10000, .name = "ACME TOOLS", .primary = 1});
  const long beta = client({.number = 20000, .name = "BETA BAKERY", .primary = 1});
  finish();
  auto bill = [&](long c, long statement, long long feesBilled, long long feesDue) {
    ledger(c, {.statement = statement,
               .feesBilled = feesBilled,
               .feesDue = feesDue,
               .more = [](LedgerRecord& r) { r.setFeeTaxBilled(200); }});
  };
  bill(beta, 20, 9000, 4000);
  bill(acme, 10, 8000, 3000);
  ledger(acme, {.type = 'R',
                .date = "030124",
                .amount = 10000,
                .unapplied = 4800,
                .more = [&](LedgerRecord& r) {
                  PaymentAllocationRecord pr, ft;
                  pr.setAllocationCode("PR ");
                  pr.setAllocatedAmount(5000);
                  ft.setAllocationCode("FT ");
                  ft.setAllocatedAmount(200);
                  appendPaymentAllocations(files, r, {pr, ft});
                }});
  receipt(*this, acme, "PR ", 6000);
  receipt(*this, acme, "FT ", 600);
  receipt(*this, beta, "001", 3000);
  receipt(*this, beta, "FT ", 600);
  receipt(*this, beta, "003", 1000);
  auto feeOf = [&](long c, long long amount) {
    fee(c, {.date = "030124", .amount = amount, .transCode = 1, .more = [](FeeRecord& f) {
              f.setFeeCategory(1);
            }});
  };
  feeOf(acme, 1000);
  feeOf(acme, 2000);
  feeOf(beta, 500);
  ClientRateRecord rates;
  rates.setSortedRateCount(0);
  files.file(FileId::ClientRate).write(1, rates);

  switch (damage) {
    case Damage::None:
      break;
    case Damage::ForeignPrevLedger: {
      LedgerRecord payment(files.file(FileId::Ledger).read(3));
      payment.setPrevLedger(1);
      files.file(FileId::Ledger).write(3, payment);
      break;
    }
    case Damage::ReceiptChainRunsOn: {
      ReceiptAllocationRecord last(files.file(FileId::Allocation).read(3));
      last.setNextAllocationRecord(3);
      files.file(FileId::Allocation).write(3, last);
      break;
    }
    case Damage::ReceiptHeadForeign003: {
      ClientRecord c = files.readClient(acme);
      c.setFirstAllocationRecord(5);
      files.writeClient(acme, c);
      break;
    }
    case Damage::LastAllocationForeign: {
      ClientRecord c = files.readClient(acme);
      c.setLastAllocationRecord(4);
      files.writeClient(acme, c);
      break;
    }
    case Damage::ReceiptCountTooLow:
      setReceiptCount(*this, 3);
      break;
    case Damage::ReceiptCountFull:
      setReceiptCount(*this, 99999999);
      break;
    case Damage::FeeCountTooLow:
      setHeaderCount(*this, keyfile::kFeeRecordCount, 2);
      break;
    case Damage::FeeCountFull:
      setHeaderCount(*this, keyfile::kFeeRecordCount, 99999999);
      break;
    case Damage::ClientFeeCountFull: {
      ClientRecord c = files.readClient(beta);
      c.setCount(client::kFeeCount, client::kFeeCount.width, 99999);
      files.writeClient(beta, c);
      break;
    }
    case Damage::ClientCountPastTheFile:
      setHeaderCount(*this, keyfile::kClientRecordCount, 3);
      break;
    case Damage::DanglingNextFee: {
      FeeRecord f(files.file(FileId::Fee).read(2));
      f.setNextFee(4);
      files.file(FileId::Fee).write(2, f);
      break;
    }
    case Damage::SortedRateCountFull: {
      rates.setSortedRateCount(99999999);
      files.file(FileId::ClientRate).write(1, rates);
      break;
    }
  }
  files.closeAll();
}

std::vector<DamageCase> damageCases(const std::string& program) {
  // The keys: up to the update's confirmation, then one key for the error screen.
  const std::string reverse = "100<Enter>2<Enter>Y<Enter><Enter>";
  const std::string editCe = "100<Enter>CE<Enter><Esc>Y<Enter><Enter>";
  const std::string edit003 = "100<Enter>3<Enter><Esc>Y<Enter><Enter>";
  const std::string transfer =
      "100<Enter>200<Enter>F<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>"
      "<Enter><Enter>Y<Enter><Enter>";
  // References 1 to 2 only: the walk of the unguarded transfer ends at the copies.
  const std::string transferTwo =
      "100<Enter>200<Enter>F<Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter><Enter>"
      "<Enter>2<Enter>Y<Enter><Enter>";
  const std::string rates = "100<Enter><Enter>";
  const std::string range =
      "Y<Enter>100<Enter>200<Enter><Enter>N<Enter>Y<Enter><Enter><Enter>B<Enter><Esc>Y<Enter>"
      "<Enter>";
  const std::string ownerOf200 = "clientNumber 200.00 in the chain of client record 1";
  const std::vector<DamageCase> all = {
      {"payment's prevLedger into another client's chain", Damage::ForeignPrevLedger, "vxrevpym",
       reverse, "qzledger.dta record 3: prevLedger 1 (2 (the entry before it))"},
      {"receipt chain runs on into another client's", Damage::ReceiptChainRunsOn, "vxrevpym",
       reverse, "qzpymt.dta record 4: " + ownerOf200},
      {"receipt chain runs on into another client's", Damage::ReceiptChainRunsOn, "vxedpymt",
       editCe, "qzpymt.dta record 4: " + ownerOf200},
      {"receipt chain starts at another client's 003", Damage::ReceiptHeadForeign003, "vxrevpym",
       reverse, "qzpymt.dta record 6: " + ownerOf200},
      {"receipt chain starts at another client's 003", Damage::ReceiptHeadForeign003, "vxedpymt",
       edit003, "qzpymt.dta record 6: " + ownerOf200},
      {"qzpymt.dta header count too low", Damage::ReceiptCountTooLow, "vxedpymt", editCe,
       "qzpymt.dta record 1: allocationRecordCount 3 but qzpymt.dta holds 5 records: an append "
       "would overwrite record 5"},
      {"fee header count too low", Damage::FeeCountTooLow, "vxtransf", transfer,
       "qzclient.key record 1: feeRecordCount 2 but qzfee.dta holds 3 records: an append would "
       "overwrite record 3"},
      {"lastAllocationRecord in another client's chain", Damage::LastAllocationForeign, "vxedpymt",
       editCe,
       "qzclient.dta record 1: lastAllocationRecord 4 but its receipt allocation chain ends at "
       "pointer 2"},
      {"a dangling nextFee names the append position", Damage::DanglingNextFee, "vxtransf",
       transferTwo, "qzfee.dta record 2: nextFee 4 points past the end of qzfee.dta (3 records)"},
      {"header count 99999999", Damage::ReceiptCountFull, "vxedpymt", editCe,
       "qzpymt.dta record 1: allocationRecordCount 99999999 leaves no room for 1 more record"},
      {"header count 99999999", Damage::FeeCountFull, "vxtransf", transfer,
       "qzclient.key record 1: feeRecordCount 99999999 leaves no room for 2 more records"},
      {"client's count 99999", Damage::ClientFeeCountFull, "vxtransf", transfer,
       "qzclient.dta record 2: feeCount 99999 leaves no room for 2 more records"},
      {"header count 99999999", Damage::SortedRateCountFull, "vxclrate", rates,
       "qzclrate.dta record 1: sortedRateCount 99999999 but qzclrate.dta holds 0 records",
       "100<Enter>1<Enter>80<Enter><Esc>Y<Enter>"},
      {"header claims clients the file lacks", Damage::ClientCountPastTheFile, "vxselpas", range,
       "qzclient.key record 1: clientRecordCount 3 but qzclient.dta holds 2 records"},
  };
  std::vector<DamageCase> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out),
               [&](const DamageCase& c) { return c.program == program; });
  return out;
}

std::vector<std::pair<std::string, std::string>> directoryFiles(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : std::filesystem::directory_iterator(path)) {
    const std::string name = e.path().filename().string();
    if (name != kLockFileName) out.emplace_back(name, readFile(e.path().string()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void expectRefused(const DamageCase& c, const std::function<void(Frame&)>& job) {
  SCOPED_TRACE(c.program + ": " + c.name);
  {
    // Undamaged, the same keys make the update: what the damaged run leaves alone.
    DamagedFirm sound(Damage::None);
    const auto before = directoryFiles(sound.dir.path());
    runScript(sound.context, c.soundKeys.empty() ? c.keys : c.soundKeys, job, Leftover::Allowed);
    EXPECT_NE(directoryFiles(sound.dir.path()), before) << "the keys make no update";
    EXPECT_NE(readFile(sound.dir.file("audit.log")).find("\"event\":\"commit\""),
              std::string::npos);
  }
  DamagedFirm firm(c.damage);
  const auto before = directoryFiles(firm.dir.path());
  const HeadlessResult r = runScript(firm.context, c.keys, job);
  EXPECT_EQ(r.status, kExitFatal) << r.errors;
  EXPECT_NE(r.errors.find(c.names), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("run vxcheck"), std::string::npos) << r.errors;
  EXPECT_EQ(directoryFiles(firm.dir.path()), before);
  EXPECT_FALSE(std::filesystem::exists(firm.dir.file("audit.log")));
  EXPECT_FALSE(check::checkDataSet(firm.dataPath()).sound()) << "vxcheck finds the damage";
}

void expectDamageRefused(const std::string& program, const std::function<void(Frame&)>& job) {
  const std::vector<DamageCase> cases = damageCases(program);
  EXPECT_FALSE(cases.empty()) << program << " meets no damage of the table";
  for (const DamageCase& c : cases) expectRefused(c, job);
}

}  // namespace korva::testing
