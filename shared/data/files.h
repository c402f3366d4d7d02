// The files of a firm's data set and the per-station work files, by id.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace korva {

// Files of the shared set.
enum class FileId {
  ClientKey,      // "qzclient.key"
  NameKey,        // "qzname.key"
  Client,         // "qzclient.dta"
  Fee,            // "qzfee.dta"
  Cost,           // "qzexp.dta"
  Ledger,         // "qzledger.dta"
  FeeDesc,        // "qzfdesc1.dta"
  CostDesc,       // "qzedesc1.dta"
  Timekeeper,     // "qzempl.dta"
  TimekeeperKey,  // "qzempl.key"
  TransCode,      // "qztcode.dta"
  TransCodeDesc,  // "qztcdesc.dta"
  Allocation,     // "qzpymt.dta"    receipt allocation totals
  PaymentAlloc,   // "qzpymalc.dta"
  ClientRate,     // "qzclrate.dta"
  ClientRateNew,  // "qzclrate.new"
};
inline constexpr std::size_t kFileIdCount = 16;

// Per-station work files: "qzledg" + suffix + ".dta" and so on.
enum class WorkFileId {
  LedgerCopy,    // "qzledgNN.dta"
  Status,        // "qzstatNN.dta"
  Order,         // "qzordNN.key"
  ReverseList,   // "qzpverNN.dta"  line text
  TransferList,  // "qztverNN.dta"
  Sort,          // "qzsortNN.dta"
};

// The file of the set called `name` ("qzfee.dta"); the per-station ledger copy
// ("qzledg01.dta") is not one of them.
std::optional<FileId> fileIdByName(std::string_view name);

}  // namespace korva
