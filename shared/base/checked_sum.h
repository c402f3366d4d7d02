// A checked sum of stored amounts: each caller turns an overflow into its own
// damage message naming the file and record.
#pragma once

namespace korva {

// Adds `v` to `total`; true when the sum lies beyond a long long (then `total` is
// left unspecified and the caller reports the data as damaged).
[[nodiscard]] inline bool addOverflows(long long& total, long long v) {
  return __builtin_add_overflow(total, v, &total);
}

// Takes `v` from `total`, the same way.
[[nodiscard]] inline bool subtractOverflows(long long& total, long long v) {
  return __builtin_sub_overflow(total, v, &total);
}

}  // namespace korva
