// The floor of the client reports: every client record in record order and its fee,
// cost/payment and ledger chains walked once, each record read and nothing else done.
//   korva_chainwalk DATA_DIR
// prints the number of records read.
#include <cstdio>
#include <exception>
#include <string>

#include "data/fileset.h"
#include "data/operations.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korva_chainwalk DATA_DIR\n");
    return 2;
  }
  using namespace korva;
  try {
    std::string dir = argv[1];
    if (dir.back() != '/') dir += '/';
    FileSet files = openFileSet(
        dir, {FileId::ClientKey, FileId::Client, FileId::Fee, FileId::Cost, FileId::Ledger},
        Access::ReadOnly);
    long records = 0;
    ClientScan clients(files);
    ClientRecord client;
    FeeRecord fee;
    CostRecord cost;
    LedgerRecord entry;
    while (clients.next(client)) {
      ++records;
      ChainWalk fees = feeChain(files, client);
      while (fees.next(fee)) ++records;
      ChainWalk costs = costChain(files, client);
      while (costs.next(cost)) ++records;
      ChainWalk ledger = ledgerChain(files, client);
      while (ledger.next(entry)) ++records;
    }
    std::printf("%ld\n", records);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korva_chainwalk: %s\n", e.what());
    return 1;
  }
  return 0;
}
