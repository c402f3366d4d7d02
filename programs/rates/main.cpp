// VXCLRATE: started by the menu; functionNumber 2 gives the client rate report, any
// other value the maintenance of the client rate file.
#include "rates.h"
#include "runtime/frame.h"

int main(int argc, char** argv) {
  return korva::runProgram(argc, argv, "VXCLRATE", korva::rates::vxclrate);
}
