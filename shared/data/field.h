// A field of a record layout: its name, where it lies and how its bytes are encoded.
//
// Every layout in layouts.h is a table of RecordFields in record order that covers each byte
// of the record exactly once (spans this system does not interpret are NotUsed fields).
// The table is the one source of a layout: the accessors read and write through it
// (Record::get<F>() / set<F>()), the record length is the end of its last field, and
// the inspector and the audit trail list and decode fields from it. checkLayout() lets
// a static_assert prove a table contiguous and each field the width its kind needs.
//
// A RecordField converts to its offset, so it can be given wherever a byte offset is taken
// (a chain walk's next-pointer offset, Record::pointer(offset) ...).
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace korva {

enum class FieldKind {
  Text,           // text n: blank-padded bytes
  Char,           // text 1, read as one character
  Date,           // date MMDDYY: text 6
  Count,          // count text n: a whole number as right-aligned digits
  Amount,         // MBF double holding whole hundredths (money, hours, rates)
  AmountSingle,   // MBF single holding whole hundredths
  Number,         // MBF double this system does not interpret
  Pointer,        // record pointer: an MBF double record number, 0 = none
  SinglePointer,  // record pointer held as an MBF single
  ClientNumber,   // MBF double: the client number with its point removed
  NotUsed,        // bytes owned by other programs, kept as read
};

struct RecordField {
  const char* name;  // the layout name ("clientNumber"); "" for a NotUsed span
  std::size_t offset;
  std::size_t width;
  FieldKind kind;

  constexpr operator std::size_t() const { return offset; }
  constexpr std::size_t end() const { return offset + width; }
};

// Bytes a kind occupies; 0 when any width is allowed.
constexpr std::size_t kindWidth(FieldKind kind) {
  switch (kind) {
    case FieldKind::Char:
      return 1;
    case FieldKind::Date:
      return 6;
    case FieldKind::Amount:
    case FieldKind::Number:
    case FieldKind::Pointer:
    case FieldKind::ClientNumber:
      return 8;
    case FieldKind::AmountSingle:
    case FieldKind::SinglePointer:
      return 4;
    default:
      return 0;
  }
}

// Whether the decoded value is text (quoted when printed) rather than a number.
constexpr bool isTextKind(FieldKind kind) {
  return kind == FieldKind::Text || kind == FieldKind::Char || kind == FieldKind::Date ||
         kind == FieldKind::NotUsed;
}

// A table starting at 0, each field where the previous one ends, each of a width its
// kind allows, ending at `length`.
constexpr bool checkLayout(std::span<const RecordField> fields, std::size_t length) {
  std::size_t at = 0;
  for (const RecordField& f : fields) {
    if (f.offset != at || f.width == 0) return false;
    if (kindWidth(f.kind) != 0 && kindWidth(f.kind) != f.width) return false;
    at = f.end();
  }
  return at == length;
}

// The record length a table describes: where its last field ends.
constexpr std::size_t layoutLength(std::span<const RecordField> fields) {
  return fields.empty() ? 0 : fields.back().end();
}

}  // namespace korva
