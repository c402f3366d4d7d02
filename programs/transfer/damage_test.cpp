// Damaged data this program meets (the kit's table) refuses its update before
// anything is written.
#include <gtest/gtest.h>

#include "transfer.h"
#include "testing/damage.h"

namespace korva::transfer {
namespace {

TEST(DamagedData, RefusedBeforeAnythingIsWritten) {
  korva::testing::expectDamageRefused("vxtransf", vxtransf);
}

}  // namespace
}  // namespace korva::transfer
