// What the two reports add up per client: the payments received (cash receipts) and
// the differences of fees and costs from their standard values (write-up/write-down).
//
// Both read only the client's own chains; every walk is bounded by the data library,
// so a damaged chain ends the report with a DataError instead of hanging it.
#pragma once

#include <array>
#include <string>

#include "data/fileset.h"
#include "data/layouts.h"

namespace korva::receipts {

// Transaction dates kept by a report: a key (C + YYMMDD) not below the beginning and
// not above the ending limit, each limit only when it is used.
struct DateLimits {
  bool useBegin = false;
  std::string beginKey;
  bool useEnd = false;
  std::string endKey;
  bool limited() const { return useBegin || useEnd; }
  bool keeps(const std::string& key) const {
    return !(useBegin && key < beginKey) && !(useEnd && key > endKey);
  }
};

// Payments of one client, or a subtotal or total of them, in hundredths.
struct Payments {
  long long regular = 0;
  long long fee = 0;
  long long expense = 0;
  long long advance = 0;

  long long sum() const { return regular + fee + expense + advance; }
  bool none() const { return regular == 0 && fee == 0 && expense == 0 && advance == 0; }
  Payments& operator+=(const Payments& o) {
    regular += o.regular;
    fee += o.fee;
    expense += o.expense;
    advance += o.advance;
    return *this;
  }
};

// The client's payments within the dates: the cost/payment entries not yet posted
// (posted ones, status "D", are counted through their ledger entries) and the ledger
// payment entries that are not deleted.
Payments clientPayments(FileSet& files, const ClientRecord& client, const DateLimits& dates);

// Write-ups and write-downs (the latter as positive magnitudes), in hundredths.
struct Differences {
  long long upFees = 0;
  long long upExpenses = 0;
  long long upAdvances = 0;
  long long downFees = 0;
  long long downExpenses = 0;
  long long downAdvances = 0;

  long long ups() const { return upFees + upExpenses + upAdvances; }
  long long downs() const { return downFees + downExpenses + downAdvances; }
  long long net() const { return ups() - downs(); }
  bool none() const {
    return upFees == 0 && upExpenses == 0 && upAdvances == 0 && downFees == 0 &&
           downExpenses == 0 && downAdvances == 0;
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
};

// Which entries the write-up/write-down report looks at.
struct DifferenceFilter {
  char billedChoice = 'A';  // 'B' billed ("D") only, 'U' unbilled only, 'A' all
  bool useCutOff = false;
  std::string cutOffKey;
  bool costs = true;        // false for the working-timekeeper report (fees only)
  int workingTimekeeper = 0;  // not 0: only fees of this timekeeper
};

Differences clientDifferences(FileSet& files, const ClientRecord& client,
                              const DifferenceFilter& filter);

}  // namespace korva::receipts
