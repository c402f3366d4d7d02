// Crash safety of the organize: at every operation of the write path the rate file is
// the old one or the organized one, whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "data/sysio.h"
#include "data/transaction.h"
#include "data/transaction_test_support.h"
#include "rates.h"
#include "runtime/editor_test_support.h"
#include "testing/files.h"
#include "testing/sound.h"

namespace korva::rates {
namespace {

using testing::crashAt;
using testing::FastDir;
using testing::inChild;
using testing::kCrashed;
using testing::operationsOf;

constexpr std::size_t kLen = clientrate::kLength;

// Unsorted records, one without rates, a leftover new file longer than the result.
void buildRates(const std::string& dataPath) {
  createFileSet(dataPath);
  std::ofstream out(dataFileName(dataPath, FileId::ClientRate), std::ios::binary | std::ios::trunc);
  ClientRateRecord h;
  h.setSortedRateCount(0);
  out.write(reinterpret_cast<const char*>(h.data()), kLen);
  for (const long long client : {50000LL, 10000LL, 30000LL, 20000LL, 10000LL}) {
    ClientRateRecord r;
    r.clearAll();
    r.setRateClientNumber(client);
    if (client != 20000) r.setSlot(1, static_cast<int>(client / 10000), client / 10);
    out.write(reinterpret_cast<const char*>(r.data()), kLen);
  }
  std::ofstream(dataFileName(dataPath, FileId::ClientRateNew), std::ios::binary)
      << std::string(12 * kLen, 'X');
}

void organizeIn(const std::string& dataPath, const OrganizeLimits& limits) {
  fieldtest::Session s("");
  s.frame.context().dataPath = dataPath;
  organizeRateFile(s.frame, limits);
}

std::vector<unsigned char> rateFile(const FastDir& dir) {
  return testing::fileBytes(dir.file("qzclrate.dta"));
}

// Sorted in one run, and in runs of two records merged through the sort work file.
class RateOrganizeCrash : public ::testing::TestWithParam<long> {};

TEST_P(RateOrganizeCrash, OldFileOrNewFileWholeAtEveryWritePoint) {
  if (!fault::available()) GTEST_SKIP() << "built without KORVA_FAULT_INJECTION";
  const OrganizeLimits limits{GetParam(), kLen, 2 * kLen};
  const auto organizeIn = [&](const std::string& dataPath) { rates::organizeIn(dataPath, limits); };
  FastDir base;
  buildRates(base.dataPath());
  const auto before = rateFile(base);
  FastDir done;
  done.copyFrom(base);
  const long operations = operationsOf([&] { organizeIn(done.dataPath()); });
  const auto after = rateFile(done);
  ASSERT_EQ(after.size(), 5 * kLen);  // the header and four records with rates
  ASSERT_GT(operations, 3);
  for (const bool powerLoss : {false, true}) {
    for (long n = 1; n <= operations; ++n) {
      FastDir crashed;
      crashed.copyFrom(base);
      ASSERT_EQ(inChild(crashAt(n, powerLoss, static_cast<unsigned long>(n) * 7919),
                        [&] { organizeIn(crashed.dataPath()); }),
                kCrashed)
          << n;
      recoverJournal(crashed.dataPath());
      korva::testing::expectSound(crashed.dataPath());
      const auto state = rateFile(crashed);
      EXPECT_TRUE(state == before || state == after)
          << "crash before operation " << n << (powerLoss ? " with power loss" : "");
      // The next organize finishes the job, whatever the crash left.
      organizeIn(crashed.dataPath());
      EXPECT_EQ(rateFile(crashed), after) << n;
    }
  }
  RecordProperty("crash_points", static_cast<int>(operations));
}

INSTANTIATE_TEST_SUITE_P(Runs, RateOrganizeCrash, ::testing::Values(100L, 2L));

}  // namespace
}  // namespace korva::rates
