// VXTRANSF: started by the menu; moves fee or cost/payment entries between clients.
#include "runtime/frame.h"
#include "transfer.h"

int main(int argc, char** argv) {
  return korva::runProgram(argc, argv, "VXTRANSF", korva::transfer::vxtransf);
}
