#include "mbf.h"

#include <cmath>
#include <string>

#include "error.h"

namespace korva {

namespace {

constexpr int kBias = 128;

[[noreturn]] void refuse(double value, const char* width) {
  throw IoError(kErrInternal, "number " + std::to_string(value) + " cannot be stored as an MBF " +
                                  width);
}

}  // namespace

double decodeMbfSingle(const std::uint8_t* b) {
  if (b[3] == 0) return 0.0;
  std::uint32_t m = 0x800000u | (static_cast<std::uint32_t>(b[2] & 0x7f) << 16) |
                    (static_cast<std::uint32_t>(b[1]) << 8) | b[0];
  double v = std::ldexp(static_cast<double>(m), static_cast<int>(b[3]) - kBias - 24);
  return (b[2] & 0x80) ? -v : v;
}

double decodeMbfDouble(const std::uint8_t* b) {
  if (b[7] == 0) return 0.0;
  std::uint64_t m = 0x80u | (b[6] & 0x7fu);
  for (int i = 5; i >= 0; --i) m = (m << 8) | b[i];
  // 56 significant bits: the conversion rounds to nearest, ties to even.
  double v = std::ldexp(static_cast<double>(m), static_cast<int>(b[7]) - kBias - 56);
  return (b[6] & 0x80) ? -v : v;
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
  double f = std::frexp(std::fabs(value), &e);
  // An IEEE double has 53 significant bits, so the 56-bit mantissa is exact.
  auto m = static_cast<std::uint64_t>(std::ldexp(f, 56));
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
