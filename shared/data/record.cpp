#include "data/record.h"

#include <charconv>
#include <cmath>

#include "data/mbf.h"

namespace korva {

namespace {

// Whole numbers beyond this do not survive an IEEE double exactly; a stored value
// past it is damage, a value to store past it a fault of the program.
constexpr double kWholeLimit = 9007199254740992.0;  // 2^53
constexpr long long kSingleWholeLimit = 1LL << 24;  // an MBF single's exact range

[[noreturn]] void internal(const std::string& what) {
  throw IoError(kErrInternal, what);
}

bool isFiller(std::uint8_t c) {
  return c == ' ' || c == 0;
}

// A stored number as a message shows it: the shortest text that reads back as the same
// value (0.5, 1e-07, 9007199254740992).
std::string numberText(double v) {
  // The shortest round-trip text of a double takes at most 24 characters, so 32 are enough.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

}  // namespace

std::string recordLabel(const std::string& fileName, long number) {
  return (fileName.empty() ? std::string("record") : fileName + " record") + " " +
         std::to_string(number);
}

// Right-aligns the digits in exactly `width` characters by cutting the tail of a longer string: 7
// in width 3 builds four blanks and "7", whose last three characters are "  7". A number with too
// many digits is refused, never shortened.
std::string countText(long long value, std::size_t width) {
  if (value < 0) internal("count " + std::to_string(value) + " is negative");
  std::string digits = std::to_string(value);
  if (digits.size() > width)
    internal("count " + digits + " does not fit in " + std::to_string(width) + " characters");
  std::string out = std::string(width, ' ') + " " + digits;
  return out.substr(out.size() - width);
}

std::string Record::fileName() const {
  return origin_ ? origin_->name : std::string();
}

// The integrity mark is set before the throw, so it stays even if a caller catches the error. A
// record without an origin is labelled by its number alone, as in "record 5".
void Record::damaged(const std::string& what) const {
  std::string message = recordLabel(fileName(), number_) + ": " + what;
  if (origin_ && origin_->integrity) origin_->integrity->markDamaged(message);
  throw DataError(message);
}

void Record::outside(std::size_t offset, std::size_t width) const {
  internal("field at offset " + std::to_string(offset) + " width " + std::to_string(width) +
           " lies outside a record of " + std::to_string(size()) + " bytes");
}

std::string Record::text(std::size_t offset, std::size_t width) const {
  const std::uint8_t* p = at(offset, width);
  return std::string(reinterpret_cast<const char*>(p), width);
}

// Fills the full width: a shorter value is padded with blanks, so no old bytes remain, and a
// longer one is cut without an error.
void Record::setText(std::size_t offset, std::size_t width, std::string_view value) {
  std::uint8_t* p = at(offset, width);
  for (std::size_t i = 0; i < width; ++i)
    p[i] = i < value.size() ? static_cast<std::uint8_t>(value[i]) : static_cast<std::uint8_t>(' ');
}

// Blanks and zero bytes are trimmed at both ends, and a field of nothing else counts as 0. Filler
// between digits is damage: " 12 " gives 12, "1 2" is refused.
long long Record::count(std::size_t offset, std::size_t width) const {
  const std::uint8_t* p = at(offset, width);
  std::size_t begin = 0, end = width;
  while (begin < end && isFiller(p[begin])) ++begin;
  while (end > begin && isFiller(p[end - 1])) --end;
  long long value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (p[i] < '0' || p[i] > '9')
      damaged("count text \"" + text(offset, width) + "\" at offset " + std::to_string(offset) +
              " is not a number");
    value = value * 10 + (p[i] - '0');
  }
  return value;
}

void Record::setCount(std::size_t offset, std::size_t width, long long value) {
  setText(offset, width, countText(value, width));
}

double Record::mbfSingle(std::size_t offset) const {
  return decodeMbfSingle(at(offset, 4));
}
double Record::mbfDouble(std::size_t offset) const {
  return decodeMbfDouble(at(offset, 8));
}
void Record::setMbfSingle(std::size_t offset, double value) {
  encodeMbfSingle(value, at(offset, 4));
}
void Record::setMbfDouble(std::size_t offset, double value) {
  encodeMbfDouble(value, at(offset, 8));
}

long long Record::wholeSingleDecoded(std::size_t offset) const {
  double v = decodeMbfSingle(at(offset, 4));
  if (std::fabs(v) >= kWholeLimit)
    damaged("number " + numberText(v) + " at offset " + std::to_string(offset) +
            " is out of range");
  return std::llround(v);
}

long long Record::wholeDoubleDecoded(std::size_t offset) const {
  double v = decodeMbfDouble(at(offset, 8));
  if (std::fabs(v) >= kWholeLimit)
    damaged("number " + numberText(v) + " at offset " + std::to_string(offset) +
            " is out of range");
  return std::llround(v);
}

void Record::setWholeSingle(std::size_t offset, long long value) {
  // An MBF single has 24 significant bits: 16777216 is still exact, but 16777217 would be stored
  // as a neighbouring number, so it is refused.
  if (value > kSingleWholeLimit || value < -kSingleWholeLimit)
    internal(std::to_string(value) + " is too large for a 4-byte number field");
  setMbfSingle(offset, static_cast<double>(value));
}

void Record::setWholeDouble(std::size_t offset, long long value) {
  if (std::fabs(static_cast<double>(value)) > kWholeLimit)
    internal(std::to_string(value) + " is too large for an 8-byte number field");
  setMbfDouble(offset, static_cast<double>(value));
}

long Record::checkedPointer(double v, std::size_t offset) const {
  if (v < 0) damaged("negative record pointer at offset " + std::to_string(offset));
  if (v != std::floor(v))
    damaged("record pointer " + numberText(v) + " at offset " + std::to_string(offset) +
            " is not a whole number");
  if (v > static_cast<double>(kMaxRecordNumber))
    damaged("record pointer at offset " + std::to_string(offset) + " is out of range");
  return static_cast<long>(v);
}

long Record::pointerDecoded(std::size_t offset) const {
  return checkedPointer(decodeMbfDouble(at(offset, 8)), offset);
}

long Record::singlePointer(std::size_t offset) const {
  const std::uint8_t* b = at(offset, 4);
  // A negative whole number is deliberately left to checkedPointer, which reports it as damage.
  if (const MbfWhole w = mbfWhole(b, 4, 24); w.whole && !w.negative)
    return static_cast<long>(w.magnitude);
  return checkedPointer(decodeMbfSingle(b), offset);
}

void Record::setPointer(std::size_t offset, long value) {
  if (value < 0 || value > kMaxRecordNumber)
    internal("record pointer " + std::to_string(value) + " is out of range");
  setMbfDouble(offset, static_cast<double>(value));
}

void Record::setSinglePointer(std::size_t offset, long value) {
  // The limit is that of the 4-byte format, 16777216, beyond which neighbouring record numbers
  // could no longer be told apart; setPointer, with 8 bytes, is bounded by kMaxRecordNumber
  // instead.
  if (value < 0 || value > kSingleWholeLimit)
    internal("record pointer " + std::to_string(value) + " is too large for a 4-byte field");
  setMbfSingle(offset, static_cast<double>(value));
}

}  // namespace korva
