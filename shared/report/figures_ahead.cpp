#include "report/figures_ahead.h"

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "report/processors.h"

namespace korva {

namespace {
// KORVA_REPORT_THREADS when it is set to a number.
std::optional<int> threadSetting() {
  const char* set = std::getenv("KORVA_REPORT_THREADS");
  if (set == nullptr) return std::nullopt;
  const std::string_view text(set);
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}
}  // namespace

int aheadWorkerCount() {
  if (const std::optional<int> n = threadSetting()) return std::clamp(*n, 0, 8);
  return std::clamp(idleProcessors(processorLoad()), 0, 7);
}

bool aheadWorkersSized() {
  return !threadSetting();
}

void nameWorkerThread() {
#ifdef __linux__
  // Linux allows a thread name at most 15 characters and refuses a longer one.
  pthread_setname_np(pthread_self(), "figures");
#endif
}

}  // namespace korva
