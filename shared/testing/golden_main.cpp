// korva_golden PROGRAM CASE_FOLDER: runs one golden case (testing/golden.h); exit 0
// when it passes, 1 with the differences when it does not, 2 when the case itself is
// malformed.
#include <iostream>

#include "testing/golden.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: korva_golden PROGRAM CASE_FOLDER\n";
    return 2;
  }
  try {
    const auto faults = korva::testing::runGoldenCase(argv[1], argv[2]);
    for (const std::string& f : faults) std::cout << argv[2] << ": " << f << "\n";
    return faults.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cout << argv[2] << ": " << e.what() << "\n";
    return 2;
  }
}
