// VXWIPAGE: started by the menu; the aged work-in-process report.
#include "agedwip.h"
#include "runtime/frame.h"

int main(int argc, char** argv) {
  return korva::runProgram(argc, argv, "VXWIPAGE", korva::agedwip::vxwipage);
}
