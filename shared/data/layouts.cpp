#include "data/layouts.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/amount.h"
#include "data/client_rate.h"

namespace korva {

namespace {

// A table whose field names are made at run time (numbered slots); the names are
// built before the fields point at them.
struct NumberedTable {
  // The fields hold pointers into these strings, so this vector must stop growing before the first
  // c_str() is taken. A table may be moved but not copied: the fields of a copy would still point
  // at the strings of the source.
  std::vector<std::string> names;
  std::vector<RecordField> fields;
};

// The 16 entries of an index record: keyValue1, keyRecord1 ... keyRecord16.
NumberedTable indexEntryTable(std::span<const RecordField> entry) {
  NumberedTable t;
  for (std::size_t i = 1; i <= keyfile::kEntriesPerRecord; ++i)
    for (const RecordField& f : entry) t.names.push_back(f.name + std::to_string(i));
  std::size_t n = 0;
  // This pass nests its loops as the first one did, so n meets the names in the order they were
  // made. keyRecord3 has i = 2 and so offset 8 + 2 x 16 = 40.
  for (std::size_t i = 0; i < keyfile::kEntriesPerRecord; ++i)
    for (const RecordField& f : entry)
      t.fields.push_back(
          {t.names[n++].c_str(), f.offset + i * keyfile::kEntrySize, f.width, f.kind});
  return t;
}

// A client's rate record: rateClientNumber, then rateTimekeeper1, rateAmount1 ... 24.
NumberedTable clientRateTable() {
  using namespace clientrate;
  NumberedTable t;
  for (int i = 1; i <= kSlots; ++i) {
    t.names.push_back(kSlotTimekeeper.name + std::to_string(i));
    t.names.push_back(kSlotRate.name + std::to_string(i));
  }
  t.fields.push_back(kRateClientNumber);
  for (int i = 1; i <= kSlots; ++i) {
    // The names lie in pairs: slot 3 finds its timekeeper name at index 4 and its rate name at 5.
    const auto at = static_cast<std::size_t>(2 * (i - 1));
    t.fields.push_back(
        {t.names[at].c_str(), slotTimekeeper(i), kSlotTimekeeper.width, kSlotTimekeeper.kind});
    t.fields.push_back({t.names[at + 1].c_str(), slotRate(i), kSlotRate.width, kSlotRate.kind});
  }
  return t;
}

// Guards the cast in scaled(): NaN and infinity fail, and 9.0e15 lies just under 2^53, below which
// a double holds every integer exactly.
bool whole(double v) {
  return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15;
}

// A stored number that should be whole units of 10^-decimals; one that is not (damaged
// or written by another program) is shown in the same units with the digits it needs:
// half a hundredth is 0.005.
std::string scaled(double v, int decimals) {
  if (whole(v)) return amountFigure(static_cast<long long>(v), decimals);
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const double units = v / scale;  // one division: correctly rounded
  const auto format = std::isfinite(units) && std::fabs(units) < 1e15 ? std::chars_format::fixed
                                                                      : std::chars_format::general;
  char buf[400];
  // With no precision given, to_chars writes the fewest digits that read back as the same double.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, units, format);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string hexBytes(const Record& r, const RecordField& f) {
  std::string out;
  const std::string bytes = r.text(f.offset, f.width);
  char buf[4];
  // Taken as unsigned char so that a byte above 7F prints as two digits, not as a sign-extended
  // number.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

}  // namespace

std::span<const RecordField> recordFields(FileId id, const Record& record, long number) {
  // Built on the first call; the spans returned below point into static storage and so outlive the
  // record passed in.
  static const NumberedTable numberEntries = indexEntryTable(keyfile::kNumberEntryFields);
  static const NumberedTable nameEntries = indexEntryTable(keyfile::kNameEntryFields);
  static const NumberedTable rates = clientRateTable();
  const bool header = number == 1;
  switch (id) {
    case FileId::ClientKey:
      return header ? std::span<const RecordField>(keyfile::kClientHeaderFields)
                    : numberEntries.fields;
    case FileId::NameKey:
      return header ? std::span<const RecordField>(keyfile::kNameHeaderFields) : nameEntries.fields;
    case FileId::Client:
      return client::kFields;
    case FileId::Fee:
      return fee::kFields;
    case FileId::Cost:
      return cost::kFields;
    case FileId::Ledger: {
      const char type = record.character(ledger::kLedgerEntryType);
      if (LedgerRecord::isPaymentType(type)) return ledger::kPaymentFields;
      if (type == 'W') return ledger::kAdjustmentFields;
      return ledger::kBillFields;
    }
    case FileId::FeeDesc:
    case FileId::CostDesc:
      return desc::kLineFields;
    case FileId::Timekeeper:
      return timekeeper::kFields;
    case FileId::TimekeeperKey:
      return header ? std::span<const RecordField>(initials::kHeaderFields)
                    : initials::kEntryFields;
    case FileId::TransCode:
      return tcode::kFields;
    case FileId::TransCodeDesc:
      return desc::kCodeLineFields;
    case FileId::Allocation:
      return header ? std::span<const RecordField>(pymt::kHeaderFields) : pymt::kFields;
    case FileId::PaymentAlloc:
      return pymalc::kFields;
    case FileId::ClientRate:
    case FileId::ClientRateNew:
      return header ? std::span<const RecordField>(clientrate::kHeaderFields) : rates.fields;
  }
  throw IoError(kErrInternal, "no layout for file " + std::to_string(static_cast<int>(id)));
}

std::string fieldText(const Record& r, const RecordField& f, int clientDecimals) {
  switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Char:
    case FieldKind::Date:
      return r.text(f.offset, f.width);
    case FieldKind::Count:
      return std::to_string(r.count(f.offset, f.width));
    case FieldKind::Amount:
      return scaled(r.mbfDouble(f.offset), 2);
    case FieldKind::AmountSingle:
      return scaled(r.mbfSingle(f.offset), 2);
    case FieldKind::Number:
      return scaled(r.mbfDouble(f.offset), 0);
    case FieldKind::Pointer:
      return std::to_string(r.pointer(f.offset));
    case FieldKind::SinglePointer:
      return std::to_string(r.singlePointer(f.offset));
    case FieldKind::ClientNumber:
      return scaled(r.mbfDouble(f.offset), clientDecimals);
    case FieldKind::NotUsed:
      return hexBytes(r, f);
  }
  return {};
}

bool fieldChanged(const Record& before, const Record& after, const RecordField& f) {
  return before.textView(f.offset, f.width) != after.textView(f.offset, f.width);
}

std::vector<FieldChange> changedFields(FileId id, const Record& before, const Record& after,
                                       long number, int clientDecimals) {
  std::vector<FieldChange> out;
  for (const RecordField& f : recordFields(id, after, number)) {
    if (f.kind == FieldKind::NotUsed || !fieldChanged(before, after, f)) continue;
    out.push_back(
        {f.name, fieldText(before, f, clientDecimals), fieldText(after, f, clientDecimals)});
  }
  return out;
}

// at() throws std::out_of_range for an index of 23 or more.
std::string ClientRecord::option(std::size_t i) const {
  const StatementOption& o = kStatementOptions.at(i);
  return text(o.offset, o.width);
}

void ClientRecord::setOption(std::size_t i, std::string_view v) {
  const StatementOption& o = kStatementOptions.at(i);
  setText(o.offset, o.width, v);
}

long long FeeRecord::standardValue() const {
  // INT(rate x hours / 100 + 0.5) = floor((rate x hours + 50) / 100). Rate and hours
  // are below 2^53 each, so their product may pass 64 bits; a value past any amount
  // (2^53 hundredths) can only come from damaged fields.
  constexpr long long kAmountLimit = 1LL << 53;
  const long long r = rate();
  const long long h = hours();
  long long n = 0;
  // If either step overflows, n holds a wrapped value; q is still computed from it, but beyond
  // stays set and the result is reported as damage.
  bool beyond = __builtin_mul_overflow(r, h, &n) || __builtin_add_overflow(n, 50, &n);
  long long q = n / 100;
  // Division truncates toward zero, so a negative remainder needs one more step down to give the
  // floor: a product of -160 becomes -110 after adding 50, then -1, then -2.
  if (n % 100 != 0 && n < 0) --q;
  beyond = beyond || q > kAmountLimit || q < -kAmountLimit;
  if (beyond)
    damaged("standard value of rate " + amountFigure(r, 2) + " x hours " + amountFigure(h, 2) +
            " is beyond any amount");
  return q;
}

// Each balance is tested by itself, so a credit in one does not offset a debt in another. The
// fields are those of a bill; other entry kinds keep different data there.
bool LedgerRecord::fullyPaid() const {
  return feesDue() == 0 && feeTaxDue() == 0 && expensesDue() == 0 && expenseTaxDue() == 0 &&
         advancesDue() == 0 && advanceTaxDue() == 0 && financeChargeDue() == 0;
}

int allocationTimekeeper(std::string_view code) {
  // The numeric value of the code: leading blanks skipped, then its digits.
  std::size_t i = 0;
  while (i < code.size() && code[i] == ' ') ++i;
  int value = 0;
  for (; i < code.size() && code[i] >= '0' && code[i] <= '9'; ++i)
    value = value * 10 + (code[i] - '0');
  return value;
}

std::string timekeeperAllocationCode(int n) {
  std::string digits = std::to_string(n);
  return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

bool allocationCodeMatches(std::string_view stored, std::string_view wanted) {
  auto padded = [](std::string_view s) {
    std::string out(s.substr(0, 3));
    out.append(3 - out.size(), ' ');
    return out;
  };
  std::string a = padded(stored), b = padded(wanted);
  // The wanted code decides how strict the match is. A timekeeper code is compared as text, so a
  // stored "  5" does not match "005".
  if (allocationTimekeeper(b) > 0) return a == b;
  return a.compare(0, 2, b, 0, 2) == 0;
}

bool isFeeAllocationCode(std::string_view code) {
  if (allocationTimekeeper(code) > 0) return true;
  const std::string_view two = code.substr(0, 2);
  return two == "PR" || two == "SE" || two == "OR";
}

ReceiptAllocationRecord::ReceiptAllocationRecord() : Record(pymt::kLength) {
  setText(pymt::kAllocationCode, pymt::kCodeWidth, "000");
}

void ReceiptAllocationRecord::restorePeriodStarts() {
  long long paid = tdPaid();
  // Keeps mtdPaid() and ytdPaid() from going below zero: with tdPaid 50000 and a month start of
  // 60000, the start becomes 50000 and mtdPaid() 0.
  if (paidAtMonthStart() > paid) setPaidAtMonthStart(paid);
  if (paidAtYearStart() > paid) setPaidAtYearStart(paid);
}

}  // namespace korva
