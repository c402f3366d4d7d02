// Microsoft Binary Format numbers, the form of every number in the data files.
//
//   BYTE     CONTENT (a single has 4 bytes, a double 8; stored low byte first)
//   0..n-3   mantissa, low byte first
//   n-2      top bit: sign (1 = negative); low 7 bits: the mantissa's top bits
//   n-1      exponent with bias 128; 0 means the value 0 whatever the other bytes hold
//
// The value is 0.1mmm... (binary, the leading 1 implied) x 2^(exponent - 128), so
// 150 as a single is 00 00 16 88. A single carries 24 significant bits (as an IEEE
// float), a double 56 (three more than an IEEE double).
//
// Decoding is exact for singles; a double with more than 53 significant bits is
// rounded to nearest (ties to even). Encoding is exact for every value that fits in
// the width and rounds to nearest (ties to even) otherwise; a value too small for
// the exponent range becomes 0. NaN, infinity and values too large for the exponent
// range cannot be stored: the encoders refuse them with an error.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

namespace korva {

inline constexpr std::size_t kMbfSingleSize = 4;
inline constexpr std::size_t kMbfDoubleSize = 8;

using MbfSingleBytes = std::array<std::uint8_t, kMbfSingleSize>;
using MbfDoubleBytes = std::array<std::uint8_t, kMbfDoubleSize>;

double decodeMbfSingle(const std::uint8_t* bytes);
double decodeMbfDouble(const std::uint8_t* bytes);

// A stored number read as a whole number: whether it is one (zero included) of at
// most `maxBits` binary digits (at most 63), its sign and its magnitude (0 when it is
// not whole). `size` is 4 or 8.
struct MbfWhole {
  bool whole;
  bool negative;
  std::uint64_t magnitude;
};
inline MbfWhole mbfWhole(const std::uint8_t* b, std::size_t size, int maxBits) {
  const int exponent = b[size - 1];
  if (exponent == 0) return {true, false, 0};  // zero, whatever the mantissa holds
  const bool negative = (b[size - 2] & 0x80) != 0;
  const int intBits = exponent - 128;  // 0.1mmm x 2^intBits
  if (intBits < 1 || intBits > maxBits) return {false, negative, 0};
  const int mantissaBits = 8 * static_cast<int>(size - 1);
  std::uint64_t m = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // One load of the whole number, the exponent masked off: a copy of size - 1 bytes
    // would go through memory and stall the load that follows it.
    if (size == kMbfDoubleSize) {
      std::memcpy(&m, b, kMbfDoubleSize);
    } else {
      std::uint32_t s = 0;
      std::memcpy(&s, b, kMbfSingleSize);
      m = s;
    }
    m &= (std::uint64_t{1} << mantissaBits) - 1;
  } else {
    for (std::size_t i = size - 1; i-- > 0;) m = (m << 8) | b[i];
  }
  m |= std::uint64_t{1} << (mantissaBits - 1);  // the implied leading 1 in place of the sign
  if (intBits >= mantissaBits) return {true, negative, m << (intBits - mantissaBits)};
  const int fractionBits = mantissaBits - intBits;
  if ((m & ((std::uint64_t{1} << fractionBits) - 1)) != 0) return {false, negative, 0};
  return {true, negative, m >> fractionBits};
}

// Empty when the value cannot be stored (NaN, infinity, out of range).
std::optional<MbfSingleBytes> tryEncodeMbfSingle(double value);
std::optional<MbfDoubleBytes> tryEncodeMbfDouble(double value);

// As above, but a value that cannot be stored throws IoError(kErrInternal): writing
// it would be a fault of the program, and nothing is written.
void encodeMbfSingle(double value, std::uint8_t* out);
void encodeMbfDouble(double value, std::uint8_t* out);

}  // namespace korva
