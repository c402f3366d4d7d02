#include "data/mbf.h"

#include <bit>
#include <cmath>
#include <string>

#include "base/error.h"

namespace korva {

namespace {

constexpr int kBias = 128;

[[noreturn]] void refuse(double value, const char* width) {
  throw IoError(kErrInternal,
                "number " + std::to_string(value) + " cannot be stored as an MBF " + width);
}

}  // namespace

// Decoding builds the IEEE double's bits directly: reports decode millions of these.
// An MBF value 0.1m x 2^(e - 128) is 1.m x 2^(e - 129), always a normal IEEE double
// (IEEE exponent field e - 129 + 1023).
double decodeMbfSingle(const std::uint8_t* b) {
  if (b[3] == 0) return 0.0;
  std::uint64_t m = (static_cast<std::uint64_t>(b[2] & 0x7f) << 16) |
                    (static_cast<std::uint64_t>(b[1]) << 8) | b[0];  // 23 bits after the 1
  std::uint64_t bits = (static_cast<std::uint64_t>(b[2] & 0x80) << 56) |
                       (static_cast<std::uint64_t>(b[3] + 894) << 52) | (m << 29);
  return std::bit_cast<double>(bits);
}

double decodeMbfDouble(const std::uint8_t* b) {
  if (b[7] == 0) return 0.0;
  std::uint64_t m = b[6] & 0x7fu;  // 55 bits after the implied 1
  for (int i = 5; i >= 0; --i) m = (m << 8) | b[i];
  // Round the 55 bits to the 52 an IEEE double keeps: to nearest, ties to even.
  std::uint64_t kept = m >> 3;
  std::uint64_t rest = m & 7u;
  if (rest > 4 || (rest == 4 && (kept & 1u))) ++kept;
  std::uint64_t exponent = static_cast<std::uint64_t>(b[7]) + 894;
  if (kept >> 52) {  // the rounding carried into the implied bit
    kept = 0;
    ++exponent;
  }
  std::uint64_t bits = (static_cast<std::uint64_t>(b[6] & 0x80) << 56) | (exponent << 52) | kept;
  return std::bit_cast<double>(bits);
}

std::optional<MbfSingleBytes> tryEncodeMbfSingle(double value) {
  MbfSingleBytes out{};
  if (!std::isfinite(value)) return std::nullopt;
  if (value == 0.0) return out;
  int e = 0;
  double f = std::frexp(std::fabs(value), &e);  // f in [0.5, 1)
  // 24 significant bits, rounded to nearest with ties to even.
  double scaled = std::nearbyint(std::ldexp(f, 24));
  auto m = static_cast<std::uint32_t>(scaled);
  if (m == (1u << 24)) {
    m >>= 1;
    ++e;
  }
  int exponent = e + kBias;
  if (exponent > 255) return std::nullopt;
  if (exponent < 1) return out;  // too small for MBF: 0
  out[0] = static_cast<std::uint8_t>(m & 0xff);
  out[1] = static_cast<std::uint8_t>((m >> 8) & 0xff);
  out[2] = static_cast<std::uint8_t>(((m >> 16) & 0x7f) | (value < 0 ? 0x80 : 0));
  out[3] = static_cast<std::uint8_t>(exponent);
  return out;
}

std::optional<MbfDoubleBytes> tryEncodeMbfDouble(double value) {
  MbfDoubleBytes out{};
  if (!std::isfinite(value)) return std::nullopt;
  if (value == 0.0) return out;
  int e = 0;
  std::uint64_t m = 0;
  const double magnitude = std::fabs(value);
  if (magnitude < 9007199254740992.0 && magnitude == std::floor(magnitude)) {
    // A whole number (a record pointer, an amount in hundredths) in integer arithmetic:
    // the same bytes as below, without frexp and ldexp.
    const auto whole = static_cast<std::uint64_t>(magnitude);
    e = static_cast<int>(std::bit_width(whole));
    m = whole << (56 - e);
  } else {
    double f = std::frexp(magnitude, &e);
    // An IEEE double has 53 significant bits, so the 56-bit mantissa is exact.
    m = static_cast<std::uint64_t>(std::ldexp(f, 56));
  }
  int exponent = e + kBias;
  if (exponent > 255) return std::nullopt;
  if (exponent < 1) return out;
  for (int i = 0; i < 6; ++i) out[i] = static_cast<std::uint8_t>((m >> (8 * i)) & 0xff);
  out[6] = static_cast<std::uint8_t>(((m >> 48) & 0x7f) | (value < 0 ? 0x80 : 0));
  out[7] = static_cast<std::uint8_t>(exponent);
  return out;
}

void encodeMbfSingle(double value, std::uint8_t* out) {
  auto bytes = tryEncodeMbfSingle(value);
  if (!bytes) refuse(value, "single");
  for (std::size_t i = 0; i < kMbfSingleSize; ++i) out[i] = (*bytes)[i];
}

void encodeMbfDouble(double value, std::uint8_t* out) {
  auto bytes = tryEncodeMbfDouble(value);
  if (!bytes) refuse(value, "double");
  for (std::size_t i = 0; i < kMbfDoubleSize; ++i) out[i] = (*bytes)[i];
}

}  // namespace korva
