// VXSELPAS: started by the menu; functionNumber 2 gives password security, any other
// value the billing statement options.
#include "options.h"
#include "runtime/frame.h"

int main(int argc, char** argv) {
  return korva::runProgram(argc, argv, "VXSELPAS", korva::options::vxselpas);
}
