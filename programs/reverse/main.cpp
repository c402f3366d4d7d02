// VXREVPYM: started by the menu; reverses payments until the user leaves.
#include "reverse.h"

int main(int argc, char** argv) {
  return korva::runProgram(argc, argv, "VXREVPYM", korva::reverse::vxrevpym);
}
