/*
 * Runs a job on a key script and adds a gtest failure if keys remain, unless leftovers are
 * allowed. The failure is non-fatal, so the caller still gets the result to check.
 */
#include "testing/headless.h"

#include <gtest/gtest.h>

namespace korva::testing {

HeadlessResult runScript(const MenuContext& context, const std::string& script,
                         const std::function<void(Frame&)>& job, Leftover leftover) {
  HeadlessResult r = runHeadless(context, script, job);
  if (leftover == Leftover::Fails && !r.keysLeft.empty())
    ADD_FAILURE() << "the program ended (status " << r.status
                  << ") with keys of its script unread: " << r.keysLeft << "\nlast screen:\n"
                  << r.screen << r.errors;
  return r;
}

}  // namespace korva::testing
