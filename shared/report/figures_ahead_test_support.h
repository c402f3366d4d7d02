// What the tests of FiguresAhead share: a firm of numbered clients with a few fees each,
// and the fees of a client added up as a worker adds them.
#pragma once

#include <string>

#include "base/error.h"
#include "data/operations.h"
#include "testing/firm.h"

namespace korva::testing {

struct FeeSum {
  long long amount = 0;
  int entries = 0;
  bool operator==(const FeeSum&) const = default;
};

// The fees of a client; a client whose number ends in 7 cannot be added up (as if its
// chain were damaged).
inline FeeSum addFees(FileSet& files, const ClientRecord& client) {
  if (client.clientNumber() % 10 == 7) throw DataError("client " + client.clientName());
  FeeSum s;
  ChainWalk fees = feeChain(files, client);
  FeeRecord fee;
  while (fees.nextInPlace(fee)) {
    s.amount += fee.amount();
    ++s.entries;
  }
  return s;
}

// Clients 100.01 up, client i with i % 5 fees of i * 100 + j.
struct FeesFirm : TestFirm {
  explicit FeesFirm(int clients) {
    timekeeper(1, "ANNA ABEL", "AAB");
    for (int i = 1; i <= clients; ++i) {
      const long c =
          client({.number = 10000 + i, .name = "CLIENT " + std::to_string(i), .primary = 1});
      for (int j = 0; j < i % 5; ++j) fee(c, {.amount = i * 100LL + j});
    }
    finish();
  }
};

}  // namespace korva::testing
