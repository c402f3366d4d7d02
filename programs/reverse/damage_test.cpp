// Damaged data this program meets (the kit's table) refuses its update before
// anything is written.
#include "testing/damage.h"

#include <gtest/gtest.h>

#include "reverse.h"

namespace korva::reverse {
namespace {

TEST(DamagedData, RefusedBeforeAnythingIsWritten) {
  korva::testing::expectDamageRefused("vxrevpym", vxrevpym);
}

}  // namespace
}  // namespace korva::reverse
