/*
 * Runs the data-set check on the given path and turns each finding that is no warning into a test
 * failure.
 */
#include "testing/sound.h"

#include <gtest/gtest.h>

#include "check/check.h"

namespace korva::testing {

bool expectSound(const std::string& dataPath) {
  const check::Report report = check::checkDataSet(dataPath);
  for (const check::Finding& f : report.findings)
    if (!f.warning) ADD_FAILURE() << "vxcheck: " << f.line();
  return report.sound();
}

}  // namespace korva::testing
