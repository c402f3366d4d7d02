// The integrity check (check/check.h) in a test: after an update, after a recovery.
//
//   runScript(firm.context, keys, vxrevpym);
//   korva::testing::expectSound(firm.dataPath());   // fails the test with each problem
#pragma once

#include <string>

namespace korva::testing {

// Adds a test failure for each problem the check finds in the data set at `dataPath`
// (warnings are not problems). True when there was none.
bool expectSound(const std::string& dataPath);

}  // namespace korva::testing
