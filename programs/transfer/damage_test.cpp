// Damaged data this program meets (the kit's table) refuses its update before
// anything is written.
#include "testing/damage.h"

#include <gtest/gtest.h>

#include "transfer.h"

namespace korva::transfer {
namespace {

TEST(DamagedData, RefusedBeforeAnythingIsWritten) {
  korva::testing::expectDamageRefused("vxtransf", vxtransf);
}

}  // namespace
}  // namespace korva::transfer
