// VXRECWUD: started by the menu; functionNumber 1 gives the cash receipts report,
// any higher number the write-up/write-down report.
#include "receipts.h"
#include "runtime/frame.h"

int main(int argc, char** argv) {
  return korva::runProgram(argc, argv, "VXRECWUD", korva::receipts::vxrecwud);
}
