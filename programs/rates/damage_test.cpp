// Damaged data this program meets (the kit's table) refuses its update before
// anything is written.
#include "testing/damage.h"

#include <gtest/gtest.h>

#include "rates.h"

namespace korva::rates {
namespace {

TEST(DamagedData, RefusedBeforeAnythingIsWritten) {
  korva::testing::expectDamageRefused("vxclrate", vxclrate);
}

}  // namespace
}  // namespace korva::rates
