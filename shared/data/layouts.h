// Record layouts of the data files: one field table per layout, and typed accessor
// classes that read and write through it.
//
// A layout is written once, as the table in its namespace (`fee::kFields` ...). Each
// entry is a RecordField (field.h): layout name, offset (0-based), width and kind; the table
// runs in record order and covers every byte, the spans other programs own being
// NotUsed fields, so their bytes come back unchanged when a record is read, changed
// and written. From the table come the record length (`fee::kLength`, checked at
// compile time to be where the fields end), the accessors (`get<fee::kHours>()`), the
// file set's record lengths, vxdump's listing and the audit trail's field changes.
//
// Values: amounts, hours and rates are whole hundredths (long long); client numbers
// are the number with its point removed (123.01 with 2 decimals is 12301). Encodings
// are described in record.h and mbf.h.
//
// Per file, recordFields() gives the table that fits a record (the header or an entry
// of an index, a bill or a payment of the ledger ...) and fieldText() decodes one
// field to text:
//
//   for (const RecordField& f : recordFields(FileId::Fee, before, number))
//     if (fieldChanged(before, after, f))
//       log(f.name, fieldText(before, f), fieldText(after, f));
//
// (changedFields() does exactly that.)
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/field.h"
#include "data/files.h"
#include "data/record.h"

namespace korva {

// ---------------------------------------------------------------------------------
// "qzclient.key" / "qzname.key": 256-byte records. Record 1 is the header, records
// 2.. hold 16 entries of 16 bytes each; entry i is in record INT((i + 15) / 16) + 1
// at offset 16 x ((i - 1) MOD 16).
namespace keyfile {
// Header. qzname.key keeps only keyCount; the other counters are qzclient.key's.
inline constexpr RecordField kKeyCount{"keyCount", 0, 8, FieldKind::Count};
// The counters of several data files are gathered in this one header, so a record added past the
// end of one of them also means an update of record 1 of qzclient.key.
inline constexpr RecordField kClientRecordCount{
    "clientRecordCount", 8, 8, FieldKind::Count};  // high-water mark of qzclient.dta
inline constexpr RecordField kFeeRecordCount{"feeRecordCount", 16, 8,
                                             FieldKind::Count};  // ... of qzfee.dta
inline constexpr RecordField kFeeDescRecordCount{"feeDescRecordCount", 24, 8,
                                                 FieldKind::Count};  // ... of qzfdesc1.dta
// The fee and the cost side each have two counters, one for the entries and one for their
// description lines, because the lines live in a file of their own and grow at another pace.
inline constexpr RecordField kExpRecordCount{"expRecordCount", 32, 8,
                                             FieldKind::Count};  // ... of qzexp.dta
inline constexpr RecordField kExpDescRecordCount{"expDescRecordCount", 40, 8,
                                                 FieldKind::Count};  // ... of qzedesc1.dta
// Starts where the sixth 8-byte counter ends: 6 x 8 = 48, and 48 + 208 = 256 fills the record.
inline constexpr RecordField kHeaderNotUsed{"", 48, 208, FieldKind::NotUsed};
// The order here is the order in the record. checkLayout below relies on the fields following one
// another without a gap, which is why the unused tail is listed too.
inline constexpr std::array kClientHeaderFields{
    kKeyCount,       kClientRecordCount,  kFeeRecordCount, kFeeDescRecordCount,
    kExpRecordCount, kExpDescRecordCount, kHeaderNotUsed};
// Bytes 8-47, which hold counters in the header of qzclient.key, belong to the NotUsed span here.
// They are thus carried along unchanged and do not appear in changedFields() for this file.
inline constexpr std::array kNameHeaderFields{kKeyCount,
                                              RecordField{"", 8, 248, FieldKind::NotUsed}};
inline constexpr std::size_t kLength = layoutLength(kClientHeaderFields);
// Both headers are checked against the same length because both files use 256-byte records. A
// wrong offset or width in either table stops the build instead of shifting data in the files.
static_assert(kLength == 256 && checkLayout(kClientHeaderFields, kLength) &&
              checkLayout(kNameHeaderFields, kLength));

// An entry (16 bytes at entryOffset(i) of its record).
inline constexpr RecordField kNumberKeyValue{"keyValue", 0, 8,
                                             FieldKind::ClientNumber};          // qzclient.key
// Eight characters, the width of a client's sortName. The two index files differ in how these 8
// bytes are read (number or text), while the position and size of an entry are the same.
inline constexpr RecordField kNameKeyValue{"keyValue", 0, 8, FieldKind::Text};  // qzname.key
inline constexpr RecordField kKeyRecord{"keyRecord", 8, 8, FieldKind::Pointer};
// The offsets are relative to the entry, not to the record. layouts.cpp repeats this table 16
// times, adding 16 bytes for each place, to describe a whole index record.
inline constexpr std::array kNumberEntryFields{kNumberKeyValue, kKeyRecord};
inline constexpr std::array kNameEntryFields{kNameKeyValue, kKeyRecord};
// Taken from the number entry and used for both files; it comes to 8 + 8 = 16 bytes.
inline constexpr std::size_t kEntrySize = layoutLength(kNumberEntryFields);
// 256 / 16 = 16, with no bytes left over, so the 16 entries cover their record fully.
inline constexpr std::size_t kEntriesPerRecord = kLength / kEntrySize;
// The name entry is checked against 16 as well, since the entry size above is derived from the
// number entry alone and would not notice a change in the other.
static_assert(checkLayout(kNumberEntryFields, 16) && checkLayout(kNameEntryFields, 16));

inline constexpr std::size_t kCountWidth = kKeyCount.width;
inline constexpr std::size_t kEntryKey = kNumberKeyValue.offset;
// Position of the pointer inside an entry, to be added to entryOffset(i). For entry 18 that is 16
// + 8 = byte 24 of its record.
inline constexpr std::size_t kEntryRecord = kKeyRecord.offset;
inline constexpr std::size_t kNameKeyWidth = kNameKeyValue.width;
// Record and byte offset of entry i (from 1).
inline constexpr long entryRecord(long i) {
  // Entries count from 1 and the added 1 skips the header: entry 16 gives 31 / 16 + 1 = 2, entry
  // 17 gives 32 / 16 + 1 = 3. An i of 0 would give record 1, the header.
  return (i + 15) / 16 + 1;
}
inline constexpr std::size_t entryOffset(long i) {
  // Entry 16 lies at 16 x 15 = 240 and entry 17 starts again at 0 in the next record. i must be at
  // least 1: for 0 the remainder is -1, and the cast would turn -16 into a huge offset.
  return static_cast<std::size_t>(16 * ((i - 1) % 16));
}
}  // namespace keyfile

// Typed view of record 1 of either index file. For qzname.key keyCount() and its setter are the
// ones that apply, as the other counters lie in bytes that file's table lists as NotUsed. The
// setters change the record in memory and do not adjust one another.
class KeyHeader : public Record {
 public:
  KeyHeader() : Record(keyfile::kLength) {}
  // Takes over the bytes of a record already read. Nothing in this constructor checks which file
  // the record came from, so choosing the class that fits is up to the caller; the same holds for
  // the other record classes below.
  explicit KeyHeader(Record r) : Record(std::move(r)) {}
  long keyCount() const { return countField<keyfile::kKeyCount>(); }
  long clientRecordCount() const { return countField<keyfile::kClientRecordCount>(); }
  long feeRecordCount() const { return countField<keyfile::kFeeRecordCount>(); }
  long feeDescRecordCount() const { return countField<keyfile::kFeeDescRecordCount>(); }
  long expRecordCount() const { return countField<keyfile::kExpRecordCount>(); }
  long expDescRecordCount() const { return countField<keyfile::kExpDescRecordCount>(); }
  void setKeyCount(long v) { set<keyfile::kKeyCount>(v); }
  void setClientRecordCount(long v) { set<keyfile::kClientRecordCount>(v); }
  void setFeeRecordCount(long v) { set<keyfile::kFeeRecordCount>(v); }
  void setFeeDescRecordCount(long v) { set<keyfile::kFeeDescRecordCount>(v); }
  void setExpRecordCount(long v) { set<keyfile::kExpRecordCount>(v); }
  void setExpDescRecordCount(long v) { set<keyfile::kExpDescRecordCount>(v); }

 private:
  // The field is a template argument, so its offset, width and kind are fixed at compile time and
  // get() can pick the value type from them. Eight digits reach at most 99999999, which fits a
  // long even where it has 32 bits.
  template <const RecordField& F>
  long countField() const {
    return static_cast<long>(get<F>());
  }
};

// ---------------------------------------------------------------------------------
// "qzclient.dta": one 710-byte record per client.
namespace client {
inline constexpr RecordField kClientNumber{"clientNumber", 0, 8, FieldKind::ClientNumber};
inline constexpr RecordField kClientName{"clientName", 8, 50, FieldKind::Text};
// As wide as the key of qzname.key. Since it gives the order of the name chain, a new value can
// move the client in that chain: nameNext and namePrev, here and in the neighbours, then have to
// follow.
inline constexpr RecordField kSortName{"sortName", 58, 8,
                                       FieldKind::Text};  // order of the name chain
// Fills the gap up to reDescription: 66 + 175 = 241. The numbers in the kNotUsed names are the
// offsets where the spans begin.
inline constexpr RecordField kNotUsed66{"", 66, 175, FieldKind::NotUsed};
inline constexpr RecordField kReDescription{"reDescription", 241, 50, FieldKind::Text};
inline constexpr RecordField kNotUsed291{"", 291, 120, FieldKind::NotUsed};
inline constexpr RecordField kPrimaryTimekeeper{"primaryTimekeeper", 411, 3,
                                                FieldKind::Count};  // 0 = none
// The three timekeeper fields have one shape, a count of 3 characters, so a client can refer to
// timekeepers up to 999. The same width is used for the number in a fee entry and in the initials
// index.
inline constexpr RecordField kSecondaryTimekeeper{"secondaryTimekeeper", 414, 3, FieldKind::Count};
inline constexpr RecordField kOriginatingTimekeeper{"originatingTimekeeper", 417, 3,
                                                    FieldKind::Count};
inline constexpr RecordField kNotUsed420{"", 420, 9, FieldKind::NotUsed};
inline constexpr RecordField kClientCategory{"clientCategory", 429, 3, FieldKind::Count};
// Ends at 432 + 89 = 521, exactly where the statement options begin.
inline constexpr RecordField kNotUsed432{"", 432, 89, FieldKind::NotUsed};
// The 23 statement options, 521-545 (see kStatementOptions for their codes).
inline constexpr RecordField kOptProgressBilling{"optProgressBilling", 521, 1, FieldKind::Char};
// The options have to stay next to each other in the table and in the record. kStatementOptions
// further down takes each field between the first option and the last and gives it a code by its
// position.
inline constexpr RecordField kOptCoverStatement{"optCoverStatement", 522, 1, FieldKind::Char};
inline constexpr RecordField kOptBillingFrequency{"optBillingFrequency", 523, 1, FieldKind::Char};
inline constexpr RecordField kOptArchiveTrans{"optArchiveTrans", 524, 1, FieldKind::Char};
inline constexpr RecordField kOptPastDueMessage{"optPastDueMessage", 525, 1, FieldKind::Char};
// The one option wider than a character. It makes the 23 options take 22 + 3 = 25 bytes, and it is
// why option() returns a string and not a char.
inline constexpr RecordField kOptFinanceCharge{"optFinanceCharge", 526, 3, FieldKind::Text};
inline constexpr RecordField kOptPrintInitials{"optPrintInitials", 529, 1, FieldKind::Char};
inline constexpr RecordField kOptFeeTaxCode{"optFeeTaxCode", 530, 1, FieldKind::Char};
inline constexpr RecordField kOptInvoiceOrStatement{"optInvoiceOrStatement", 531, 1,
                                                    FieldKind::Char};
// The tax code options are not adjacent: fees at 530, expenses at 532 and advances at 534, each
// with another option in between. Their offsets must be taken from the fields and not counted on
// from the first.
inline constexpr RecordField kOptExpenseTaxCode{"optExpenseTaxCode", 532, 1, FieldKind::Char};
inline constexpr RecordField kOptPaymentAllocation{"optPaymentAllocation", 533, 1, FieldKind::Char};
inline constexpr RecordField kOptAdvanceTaxCode{"optAdvanceTaxCode", 534, 1, FieldKind::Char};
inline constexpr RecordField kOptPrintFeeDates{"optPrintFeeDates", 535, 1, FieldKind::Char};
inline constexpr RecordField kOptCombineFiles{"optCombineFiles", 536, 1, FieldKind::Char};
inline constexpr RecordField kOptBillable{"optBillable", 537, 1, FieldKind::Char};
inline constexpr RecordField kOptTrustIntegration{"optTrustIntegration", 538, 1, FieldKind::Char};
inline constexpr RecordField kOptBillTo{"optBillTo", 539, 1, FieldKind::Char};
inline constexpr RecordField kOptFeeFormat{"optFeeFormat", 540, 1, FieldKind::Char};
inline constexpr RecordField kOptFeeSubtotalFormat{"optFeeSubtotalFormat", 541, 1, FieldKind::Char};
inline constexpr RecordField kOptParagraphFormat{"optParagraphFormat", 542, 1, FieldKind::Char};
inline constexpr RecordField kOptFeeRecap{"optFeeRecap", 543, 1, FieldKind::Char};
inline constexpr RecordField kOptExpenseFormat{"optExpenseFormat", 544, 1, FieldKind::Char};
inline constexpr RecordField kOptAdvanceFormat{"optAdvanceFormat", 545, 1, FieldKind::Char};
// Follows the last option directly; 546 + 32 = 578 is where the update mark starts.
inline constexpr RecordField kNotUsed546{"", 546, 32, FieldKind::NotUsed};
// Six characters, just enough for the word "UPDATE".
inline constexpr RecordField kStatementUpdateMark{"statementUpdateMark", 578, 6,
                                                  FieldKind::Text};  // "UPDATE" or blank
// Clients are linked in two separate chains, one by number and one by name, each in both
// directions. Adding or removing a client therefore concerns four pointers in its own record and
// the facing pointers of its neighbours in each chain.
inline constexpr RecordField kNumberNext{"numberNext", 584, 8, FieldKind::Pointer};
inline constexpr RecordField kNumberPrev{"numberPrev", 592, 8, FieldKind::Pointer};
inline constexpr RecordField kNameNext{"nameNext", 600, 8, FieldKind::Pointer};
inline constexpr RecordField kNamePrev{"namePrev", 608, 8, FieldKind::Pointer};
inline constexpr RecordField kFirstFee{"firstFee", 616, 8, FieldKind::Pointer};  // in qzfee.dta
// Fee entries link forward only, through nextFee. With the last one known here, an entry can be
// added at the end without walking the chain from firstFee.
inline constexpr RecordField kLastFee{"lastFee", 624, 8, FieldKind::Pointer};
inline constexpr RecordField kFirstCost{"firstCost", 632, 8, FieldKind::Pointer};  // in qzexp.dta
// Serves the cost chain as lastFee serves the fees. That chain holds the client's unposted
// payments too, since costs and payments share qzexp.dta.
inline constexpr RecordField kLastCost{"lastCost", 640, 8, FieldKind::Pointer};
// Five characters, so the count can reach 99999. The transfer list keeps its references in the
// same width.
inline constexpr RecordField kFeeCount{"feeCount", 648, 5, FieldKind::Count};
inline constexpr RecordField kCostCount{"costCount", 653, 5, FieldKind::Count};
// Pointers into qzpymt.dta (record p + 1 holds pointer p).
inline constexpr RecordField kFirstAllocationRecord{"firstAllocationRecord", 658, 8,
                                                    FieldKind::Pointer};
// Like firstAllocationRecord this is a pointer p and not a record number; pymt::kPointerBias has
// to be added before the record is read.
inline constexpr RecordField kLastAllocationRecord{"lastAllocationRecord", 666, 8,
                                                   FieldKind::Pointer};
// There is no matching last pointer in this record. The ledger entries themselves carry prevLedger
// and so can be followed both ways.
inline constexpr RecordField kFirstLedger{"firstLedger", 674, 8,
                                          FieldKind::Pointer};  // in qzledger.dta
// The last span, 682 + 28 = 710. It is part of the table so that the record length follows from
// the table and the bytes are written back as they were read.
inline constexpr RecordField kNotUsed682{"", 682, 28, FieldKind::NotUsed};

// Each byte of the record belongs to exactly one field here. To give a meaning to bytes of a
// NotUsed span, split the span so that the offsets still join up; changedFields() then starts to
// report the new field.
inline constexpr std::array kFields{kClientNumber,
                                    kClientName,
                                    kSortName,
                                    kNotUsed66,
                                    kReDescription,
                                    kNotUsed291,
                                    kPrimaryTimekeeper,
                                    kSecondaryTimekeeper,
                                    kOriginatingTimekeeper,
                                    kNotUsed420,
                                    kClientCategory,
                                    kNotUsed432,
                                    kOptProgressBilling,
                                    kOptCoverStatement,
                                    kOptBillingFrequency,
                                    kOptArchiveTrans,
                                    kOptPastDueMessage,
                                    kOptFinanceCharge,
                                    kOptPrintInitials,
                                    kOptFeeTaxCode,
                                    kOptInvoiceOrStatement,
                                    kOptExpenseTaxCode,
                                    kOptPaymentAllocation,
                                    kOptAdvanceTaxCode,
                                    kOptPrintFeeDates,
                                    kOptCombineFiles,
                                    kOptBillable,
                                    kOptTrustIntegration,
                                    kOptBillTo,
                                    kOptFeeFormat,
                                    kOptFeeSubtotalFormat,
                                    kOptParagraphFormat,
                                    kOptFeeRecap,
                                    kOptExpenseFormat,
                                    kOptAdvanceFormat,
                                    kNotUsed546,
                                    kStatementUpdateMark,
                                    kNumberNext,
                                    kNumberPrev,
                                    kNameNext,
                                    kNamePrev,
                                    kFirstFee,
                                    kLastFee,
                                    kFirstCost,
                                    kLastCost,
                                    kFeeCount,
                                    kCostCount,
                                    kFirstAllocationRecord,
                                    kLastAllocationRecord,
                                    kFirstLedger,
                                    kNotUsed682};
inline constexpr std::size_t kLength = layoutLength(kFields);
// The length derived from the table is compared with the written number, so a field added or
// widened by mistake fails here even if the offsets after it were adjusted to match.
static_assert(kLength == 710 && checkLayout(kFields, kLength));

inline constexpr std::size_t kClientNameWidth = kClientName.width;
inline constexpr std::size_t kSortNameWidth = kSortName.width;
inline constexpr std::size_t kReDescriptionWidth = kReDescription.width;
// Taken from the primary timekeeper; the secondary and originating fields have the same 3
// characters.
inline constexpr std::size_t kTimekeeperWidth = kPrimaryTimekeeper.width;
inline constexpr std::size_t kCategoryWidth = kClientCategory.width;
// A byte offset, 521. It shares its name with the array korva::kStatementOptions below, so inside
// namespace client the plain name means this number and outside it means the array.
inline constexpr std::size_t kStatementOptions = kOptProgressBilling.offset;
// From the first option to the end of the last: 546 - 521 = 25 bytes.
inline constexpr std::size_t kStatementOptionsWidth = kOptAdvanceFormat.end() - kStatementOptions;
inline constexpr std::size_t kStatementUpdateMarkWidth = kStatementUpdateMark.width;
// Taken from feeCount; costCount has the same 5 characters.
inline constexpr std::size_t kChainCountWidth = kFeeCount.width;
}  // namespace client

// The 23 statement options at client offsets 521-545, in record order.
struct StatementOption {
  const char* code;   // option code used to list and edit it ("PB", "CS" ...)
  const char* field;  // layout name
  // Counted from the start of the client record, not from the start of the options, so option()
  // can pass it on to text() as it is.
  std::size_t offset;
  // 1, except for the finance charge option with 3.
  std::size_t width;
};
inline constexpr std::size_t kStatementOptionCount = 23;
// Built by the compiler from client::kFields, so the offsets and widths are written down once. If
// the span came to hold more options than kStatementOptionCount, the loop would index past the end
// of codes, which is an error in a constant expression and stops the build.
inline constexpr std::array<StatementOption, kStatementOptionCount> kStatementOptions = [] {
  // Matched to the fields by position alone: codes[0] goes to optProgressBilling, codes[5] to
  // optFinanceCharge. An option inserted in the record needs its code inserted at the same place,
  // or each later code would name the wrong field.
  constexpr std::array<const char*, kStatementOptionCount> codes{
      "PB", "CS", "BF", "AT", "PD", "FC", "PI", "FT", "SI", "ET", "PA", "AT",
      "FD", "CC", "BN", "TI", "BT", "FF", "SF", "FP", "FR", "EF", "AF"};
  std::array<StatementOption, kStatementOptionCount> out{};
  std::size_t i = 0;
  for (const RecordField& f : client::kFields) {
    // Skips what lies outside bytes 521-545. The span before the options starts at 432 and fails
    // the first test; the one after them ends at 578 and fails the second.
    if (f.offset < client::kStatementOptions ||
        f.end() > client::kStatementOptions + client::kStatementOptionsWidth)
      continue;
    out[i] = {codes[i], f.name, f.offset, f.width};
    // Advances for options and not for skipped fields, so i is the place among the options and not
    // the place in the client table.
    ++i;
  }
  return out;
}();

// Typed access to one client record and starting point of the client's chains: fees, costs,
// allocation totals and ledger. The accessors work on this record's bytes alone; following a
// pointer, and keeping the first, last and count fields in step with the chained files, is the
// work of the code that uses it.
class ClientRecord : public Record {
 public:
  ClientRecord() : Record(client::kLength) {}
  explicit ClientRecord(Record r) : Record(std::move(r)) {}

  long long clientNumber() const { return get<client::kClientNumber>(); }
  // Takes the number with its point removed, in the client decimals in use: with 2 decimals client
  // 123.01 is passed as 12301. The record does not store how many decimals were meant.
  void setClientNumber(long long v) { set<client::kClientNumber>(v); }
  std::string clientName() const { return get<client::kClientName>(); }
  void setClientName(std::string_view v) { set<client::kClientName>(v); }
  std::string sortName() const { return get<client::kSortName>(); }
  // Changes the text alone. The links of the name chain and the entry in qzname.key are separate
  // data.
  void setSortName(std::string_view v) { set<client::kSortName>(v); }
  std::string reDescription() const { return get<client::kReDescription>(); }
  void setReDescription(std::string_view v) { set<client::kReDescription>(v); }

  // The value is a timekeeper number and so also the record number in qzempl.dta, where record n
  // is timekeeper n. 0 has no record there and has to be tested before the lookup.
  int primaryTimekeeper() const { return count3<client::kPrimaryTimekeeper>(); }
  int secondaryTimekeeper() const { return count3<client::kSecondaryTimekeeper>(); }
  int originatingTimekeeper() const { return count3<client::kOriginatingTimekeeper>(); }
  int clientCategory() const { return count3<client::kClientCategory>(); }
  void setPrimaryTimekeeper(int v) { set<client::kPrimaryTimekeeper>(v); }
  void setSecondaryTimekeeper(int v) { set<client::kSecondaryTimekeeper>(v); }
  void setOriginatingTimekeeper(int v) { set<client::kOriginatingTimekeeper>(v); }
  void setClientCategory(int v) { set<client::kClientCategory>(v); }

  // Statement option i (0-based index into kStatementOptions) as its text.
  std::string option(std::size_t i) const;
  // Stores the value in the width of that option, 3 characters for the finance charge and 1 for
  // the others. The index is the one option() uses, so both refer to the same bytes.
  void setOption(std::size_t i, std::string_view v);
  // The named getters read the same bytes as option(i): optProgressBilling() is the character of
  // option(0). There are no named setters for the options; they are changed through setOption().
  char optProgressBilling() const { return get<client::kOptProgressBilling>(); }
  char optCoverStatement() const { return get<client::kOptCoverStatement>(); }
  char optBillingFrequency() const { return get<client::kOptBillingFrequency>(); }
  char optArchiveTrans() const { return get<client::kOptArchiveTrans>(); }
  char optPastDueMessage() const { return get<client::kOptPastDueMessage>(); }
  // Returns a string where the other option getters return a char, because the field is a Text of
  // 3 characters.
  std::string optFinanceCharge() const { return get<client::kOptFinanceCharge>(); }
  char optPrintInitials() const { return get<client::kOptPrintInitials>(); }
  char optFeeTaxCode() const { return get<client::kOptFeeTaxCode>(); }
  char optInvoiceOrStatement() const { return get<client::kOptInvoiceOrStatement>(); }
  char optExpenseTaxCode() const { return get<client::kOptExpenseTaxCode>(); }
  char optPaymentAllocation() const { return get<client::kOptPaymentAllocation>(); }
  char optAdvanceTaxCode() const { return get<client::kOptAdvanceTaxCode>(); }
  char optPrintFeeDates() const { return get<client::kOptPrintFeeDates>(); }
  char optCombineFiles() const { return get<client::kOptCombineFiles>(); }
  char optBillable() const { return get<client::kOptBillable>(); }
  char optTrustIntegration() const { return get<client::kOptTrustIntegration>(); }
  char optBillTo() const { return get<client::kOptBillTo>(); }
  char optFeeFormat() const { return get<client::kOptFeeFormat>(); }
  char optFeeSubtotalFormat() const { return get<client::kOptFeeSubtotalFormat>(); }
  char optParagraphFormat() const { return get<client::kOptParagraphFormat>(); }
  char optFeeRecap() const { return get<client::kOptFeeRecap>(); }
  char optExpenseFormat() const { return get<client::kOptExpenseFormat>(); }
  char optAdvanceFormat() const { return get<client::kOptAdvanceFormat>(); }

  std::string statementUpdateMark() const { return get<client::kStatementUpdateMark>(); }
  void setStatementUpdateMark(std::string_view v) { set<client::kStatementUpdateMark>(v); }

  // The links hold record numbers, stored as 8-byte pointers. A stored value that is no record
  // number is reported as damaged data when it is read.
  long numberNext() const { return get<client::kNumberNext>(); }
  long numberPrev() const { return get<client::kNumberPrev>(); }
  long nameNext() const { return get<client::kNameNext>(); }
  long namePrev() const { return get<client::kNamePrev>(); }
  long firstFee() const { return get<client::kFirstFee>(); }
  long lastFee() const { return get<client::kLastFee>(); }
  long firstCost() const { return get<client::kFirstCost>(); }
  long lastCost() const { return get<client::kLastCost>(); }
  // The cast narrows the wider integer of a count to long; a count of 5 characters cannot lose
  // anything by it.
  long feeCount() const { return static_cast<long>(get<client::kFeeCount>()); }
  long costCount() const { return static_cast<long>(get<client::kCostCount>()); }
  // A pointer into qzpymt.dta: the value 1 means record 2 there, because record 1 is that file's
  // header.
  long firstAllocationRecord() const { return get<client::kFirstAllocationRecord>(); }
  long lastAllocationRecord() const { return get<client::kLastAllocationRecord>(); }
  long firstLedger() const { return get<client::kFirstLedger>(); }
  void setNumberNext(long v) { set<client::kNumberNext>(v); }
  // Sets one direction of one link. To put client B between A and C, B gets its own pair, A's
  // numberNext becomes B and C's numberPrev becomes B; leaving one out makes the chain differ by
  // direction.
  void setNumberPrev(long v) { set<client::kNumberPrev>(v); }
  void setNameNext(long v) { set<client::kNameNext>(v); }
  void setNamePrev(long v) { set<client::kNamePrev>(v); }
  void setFirstFee(long v) { set<client::kFirstFee>(v); }
  // Does not touch firstFee or feeCount. For the first fee of a client both ends refer to the same
  // entry, for a later one the end moves and the previous last entry gets its nextFee.
  void setLastFee(long v) { set<client::kLastFee>(v); }
  void setFirstCost(long v) { set<client::kFirstCost>(v); }
  void setLastCost(long v) { set<client::kLastCost>(v); }
  // The number of entries is stored apart from the chain, so it has to be set together with the
  // links or the two will disagree.
  void setFeeCount(long v) { set<client::kFeeCount>(v); }
  void setCostCount(long v) { set<client::kCostCount>(v); }
  void setFirstAllocationRecord(long v) { set<client::kFirstAllocationRecord>(v); }
  void setLastAllocationRecord(long v) { set<client::kLastAllocationRecord>(v); }
  void setFirstLedger(long v) { set<client::kFirstLedger>(v); }

 private:
  // Converts the counts of 3 characters to int; the largest, 999, fits easily.
  template <const RecordField& F>
  int count3() const {
    return static_cast<int>(get<F>());
  }
};

// ---------------------------------------------------------------------------------
// "qzfee.dta": fee (time) entries, 74 bytes, chained per client.
namespace fee {
inline constexpr RecordField kClientNumber{"clientNumber", 0, 8, FieldKind::ClientNumber};
inline constexpr RecordField kTimekeeperNumber{"timekeeperNumber", 8, 3,
                                               FieldKind::Count};  // may carry leading zeros
// Six characters of text, as in the other files. The getter returns them as a string and does no
// date arithmetic.
inline constexpr RecordField kEntryDate{"entryDate", 11, 6, FieldKind::Date};
inline constexpr RecordField kBillCode{"billCode", 17, 1,
                                       FieldKind::Char};  // "1"/"2": not work in process
inline constexpr RecordField kRcCode{"rcCode", 18, 1, FieldKind::Char};
// Three characters, which covers the transaction codes 1-999; the code is also the record number
// in qztcode.dta.
inline constexpr RecordField kTransCode{"transCode", 19, 3, FieldKind::Count};
inline constexpr RecordField kFeeKind{"feeKind", 22, 1,
                                      FieldKind::Char};  // "6" progress fee; "0", "5"
// Whole hundredths of an hour, so one and a half hours are 150. Keeping both hours and rate as
// integers lets standardValue() work without rounding errors on the way.
inline constexpr RecordField kHours{"hours", 23, 8, FieldKind::Amount};
// Stored by itself next to hours and rate. It may differ from standardValue(), and nothing in the
// record recomputes it when one of the two is changed.
inline constexpr RecordField kAmount{"amount", 31, 8, FieldKind::Amount};
inline constexpr RecordField kEntryStatus{"entryStatus", 39, 1, FieldKind::Char};  // "D" billed
inline constexpr RecordField kTCode{"tCode", 40, 1, FieldKind::Char};
inline constexpr RecordField kRate{"rate", 41, 8, FieldKind::Amount};  // hundredths per hour
inline constexpr RecordField kFeeCategory{"feeCategory", 49, 3, FieldKind::Count};
// The chain has no way back. To take an entry out, the entry before it must be known, because that
// is the one whose nextFee changes.
inline constexpr RecordField kNextFee{"nextFee", 52, 8, FieldKind::Pointer};
// First line of the entry's text; the lines are DescriptionLine records that go on through
// descNext.
inline constexpr RecordField kFirstFeeDesc{"firstFeeDesc", 60, 8,
                                           FieldKind::Pointer};  // in qzfdesc1.dta
// A pointer in 4 bytes where the others take 8, hence its own kind: it has to be read with
// singlePointer(), as the 8-byte decoding would run into the flag after it.
inline constexpr RecordField kTransferClientRecord{"transferClientRecord", 68, 4,
                                                   FieldKind::SinglePointer};  // in qzclient.dta
inline constexpr RecordField kTransferredFlag{"transferredFlag", 72, 1,
                                              FieldKind::Char};  // "Y" transferred away
// One byte, which brings the record to 73 + 1 = 74.
inline constexpr RecordField kNotUsed73{"", 73, 1, FieldKind::NotUsed};
// Listed in record order across the rows, not down the columns.
inline constexpr std::array kFields{
    kClientNumber,    kTimekeeperNumber, kEntryDate,    kBillCode,
    kRcCode,          kTransCode,        kFeeKind,      kHours,
    kAmount,          kEntryStatus,      kTCode,        kRate,
    kFeeCategory,     kNextFee,          kFirstFeeDesc, kTransferClientRecord,
    kTransferredFlag, kNotUsed73};
inline constexpr std::size_t kLength = layoutLength(kFields);
// 74 is the size of a record in the file. A change here would shift each record after the first,
// so it is fixed at compile time.
static_assert(kLength == 74 && checkLayout(kFields, kLength));
}  // namespace fee

// One fee entry of a client. The numbers come out as whole hundredths and the codes as single
// characters, so a code has to be compared with '1' and not with 1. The links are plain values:
// nextFee() leads to the next entry of the client and firstFeeDesc() to the text.
class FeeRecord : public Record {
 public:
  FeeRecord() : Record(fee::kLength) {}
  explicit FeeRecord(Record r) : Record(std::move(r)) {}

  long long clientNumber() const { return get<fee::kClientNumber>(); }
  void setClientNumber(long long v) { set<fee::kClientNumber>(v); }
  int timekeeperNumber() const { return static_cast<int>(get<fee::kTimekeeperNumber>()); }
  // Writes a count of 3 characters, so numbers above 999 have no place in the field.
  void setTimekeeperNumber(int v) { set<fee::kTimekeeperNumber>(v); }
  std::string entryDate() const { return get<fee::kEntryDate>(); }
  void setEntryDate(std::string_view v) { set<fee::kEntryDate>(v); }
  char billCode() const { return get<fee::kBillCode>(); }
  void setBillCode(char c) { set<fee::kBillCode>(c); }
  char rcCode() const { return get<fee::kRcCode>(); }
  void setRcCode(char c) { set<fee::kRcCode>(c); }
  int transCode() const { return static_cast<int>(get<fee::kTransCode>()); }
  void setTransCode(int v) { set<fee::kTransCode>(v); }
  char feeKind() const { return get<fee::kFeeKind>(); }
  void setFeeKind(char c) { set<fee::kFeeKind>(c); }
  long long hours() const { return get<fee::kHours>(); }
  // hours, rate and amount are set one by one. A caller who wants the amount to follow can take it
  // from standardValue() after setting the other two.
  void setHours(long long v) { set<fee::kHours>(v); }
  long long amount() const { return get<fee::kAmount>(); }
  void setAmount(long long v) { set<fee::kAmount>(v); }
  char entryStatus() const { return get<fee::kEntryStatus>(); }
  // 'D' marks the entry as billed; the entry stays in the chain, as the links are not touched.
  void setEntryStatus(char c) { set<fee::kEntryStatus>(c); }
  char tCode() const { return get<fee::kTCode>(); }
  void setTCode(char c) { set<fee::kTCode>(c); }
  long long rate() const { return get<fee::kRate>(); }
  void setRate(long long v) { set<fee::kRate>(v); }
  int feeCategory() const { return static_cast<int>(get<fee::kFeeCategory>()); }
  void setFeeCategory(int v) { set<fee::kFeeCategory>(v); }
  long nextFee() const { return get<fee::kNextFee>(); }
  void setNextFee(long v) { set<fee::kNextFee>(v); }
  long firstFeeDesc() const { return get<fee::kFirstFeeDesc>(); }
  void setFirstFeeDesc(long v) { set<fee::kFirstFeeDesc>(v); }
  // Reads the 4-byte field; which of the two pointer encodings applies follows from the field's
  // kind, so the call looks the same as for nextFee().
  long transferClientRecord() const { return get<fee::kTransferClientRecord>(); }
  void setTransferClientRecord(long v) { set<fee::kTransferClientRecord>(v); }
  char transferredFlag() const { return get<fee::kTransferredFlag>(); }
  void setTransferredFlag(char c) { set<fee::kTransferredFlag>(c); }
  // Standard value of the entry: INT(rate x hours / 100 + 0.5), in exact integers.
  long long standardValue() const;
};

// ---------------------------------------------------------------------------------
// "qzexp.dta": costs (expenses, advances) and unposted payments, 65 bytes.
namespace cost {
inline constexpr RecordField kClientNumber{"clientNumber", 0, 8, FieldKind::ClientNumber};
inline constexpr RecordField kEntryDate{"entryDate", 8, 6, FieldKind::Date};
// At byte 14 and not 17 as in a fee entry, because a cost has no timekeeper number: 8 + 6 = 14,
// against 8 + 3 + 6 = 17. The two layouts resemble each other but their offsets must not be mixed.
inline constexpr RecordField kBillCode{"billCode", 14, 1,
                                       FieldKind::Char};  // "1"/"2": not work in process
inline constexpr RecordField kRcCode{"rcCode", 15, 1, FieldKind::Char};
inline constexpr RecordField kTransCode{"transCode", 16, 3, FieldKind::Count};
// "1" regular, "2" fee, "3" cost payment; anything else a cost.
inline constexpr RecordField kEntryKind{"entryKind", 19, 1, FieldKind::Char};
// The amount of a cost, or of a payment when entryKind is "1", "2" or "3".
inline constexpr RecordField kAmount{"amount", 20, 8, FieldKind::Amount};
inline constexpr RecordField kEntryStatus{"entryStatus", 28, 1,
                                          FieldKind::Char};  // "D" billed/posted; "P", "U" live
inline constexpr RecordField kTCode{"tCode", 29, 1, FieldKind::Char};
// Links a client's costs and unposted payments in one chain. Code that adds up costs has to leave
// out the entries for which isPayment() is true.
inline constexpr RecordField kNextCost{"nextCost", 30, 8, FieldKind::Pointer};
inline constexpr RecordField kFirstCostDesc{"firstCostDesc", 38, 8,
                                            FieldKind::Pointer};  // in qzedesc1.dta
inline constexpr RecordField kTransferClientRecord{"transferClientRecord", 46, 4,
                                                   FieldKind::SinglePointer};
inline constexpr RecordField kTransferredFlag{"transferredFlag", 50, 1, FieldKind::Char};
// Four characters, the width of statementNumber in a bill of the ledger, so each statement number
// can be referred to.
inline constexpr RecordField kApplyToStatement{"applyToStatement", 51, 4,
                                               FieldKind::Count};  // payment: statement, 0 = none
inline constexpr RecordField kCostType{"costType", 55, 1,
                                       FieldKind::Char};  // "E" expense, else advance
inline constexpr RecordField kNotUsed56{"", 56, 1, FieldKind::NotUsed};
// Stands at the end of the record, after the one unused byte, and apart from amount at 20; 57 + 8
// = 65 ends the record.
inline constexpr RecordField kBaseAmount{"baseAmount", 57, 8,
                                         FieldKind::Amount};  // standard amount of the cost
// Covers the 65 bytes in order. Payments use the same table as costs, unlike in the ledger, where
// the kind of entry selects the table.
inline constexpr std::array kFields{kClientNumber,    kEntryDate,        kBillCode,
                                    kRcCode,          kTransCode,        kEntryKind,
                                    kAmount,          kEntryStatus,      kTCode,
                                    kNextCost,        kFirstCostDesc,    kTransferClientRecord,
                                    kTransferredFlag, kApplyToStatement, kCostType,
                                    kNotUsed56,       kBaseAmount};
inline constexpr std::size_t kLength = layoutLength(kFields);
static_assert(kLength == 65 && checkLayout(kFields, kLength));
}  // namespace cost

// One entry of the cost chain, either a cost or a payment not yet posted. isPayment() tells them
// apart and should come first: applyToStatement() has a meaning for payments, costType() and
// baseAmount() for costs.
class CostRecord : public Record {
 public:
  CostRecord() : Record(cost::kLength) {}
  explicit CostRecord(Record r) : Record(std::move(r)) {}

  long long clientNumber() const { return get<cost::kClientNumber>(); }
  void setClientNumber(long long v) { set<cost::kClientNumber>(v); }
  std::string entryDate() const { return get<cost::kEntryDate>(); }
  void setEntryDate(std::string_view v) { set<cost::kEntryDate>(v); }
  char billCode() const { return get<cost::kBillCode>(); }
  void setBillCode(char c) { set<cost::kBillCode>(c); }
  char rcCode() const { return get<cost::kRcCode>(); }
  void setRcCode(char c) { set<cost::kRcCode>(c); }
  int transCode() const { return static_cast<int>(get<cost::kTransCode>()); }
  void setTransCode(int v) { set<cost::kTransCode>(v); }
  char entryKind() const { return get<cost::kEntryKind>(); }
  void setEntryKind(char c) { set<cost::kEntryKind>(c); }
  // "1", "2" or "3": a payment rather than a cost.
  bool isPayment() const {
    // Read once into a character and compared with digits as text. A blank, a zero byte or an
    // unknown code ends in false and is treated as a cost.
    char k = entryKind();
    return k == '1' || k == '2' || k == '3';
  }
  long long amount() const { return get<cost::kAmount>(); }
  void setAmount(long long v) { set<cost::kAmount>(v); }
  char entryStatus() const { return get<cost::kEntryStatus>(); }
  void setEntryStatus(char c) { set<cost::kEntryStatus>(c); }
  char tCode() const { return get<cost::kTCode>(); }
  void setTCode(char c) { set<cost::kTCode>(c); }
  long nextCost() const { return get<cost::kNextCost>(); }
  void setNextCost(long v) { set<cost::kNextCost>(v); }
  long firstCostDesc() const { return get<cost::kFirstCostDesc>(); }
  void setFirstCostDesc(long v) { set<cost::kFirstCostDesc>(v); }
  long transferClientRecord() const { return get<cost::kTransferClientRecord>(); }
  void setTransferClientRecord(long v) { set<cost::kTransferClientRecord>(v); }
  char transferredFlag() const { return get<cost::kTransferredFlag>(); }
  void setTransferredFlag(char c) { set<cost::kTransferredFlag>(c); }
  // 0 means that no statement was named, so it should be tested before a bill is looked up.
  long applyToStatement() const { return static_cast<long>(get<cost::kApplyToStatement>()); }
  void setApplyToStatement(long v) { set<cost::kApplyToStatement>(v); }
  // Compare with 'E' to find expenses and take anything else as an advance; testing for one
  // particular advance letter would miss entries that hold another value.
  char costType() const { return get<cost::kCostType>(); }
  void setCostType(char c) { set<cost::kCostType>(c); }
  long long baseAmount() const { return get<cost::kBaseAmount>(); }
  void setBaseAmount(long long v) { set<cost::kBaseAmount>(v); }
};

// ---------------------------------------------------------------------------------
// "qzledger.dta": the accounts receivable ledger, 234 bytes. Byte 33 tells the
// kind: "R", "F", "C" = payment entry, "W" = adjustment entry, else a bill (whose
// bytes 33-48 are two MBF doubles with a zero low byte for whole numbers). Each kind
// has its own table over the same 234 bytes; the first 15 bytes and the two chain
// pointers are common to all three. The per-station work copy "qzledgNN.dta" has the
// same layout.
namespace ledger {
// Common.
inline constexpr RecordField kClientNumber{"clientNumber", 0, 8, FieldKind::ClientNumber};
// Lies in the 15 bytes common to the three kinds, so an entry's status can be read before its kind
// is known.
inline constexpr RecordField kLedgerStatus{"ledgerStatus", 8, 1,
                                           FieldKind::Char};  // "P" posted, "D" deleted, "W" work
inline constexpr RecordField kLedgerDate{"ledgerDate", 9, 6, FieldKind::Date};
// The two links are at the same place in the three layouts. The chain can thus be walked in both
// directions without looking at byte 33.
inline constexpr RecordField kNextLedger{"nextLedger", 210, 8, FieldKind::Pointer};
inline constexpr RecordField kPrevLedger{"prevLedger", 218, 8, FieldKind::Pointer};
// Bill.
inline constexpr RecordField kStatementNumber{"statementNumber", 15, 4, FieldKind::Count};
inline constexpr RecordField kLastPaymentDate{"lastPaymentDate", 19, 6, FieldKind::Date};
inline constexpr RecordField kLastPaymentAmount{"lastPaymentAmount", 25, 8, FieldKind::Amount};
// Its first byte is byte 33, the one that tells the kind of entry. MBF stores the low mantissa
// byte first and it is zero for modest whole numbers, so a bill does not look like "R", "F", "C"
// or "W". Storing other values here could change what the entry is taken for.
inline constexpr RecordField kUnnamed33{"unnamed33", 33, 8, FieldKind::Number};
inline constexpr RecordField kUnnamed41{"unnamed41", 41, 8, FieldKind::Number};
// Fees, expenses and advances, their taxes and the finance charge each have two fields: what was
// billed and, right after it, what is still due. The due fields are the ones fullyPaid() tests.
inline constexpr RecordField kFeesBilled{"feesBilled", 49, 8, FieldKind::Amount};
inline constexpr RecordField kFeesDue{"feesDue", 57, 8, FieldKind::Amount};
// The unnamed fields are numbers and not NotUsed spans, so a change in them is reported by
// changedFields(), as a number without decimals.
inline constexpr RecordField kUnnamed65{"unnamed65", 65, 8, FieldKind::Number};
inline constexpr RecordField kUnnamed73{"unnamed73", 73, 8, FieldKind::Number};
inline constexpr RecordField kUnnamed81{"unnamed81", 81, 8, FieldKind::Number};
inline constexpr RecordField kExpensesBilled{"expensesBilled", 89, 8, FieldKind::Amount};
inline constexpr RecordField kExpensesDue{"expensesDue", 97, 8, FieldKind::Amount};
inline constexpr RecordField kUnnamed105{"unnamed105", 105, 8, FieldKind::Number};
inline constexpr RecordField kUnnamed113{"unnamed113", 113, 8, FieldKind::Number};
inline constexpr RecordField kUnnamed121{"unnamed121", 121, 8, FieldKind::Number};
inline constexpr RecordField kAdvancesBilled{"advancesBilled", 129, 8, FieldKind::Amount};
inline constexpr RecordField kAdvancesDue{"advancesDue", 137, 8, FieldKind::Amount};
inline constexpr RecordField kUnnamed145{"unnamed145", 145, 8, FieldKind::Number};
inline constexpr RecordField kUnnamed153{"unnamed153", 153, 8, FieldKind::Number};
inline constexpr RecordField kUnnamed161{"unnamed161", 161, 8, FieldKind::Number};
// The tax fields are 4-byte singles, while the other amounts are 8-byte doubles. A single has 24
// bits of precision, so it holds whole hundredths exactly up to 16777216, which is 167772.16.
inline constexpr RecordField kFeeTaxBilled{"feeTaxBilled", 169, 4, FieldKind::AmountSingle};
inline constexpr RecordField kFeeTaxDue{"feeTaxDue", 173, 4, FieldKind::AmountSingle};
inline constexpr RecordField kExpenseTaxBilled{"expenseTaxBilled", 177, 4, FieldKind::AmountSingle};
inline constexpr RecordField kExpenseTaxDue{"expenseTaxDue", 181, 4, FieldKind::AmountSingle};
inline constexpr RecordField kAdvanceTaxBilled{"advanceTaxBilled", 185, 4, FieldKind::AmountSingle};
inline constexpr RecordField kAdvanceTaxDue{"advanceTaxDue", 189, 4, FieldKind::AmountSingle};
// Back to 8 bytes after the six 4-byte tax fields: 169 + 6 x 4 = 193.
inline constexpr RecordField kFinanceChargeBilled{"financeChargeBilled", 193, 8, FieldKind::Amount};
inline constexpr RecordField kFinanceChargeDue{"financeChargeDue", 201, 8, FieldKind::Amount};
inline constexpr RecordField kProgressBill{"progressBill", 209, 1,
                                           FieldKind::Char};  // "P" progress bill
// Payment and adjustment entries.
inline constexpr RecordField kLedgerEntryType{"ledgerEntryType", 33, 1,
                                              FieldKind::Char};  // "R", "F", "C", "W"
// Two characters right after the type: byte 33 is the type, 34 and 35 are the subtype. In a bill
// these bytes are part of unnamed33.
inline constexpr RecordField kLedgerSubtype{"ledgerSubtype", 34, 2,
                                            FieldKind::Text};  // "C": "E"/"A"; "W": category
// Overlaps the first half of a bill's unnamed41, so it can be used for an entry known to be a
// payment.
inline constexpr RecordField kApplyToStatement{"applyToStatement", 41, 4, FieldKind::Count};
// The same bytes as feesBilled of a bill.
inline constexpr RecordField kProgressFeesApplied{"progressFeesApplied", 49, 8, FieldKind::Amount};
inline constexpr RecordField kPaymentAmount{"paymentAmount", 89, 8, FieldKind::Amount};
// Same position as paymentAmount and as expensesBilled of a bill. The separate names let each
// table list the bytes under the name that fits the entry's kind.
inline constexpr RecordField kAdjustmentAmount{"adjustmentAmount", 89, 8,
                                               FieldKind::Amount};  // "W"
// The same bytes as expensesDue of a bill; in an adjustment entry they belong to a NotUsed span.
inline constexpr RecordField kUnappliedAmount{"unappliedAmount", 97, 8, FieldKind::Amount};
// Used by payment entries; the other two tables list these last 8 bytes as NotUsed. 226 + 8 = 234
// ends the record.
inline constexpr RecordField kFirstPaymentAllocation{"firstPaymentAllocation", 226, 8,
                                                     FieldKind::Pointer};  // in qzpymalc.dta

// Also used for any entry whose byte 33 is none of the four known letters, so a record with an
// unexpected type is shown as a bill.
inline constexpr std::array kBillFields{kClientNumber,
                                        kLedgerStatus,
                                        kLedgerDate,
                                        kStatementNumber,
                                        kLastPaymentDate,
                                        kLastPaymentAmount,
                                        kUnnamed33,
                                        kUnnamed41,
                                        kFeesBilled,
                                        kFeesDue,
                                        kUnnamed65,
                                        kUnnamed73,
                                        kUnnamed81,
                                        kExpensesBilled,
                                        kExpensesDue,
                                        kUnnamed105,
                                        kUnnamed113,
                                        kUnnamed121,
                                        kAdvancesBilled,
                                        kAdvancesDue,
                                        kUnnamed145,
                                        kUnnamed153,
                                        kUnnamed161,
                                        kFeeTaxBilled,
                                        kFeeTaxDue,
                                        kExpenseTaxBilled,
                                        kExpenseTaxDue,
                                        kAdvanceTaxBilled,
                                        kAdvanceTaxDue,
                                        kFinanceChargeBilled,
                                        kFinanceChargeDue,
                                        kProgressBill,
                                        kNextLedger,
                                        kPrevLedger,
                                        RecordField{"", 226, 8, FieldKind::NotUsed}};
// The unused spans cover what a bill keeps there: 15 + 18 = 33, 36 + 5 = 41, 45 + 4 = 49, 57 + 32
// = 89 and 105 + 105 = 210. A payment made in a record that once held a bill keeps the old bytes
// in these spans unless they are cleared.
inline constexpr std::array kPaymentFields{kClientNumber,
                                           kLedgerStatus,
                                           kLedgerDate,
                                           RecordField{"", 15, 18, FieldKind::NotUsed},
                                           kLedgerEntryType,
                                           kLedgerSubtype,
                                           RecordField{"", 36, 5, FieldKind::NotUsed},
                                           kApplyToStatement,
                                           RecordField{"", 45, 4, FieldKind::NotUsed},
                                           kProgressFeesApplied,
                                           RecordField{"", 57, 32, FieldKind::NotUsed},
                                           kPaymentAmount,
                                           kUnappliedAmount,
                                           RecordField{"", 105, 105, FieldKind::NotUsed},
                                           kNextLedger,
                                           kPrevLedger,
                                           kFirstPaymentAllocation};
// Between the subtype and the links only the amount is named: 36 + 53 = 89 and 97 + 113 = 210.
// Bytes 41-44 are unused here, so an adjustment lists no statement number to apply to.
inline constexpr std::array kAdjustmentFields{kClientNumber,
                                              kLedgerStatus,
                                              kLedgerDate,
                                              RecordField{"", 15, 18, FieldKind::NotUsed},
                                              kLedgerEntryType,
                                              kLedgerSubtype,
                                              RecordField{"", 36, 53, FieldKind::NotUsed},
                                              kAdjustmentAmount,
                                              RecordField{"", 97, 113, FieldKind::NotUsed},
                                              kNextLedger,
                                              kPrevLedger,
                                              RecordField{"", 226, 8, FieldKind::NotUsed}};
inline constexpr std::size_t kLength = layoutLength(kBillFields);
// The three tables describe the same record and must each end at 234; the length itself is taken
// from the bill's table.
static_assert(kLength == 234 && checkLayout(kBillFields, kLength) &&
              checkLayout(kPaymentFields, kLength) && checkLayout(kAdjustmentFields, kLength));
}  // namespace ledger

// One class for the three kinds of ledger entry. The kind has to be known before most accessors
// are used, because they read fixed offsets whatever the entry is: on a payment, expensesBilled()
// would return the payment amount. Client number, status, date and the two links can be used for
// each kind.
class LedgerRecord : public Record {
 public:
  LedgerRecord() : Record(ledger::kLength) {}
  explicit LedgerRecord(Record r) : Record(std::move(r)) {}

  char ledgerEntryType() const { return get<ledger::kLedgerEntryType>(); }
  // On a record that holds a bill this overwrites the first byte of unnamed33 and turns the entry
  // into another kind, so it belongs before the fields of that kind are filled.
  void setLedgerEntryType(char c) { set<ledger::kLedgerEntryType>(c); }
  // Byte 33 "R", "F" or "C".
  static bool isPaymentType(char t) { return t == 'R' || t == 'F' || t == 'C'; }
  bool isPaymentEntry() const { return isPaymentType(ledgerEntryType()); }
  bool isAdjustmentEntry() const { return ledgerEntryType() == 'W'; }
  // Defined by exclusion, so for any value of byte 33 exactly one of the three tests is true.
  bool isBill() const { return !isPaymentEntry() && !isAdjustmentEntry(); }

  long long clientNumber() const { return get<ledger::kClientNumber>(); }
  void setClientNumber(long long v) { set<ledger::kClientNumber>(v); }
  char ledgerStatus() const { return get<ledger::kLedgerStatus>(); }
  void setLedgerStatus(char c) { set<ledger::kLedgerStatus>(c); }
  std::string ledgerDate() const { return get<ledger::kLedgerDate>(); }
  void setLedgerDate(std::string_view v) { set<ledger::kLedgerDate>(v); }
  // A field of bills: payments and adjustments have unused bytes here and refer to a statement
  // through applyToStatement(), if at all.
  long statementNumber() const { return static_cast<long>(get<ledger::kStatementNumber>()); }
  void setStatementNumber(long v) { set<ledger::kStatementNumber>(v); }
  std::string lastPaymentDate() const { return get<ledger::kLastPaymentDate>(); }
  void setLastPaymentDate(std::string_view v) { set<ledger::kLastPaymentDate>(v); }
  // Together with lastPaymentDate() this is a copy kept in the bill. Posting a payment has to
  // write both if they are to describe the same payment.
  long long lastPaymentAmount() const { return get<ledger::kLastPaymentAmount>(); }
  void setLastPaymentAmount(long long v) { set<ledger::kLastPaymentAmount>(v); }
  std::string ledgerSubtype() const { return get<ledger::kLedgerSubtype>(); }
  void setLedgerSubtype(std::string_view v) { set<ledger::kLedgerSubtype>(v); }
  // Meaningful for payment entries. In a bill the 4 bytes are part of a number, and reading them
  // as count text can end in an error for damaged data.
  long applyToStatement() const { return static_cast<long>(get<ledger::kApplyToStatement>()); }
  void setApplyToStatement(long v) { set<ledger::kApplyToStatement>(v); }

  // Bill view.
  long long feesBilled() const { return get<ledger::kFeesBilled>(); }
  // What is left to pay of feesBilled(). The setters do not relate the two, so a payment is
  // applied by writing the reduced balance.
  long long feesDue() const { return get<ledger::kFeesDue>(); }
  long long expensesBilled() const { return get<ledger::kExpensesBilled>(); }
  long long expensesDue() const { return get<ledger::kExpensesDue>(); }
  long long advancesBilled() const { return get<ledger::kAdvancesBilled>(); }
  long long advancesDue() const { return get<ledger::kAdvancesDue>(); }
  // Returned in whole hundredths like the 8-byte amounts; the smaller encoding shows in the
  // field's kind and not in the type of the result.
  long long feeTaxBilled() const { return get<ledger::kFeeTaxBilled>(); }
  long long feeTaxDue() const { return get<ledger::kFeeTaxDue>(); }
  long long expenseTaxBilled() const { return get<ledger::kExpenseTaxBilled>(); }
  long long expenseTaxDue() const { return get<ledger::kExpenseTaxDue>(); }
  long long advanceTaxBilled() const { return get<ledger::kAdvanceTaxBilled>(); }
  long long advanceTaxDue() const { return get<ledger::kAdvanceTaxDue>(); }
  long long financeChargeBilled() const { return get<ledger::kFinanceChargeBilled>(); }
  long long financeChargeDue() const { return get<ledger::kFinanceChargeDue>(); }
  void setFeesBilled(long long v) { set<ledger::kFeesBilled>(v); }
  void setFeesDue(long long v) { set<ledger::kFeesDue>(v); }
  void setExpensesBilled(long long v) { set<ledger::kExpensesBilled>(v); }
  void setExpensesDue(long long v) { set<ledger::kExpensesDue>(v); }
  void setAdvancesBilled(long long v) { set<ledger::kAdvancesBilled>(v); }
  void setAdvancesDue(long long v) { set<ledger::kAdvancesDue>(v); }
  void setFeeTaxBilled(long long v) { set<ledger::kFeeTaxBilled>(v); }
  // Kept as a 4-byte single, so balances above 16777216 hundredths may not be stored exactly.
  void setFeeTaxDue(long long v) { set<ledger::kFeeTaxDue>(v); }
  void setExpenseTaxBilled(long long v) { set<ledger::kExpenseTaxBilled>(v); }
  void setExpenseTaxDue(long long v) { set<ledger::kExpenseTaxDue>(v); }
  void setAdvanceTaxBilled(long long v) { set<ledger::kAdvanceTaxBilled>(v); }
  void setAdvanceTaxDue(long long v) { set<ledger::kAdvanceTaxDue>(v); }
  void setFinanceChargeBilled(long long v) { set<ledger::kFinanceChargeBilled>(v); }
  void setFinanceChargeDue(long long v) { set<ledger::kFinanceChargeDue>(v); }
  char progressBill() const { return get<ledger::kProgressBill>(); }
  void setProgressBill(char c) { set<ledger::kProgressBill>(c); }
  // The seven balances of a bill are all zero: fully paid.
  bool fullyPaid() const;

  // Payment entry view.
  long long progressFeesApplied() const { return get<ledger::kProgressFeesApplied>(); }
  // On a bill this would overwrite feesBilled(); the same caution applies to the other setters of
  // this group.
  void setProgressFeesApplied(long long v) { set<ledger::kProgressFeesApplied>(v); }
  long long paymentAmount() const { return get<ledger::kPaymentAmount>(); }
  void setPaymentAmount(long long v) { set<ledger::kPaymentAmount>(v); }
  long long unappliedAmount() const { return get<ledger::kUnappliedAmount>(); }
  // Stored separately from the payment amount, so whoever applies part of a payment has to lower
  // it by the part used.
  void setUnappliedAmount(long long v) { set<ledger::kUnappliedAmount>(v); }
  long firstPaymentAllocation() const { return get<ledger::kFirstPaymentAllocation>(); }
  // Sets the start of the payment's chain in qzpymalc.dta, whose records say how the payment was
  // divided.
  void setFirstPaymentAllocation(long v) { set<ledger::kFirstPaymentAllocation>(v); }
  // Adjustment ("W") entry view.
  long long adjustmentAmount() const { return get<ledger::kAdjustmentAmount>(); }
  // Writes the same bytes as setPaymentAmount(); the two differ in name to show which kind of
  // entry is meant.
  void setAdjustmentAmount(long long v) { set<ledger::kAdjustmentAmount>(v); }

  long nextLedger() const { return get<ledger::kNextLedger>(); }
  // Changes one side of a link that is stored in both entries; the neighbour's prevLedger has to
  // be set to match.
  void setNextLedger(long v) { set<ledger::kNextLedger>(v); }
  long prevLedger() const { return get<ledger::kPrevLedger>(); }
  void setPrevLedger(long v) { set<ledger::kPrevLedger>(v); }
};

// ---------------------------------------------------------------------------------
// "qzempl.dta": timekeepers, 60 bytes; record n is timekeeper n, no header.
namespace timekeeper {
// The delete mark takes the place of the first character, so a live name must not begin with "*".
inline constexpr RecordField kName{"timekeeperName", 0, 20,
                                   FieldKind::Text};  // first character "*" = deleted
inline constexpr RecordField kInitials{"timekeeperInitials", 20, 3, FieldKind::Text};
// 20 + 3 = 23, and 37 unused bytes make up the 60.
inline constexpr std::array kFields{kName, kInitials, RecordField{"", 23, 37, FieldKind::NotUsed}};
inline constexpr std::size_t kLength = layoutLength(kFields);
static_assert(kLength == 60 && checkLayout(kFields, kLength));
inline constexpr std::size_t kNameWidth = kName.width;
inline constexpr std::size_t kInitialsWidth = kInitials.width;
}  // namespace timekeeper

// The record does not contain its own number. A timekeeper is known by the position in the file,
// so records cannot be moved or closed up without changing who they stand for in fees and clients.
class TimekeeperRecord : public Record {
 public:
  TimekeeperRecord() : Record(timekeeper::kLength) {}
  explicit TimekeeperRecord(Record r) : Record(std::move(r)) {}
  std::string timekeeperName() const { return get<timekeeper::kName>(); }
  // Writes over the first character as well, and with it the delete mark: storing an ordinary name
  // makes deleted() false again.
  void setTimekeeperName(std::string_view v) { set<timekeeper::kName>(v); }
  std::string timekeeperInitials() const { return get<timekeeper::kInitials>(); }
  void setTimekeeperInitials(std::string_view v) { set<timekeeper::kInitials>(v); }
  // Looks at one byte and does not need the whole name. An unused record that holds blanks or zero
  // bytes is not reported as deleted.
  bool deleted() const { return character(timekeeper::kName) == '*'; }
};

// "qzempl.key": initials index, 6 bytes; record 1 header, entry i is record i + 1.
namespace initials {
// Takes up the whole 6 bytes of record 1, the same bytes an entry divides into 3 characters of key
// and 3 of number.
inline constexpr RecordField kKeyCount{"initialsKeyCount", 0, 6, FieldKind::Count};  // record 1
inline constexpr RecordField kKey{"initialsKey", 0, 3,
                                  FieldKind::Text};  // upper case, blank-padded
// The number leads straight to the record in qzempl.dta.
inline constexpr RecordField kRecord{"initialsRecord", 3, 3,
                                     FieldKind::Count};  // timekeeper number
inline constexpr std::array kHeaderFields{kKeyCount};
inline constexpr std::array kEntryFields{kKey, kRecord};
// Derived from the entry, 3 + 3 = 6. The header is checked against the same length because records
// of both kinds share the file.
inline constexpr std::size_t kLength = layoutLength(kEntryFields);
static_assert(kLength == 6 && checkLayout(kHeaderFields, kLength) &&
              checkLayout(kEntryFields, kLength));
inline constexpr std::size_t kKeyCountWidth = kKeyCount.width;
inline constexpr std::size_t kKeyWidth = kKey.width;
inline constexpr std::size_t kRecordWidth = kRecord.width;
}  // namespace initials

// Two views of the same 6 bytes. Nothing in the record tells a header from an entry; that follows
// from its number, with record 1 the header and entry 1 in record 2. Reading an entry as a header
// would take the initials for part of a count.
class InitialsRecord : public Record {
 public:
  InitialsRecord() : Record(initials::kLength) {}
  explicit InitialsRecord(Record r) : Record(std::move(r)) {}
  // Header (record 1) view.
  long initialsKeyCount() const { return static_cast<long>(get<initials::kKeyCount>()); }
  void setInitialsKeyCount(long v) { set<initials::kKeyCount>(v); }
  // Entry view.
  std::string initialsKey() const { return get<initials::kKey>(); }
  // The index holds the initials in upper case and padded with blanks. This setter is given the
  // text as it is to be stored, so converting it to upper case comes before the call.
  void setInitialsKey(std::string_view v) { set<initials::kKey>(v); }
  int initialsRecord() const { return static_cast<int>(get<initials::kRecord>()); }
  void setInitialsRecord(int v) { set<initials::kRecord>(v); }
};

// ---------------------------------------------------------------------------------
// "qztcode.dta": transaction codes, 131 bytes; record n is code n (1-999).
namespace tcode {
// A byte of its own, so marking a code as deleted leaves its description whole, unlike the
// timekeeper's mark, which replaces a letter of the name.
inline constexpr RecordField kStatus{"tcodeStatus", 0, 1, FieldKind::Char};  // "*" = deleted
inline constexpr RecordField kDescription{"tcodeDescription", 4, 50,
                                          FieldKind::Text};  // first line
inline constexpr RecordField kFirstDesc{"tcodeFirstDesc", 121, 8,
                                        FieldKind::Pointer};  // in qztcdesc.dta, 0 = none
// The named fields leave three gaps: bytes 1-3, 54-120 (54 + 67 = 121) and the last two, 129 + 2 =
// 131.
inline constexpr std::array kFields{kStatus,      RecordField{"", 1, 3, FieldKind::NotUsed},
                                    kDescription, RecordField{"", 54, 67, FieldKind::NotUsed},
                                    kFirstDesc,   RecordField{"", 129, 2, FieldKind::NotUsed}};
inline constexpr std::size_t kLength = layoutLength(kFields);
static_assert(kLength == 131 && checkLayout(kFields, kLength));
inline constexpr std::size_t kDescriptionWidth = kDescription.width;
}  // namespace tcode

// A transaction code, found by its number as the record number. The first line of the description
// is in this record; further lines are CodeDescriptionLine records reached from tcodeFirstDesc().
class TransactionCodeRecord : public Record {
 public:
  TransactionCodeRecord() : Record(tcode::kLength) {}
  explicit TransactionCodeRecord(Record r) : Record(std::move(r)) {}
  char tcodeStatus() const { return get<tcode::kStatus>(); }
  void setTcodeStatus(char c) { set<tcode::kStatus>(c); }
  std::string tcodeDescription() const { return get<tcode::kDescription>(); }
  void setTcodeDescription(std::string_view v) { set<tcode::kDescription>(v); }
  // 0 means that the description is the one line in the record, so it must be tested before
  // qztcdesc.dta is read.
  long tcodeFirstDesc() const { return get<tcode::kFirstDesc>(); }
  void setTcodeFirstDesc(long v) { set<tcode::kFirstDesc>(v); }
};

// Description lines, 50 characters, blank-padded: "qzfdesc1.dta" / "qzedesc1.dta" (fee
// and cost lines, 58 bytes) and "qztcdesc.dta" (transaction code lines, 60 bytes).
namespace desc {
inline constexpr RecordField kText{"descText", 0, 50, FieldKind::Text};
inline constexpr RecordField kLineNext{"descNext", 50, 8, FieldKind::Pointer};  // 0 = last
// Carries the same layout name as kLineNext but lies 2 bytes further on. Reading a line of one
// file with the field of the other would put the pointer together from the wrong bytes.
inline constexpr RecordField kCodeLineNext{"descNext", 52, 8, FieldKind::Pointer};
inline constexpr std::array kLineFields{kText, kLineNext};
inline constexpr std::array kCodeLineFields{kText, RecordField{"", 50, 2, FieldKind::NotUsed},
                                            kCodeLineNext};
inline constexpr std::size_t kLineLength = layoutLength(kLineFields);
inline constexpr std::size_t kCodeLineLength = layoutLength(kCodeLineFields);
static_assert(kLineLength == 58 && checkLayout(kLineFields, kLineLength));
static_assert(kCodeLineLength == 60 && checkLayout(kCodeLineFields, kCodeLineLength));
inline constexpr std::size_t kTextWidth = kText.width;
}  // namespace desc

// One line of the text of a fee or a cost. A longer text is spread over a chain: 120 characters
// need three lines of 50, 50 and 20, the last one with descNext 0. Fee and cost lines are in
// separate files, so a link has to be followed in the file it came from.
class DescriptionLine : public Record {
 public:
  DescriptionLine() : Record(desc::kLineLength) {}
  explicit DescriptionLine(Record r) : Record(std::move(r)) {}
  std::string descText() const { return get<desc::kText>(); }
  void setDescText(std::string_view v) { set<desc::kText>(v); }
  long descNext() const { return get<desc::kLineNext>(); }
  void setDescNext(long v) { set<desc::kLineNext>(v); }
};

// A class of its own because both the record length and the place of the link differ from
// DescriptionLine. The accessors have the same names, so code written for one reads the same for
// the other.
class CodeDescriptionLine : public Record {
 public:
  CodeDescriptionLine() : Record(desc::kCodeLineLength) {}
  explicit CodeDescriptionLine(Record r) : Record(std::move(r)) {}
  std::string descText() const { return get<desc::kText>(); }
  void setDescText(std::string_view v) { set<desc::kText>(v); }
  long descNext() const { return get<desc::kCodeLineNext>(); }
  void setDescNext(long v) { set<desc::kCodeLineNext>(v); }
};

// ---------------------------------------------------------------------------------
// Allocation codes shared by both allocation files: a timekeeper number ("005" in
// qzpymt.dta) or a letter code stored left-aligned with a trailing blank ("CE ").
inline constexpr const char* kAllocationPrimary = "PR ";
// Each letter code is written with its blank and fills the 3 characters of the field, so it can be
// stored and compared as it is.
inline constexpr const char* kAllocationSecondary = "SE ";
inline constexpr const char* kAllocationOriginating = "OR ";
// From here on the codes stand for something other than fees, and isFeeAllocationCode() returns
// false for them.
inline constexpr const char* kAllocationExpenses = "CE ";
inline constexpr const char* kAllocationAdvances = "CA ";
inline constexpr const char* kAllocationFinanceCharge = "FC ";
// The taxes on fees, expenses and advances have codes of their own. The tax on fees does not count
// as a fee code, although its code begins with "F".
inline constexpr const char* kAllocationFeeTax = "FT ";
inline constexpr const char* kAllocationExpenseTax = "ET ";
inline constexpr const char* kAllocationAdvanceTax = "AT ";
// The timekeeper number of a code when its numeric value is above 0, else 0.
int allocationTimekeeper(std::string_view code);
// Code of timekeeper n as the receipt allocation file stores it: "005".
std::string timekeeperAllocationCode(int n);
// Whether stored code `stored` is the code `wanted`: all 3 characters for a
// timekeeper code, the first 2 for a letter code.
bool allocationCodeMatches(std::string_view stored, std::string_view wanted);
// Whether a code is one of the fee records: a timekeeper code, "PR", "SE" or "OR".
bool isFeeAllocationCode(std::string_view code);

// "qzpymalc.dta": payment allocations, 19 bytes, no header.
namespace pymalc {
// Left as text because it holds either a number or letters; allocationTimekeeper() gives 5 for
// "005" and 0 for "CE ".
inline constexpr RecordField kAllocationCode{"allocationCode", 0, 3, FieldKind::Text};
inline constexpr RecordField kAllocatedAmount{"allocatedAmount", 3, 8, FieldKind::Amount};  // cents
inline constexpr RecordField kNext{"nextPaymentAllocation", 11, 8, FieldKind::Pointer};  // 0 = last
// 3 + 8 + 8 = 19 bytes with nothing unused.
inline constexpr std::array kFields{kAllocationCode, kAllocatedAmount, kNext};
inline constexpr std::size_t kLength = layoutLength(kFields);
static_assert(kLength == 19 && checkLayout(kFields, kLength));
inline constexpr std::size_t kCodeWidth = kAllocationCode.width;
}  // namespace pymalc

// One share of a payment. The chain starts at firstPaymentAllocation of the payment entry in the
// ledger and ends at a link of 0. As the file has no header, a pointer is a record number
// directly, unlike the pointers into qzpymt.dta.
class PaymentAllocationRecord : public Record {
 public:
  PaymentAllocationRecord() : Record(pymalc::kLength) {}
  explicit PaymentAllocationRecord(Record r) : Record(std::move(r)) {}
  std::string allocationCode() const { return get<pymalc::kAllocationCode>(); }
  void setAllocationCode(std::string_view v) { set<pymalc::kAllocationCode>(v); }
  long long allocatedAmount() const { return get<pymalc::kAllocatedAmount>(); }
  // Sets this share alone; that the shares add up to the amount applied is not checked here.
  void setAllocatedAmount(long long v) { set<pymalc::kAllocatedAmount>(v); }
  long nextPaymentAllocation() const { return get<pymalc::kNext>(); }
  void setNextPaymentAllocation(long v) { set<pymalc::kNext>(v); }
};

// "qzpymt.dta": receipt allocation totals, 123 bytes. Pointer p is stored at record
// p + 1; record 1 is the header.
namespace pymt {
// Since it is the highest pointer, not the number of the last record, a count of 7 means that the
// last record in use is 8.
inline constexpr RecordField kRecordCount{"allocationRecordCount", 0, 8,
                                          FieldKind::Count};  // highest pointer handed out
// 8 + 115 = 123, the size of the other records of the file.
inline constexpr std::array kHeaderFields{kRecordCount,
                                          RecordField{"", 8, 115, FieldKind::NotUsed}};

// Occupies the bytes that hold the count in record 1, so the record number decides which of the
// two tables applies.
inline constexpr RecordField kClientNumber{"clientNumber", 0, 8, FieldKind::ClientNumber};
inline constexpr RecordField kAllocationCode{"allocationCode", 8, 3, FieldKind::Text};
inline constexpr RecordField kMtdHours{"mtdHours", 11, 8, FieldKind::Amount};
inline constexpr RecordField kMtdAmount{"mtdAmount", 19, 8, FieldKind::Amount};
// The month's payments are not stored. This is the value tdPaid had when the month began, and
// mtdPaid() takes the difference.
inline constexpr RecordField kPaidAtMonthStart{"paidAtMonthStart", 27, 8, FieldKind::Amount};
inline constexpr RecordField kYtdHours{"ytdHours", 35, 8, FieldKind::Amount};
inline constexpr RecordField kYtdAmount{"ytdAmount", 43, 8, FieldKind::Amount};
// Works like paidAtMonthStart for the year: ytdPaid() subtracts it from tdPaid.
inline constexpr RecordField kPaidAtYearStart{"paidAtYearStart", 51, 8, FieldKind::Amount};
inline constexpr RecordField kTdHours{"tdHours", 59, 8, FieldKind::Amount};
inline constexpr RecordField kTdAmount{"tdAmount", 67, 8, FieldKind::Amount};
inline constexpr RecordField kProcessedPayments{"processedPayments", 75, 8, FieldKind::Amount};
// The one running total of payments. As the month and year figures are derived from it, a payment
// is added in one place.
inline constexpr RecordField kTdPaid{"tdPaid", 83, 8, FieldKind::Amount};
// Holds a pointer p as well, so the next record to read is p + 1, and 0 has to be tested before
// the 1 is added.
inline constexpr RecordField kNext{"nextAllocationRecord", 91, 8, FieldKind::Pointer};  // 0 = last
inline constexpr RecordField kReservedSpan{"", 99, 24, FieldKind::NotUsed};  // kept as read
// After the number and the code come ten amounts of 8 bytes: 11 + 10 x 8 = 91, where the link
// begins; 91 + 8 = 99 and 99 + 24 = 123.
inline constexpr std::array kFields{
    kClientNumber, kAllocationCode,  kMtdHours, kMtdAmount, kPaidAtMonthStart,  kYtdHours,
    kYtdAmount,    kPaidAtYearStart, kTdHours,  kTdAmount,  kProcessedPayments, kTdPaid,
    kNext,         kReservedSpan};
inline constexpr std::size_t kLength = layoutLength(kFields);
static_assert(kLength == 123 && checkLayout(kFields, kLength) &&
              checkLayout(kHeaderFields, kLength));
// Applies to firstAllocationRecord and lastAllocationRecord of the client and to
// nextAllocationRecord here. Using a pointer without it reads the record before the right one, and
// for pointer 1 the header.
inline constexpr long kPointerBias = 1;  // pointer p lives at record p + 1
inline constexpr std::size_t kRecordCountWidth = kRecordCount.width;
inline constexpr std::size_t kCodeWidth = kAllocationCode.width;
inline constexpr std::size_t kReserved = kReservedSpan.offset;
inline constexpr std::size_t kReservedWidth = kReservedSpan.width;
}  // namespace pymt

// Record 1 of qzpymt.dta. A new allocation record takes the next pointer after the count: with a
// count of 7 it gets pointer 8 and is written at record 9, and the count has to become 8 so that
// the pointer is not handed out twice.
class ReceiptAllocationHeader : public Record {
 public:
  ReceiptAllocationHeader() : Record(pymt::kLength) {}
  explicit ReceiptAllocationHeader(Record r) : Record(std::move(r)) {}
  long allocationRecordCount() const { return static_cast<long>(get<pymt::kRecordCount>()); }
  void setAllocationRecordCount(long v) { set<pymt::kRecordCount>(v); }
};

// Hours, amounts and payments of one client under one allocation code, for the month, the year and
// to date. The records of a client form a chain from firstAllocationRecord. The class keeps no
// totals in step: an hour worked has to be added to the month, year and to-date fields by the
// caller.
class ReceiptAllocationRecord : public Record {
 public:
  // A blank record: 8 zero bytes, "000", 112 zero bytes.
  ReceiptAllocationRecord();
  explicit ReceiptAllocationRecord(Record r) : Record(std::move(r)) {}

  long long clientNumber() const { return get<pymt::kClientNumber>(); }
  void setClientNumber(long long v) { set<pymt::kClientNumber>(v); }
  std::string allocationCode() const { return get<pymt::kAllocationCode>(); }
  // Timekeepers are stored with leading zeros, as timekeeperAllocationCode() makes them;
  // allocationCodeMatches() compares the text and would not find a number stored in another form.
  void setAllocationCode(std::string_view v) { set<pymt::kAllocationCode>(v); }
  long long mtdHours() const { return get<pymt::kMtdHours>(); }
  long long mtdAmount() const { return get<pymt::kMtdAmount>(); }
  long long paidAtMonthStart() const { return get<pymt::kPaidAtMonthStart>(); }
  long long ytdHours() const { return get<pymt::kYtdHours>(); }
  long long ytdAmount() const { return get<pymt::kYtdAmount>(); }
  long long paidAtYearStart() const { return get<pymt::kPaidAtYearStart>(); }
  long long tdHours() const { return get<pymt::kTdHours>(); }
  long long tdAmount() const { return get<pymt::kTdAmount>(); }
  long long processedPayments() const { return get<pymt::kProcessedPayments>(); }
  long long tdPaid() const { return get<pymt::kTdPaid>(); }
  void setMtdHours(long long v) { set<pymt::kMtdHours>(v); }
  void setMtdAmount(long long v) { set<pymt::kMtdAmount>(v); }
  // At the start of a month, setting this to tdPaid() brings mtdPaid() to 0 without changing a
  // total.
  void setPaidAtMonthStart(long long v) { set<pymt::kPaidAtMonthStart>(v); }
  void setYtdHours(long long v) { set<pymt::kYtdHours>(v); }
  void setYtdAmount(long long v) { set<pymt::kYtdAmount>(v); }
  void setPaidAtYearStart(long long v) { set<pymt::kPaidAtYearStart>(v); }
  void setTdHours(long long v) { set<pymt::kTdHours>(v); }
  void setTdAmount(long long v) { set<pymt::kTdAmount>(v); }
  void setProcessedPayments(long long v) { set<pymt::kProcessedPayments>(v); }
  // Lowering the total can leave a period start above it, which would make the derived figures
  // negative; restorePeriodStarts() is meant to follow such a change.
  void setTdPaid(long long v) { set<pymt::kTdPaid>(v); }
  long nextAllocationRecord() const { return get<pymt::kNext>(); }
  void setNextAllocationRecord(long v) { set<pymt::kNext>(v); }

  // Derived, never stored.
  long long mtdPaid() const { return tdPaid() - paidAtMonthStart(); }
  // With tdPaid at 50000 and 20000 at the start of the year, the year's payments are 30000, that
  // is 300.00.
  long long ytdPaid() const { return tdPaid() - paidAtYearStart(); }
  // Lowers a period-start value that has come to exceed tdPaid.
  void restorePeriodStarts();
};

// ---------------------------------------------------------------------------------
// "qztverNN.dta": the transfer verification list of one station, 27 bytes; record n
// is the n-th entry transferred in the run.
namespace tver {
// Also tells which file listNewRecord refers to: qzfee.dta for "F", qzexp.dta for "C".
inline constexpr RecordField kKind{"listKind", 0, 1, FieldKind::Char};  // "F" fee, "C" cost/payment
// The copy in qzfee.dta / qzexp.dta.
inline constexpr RecordField kNewRecord{"listNewRecord", 1, 8, FieldKind::Pointer};
// Position in the old client's chain, right-aligned.
inline constexpr RecordField kOldReference{"listOldReference", 9, 5, FieldKind::Count};
// The new client's feeCount/costCount after the transfer, as stored.
inline constexpr RecordField kNewReference{"listNewReference", 14, 5, FieldKind::Count};
// The record names the old client and not the new one; the new one can be read from the copied
// entry.
inline constexpr RecordField kOldClient{"listOldClient", 19, 8, FieldKind::ClientNumber};
// 1 + 8 + 5 + 5 + 8 = 27, without an unused byte.
inline constexpr std::array kFields{kKind, kNewRecord, kOldReference, kNewReference, kOldClient};
inline constexpr std::size_t kLength = layoutLength(kFields);
static_assert(kLength == 27 && checkLayout(kFields, kLength));
inline constexpr std::size_t kReferenceWidth = kOldReference.width;
}  // namespace tver

// One transferred entry, with what is needed to check it afterwards: where the copy is, where the
// original stood in the old client's chain, and how long the new client's chain became. The new
// reference can be read and written as raw text as well as read as a number; the old reference is
// handled as a number.
class TransferListRecord : public Record {
 public:
  TransferListRecord() : Record(tver::kLength) {}
  explicit TransferListRecord(Record r) : Record(std::move(r)) {}
  char listKind() const { return get<tver::kKind>(); }
  void setListKind(char c) { set<tver::kKind>(c); }
  long listNewRecord() const { return get<tver::kNewRecord>(); }
  void setListNewRecord(long v) { set<tver::kNewRecord>(v); }
  // Both references are read as numbers and written right-aligned like count text.
  long listOldReference() const { return static_cast<long>(get<tver::kOldReference>()); }
  void setListOldReference(long v) { set<tver::kOldReference>(v); }
  // Returns the 5 characters as stored, with any blanks or zeros in front, where
  // listNewReference() returns the number.
  std::string listNewReferenceText() const {
    return text(tver::kNewReference, tver::kNewReference.width);
  }
  long listNewReference() const { return static_cast<long>(get<tver::kNewReference>()); }
  // Copies text instead of formatting a number. The field is as wide as feeCount and costCount, so
  // the client's count can be taken over character for character.
  void setListNewReferenceText(std::string_view v) {
    setText(tver::kNewReference, tver::kNewReference.width, v);
  }
  // In the same form as clientNumber() of the other records, so the two can be compared directly.
  long long listOldClient() const { return get<tver::kOldClient>(); }
  void setListOldClient(long long v) { set<tver::kOldClient>(v); }
};

// ---------------------------------------------------------------------------------
// Field tables by file.

// The table that fits record `number` of file `id` as `record` holds it: the header
// or the entries of an index (the 16 entries of a qzclient.key / qzname.key record
// are named keyValue1, keyRecord1 ... keyRecord16 by their place in the record; entry
// i is place (i - 1) MOD 16 + 1 of record INT((i + 15) / 16) + 1), a bill, payment or
// adjustment entry of the ledger by its byte 33, the header or a client's rates of
// the rate file. Every table covers the whole record.
std::span<const RecordField> recordFields(FileId id, const Record& record, long number);

// The value of field `f` of `record` as text: text fields as their bytes (blanks kept),
// counts and pointers as whole numbers ("17"), amounts as hundredths ("12.34", "-0.05"),
// a client number with `clientDecimals` decimals ("123.01"); an MBF number that is not
// whole is shown in the same units with the digits it needs (half a hundredth is
// "0.005"). A NotUsed span is its bytes in hex ("00 2A").
// Damaged data (text in a count, a pointer that is no record number) throws DataError
// naming the record, as the accessors do.
std::string fieldText(const Record& record, const RecordField& f, int clientDecimals = 2);

// Whether the bytes of `f` differ between the two records.
bool fieldChanged(const Record& before, const Record& after, const RecordField& f);

// The named fields of record `number` of `id` whose bytes differ between `before` and
// `after`, in record order, decoded by fieldText. The table is chosen by `after` (a
// ledger entry is listed as what it has become); NotUsed spans are not listed.
struct FieldChange {
  // The three members are strings of their own, so a list of changes can be kept after the two
  // records are gone.
  std::string name;
  std::string before;
  std::string after;
};
std::vector<FieldChange> changedFields(FileId id, const Record& before, const Record& after,
                                       long number, int clientDecimals = 2);

// ---------------------------------------------------------------------------------
// "vxuser.com": the password file, 35-byte records, in the station's current
// directory (data/password_file.h). Record 1 is the header; records 2 ..
// passwordRecordCount hold one password each and are scrambled whole.
namespace passwordfile {
inline constexpr RecordField kPasswordFileMark{"passwordFileMark", 0, 4,
                                               FieldKind::Text};  // "PASS"
// The number of the last record in use, header included: a count of 5 means four passwords, in
// records 2 to 5.
inline constexpr RecordField kPasswordRecordCount{"passwordRecordCount", 4, 3, FieldKind::Count};
// The one scrambled part of the header; the mark and the count before it can be read directly.
inline constexpr RecordField kSystemPassword{"systemPassword", 7, 20,
                                             FieldKind::Text};               // scrambled
inline constexpr RecordField kHeaderNotUsed{"", 27, 8, FieldKind::NotUsed};  // blanks
// 4 + 3 + 20 + 8 = 35 bytes.
inline constexpr std::array kHeaderFields{kPasswordFileMark, kPasswordRecordCount, kSystemPassword,
                                          kHeaderNotUsed};
// An entry is scrambled as a whole, so these offsets apply to the record after it has been
// unscrambled.
inline constexpr RecordField kUserPassword{"userPassword", 0, 20, FieldKind::Text};
// One character for each of 12 selections, the first character belonging to the first selection.
inline constexpr RecordField kProgramAccess{"programAccess", 20, 12,
                                            FieldKind::Text};               // "Y"/"N" per selection
inline constexpr RecordField kEntryNotUsed{"", 32, 3, FieldKind::NotUsed};  // blanks
inline constexpr std::array kEntryFields{kUserPassword, kProgramAccess, kEntryNotUsed};
inline constexpr std::size_t kLength = layoutLength(kHeaderFields);
// Header and entries must both fill 35 bytes, 20 + 12 + 3 for an entry, because record n is found
// by multiplying with one common length.
static_assert(kLength == 35 && checkLayout(kHeaderFields, kLength) &&
              checkLayout(kEntryFields, kLength));
}  // namespace passwordfile

}  // namespace korva
