// VXEMSTAT: started by the menu; the timekeeper status report.
#include "runtime/frame.h"
#include "status.h"

int main(int argc, char** argv) {
  return korva::runProgram(argc, argv, "VXEMSTAT", korva::status::vxemstat);
}
