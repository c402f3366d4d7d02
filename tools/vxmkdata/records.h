// Writing the sample firm's records: the client file, its transaction chains (fees,
// costs and payments, ledger entries with their payment allocations, receipt
// allocation totals), client rates (records.cpp), the timekeeper and transaction code
// tables (tables.cpp) and the two client indexes (indexes.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/client_rate.h"
#include "data/layouts.h"
#include "model.h"
#include "sequential_file.h"

namespace korva::mkdata {

// The files written client block by client block, with one record buffer of each kind.
struct Output {
  explicit Output(const std::string& dir);

  SequentialFile clients, fees, feeDescs, costs, costDescs, ledger, paymentAllocations, receipts,
      rates;
  FeeRecord fee;
  CostRecord cost;
  LedgerRecord entry;
  DescriptionLine line;
  PaymentAllocationRecord allocation;
  ReceiptAllocationRecord receipt;
  ClientRecord clientRecord;
  ClientRateRecord rate;
};

// Writes the transactions of a block of clients: each kind numbered across the block
// in order of entry and linked into its client's chain, the chain ends and counts
// left on the accounts for encodeClient.
void writeBlock(std::vector<Account*>& accounts, std::vector<AccountWork>& block, Output& out,
                FirmShape& shape);

void encodeClient(const Account& a, ClientRecord& rec);
void encodeRate(long long number, const std::vector<std::pair<int, long long>>& slots,
                ClientRateRecord& rec);

// Timekeepers, their initials index, transaction codes with their description lines.
void writeTables(const Firm& firm, const std::string& dir);

// Both client indexes and the counters of qzclient.key, each index with one stale key.
void writeIndexes(const Firm& firm, const std::string& dir, const Output& out, FirmShape& shape,
                  Prng& rng);

}  // namespace korva::mkdata
