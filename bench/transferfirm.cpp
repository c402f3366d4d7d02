// A firm for the transfer benchmark: clients 100.00 and 200.00, client 100.00 with N
// unbilled fees (every fourth with a two-line description), and the menu context.
//   korva_transferfirm DATA_DIR N
#include <cstdio>
#include <exception>
#include <string>

#include "data/fileset.h"
#include "data/operations.h"
#include "runtime/context.h"

// Builds the test firm in one pass: two clients are appended, the client order is rebuilt, and N
// fees are then appended to client record 1. The menu context is written last, and N is printed
// only once everything has succeeded. An exception, including one from an N that is not a number,
// ends the run with exit code 1.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korva_transferfirm DATA_DIR N\n");
    return 2;
  }
  using namespace korva;
  try {
    std::string dir = argv[1];
    if (dir.back() != '/') dir += '/';
    const long n = std::stol(argv[2]);
    FileSet files = createFileSet(dir);
    for (long long number : {10000, 20000}) {
      ClientRecord c;
      c.setClientNumber(number);
      c.setClientName("CLIENT " + std::to_string(number / 100));
      c.setSortName("C" + std::to_string(number));
      c.setPrimaryTimekeeper(1);
      c.setCharacter(523, 'M');
      appendClient(files, c);
    }
    rebuildClientOrder(files);
    // Read after the rebuild, so the copy handed to every appendFee starts from the record as
    // stored by then.
    ClientRecord c = files.readClient(1);
    for (long i = 0; i < n; ++i) {
      FeeRecord f;
      f.setClientNumber(10000);
      f.setTimekeeperNumber(1);
      f.setEntryDate("030124");
      f.setBillCode(' ');
      f.setTransCode(1);
      f.setFeeCategory(1);
      f.setHours(100);
      f.setRate(10000);
      f.setAmount(10000);
      f.setEntryStatus(' ');
      f.setTransferredFlag(' ');
      // Starts at i = 0: N = 8 gives descriptions to fees 0 and 4.
      if (i % 4 == 0)
        f.setFirstFeeDesc(appendDescription(files, FileId::FeeDesc, {"RESEARCH", "MEMORANDUM"}));
      appendFee(files, 1, c, f);
    }
    MenuContext ctx;
    ctx.dataPath = dir;
    ctx.todayDate = "031524";
    writeContextFile(dir + "korva.ini", ctx);
    std::printf("%ld\n", n);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korva_transferfirm: %s\n", e.what());
    return 1;
  }
  return 0;
}
