// What the two reports add up per client: the payments received (cash receipts) and
// the differences of fees and costs from their standard values (write-up/write-down).
//
// Both read only the client's own chains; every walk is bounded by the data library,
// so a damaged chain ends the report with a DataError instead of hanging it.
#pragma once

#include <span>
#include <string>

#include "base/money.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "report/client_feed.h"

namespace korva::receipts {

// Payments of one client, or a subtotal or total of them.
struct Payments {
  static constexpr std::size_t kKept = 4;
  Money regular;
  Money fee;
  Money expense;
  Money advance;

  Money sum() const { return regular + fee + expense + advance; }
  bool none() const {
    return regular.isZero() && fee.isZero() && expense.isZero() && advance.isZero();
  }
  Payments& operator+=(const Payments& o) {
    regular += o.regular;
    fee += o.fee;
    expense += o.expense;
    advance += o.advance;
    return *this;
  }
  void keep(std::span<Money> out) const {
    out[0] = regular;
    out[1] = fee;
    out[2] = expense;
    out[3] = advance;
  }
  void restore(std::span<const Money> in) { *this = {in[0], in[1], in[2], in[3]}; }
};

// The client's payments within the dates: the cost/payment entries not yet posted
// (posted ones, status "D", are counted through their ledger entries) and the ledger
// payment entries that are not deleted.
Payments clientPayments(FileSet& files, const ClientRecord& client, const DateLimits& dates);

// Write-ups and write-downs (the latter as positive magnitudes).
struct Differences {
  static constexpr std::size_t kKept = 6;
  Money upFees;
  Money upExpenses;
  Money upAdvances;
  Money downFees;
  Money downExpenses;
  Money downAdvances;

  Money ups() const { return upFees + upExpenses + upAdvances; }
  Money downs() const { return downFees + downExpenses + downAdvances; }
  Money net() const { return ups() - downs(); }
  bool none() const {
    return upFees.isZero() && upExpenses.isZero() && upAdvances.isZero() && downFees.isZero() &&
           downExpenses.isZero() && downAdvances.isZero();
  }
  Differences& operator+=(const Differences& o) {
    upFees += o.upFees;
    upExpenses += o.upExpenses;
    upAdvances += o.upAdvances;
    downFees += o.downFees;
    downExpenses += o.downExpenses;
    downAdvances += o.downAdvances;
    return *this;
  }
  void keep(std::span<Money> out) const {
    out[0] = upFees;
    out[1] = upExpenses;
    out[2] = upAdvances;
    out[3] = downFees;
    out[4] = downExpenses;
    out[5] = downAdvances;
  }
  void restore(std::span<const Money> in) { *this = {in[0], in[1], in[2], in[3], in[4], in[5]}; }
};

// Which entries the write-up/write-down report looks at.
struct DifferenceFilter {
  char billedChoice = 'A';    // 'B' billed ("D") only, 'U' unbilled only, 'A' all
  DateLimits cutOff;          // an ending date only
  bool costs = true;          // false for the working-timekeeper report (fees only)
  int workingTimekeeper = 0;  // not 0: only fees of this timekeeper
};

Differences clientDifferences(FileSet& files, const ClientRecord& client,
                              const DifferenceFilter& filter);

}  // namespace korva::receipts
