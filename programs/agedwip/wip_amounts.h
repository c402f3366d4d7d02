// What the aged work-in-process report adds up per client, and at the group and
// section levels: the unbilled fees, expenses and advances up to the cut-off date,
// aged into the six periods, the unposted payments and the credits, and for clients
// billed by progress billing the fees already billed on progress bills.
//
// Every sum is checked: a stored amount is below 2^53, but enough of them could pass
// what a 64-bit figure holds, and such a sum cannot be right. It is reported as damage
// of the record whose amount did not fit (of the client, at the group and section
// levels).
#pragma once

#include <array>
#include <span>
#include <string>

#include "aging.h"
#include "base/dates.h"
#include "base/money.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "report/report_job.h"

namespace korva::agedwip {

// Positive entries of one kind: by period and their total.
struct Aged {
  std::array<long long, kPeriods> period{};
  long long total = 0;
  bool none() const;
};

struct WipFigures {
  Aged fees;
  Aged expenses;
  Aged advances;
  long long payments = 0;  // the payments taken, summed as a negative number
  long long feeCredits = 0;
  long long expenseCredits = 0;
  long long advanceCredits = 0;
  long long billedProgress = 0;  // feesBilled of the client's progress bills
  long long progressFeeWip = 0;  // fee WIP + fee credits of clients with progress bills
  long client = 0;  // record of the client added last, for the message of a sum too big

  // The figures filed for a later section: the 27 above and the client's record.
  static constexpr std::size_t kKept = 3 * (kPeriods + 1) + 6 + 1;

  bool none() const;
  // A sum that does not fit is damage of the client added (DataError).
  WipFigures& operator+=(const WipFigures& o);
  void keep(std::span<Money> out) const;
  void restore(std::span<const Money> in);
};

// Which entries count, from the report's answers.
struct WipFilter {
  DateParts reportDate;
  Ager* ager = nullptr;       // periods against the report date (one per report)
  CutOff cutOff{""};          // the cut-off date
  bool fees = true;           // fees/costs choice "F" or "B"
  bool costs = true;          // "C" or "B"; never for the working-timekeeper report
  char costTypes = 'B';       // "E" expenses only, "A" advances only, "B" both
  char progressChoice = 'N';  // "P", "N", "B"
  // The working-timekeeper report: only this timekeeper's fees; every other
  // timekeeper met among the client's fees is marked in `pending`.
  int workingTimekeeper = 0;
  TimekeeperFlags* pending = nullptr;
};

// The client's figures (step by step as the report defines them).
WipFigures clientWip(FileSet& files, const ClientRecord& client, const WipFilter& filter);

}  // namespace korva::agedwip
