// A record: the bytes of one fixed-length record, read and written through typed
// accessors at the layout's offsets. Accessors touch only their own bytes, so bytes
// this system does not own survive a read-modify-write unchanged.
//
// Value encodings of the data files:
//   text n          n bytes, left-aligned, blank-padded; a longer value is cut to n
//   count text n    a non-negative whole number as decimal text right-aligned in n
//                   bytes. Written as: one blank + the digits, n blanks in front, the
//                   last n characters kept. Read: leading/trailing blanks (and NUL
//                   bytes, as in a record past the end of its file) ignored; blank
//                   reads 0; anything else that is not digits is damaged data.
//   MBF single/double  see mbf.h
//   record pointer  a record number as an MBF double; 0 = none. Read pointers must be
//                   whole, non-negative and at most kMaxRecordNumber.
//   date MMDDYY     text 6
//
// A record remembers where it was read from (file name and record number) so that a
// damaged field is reported as "qzexp.dta record 17: ..." and marks the file set
// damaged, after which it refuses to write (see Integrity).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "data/field.h"
#include "data/mbf.h"

namespace korva {

// Highest record number a pointer may hold; anything above is damage, not a file.
inline constexpr long kMaxRecordNumber = 0x7fffffffL;

// The damaged-data mark of a file set, shared by its files and the records read from
// them. Once set, every write through RecordFile::write is refused.
class Integrity {
 public:
  bool damaged() const { return damaged_; }
  const std::string& firstFault() const { return firstFault_; }
  void markDamaged(const std::string& message) {
    if (!damaged_) firstFault_ = message;
    damaged_ = true;
  }

 private:
  bool damaged_ = false;
  std::string firstFault_;
};

// Where a record came from: shared by a RecordFile and every record it reads.
struct RecordOrigin {
  std::string name;                      // file name for messages, e.g. "qzexp.dta"
  std::shared_ptr<Integrity> integrity;  // may be null (a record built in memory)
};

class Record {
 public:
  Record() = default;
  // A record of `length` zero bytes.
  explicit Record(std::size_t length) : bytes_(length, 0) {}
  Record(std::vector<std::uint8_t> bytes, std::shared_ptr<const RecordOrigin> origin = nullptr,
         long number = 0)
      : bytes_(std::move(bytes)), origin_(std::move(origin)), number_(number) {}
  // A copy, or a record moved from one read in place, has bytes of its own.
  Record(const Record& o)
      : bytes_(o.data(), o.data() + o.size()), origin_(o.origin_), number_(o.number_) {}
  Record(Record&& o) noexcept
      : bytes_(o.view_ != nullptr ? std::vector<std::uint8_t>(o.view_, o.view_ + o.viewSize_)
                                  : std::move(o.bytes_)),
        origin_(std::move(o.origin_)),
        number_(o.number_) {}
  Record& operator=(const Record& o) {
    if (this != &o) {
      bytes_.assign(o.data(), o.data() + o.size());
      view_ = nullptr;
      origin_ = o.origin_;
      number_ = o.number_;
    }
    return *this;
  }
  Record& operator=(Record&& o) noexcept {
    if (this != &o) {
      if (o.view_ != nullptr)
        bytes_.assign(o.view_, o.view_ + o.viewSize_);
      else
        bytes_ = std::move(o.bytes_);
      view_ = nullptr;
      origin_ = std::move(o.origin_);
      number_ = o.number_;
    }
    return *this;
  }
  ~Record() = default;

  std::size_t size() const { return view_ != nullptr ? viewSize_ : bytes_.size(); }
  const std::uint8_t* data() const { return view_ != nullptr ? view_ : bytes_.data(); }
  std::uint8_t* data() {
    own();
    return bytes_.data();
  }
  const std::vector<std::uint8_t>& bytes() const {
    own();
    return bytes_;
  }
  std::vector<std::uint8_t>& bytes() {
    own();
    return bytes_;
  }

  // Read in place (RecordFile::readInPlace): the record shows `size` bytes that it
  // does not own, valid only until the next read, write, truncate or dropCache of the
  // file they belong to. Any change to the record, and bytes(), first give it a copy
  // of its own; so do copying and moving it.
  void setView(const std::uint8_t* bytes, std::size_t size,
               const std::shared_ptr<const RecordOrigin>& origin, long number) {
    view_ = bytes;
    viewSize_ = size;
    if (origin_.get() != origin.get()) origin_ = origin;
    number_ = number;
  }
  // Forgets bytes shown in place without copying them (the record is then empty
  // until it is filled again).
  void dropView() {
    if (view_ != nullptr) bytes_.clear();
    view_ = nullptr;
  }

  // Record number it was read from (0 for a record built in memory) and file name.
  long number() const { return number_; }
  std::string fileName() const;
  const std::shared_ptr<const RecordOrigin>& origin() const { return origin_; }
  void setOrigin(std::shared_ptr<const RecordOrigin> origin, long number) {
    origin_ = std::move(origin);
    number_ = number;
  }
  void setNumber(long number) { number_ = number; }

  // text n
  std::string text(std::size_t offset, std::size_t width) const;
  // The same bytes as they stand, without a copy (valid while the record's bytes are).
  std::string_view textView(std::size_t offset, std::size_t width) const {
    return {reinterpret_cast<const char*>(at(offset, width)), width};
  }
  void setText(std::size_t offset, std::size_t width, std::string_view value);
  char character(std::size_t offset) const { return static_cast<char>(at(offset, 1)[0]); }
  void setCharacter(std::size_t offset, char c) { at(offset, 1)[0] = static_cast<std::uint8_t>(c); }

  // count text n. Writing a negative value or one wider than n digits throws
  // IoError(kErrInternal) rather than storing a number that reads back different.
  long long count(std::size_t offset, std::size_t width) const;
  void setCount(std::size_t offset, std::size_t width, long long value);

  // MBF numbers as they are.
  double mbfSingle(std::size_t offset) const;
  double mbfDouble(std::size_t offset) const;
  void setMbfSingle(std::size_t offset, double value);
  void setMbfDouble(std::size_t offset, double value);

  // Whole hundredths (amounts, hours, rates, client numbers) held in MBF numbers,
  // rounded to the nearest whole number when the stored value is not whole.
  long long wholeSingle(std::size_t offset) const { return whole(offset, kMbfSingleSize, 24); }
  long long wholeDouble(std::size_t offset) const { return whole(offset, kMbfDoubleSize, 53); }
  void setWholeSingle(std::size_t offset, long long value);
  void setWholeDouble(std::size_t offset, long long value);

  // record pointer (MBF double), validated.
  long pointer(std::size_t offset) const {
    const std::uint8_t* b = at(offset, 8);
    // Up to 31 integer bits a whole value is at most kMaxRecordNumber.
    if (const MbfWhole w = mbfWhole(b, 8, 31); w.whole && !w.negative)
      return static_cast<long>(w.magnitude);
    return pointerDecoded(offset);
  }
  void setPointer(std::size_t offset, long value);
  // record pointer held as an MBF single (the transfer's client record field).
  long singlePointer(std::size_t offset) const;
  void setSinglePointer(std::size_t offset, long value);

  // date MMDDYY
  std::string date(std::size_t offset) const { return text(offset, 6); }
  void setDate(std::size_t offset, std::string_view mmddyy) { setText(offset, 6, mmddyy); }

  // RecordField F of a layout (field.h) read or written as its kind says: Text and Date as
  // std::string, Char as char, Count, Amount, AmountSingle and ClientNumber as long long,
  // Pointer and SinglePointer as long, Number as double.
  template <const RecordField& F>
  auto get() const {
    constexpr FieldKind k = F.kind;
    static_assert(k != FieldKind::NotUsed, "a NotUsed span has no value");
    if constexpr (k == FieldKind::Text || k == FieldKind::Date)
      return text(F.offset, F.width);
    else if constexpr (k == FieldKind::Char)
      return character(F.offset);
    else if constexpr (k == FieldKind::Count)
      return count(F.offset, F.width);
    else if constexpr (k == FieldKind::Amount || k == FieldKind::ClientNumber)
      return wholeDouble(F.offset);
    else if constexpr (k == FieldKind::AmountSingle)
      return wholeSingle(F.offset);
    else if constexpr (k == FieldKind::Pointer)
      return pointer(F.offset);
    else if constexpr (k == FieldKind::SinglePointer)
      return singlePointer(F.offset);
    else
      return mbfDouble(F.offset);
  }
  template <const RecordField& F, class V>
  void set(const V& v) {
    constexpr FieldKind k = F.kind;
    static_assert(k != FieldKind::NotUsed, "a NotUsed span has no value");
    if constexpr (k == FieldKind::Text || k == FieldKind::Date)
      setText(F.offset, F.width, v);
    else if constexpr (k == FieldKind::Char)
      setCharacter(F.offset, v);
    else if constexpr (k == FieldKind::Count)
      setCount(F.offset, F.width, v);
    else if constexpr (k == FieldKind::Amount || k == FieldKind::ClientNumber)
      setWholeDouble(F.offset, v);
    else if constexpr (k == FieldKind::AmountSingle)
      setWholeSingle(F.offset, v);
    else if constexpr (k == FieldKind::Pointer)
      setPointer(F.offset, v);
    else if constexpr (k == FieldKind::SinglePointer)
      setSinglePointer(F.offset, v);
    else
      setMbfDouble(F.offset, v);
  }

  // Marks the file set damaged and throws DataError "<file> record <n>: <what>".
  [[noreturn]] void damaged(const std::string& what) const;

 private:
  const std::uint8_t* at(std::size_t offset, std::size_t width) const {
    if (offset + width > size() || offset + width < offset) outside(offset, width);
    return data() + offset;
  }
  std::uint8_t* at(std::size_t offset, std::size_t width) {
    own();
    if (offset + width > bytes_.size() || offset + width < offset) outside(offset, width);
    return bytes_.data() + offset;
  }
  void own() const {
    if (view_ == nullptr) return;
    bytes_.assign(view_, view_ + viewSize_);
    view_ = nullptr;
  }
  [[noreturn]] void outside(std::size_t offset, std::size_t width) const;
  long checkedPointer(double value, std::size_t offset) const;
  long pointerDecoded(std::size_t offset) const;
  // A whole number of `size` bytes (4 or 8) of at most `bits` binary digits read
  // straight from its bytes; any other stored value decoded and rounded.
  long long whole(std::size_t offset, std::size_t size, int bits) const {
    if (const MbfWhole w = mbfWhole(at(offset, size), size, bits); w.whole) {
      const auto m = static_cast<long long>(w.magnitude);
      return w.negative ? -m : m;
    }
    return size == kMbfSingleSize ? wholeSingleDecoded(offset) : wholeDoubleDecoded(offset);
  }
  long long wholeSingleDecoded(std::size_t offset) const;
  long long wholeDoubleDecoded(std::size_t offset) const;

  // The magnitude of the MBF number of `bytes` bytes (4 or 8) at b, exponent byte not
  mutable std::vector<std::uint8_t> bytes_;
  mutable const std::uint8_t* view_ = nullptr;  // bytes shown in place, see setView
  std::size_t viewSize_ = 0;
  std::shared_ptr<const RecordOrigin> origin_;
  long number_ = 0;
};

// Message prefix naming a record: "qzexp.dta record 17".
std::string recordLabel(const std::string& fileName, long number);

// count text n as written for `value` (" 10" style), exposed for callers that build
// text lines of the same form.
std::string countText(long long value, std::size_t width);

}  // namespace korva
