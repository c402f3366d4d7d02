// The generator's own random numbers: xoshiro256** seeded through splitmix64.
//
// std::random distributions may produce different numbers on different library
// versions; a sample firm must come out byte for byte the same for a seed
// everywhere, so the few distributions needed are written here.
#pragma once

#include <cstdint>
#include <limits>

namespace korva::mkdata {

class Prng {
 public:
  explicit Prng(std::uint64_t seed) {
    for (auto& word : state_) word = splitmix(seed);
  }
  // A stream of its own for item `index` of seed `seed`, so one client's numbers do
  // not depend on how many numbers the clients before it drew.
  static Prng forItem(std::uint64_t seed, std::uint64_t index) {
    return Prng(seed ^ (0x9e3779b97f4a7c15ULL * (index + 1)));
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }

  // Uniform in [lo, hi] (lo <= hi), without modulo bias.
  long long between(long long lo, long long hi) {
    const std::uint64_t range = static_cast<std::uint64_t>(hi - lo) + 1;
    if (range == 0) return static_cast<long long>(next());  // the full 64-bit range
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                std::numeric_limits<std::uint64_t>::max() % range;
    std::uint64_t v;
    do {
      v = next();
    } while (v >= limit);
    return lo + static_cast<long long>(v % range);
  }
  int betweenInt(int lo, int hi) { return static_cast<int>(between(lo, hi)); }
  // True with the given chance in percent.
  bool chance(int percent) { return between(1, 100) <= percent; }
  // True with the given chance in per mille.
  bool chancePerMille(int perMille) { return between(1, 1000) <= perMille; }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_[4];
};

}  // namespace korva::mkdata
