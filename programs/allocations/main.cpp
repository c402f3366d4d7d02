// VXEDPYMT: started by the menu; changes a client's receipt allocation records.
#include "allocations.h"
#include "runtime/frame.h"

int main(int argc, char** argv) {
  return korva::runProgram(argc, argv, "VXEDPYMT", korva::allocations::vxedpymt);
}
