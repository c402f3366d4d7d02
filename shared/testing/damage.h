// Damaged firms for the tests of the updating programs: one small firm, the damages
// an update must refuse before it writes anything, and what a refused update leaves
// (every file of the directory as it was, no audit line).
//
//   TEST(DamagedData, RefusedBeforeAnythingIsWritten) {
//     korva::testing::expectDamageRefused("vxedpymt", vxedpymt);
//   }
//
// The firm, clients 100.00 (record 1) and 200.00 (record 2), both with primary
// timekeeper 1:
//   qzledger.dta  1 a bill of 200.00, statement 20: fees billed 90.00, due 40.00, fee tax
//                   billed 2.00, due 0
//                 2 a bill of 100.00, statement 10: fees billed 80.00, due 30.00, fee tax
//                   billed 2.00, due 0
//                 3 a payment of 100.00 (reference 2), 52.00 applied to no statement:
//                   "PR " 50.00 and "FT " 2.00 in qzpymalc.dta records 1-2
//   qzpymt.dta    pointers 1 "PR " (processed 60.00) and 2 "FT " (6.00) of 100.00;
//                 3 "001" (30.00), 4 "FT " (6.00) and 5 "003" (10.00) of 200.00
//   qzfee.dta     1 and 2 of 100.00 (10.00 and 20.00), 3 of 200.00 (5.00); every fee of
//                 timekeeper 1, transaction code 1, category 1, 03/01/24
//   qzclrate.dta  the header alone (sortedRateCount 0)
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/frame.h"
#include "testing/firm.h"

namespace korva::testing {

enum class Damage {
  None,
  ForeignPrevLedger,       // the payment's prevLedger names 200.00's bill
  ReceiptChainRunsOn,      // 100.00's last receipt record leads on into 200.00's chain
  ReceiptHeadForeign003,   // 100.00's firstAllocationRecord names 200.00's "003" record
  ReceiptCountTooLow,      // allocationRecordCount 3 for 5 records in use
  FeeCountTooLow,          // feeRecordCount 2 for 3 fees in use
  LastAllocationForeign,   // 100.00's lastAllocationRecord names 200.00's "FT " record
  DanglingNextFee,         // 100.00's last fee points at record 4, where a copy goes
  ReceiptCountFull,        // allocationRecordCount 99999999
  FeeCountFull,            // feeRecordCount 99999999
  ClientFeeCountFull,      // 200.00's feeCount 99999
  SortedRateCountFull,     // sortedRateCount 99999999
  ClientCountPastTheFile,  // clientRecordCount 3 for 2 client records
};

class DamagedFirm : public TestFirm {
 public:
  explicit DamagedFirm(Damage damage);
};

// One damage as one program meets it: the keys that run the update up to its
// confirmation (and one key for the error screen), and what the refusal must name.
struct DamageCase {
  std::string name;
  Damage damage;
  std::string program;  // "vxrevpym" ...
  std::string keys;
  std::string names;  // "<file> record <n>: <field> ..." as the message begins
  // Keys that make the same update on the undamaged firm when `keys` stop short of it
  // (a refusal at the look-up); empty: `keys`.
  std::string soundKeys = {};
};

// The cases of one program.
std::vector<DamageCase> damageCases(const std::string& program);

// Every file of the directory by name, the lock file excepted.
std::vector<std::pair<std::string, std::string>> directoryFiles(const std::string& path);

// Runs the case's keys on the undamaged firm (the update is made) and on the damaged
// one: the program stops at its error screen naming the damage and telling to run
// vxcheck, leaves the directory byte for byte as it was, and vxcheck finds the damage.
void expectRefused(const DamageCase& c, const std::function<void(Frame&)>& job);
// expectRefused for every case of `program` (there is at least one).
void expectDamageRefused(const std::string& program, const std::function<void(Frame&)>& job);

}  // namespace korva::testing
