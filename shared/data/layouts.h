// Record layouts of the data files, as typed accessor classes over the record bytes.
//
// Each class is a Record of its file's length; every accessor reads or writes only
// its own field's bytes, so the bytes marked "not used" below (owned by programs
// outside this system) come back unchanged when a record is read, changed and
// written. Amounts, hours and rates are whole hundredths (long long); client
// numbers are the number with its point removed (123.01 with 2 decimals is 12301).
// Offsets are 0-based. Encodings are described in record.h and mbf.h.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "data/record.h"

namespace korva {

// ---------------------------------------------------------------------------------
// "qzclient.key" / "qzname.key": 256-byte records. Record 1 is the header, records
// 2.. hold 16 entries of 16 bytes each; entry i is in record INT((i + 15) / 16) + 1
// at offset 16 x ((i - 1) MOD 16).
//
//   OFFSET WIDTH TYPE           FIELD
//      0     8   count text 8   keyCount            entries in this index
//      8     8   count text 8   clientRecordCount   high-water mark of qzclient.dta
//     16     8   count text 8   feeRecordCount      ... of qzfee.dta
//     24     8   count text 8   feeDescRecordCount  ... of qzfdesc1.dta
//     32     8   count text 8   expRecordCount      ... of qzexp.dta
//     40     8   count text 8   expDescRecordCount  ... of qzedesc1.dta
//     48   208   -              not used
// Entry:
//      0     8   MBF double (qzclient.key) / text 8 (qzname.key)   keyValue
//      8     8   record pointer                                   keyRecord
namespace keyfile {
inline constexpr std::size_t kLength = 256;
inline constexpr std::size_t kKeyCount = 0;
inline constexpr std::size_t kClientRecordCount = 8;
inline constexpr std::size_t kFeeRecordCount = 16;
inline constexpr std::size_t kFeeDescRecordCount = 24;
inline constexpr std::size_t kExpRecordCount = 32;
inline constexpr std::size_t kExpDescRecordCount = 40;
inline constexpr std::size_t kCountWidth = 8;
inline constexpr std::size_t kEntrySize = 16;
inline constexpr std::size_t kEntriesPerRecord = 16;
inline constexpr std::size_t kEntryKey = 0;
inline constexpr std::size_t kEntryRecord = 8;
inline constexpr std::size_t kNameKeyWidth = 8;
// Record and byte offset of entry i (from 1).
inline constexpr long entryRecord(long i) { return (i + 15) / 16 + 1; }
inline constexpr std::size_t entryOffset(long i) {
  return static_cast<std::size_t>(16 * ((i - 1) % 16));
}
}  // namespace keyfile

class KeyHeader : public Record {
 public:
  KeyHeader() : Record(keyfile::kLength) {}
  explicit KeyHeader(Record r) : Record(std::move(r)) {}
  long keyCount() const { return countField(keyfile::kKeyCount); }
  long clientRecordCount() const { return countField(keyfile::kClientRecordCount); }
  long feeRecordCount() const { return countField(keyfile::kFeeRecordCount); }
  long feeDescRecordCount() const { return countField(keyfile::kFeeDescRecordCount); }
  long expRecordCount() const { return countField(keyfile::kExpRecordCount); }
  long expDescRecordCount() const { return countField(keyfile::kExpDescRecordCount); }
  void setKeyCount(long v) { setCount(keyfile::kKeyCount, keyfile::kCountWidth, v); }
  void setClientRecordCount(long v) { setCount(keyfile::kClientRecordCount, keyfile::kCountWidth, v); }
  void setFeeRecordCount(long v) { setCount(keyfile::kFeeRecordCount, keyfile::kCountWidth, v); }
  void setFeeDescRecordCount(long v) { setCount(keyfile::kFeeDescRecordCount, keyfile::kCountWidth, v); }
  void setExpRecordCount(long v) { setCount(keyfile::kExpRecordCount, keyfile::kCountWidth, v); }
  void setExpDescRecordCount(long v) { setCount(keyfile::kExpDescRecordCount, keyfile::kCountWidth, v); }

 private:
  long countField(std::size_t offset) const {
    return static_cast<long>(count(offset, keyfile::kCountWidth));
  }
};

// ---------------------------------------------------------------------------------
// "qzclient.dta": one 710-byte record per client.
//
//   OFFSET WIDTH TYPE            FIELD
//      0     8   MBF double      clientNumber          number x 10^decimals
//      8    50   text 50         clientName
//     58     8   text 8          sortName              order of the name chain
//     66   175   -               not used by this system
//    241    50   text 50         reDescription
//    291   120   -               not used by this system
//    411     3   count text 3    primaryTimekeeper     0 = none
//    414     3   count text 3    secondaryTimekeeper
//    417     3   count text 3    originatingTimekeeper
//    420     9   -               not used by this system
//    429     3   count text 3    clientCategory
//    432    89   -               not used by this system
//    521    25   text            statement options (kStatementOptions)
//    546    32   -               not used by this system
//    578     6   text 6          statementUpdateMark   "UPDATE" or blank
//    584     8   record pointer  numberNext
//    592     8   record pointer  numberPrev
//    600     8   record pointer  nameNext
//    608     8   record pointer  namePrev
//    616     8   record pointer  firstFee              in qzfee.dta
//    624     8   record pointer  lastFee
//    632     8   record pointer  firstCost             in qzexp.dta
//    640     8   record pointer  lastCost
//    648     5   count text 5    feeCount
//    653     5   count text 5    costCount
//    658     8   MBF double      firstAllocationRecord pointer into qzpymt.dta
//    666     8   MBF double      lastAllocationRecord
//    674     8   record pointer  firstLedger           in qzledger.dta
//    682    28   -               not used by this system
namespace client {
inline constexpr std::size_t kLength = 710;
inline constexpr std::size_t kClientNumber = 0;
inline constexpr std::size_t kClientName = 8;
inline constexpr std::size_t kClientNameWidth = 50;
inline constexpr std::size_t kSortName = 58;
inline constexpr std::size_t kSortNameWidth = 8;
inline constexpr std::size_t kReDescription = 241;
inline constexpr std::size_t kReDescriptionWidth = 50;
inline constexpr std::size_t kPrimaryTimekeeper = 411;
inline constexpr std::size_t kSecondaryTimekeeper = 414;
inline constexpr std::size_t kOriginatingTimekeeper = 417;
inline constexpr std::size_t kTimekeeperWidth = 3;
inline constexpr std::size_t kClientCategory = 429;
inline constexpr std::size_t kCategoryWidth = 3;
inline constexpr std::size_t kStatementOptions = 521;
inline constexpr std::size_t kStatementOptionsWidth = 25;
inline constexpr std::size_t kStatementUpdateMark = 578;
inline constexpr std::size_t kStatementUpdateMarkWidth = 6;
inline constexpr std::size_t kNumberNext = 584;
inline constexpr std::size_t kNumberPrev = 592;
inline constexpr std::size_t kNameNext = 600;
inline constexpr std::size_t kNamePrev = 608;
inline constexpr std::size_t kFirstFee = 616;
inline constexpr std::size_t kLastFee = 624;
inline constexpr std::size_t kFirstCost = 632;
inline constexpr std::size_t kLastCost = 640;
inline constexpr std::size_t kFeeCount = 648;
inline constexpr std::size_t kCostCount = 653;
inline constexpr std::size_t kChainCountWidth = 5;
inline constexpr std::size_t kFirstAllocationRecord = 658;
inline constexpr std::size_t kLastAllocationRecord = 666;
inline constexpr std::size_t kFirstLedger = 674;
}  // namespace client

// The 23 statement options at client offsets 521-545, in record order.
struct StatementOption {
  const char* code;   // option code used to list and edit it ("PB", "CS" ...)
  const char* field;  // accessor name
  std::size_t offset;
  std::size_t width;
};
inline constexpr std::size_t kStatementOptionCount = 23;
inline constexpr std::array<StatementOption, kStatementOptionCount> kStatementOptions{{
    {"PB", "optProgressBilling", 521, 1},
    {"CS", "optCoverStatement", 522, 1},
    {"BF", "optBillingFrequency", 523, 1},
    {"AT", "optArchiveTrans", 524, 1},
    {"PD", "optPastDueMessage", 525, 1},
    {"FC", "optFinanceCharge", 526, 3},
    {"PI", "optPrintInitials", 529, 1},
    {"FT", "optFeeTaxCode", 530, 1},
    {"SI", "optInvoiceOrStatement", 531, 1},
    {"ET", "optExpenseTaxCode", 532, 1},
    {"PA", "optPaymentAllocation", 533, 1},
    {"AT", "optAdvanceTaxCode", 534, 1},
    {"FD", "optPrintFeeDates", 535, 1},
    {"CC", "optCombineFiles", 536, 1},
    {"BN", "optBillable", 537, 1},
    {"TI", "optTrustIntegration", 538, 1},
    {"BT", "optBillTo", 539, 1},
    {"FF", "optFeeFormat", 540, 1},
    {"SF", "optFeeSubtotalFormat", 541, 1},
    {"FP", "optParagraphFormat", 542, 1},
    {"FR", "optFeeRecap", 543, 1},
    {"EF", "optExpenseFormat", 544, 1},
    {"AF", "optAdvanceFormat", 545, 1},
}};

class ClientRecord : public Record {
 public:
  ClientRecord() : Record(client::kLength) {}
  explicit ClientRecord(Record r) : Record(std::move(r)) {}

  long long clientNumber() const { return wholeDouble(client::kClientNumber); }
  void setClientNumber(long long v) { setWholeDouble(client::kClientNumber, v); }
  std::string clientName() const { return text(client::kClientName, client::kClientNameWidth); }
  void setClientName(std::string_view v) { setText(client::kClientName, client::kClientNameWidth, v); }
  std::string sortName() const { return text(client::kSortName, client::kSortNameWidth); }
  void setSortName(std::string_view v) { setText(client::kSortName, client::kSortNameWidth, v); }
  std::string reDescription() const { return text(client::kReDescription, client::kReDescriptionWidth); }
  void setReDescription(std::string_view v) { setText(client::kReDescription, client::kReDescriptionWidth, v); }

  int primaryTimekeeper() const { return count3(client::kPrimaryTimekeeper); }
  int secondaryTimekeeper() const { return count3(client::kSecondaryTimekeeper); }
  int originatingTimekeeper() const { return count3(client::kOriginatingTimekeeper); }
  int clientCategory() const { return count3(client::kClientCategory); }
  void setPrimaryTimekeeper(int v) { setCount(client::kPrimaryTimekeeper, 3, v); }
  void setSecondaryTimekeeper(int v) { setCount(client::kSecondaryTimekeeper, 3, v); }
  void setOriginatingTimekeeper(int v) { setCount(client::kOriginatingTimekeeper, 3, v); }
  void setClientCategory(int v) { setCount(client::kClientCategory, 3, v); }

  // Statement option i (0-based index into kStatementOptions) as its text.
  std::string option(std::size_t i) const;
  void setOption(std::size_t i, std::string_view v);
  char optProgressBilling() const { return character(521); }
  char optCoverStatement() const { return character(522); }
  char optBillingFrequency() const { return character(523); }
  char optArchiveTrans() const { return character(524); }
  char optPastDueMessage() const { return character(525); }
  std::string optFinanceCharge() const { return text(526, 3); }
  char optPrintInitials() const { return character(529); }
  char optFeeTaxCode() const { return character(530); }
  char optInvoiceOrStatement() const { return character(531); }
  char optExpenseTaxCode() const { return character(532); }
  char optPaymentAllocation() const { return character(533); }
  char optAdvanceTaxCode() const { return character(534); }
  char optPrintFeeDates() const { return character(535); }
  char optCombineFiles() const { return character(536); }
  char optBillable() const { return character(537); }
  char optTrustIntegration() const { return character(538); }
  char optBillTo() const { return character(539); }
  char optFeeFormat() const { return character(540); }
  char optFeeSubtotalFormat() const { return character(541); }
  char optParagraphFormat() const { return character(542); }
  char optFeeRecap() const { return character(543); }
  char optExpenseFormat() const { return character(544); }
  char optAdvanceFormat() const { return character(545); }

  std::string statementUpdateMark() const {
    return text(client::kStatementUpdateMark, client::kStatementUpdateMarkWidth);
  }
  void setStatementUpdateMark(std::string_view v) {
    setText(client::kStatementUpdateMark, client::kStatementUpdateMarkWidth, v);
  }

  long numberNext() const { return pointer(client::kNumberNext); }
  long numberPrev() const { return pointer(client::kNumberPrev); }
  long nameNext() const { return pointer(client::kNameNext); }
  long namePrev() const { return pointer(client::kNamePrev); }
  long firstFee() const { return pointer(client::kFirstFee); }
  long lastFee() const { return pointer(client::kLastFee); }
  long firstCost() const { return pointer(client::kFirstCost); }
  long lastCost() const { return pointer(client::kLastCost); }
  long feeCount() const { return static_cast<long>(count(client::kFeeCount, client::kChainCountWidth)); }
  long costCount() const { return static_cast<long>(count(client::kCostCount, client::kChainCountWidth)); }
  long firstAllocationRecord() const { return pointer(client::kFirstAllocationRecord); }
  long lastAllocationRecord() const { return pointer(client::kLastAllocationRecord); }
  long firstLedger() const { return pointer(client::kFirstLedger); }
  void setNumberNext(long v) { setPointer(client::kNumberNext, v); }
  void setNumberPrev(long v) { setPointer(client::kNumberPrev, v); }
  void setNameNext(long v) { setPointer(client::kNameNext, v); }
  void setNamePrev(long v) { setPointer(client::kNamePrev, v); }
  void setFirstFee(long v) { setPointer(client::kFirstFee, v); }
  void setLastFee(long v) { setPointer(client::kLastFee, v); }
  void setFirstCost(long v) { setPointer(client::kFirstCost, v); }
  void setLastCost(long v) { setPointer(client::kLastCost, v); }
  void setFeeCount(long v) { setCount(client::kFeeCount, client::kChainCountWidth, v); }
  void setCostCount(long v) { setCount(client::kCostCount, client::kChainCountWidth, v); }
  void setFirstAllocationRecord(long v) { setPointer(client::kFirstAllocationRecord, v); }
  void setLastAllocationRecord(long v) { setPointer(client::kLastAllocationRecord, v); }
  void setFirstLedger(long v) { setPointer(client::kFirstLedger, v); }

 private:
  int count3(std::size_t offset) const { return static_cast<int>(count(offset, 3)); }
};

// ---------------------------------------------------------------------------------
// "qzfee.dta": fee (time) entries, 74 bytes, chained per client.
//
//   OFFSET WIDTH TYPE            FIELD
//      0     8   MBF double      clientNumber
//      8     3   count text 3    timekeeperNumber      may carry leading zeros
//     11     6   date MMDDYY     entryDate
//     17     1   text 1          billCode              "1"/"2": not work in process
//     18     1   text 1          rcCode
//     19     3   count text 3    transCode
//     22     1   text 1          feeKind               "6" progress fee; "0", "5"
//     23     8   MBF double      hours                 hundredths
//     31     8   MBF double      amount
//     39     1   text 1          entryStatus           "D" billed
//     40     1   text 1          tCode
//     41     8   MBF double      rate                  hundredths per hour
//     49     3   count text 3    feeCategory
//     52     8   record pointer  nextFee
//     60     8   record pointer  firstFeeDesc          in qzfdesc1.dta
//     68     4   MBF single      transferClientRecord  record in qzclient.dta
//     72     1   text 1          transferredFlag       "Y" transferred away
//     73     1   -               not used
namespace fee {
inline constexpr std::size_t kLength = 74;
inline constexpr std::size_t kClientNumber = 0;
inline constexpr std::size_t kTimekeeperNumber = 8;
inline constexpr std::size_t kEntryDate = 11;
inline constexpr std::size_t kBillCode = 17;
inline constexpr std::size_t kRcCode = 18;
inline constexpr std::size_t kTransCode = 19;
inline constexpr std::size_t kFeeKind = 22;
inline constexpr std::size_t kHours = 23;
inline constexpr std::size_t kAmount = 31;
inline constexpr std::size_t kEntryStatus = 39;
inline constexpr std::size_t kTCode = 40;
inline constexpr std::size_t kRate = 41;
inline constexpr std::size_t kFeeCategory = 49;
inline constexpr std::size_t kNextFee = 52;
inline constexpr std::size_t kFirstFeeDesc = 60;
inline constexpr std::size_t kTransferClientRecord = 68;
inline constexpr std::size_t kTransferredFlag = 72;
}  // namespace fee

class FeeRecord : public Record {
 public:
  FeeRecord() : Record(fee::kLength) {}
  explicit FeeRecord(Record r) : Record(std::move(r)) {}

  long long clientNumber() const { return wholeDouble(fee::kClientNumber); }
  void setClientNumber(long long v) { setWholeDouble(fee::kClientNumber, v); }
  int timekeeperNumber() const { return static_cast<int>(count(fee::kTimekeeperNumber, 3)); }
  void setTimekeeperNumber(int v) { setCount(fee::kTimekeeperNumber, 3, v); }
  std::string entryDate() const { return date(fee::kEntryDate); }
  void setEntryDate(std::string_view v) { setDate(fee::kEntryDate, v); }
  char billCode() const { return character(fee::kBillCode); }
  void setBillCode(char c) { setCharacter(fee::kBillCode, c); }
  char rcCode() const { return character(fee::kRcCode); }
  void setRcCode(char c) { setCharacter(fee::kRcCode, c); }
  int transCode() const { return static_cast<int>(count(fee::kTransCode, 3)); }
  void setTransCode(int v) { setCount(fee::kTransCode, 3, v); }
  char feeKind() const { return character(fee::kFeeKind); }
  void setFeeKind(char c) { setCharacter(fee::kFeeKind, c); }
  long long hours() const { return wholeDouble(fee::kHours); }
  void setHours(long long v) { setWholeDouble(fee::kHours, v); }
  long long amount() const { return wholeDouble(fee::kAmount); }
  void setAmount(long long v) { setWholeDouble(fee::kAmount, v); }
  char entryStatus() const { return character(fee::kEntryStatus); }
  void setEntryStatus(char c) { setCharacter(fee::kEntryStatus, c); }
  char tCode() const { return character(fee::kTCode); }
  void setTCode(char c) { setCharacter(fee::kTCode, c); }
  long long rate() const { return wholeDouble(fee::kRate); }
  void setRate(long long v) { setWholeDouble(fee::kRate, v); }
  int feeCategory() const { return static_cast<int>(count(fee::kFeeCategory, 3)); }
  void setFeeCategory(int v) { setCount(fee::kFeeCategory, 3, v); }
  long nextFee() const { return pointer(fee::kNextFee); }
  void setNextFee(long v) { setPointer(fee::kNextFee, v); }
  long firstFeeDesc() const { return pointer(fee::kFirstFeeDesc); }
  void setFirstFeeDesc(long v) { setPointer(fee::kFirstFeeDesc, v); }
  long transferClientRecord() const { return singlePointer(fee::kTransferClientRecord); }
  void setTransferClientRecord(long v) { setSinglePointer(fee::kTransferClientRecord, v); }
  char transferredFlag() const { return character(fee::kTransferredFlag); }
  void setTransferredFlag(char c) { setCharacter(fee::kTransferredFlag, c); }
  // Standard value of the entry: INT(rate x hours / 100 + 0.5), in exact integers.
  long long standardValue() const;
};

// ---------------------------------------------------------------------------------
// "qzexp.dta": costs (expenses, advances) and unposted payments, 65 bytes.
//
//   OFFSET WIDTH TYPE            FIELD
//      0     8   MBF double      clientNumber
//      8     6   date MMDDYY     entryDate
//     14     1   text 1          billCode              "1"/"2": not work in process
//     15     1   text 1          rcCode
//     16     3   count text 3    transCode
//     19     1   text 1          entryKind             "1" regular, "2" fee, "3" cost
//                                                      payment; else a cost
//     20     8   MBF double      amount
//     28     1   text 1          entryStatus           "D" billed/posted; "P", "U" live
//     29     1   text 1          tCode
//     30     8   record pointer  nextCost
//     38     8   record pointer  firstCostDesc         in qzedesc1.dta
//     46     4   MBF single      transferClientRecord
//     50     1   text 1          transferredFlag
//     51     4   count text 4    applyToStatement      payment: statement, 0 = none
//     55     1   text 1          costType              "E" expense, else advance
//     56     1   -               not used by this system
//     57     8   MBF double      baseAmount            standard amount of the cost
namespace cost {
inline constexpr std::size_t kLength = 65;
inline constexpr std::size_t kClientNumber = 0;
inline constexpr std::size_t kEntryDate = 8;
inline constexpr std::size_t kBillCode = 14;
inline constexpr std::size_t kRcCode = 15;
inline constexpr std::size_t kTransCode = 16;
inline constexpr std::size_t kEntryKind = 19;
inline constexpr std::size_t kAmount = 20;
inline constexpr std::size_t kEntryStatus = 28;
inline constexpr std::size_t kTCode = 29;
inline constexpr std::size_t kNextCost = 30;
inline constexpr std::size_t kFirstCostDesc = 38;
inline constexpr std::size_t kTransferClientRecord = 46;
inline constexpr std::size_t kTransferredFlag = 50;
inline constexpr std::size_t kApplyToStatement = 51;
inline constexpr std::size_t kCostType = 55;
inline constexpr std::size_t kBaseAmount = 57;
}  // namespace cost

class CostRecord : public Record {
 public:
  CostRecord() : Record(cost::kLength) {}
  explicit CostRecord(Record r) : Record(std::move(r)) {}

  long long clientNumber() const { return wholeDouble(cost::kClientNumber); }
  void setClientNumber(long long v) { setWholeDouble(cost::kClientNumber, v); }
  std::string entryDate() const { return date(cost::kEntryDate); }
  void setEntryDate(std::string_view v) { setDate(cost::kEntryDate, v); }
  char billCode() const { return character(cost::kBillCode); }
  void setBillCode(char c) { setCharacter(cost::kBillCode, c); }
  char rcCode() const { return character(cost::kRcCode); }
  void setRcCode(char c) { setCharacter(cost::kRcCode, c); }
  int transCode() const { return static_cast<int>(count(cost::kTransCode, 3)); }
  void setTransCode(int v) { setCount(cost::kTransCode, 3, v); }
  char entryKind() const { return character(cost::kEntryKind); }
  void setEntryKind(char c) { setCharacter(cost::kEntryKind, c); }
  // "1", "2" or "3": a payment rather than a cost.
  bool isPayment() const { char k = entryKind(); return k == '1' || k == '2' || k == '3'; }
  long long amount() const { return wholeDouble(cost::kAmount); }
  void setAmount(long long v) { setWholeDouble(cost::kAmount, v); }
  char entryStatus() const { return character(cost::kEntryStatus); }
  void setEntryStatus(char c) { setCharacter(cost::kEntryStatus, c); }
  char tCode() const { return character(cost::kTCode); }
  void setTCode(char c) { setCharacter(cost::kTCode, c); }
  long nextCost() const { return pointer(cost::kNextCost); }
  void setNextCost(long v) { setPointer(cost::kNextCost, v); }
  long firstCostDesc() const { return pointer(cost::kFirstCostDesc); }
  void setFirstCostDesc(long v) { setPointer(cost::kFirstCostDesc, v); }
  long transferClientRecord() const { return singlePointer(cost::kTransferClientRecord); }
  void setTransferClientRecord(long v) { setSinglePointer(cost::kTransferClientRecord, v); }
  char transferredFlag() const { return character(cost::kTransferredFlag); }
  void setTransferredFlag(char c) { setCharacter(cost::kTransferredFlag, c); }
  long applyToStatement() const { return static_cast<long>(count(cost::kApplyToStatement, 4)); }
  void setApplyToStatement(long v) { setCount(cost::kApplyToStatement, 4, v); }
  char costType() const { return character(cost::kCostType); }
  void setCostType(char c) { setCharacter(cost::kCostType, c); }
  long long baseAmount() const { return wholeDouble(cost::kBaseAmount); }
  void setBaseAmount(long long v) { setWholeDouble(cost::kBaseAmount, v); }
};

// ---------------------------------------------------------------------------------
// "qzledger.dta": the accounts receivable ledger, 234 bytes. Byte 33 tells the
// kind: "R", "F", "C" = payment entry, "W" = adjustment entry, else a bill (whose
// bytes 33-48 are two MBF doubles with a zero low byte for whole numbers).
// The same layout is used by the per-station work copy "qzledgNN.dta".
//
//   OFFSET WIDTH TYPE            FIELD (bill / payment entry)
//      0     8   MBF double      clientNumber
//      8     1   text 1          ledgerStatus          "P" posted, "D" deleted, "W" work
//      9     6   date MMDDYY     ledgerDate
//     15     4   count text 4    statementNumber       bill
//     19     6   date MMDDYY     lastPaymentDate       bill
//     25     8   MBF double      lastPaymentAmount     bill
//     33     1   text 1          ledgerEntryType       "R", "F", "C", "W"
//     34     2   text 2          ledgerSubtype         "C": "E"/"A"; "W": category
//     41     4   count text 4    applyToStatement      payment entry (in a bill these
//                                                      bytes are part of a double)
//     33    16   2 MBF doubles   -                     bill: not interpreted
//     49     8   MBF double      feesBilled            payment: progressFeesApplied
//     57     8   MBF double      feesDue
//     65    24   3 MBF doubles   -                     bill: not interpreted
//     89     8   MBF double      expensesBilled        payment: paymentAmount;
//                                                      "W": adjustment amount
//     97     8   MBF double      expensesDue           payment: unappliedAmount
//    105    24   3 MBF doubles   -                     bill: not interpreted
//    129     8   MBF double      advancesBilled
//    137     8   MBF double      advancesDue
//    145    24   3 MBF doubles   -                     bill: not interpreted
//    169     4   MBF single      feeTaxBilled
//    173     4   MBF single      feeTaxDue
//    177     4   MBF single      expenseTaxBilled
//    181     4   MBF single      expenseTaxDue
//    185     4   MBF single      advanceTaxBilled
//    189     4   MBF single      advanceTaxDue
//    193     8   MBF double      financeChargeBilled
//    201     8   MBF double      financeChargeDue
//    209     1   text 1          progressBill          "P" progress bill
//    210     8   record pointer  nextLedger
//    218     8   record pointer  prevLedger
//    226     8   record pointer  firstPaymentAllocation  payment: in qzpymalc.dta
namespace ledger {
inline constexpr std::size_t kLength = 234;
inline constexpr std::size_t kClientNumber = 0;
inline constexpr std::size_t kLedgerStatus = 8;
inline constexpr std::size_t kLedgerDate = 9;
inline constexpr std::size_t kStatementNumber = 15;
inline constexpr std::size_t kLastPaymentDate = 19;
inline constexpr std::size_t kLastPaymentAmount = 25;
inline constexpr std::size_t kLedgerEntryType = 33;
inline constexpr std::size_t kLedgerSubtype = 34;
inline constexpr std::size_t kApplyToStatement = 41;
inline constexpr std::size_t kFeesBilled = 49;
inline constexpr std::size_t kProgressFeesApplied = 49;
inline constexpr std::size_t kFeesDue = 57;
inline constexpr std::size_t kExpensesBilled = 89;
inline constexpr std::size_t kPaymentAmount = 89;
inline constexpr std::size_t kAdjustmentAmount = 89;
inline constexpr std::size_t kExpensesDue = 97;
inline constexpr std::size_t kUnappliedAmount = 97;
inline constexpr std::size_t kAdvancesBilled = 129;
inline constexpr std::size_t kAdvancesDue = 137;
inline constexpr std::size_t kFeeTaxBilled = 169;
inline constexpr std::size_t kFeeTaxDue = 173;
inline constexpr std::size_t kExpenseTaxBilled = 177;
inline constexpr std::size_t kExpenseTaxDue = 181;
inline constexpr std::size_t kAdvanceTaxBilled = 185;
inline constexpr std::size_t kAdvanceTaxDue = 189;
inline constexpr std::size_t kFinanceChargeBilled = 193;
inline constexpr std::size_t kFinanceChargeDue = 201;
inline constexpr std::size_t kProgressBill = 209;
inline constexpr std::size_t kNextLedger = 210;
inline constexpr std::size_t kPrevLedger = 218;
inline constexpr std::size_t kFirstPaymentAllocation = 226;
}  // namespace ledger

class LedgerRecord : public Record {
 public:
  LedgerRecord() : Record(ledger::kLength) {}
  explicit LedgerRecord(Record r) : Record(std::move(r)) {}

  char ledgerEntryType() const { return character(ledger::kLedgerEntryType); }
  void setLedgerEntryType(char c) { setCharacter(ledger::kLedgerEntryType, c); }
  // Byte 33 "R", "F" or "C".
  bool isPaymentEntry() const {
    char t = ledgerEntryType();
    return t == 'R' || t == 'F' || t == 'C';
  }
  bool isAdjustmentEntry() const { return ledgerEntryType() == 'W'; }
  bool isBill() const { return !isPaymentEntry() && !isAdjustmentEntry(); }

  long long clientNumber() const { return wholeDouble(ledger::kClientNumber); }
  void setClientNumber(long long v) { setWholeDouble(ledger::kClientNumber, v); }
  char ledgerStatus() const { return character(ledger::kLedgerStatus); }
  void setLedgerStatus(char c) { setCharacter(ledger::kLedgerStatus, c); }
  std::string ledgerDate() const { return date(ledger::kLedgerDate); }
  void setLedgerDate(std::string_view v) { setDate(ledger::kLedgerDate, v); }
  long statementNumber() const { return static_cast<long>(count(ledger::kStatementNumber, 4)); }
  void setStatementNumber(long v) { setCount(ledger::kStatementNumber, 4, v); }
  std::string lastPaymentDate() const { return date(ledger::kLastPaymentDate); }
  void setLastPaymentDate(std::string_view v) { setDate(ledger::kLastPaymentDate, v); }
  long long lastPaymentAmount() const { return wholeDouble(ledger::kLastPaymentAmount); }
  void setLastPaymentAmount(long long v) { setWholeDouble(ledger::kLastPaymentAmount, v); }
  std::string ledgerSubtype() const { return text(ledger::kLedgerSubtype, 2); }
  void setLedgerSubtype(std::string_view v) { setText(ledger::kLedgerSubtype, 2, v); }
  long applyToStatement() const { return static_cast<long>(count(ledger::kApplyToStatement, 4)); }
  void setApplyToStatement(long v) { setCount(ledger::kApplyToStatement, 4, v); }

  // Bill view.
  long long feesBilled() const { return wholeDouble(ledger::kFeesBilled); }
  long long feesDue() const { return wholeDouble(ledger::kFeesDue); }
  long long expensesBilled() const { return wholeDouble(ledger::kExpensesBilled); }
  long long expensesDue() const { return wholeDouble(ledger::kExpensesDue); }
  long long advancesBilled() const { return wholeDouble(ledger::kAdvancesBilled); }
  long long advancesDue() const { return wholeDouble(ledger::kAdvancesDue); }
  long long feeTaxBilled() const { return wholeSingle(ledger::kFeeTaxBilled); }
  long long feeTaxDue() const { return wholeSingle(ledger::kFeeTaxDue); }
  long long expenseTaxBilled() const { return wholeSingle(ledger::kExpenseTaxBilled); }
  long long expenseTaxDue() const { return wholeSingle(ledger::kExpenseTaxDue); }
  long long advanceTaxBilled() const { return wholeSingle(ledger::kAdvanceTaxBilled); }
  long long advanceTaxDue() const { return wholeSingle(ledger::kAdvanceTaxDue); }
  long long financeChargeBilled() const { return wholeDouble(ledger::kFinanceChargeBilled); }
  long long financeChargeDue() const { return wholeDouble(ledger::kFinanceChargeDue); }
  void setFeesBilled(long long v) { setWholeDouble(ledger::kFeesBilled, v); }
  void setFeesDue(long long v) { setWholeDouble(ledger::kFeesDue, v); }
  void setExpensesBilled(long long v) { setWholeDouble(ledger::kExpensesBilled, v); }
  void setExpensesDue(long long v) { setWholeDouble(ledger::kExpensesDue, v); }
  void setAdvancesBilled(long long v) { setWholeDouble(ledger::kAdvancesBilled, v); }
  void setAdvancesDue(long long v) { setWholeDouble(ledger::kAdvancesDue, v); }
  void setFeeTaxBilled(long long v) { setWholeSingle(ledger::kFeeTaxBilled, v); }
  void setFeeTaxDue(long long v) { setWholeSingle(ledger::kFeeTaxDue, v); }
  void setExpenseTaxBilled(long long v) { setWholeSingle(ledger::kExpenseTaxBilled, v); }
  void setExpenseTaxDue(long long v) { setWholeSingle(ledger::kExpenseTaxDue, v); }
  void setAdvanceTaxBilled(long long v) { setWholeSingle(ledger::kAdvanceTaxBilled, v); }
  void setAdvanceTaxDue(long long v) { setWholeSingle(ledger::kAdvanceTaxDue, v); }
  void setFinanceChargeBilled(long long v) { setWholeDouble(ledger::kFinanceChargeBilled, v); }
  void setFinanceChargeDue(long long v) { setWholeDouble(ledger::kFinanceChargeDue, v); }
  char progressBill() const { return character(ledger::kProgressBill); }
  void setProgressBill(char c) { setCharacter(ledger::kProgressBill, c); }
  // The seven balances of a bill are all zero: fully paid.
  bool fullyPaid() const;

  // Payment entry view.
  long long progressFeesApplied() const { return wholeDouble(ledger::kProgressFeesApplied); }
  void setProgressFeesApplied(long long v) { setWholeDouble(ledger::kProgressFeesApplied, v); }
  long long paymentAmount() const { return wholeDouble(ledger::kPaymentAmount); }
  void setPaymentAmount(long long v) { setWholeDouble(ledger::kPaymentAmount, v); }
  long long unappliedAmount() const { return wholeDouble(ledger::kUnappliedAmount); }
  void setUnappliedAmount(long long v) { setWholeDouble(ledger::kUnappliedAmount, v); }
  long firstPaymentAllocation() const { return pointer(ledger::kFirstPaymentAllocation); }
  void setFirstPaymentAllocation(long v) { setPointer(ledger::kFirstPaymentAllocation, v); }
  // Adjustment ("W") entry view.
  long long adjustmentAmount() const { return wholeDouble(ledger::kAdjustmentAmount); }
  void setAdjustmentAmount(long long v) { setWholeDouble(ledger::kAdjustmentAmount, v); }

  long nextLedger() const { return pointer(ledger::kNextLedger); }
  void setNextLedger(long v) { setPointer(ledger::kNextLedger, v); }
  long prevLedger() const { return pointer(ledger::kPrevLedger); }
  void setPrevLedger(long v) { setPointer(ledger::kPrevLedger, v); }
};

// ---------------------------------------------------------------------------------
// "qzempl.dta": timekeepers, 60 bytes; record n is timekeeper n, no header.
//
//   OFFSET WIDTH TYPE      FIELD
//      0    20   text 20   timekeeperName        first character "*" = deleted
//     20     3   text 3    timekeeperInitials
//     23    37   -         not used by this system
namespace timekeeper {
inline constexpr std::size_t kLength = 60;
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kNameWidth = 20;
inline constexpr std::size_t kInitials = 20;
inline constexpr std::size_t kInitialsWidth = 3;
}  // namespace timekeeper

class TimekeeperRecord : public Record {
 public:
  TimekeeperRecord() : Record(timekeeper::kLength) {}
  explicit TimekeeperRecord(Record r) : Record(std::move(r)) {}
  std::string timekeeperName() const { return text(timekeeper::kName, timekeeper::kNameWidth); }
  void setTimekeeperName(std::string_view v) { setText(timekeeper::kName, timekeeper::kNameWidth, v); }
  std::string timekeeperInitials() const {
    return text(timekeeper::kInitials, timekeeper::kInitialsWidth);
  }
  void setTimekeeperInitials(std::string_view v) {
    setText(timekeeper::kInitials, timekeeper::kInitialsWidth, v);
  }
  bool deleted() const { return character(timekeeper::kName) == '*'; }
};

// "qzempl.key": initials index, 6 bytes; record 1 header, entry i is record i + 1.
//
//   RECORD OFFSET WIDTH TYPE           FIELD
//     1       0     6   count text 6   initialsKeyCount
//     2..     0     3   text 3         initialsKey       upper case, blank-padded
//     2..     3     3   count text 3   initialsRecord    timekeeper number
namespace initials {
inline constexpr std::size_t kLength = 6;
inline constexpr std::size_t kKeyCount = 0;
inline constexpr std::size_t kKeyCountWidth = 6;
inline constexpr std::size_t kKey = 0;
inline constexpr std::size_t kKeyWidth = 3;
inline constexpr std::size_t kRecord = 3;
inline constexpr std::size_t kRecordWidth = 3;
}  // namespace initials

class InitialsRecord : public Record {
 public:
  InitialsRecord() : Record(initials::kLength) {}
  explicit InitialsRecord(Record r) : Record(std::move(r)) {}
  // Header (record 1) view.
  long initialsKeyCount() const {
    return static_cast<long>(count(initials::kKeyCount, initials::kKeyCountWidth));
  }
  void setInitialsKeyCount(long v) { setCount(initials::kKeyCount, initials::kKeyCountWidth, v); }
  // Entry view.
  std::string initialsKey() const { return text(initials::kKey, initials::kKeyWidth); }
  void setInitialsKey(std::string_view v) { setText(initials::kKey, initials::kKeyWidth, v); }
  int initialsRecord() const {
    return static_cast<int>(count(initials::kRecord, initials::kRecordWidth));
  }
  void setInitialsRecord(int v) { setCount(initials::kRecord, initials::kRecordWidth, v); }
};

// ---------------------------------------------------------------------------------
// "qztcode.dta": transaction codes, 131 bytes; record n is code n (1-999).
//
//   OFFSET WIDTH TYPE            FIELD
//      0     1   text 1          tcodeStatus       "*" = deleted
//      1     3   -               not used by this system
//      4    50   text 50         tcodeDescription  first line
//     54    67   -               not used by this system
//    121     8   record pointer  tcodeFirstDesc    in qztcdesc.dta, 0 = none
//    129     2   -               not used by this system
namespace tcode {
inline constexpr std::size_t kLength = 131;
inline constexpr std::size_t kStatus = 0;
inline constexpr std::size_t kDescription = 4;
inline constexpr std::size_t kDescriptionWidth = 50;
inline constexpr std::size_t kFirstDesc = 121;
}  // namespace tcode

class TransactionCodeRecord : public Record {
 public:
  TransactionCodeRecord() : Record(tcode::kLength) {}
  explicit TransactionCodeRecord(Record r) : Record(std::move(r)) {}
  char tcodeStatus() const { return character(tcode::kStatus); }
  void setTcodeStatus(char c) { setCharacter(tcode::kStatus, c); }
  std::string tcodeDescription() const { return text(tcode::kDescription, tcode::kDescriptionWidth); }
  void setTcodeDescription(std::string_view v) {
    setText(tcode::kDescription, tcode::kDescriptionWidth, v);
  }
  long tcodeFirstDesc() const { return pointer(tcode::kFirstDesc); }
  void setTcodeFirstDesc(long v) { setPointer(tcode::kFirstDesc, v); }
};

// Description lines. All lines are 50 characters, blank-padded.
//
// "qztcdesc.dta" (transaction code lines), 60 bytes:
//   OFFSET WIDTH TYPE            FIELD
//      0    50   text 50         descText
//     50     2   -               not used by this system
//     52     8   record pointer  descNext          0 = last
// "qzfdesc1.dta" / "qzedesc1.dta" (fee / cost lines), 58 bytes:
//      0    50   text 50         descText
//     50     8   record pointer  descNext          0 = last
namespace desc {
inline constexpr std::size_t kTextWidth = 50;
inline constexpr std::size_t kText = 0;
inline constexpr std::size_t kLineLength = 58;        // qzfdesc1.dta, qzedesc1.dta
inline constexpr std::size_t kLineNext = 50;
inline constexpr std::size_t kCodeLineLength = 60;    // qztcdesc.dta
inline constexpr std::size_t kCodeLineNext = 52;
}  // namespace desc

class DescriptionLine : public Record {
 public:
  DescriptionLine() : Record(desc::kLineLength) {}
  explicit DescriptionLine(Record r) : Record(std::move(r)) {}
  std::string descText() const { return text(desc::kText, desc::kTextWidth); }
  void setDescText(std::string_view v) { setText(desc::kText, desc::kTextWidth, v); }
  long descNext() const { return pointer(desc::kLineNext); }
  void setDescNext(long v) { setPointer(desc::kLineNext, v); }
};

class CodeDescriptionLine : public Record {
 public:
  CodeDescriptionLine() : Record(desc::kCodeLineLength) {}
  explicit CodeDescriptionLine(Record r) : Record(std::move(r)) {}
  std::string descText() const { return text(desc::kText, desc::kTextWidth); }
  void setDescText(std::string_view v) { setText(desc::kText, desc::kTextWidth, v); }
  long descNext() const { return pointer(desc::kCodeLineNext); }
  void setDescNext(long v) { setPointer(desc::kCodeLineNext, v); }
};

// ---------------------------------------------------------------------------------
// Allocation codes shared by both allocation files: a timekeeper number ("005" in
// qzpymt.dta) or a letter code stored left-aligned with a trailing blank ("CE ").
inline constexpr const char* kAllocationPrimary = "PR ";
inline constexpr const char* kAllocationSecondary = "SE ";
inline constexpr const char* kAllocationOriginating = "OR ";
inline constexpr const char* kAllocationExpenses = "CE ";
inline constexpr const char* kAllocationAdvances = "CA ";
inline constexpr const char* kAllocationFinanceCharge = "FC ";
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

// "qzpymalc.dta": payment allocations, 19 bytes, no header.
//
//   OFFSET WIDTH TYPE            FIELD
//      0     3   text 3          allocationCode
//      3     8   MBF double      allocatedAmount         cents
//     11     8   record pointer  nextPaymentAllocation   0 = last
namespace pymalc {
inline constexpr std::size_t kLength = 19;
inline constexpr std::size_t kAllocationCode = 0;
inline constexpr std::size_t kCodeWidth = 3;
inline constexpr std::size_t kAllocatedAmount = 3;
inline constexpr std::size_t kNext = 11;
}  // namespace pymalc

class PaymentAllocationRecord : public Record {
 public:
  PaymentAllocationRecord() : Record(pymalc::kLength) {}
  explicit PaymentAllocationRecord(Record r) : Record(std::move(r)) {}
  std::string allocationCode() const { return text(pymalc::kAllocationCode, pymalc::kCodeWidth); }
  void setAllocationCode(std::string_view v) { setText(pymalc::kAllocationCode, pymalc::kCodeWidth, v); }
  long long allocatedAmount() const { return wholeDouble(pymalc::kAllocatedAmount); }
  void setAllocatedAmount(long long v) { setWholeDouble(pymalc::kAllocatedAmount, v); }
  long nextPaymentAllocation() const { return pointer(pymalc::kNext); }
  void setNextPaymentAllocation(long v) { setPointer(pymalc::kNext, v); }
};

// "qzpymt.dta": receipt allocation totals, 123 bytes. Pointer p is stored at record
// p + 1; record 1 is the header.
//
// Header:
//   OFFSET WIDTH TYPE           FIELD
//      0     8   count text 8   allocationRecordCount  highest pointer handed out
//      8   115   -              unused
// Data record:
//      0     8   MBF double      clientNumber
//      8     3   text 3          allocationCode
//     11     8   MBF double      mtdHours
//     19     8   MBF double      mtdAmount
//     27     8   MBF double      paidAtMonthStart
//     35     8   MBF double      ytdHours
//     43     8   MBF double      ytdAmount
//     51     8   MBF double      paidAtYearStart
//     59     8   MBF double      tdHours
//     67     8   MBF double      tdAmount
//     75     8   MBF double      processedPayments
//     83     8   MBF double      tdPaid
//     91     8   MBF double      nextAllocationRecord   pointer, 0 = last
//     99    24   -               reserved (kept as read)
namespace pymt {
inline constexpr std::size_t kLength = 123;
inline constexpr std::size_t kRecordCount = 0;
inline constexpr std::size_t kRecordCountWidth = 8;
inline constexpr long kPointerBias = 1;  // pointer p lives at record p + 1
inline constexpr std::size_t kClientNumber = 0;
inline constexpr std::size_t kAllocationCode = 8;
inline constexpr std::size_t kCodeWidth = 3;
inline constexpr std::size_t kMtdHours = 11;
inline constexpr std::size_t kMtdAmount = 19;
inline constexpr std::size_t kPaidAtMonthStart = 27;
inline constexpr std::size_t kYtdHours = 35;
inline constexpr std::size_t kYtdAmount = 43;
inline constexpr std::size_t kPaidAtYearStart = 51;
inline constexpr std::size_t kTdHours = 59;
inline constexpr std::size_t kTdAmount = 67;
inline constexpr std::size_t kProcessedPayments = 75;
inline constexpr std::size_t kTdPaid = 83;
inline constexpr std::size_t kNext = 91;
inline constexpr std::size_t kReserved = 99;
inline constexpr std::size_t kReservedWidth = 24;
}  // namespace pymt

class ReceiptAllocationHeader : public Record {
 public:
  ReceiptAllocationHeader() : Record(pymt::kLength) {}
  explicit ReceiptAllocationHeader(Record r) : Record(std::move(r)) {}
  long allocationRecordCount() const {
    return static_cast<long>(count(pymt::kRecordCount, pymt::kRecordCountWidth));
  }
  void setAllocationRecordCount(long v) { setCount(pymt::kRecordCount, pymt::kRecordCountWidth, v); }
};

class ReceiptAllocationRecord : public Record {
 public:
  // A blank record: 8 zero bytes, "000", 112 zero bytes.
  ReceiptAllocationRecord();
  explicit ReceiptAllocationRecord(Record r) : Record(std::move(r)) {}

  long long clientNumber() const { return wholeDouble(pymt::kClientNumber); }
  void setClientNumber(long long v) { setWholeDouble(pymt::kClientNumber, v); }
  std::string allocationCode() const { return text(pymt::kAllocationCode, pymt::kCodeWidth); }
  void setAllocationCode(std::string_view v) { setText(pymt::kAllocationCode, pymt::kCodeWidth, v); }
  long long mtdHours() const { return wholeDouble(pymt::kMtdHours); }
  long long mtdAmount() const { return wholeDouble(pymt::kMtdAmount); }
  long long paidAtMonthStart() const { return wholeDouble(pymt::kPaidAtMonthStart); }
  long long ytdHours() const { return wholeDouble(pymt::kYtdHours); }
  long long ytdAmount() const { return wholeDouble(pymt::kYtdAmount); }
  long long paidAtYearStart() const { return wholeDouble(pymt::kPaidAtYearStart); }
  long long tdHours() const { return wholeDouble(pymt::kTdHours); }
  long long tdAmount() const { return wholeDouble(pymt::kTdAmount); }
  long long processedPayments() const { return wholeDouble(pymt::kProcessedPayments); }
  long long tdPaid() const { return wholeDouble(pymt::kTdPaid); }
  void setMtdHours(long long v) { setWholeDouble(pymt::kMtdHours, v); }
  void setMtdAmount(long long v) { setWholeDouble(pymt::kMtdAmount, v); }
  void setPaidAtMonthStart(long long v) { setWholeDouble(pymt::kPaidAtMonthStart, v); }
  void setYtdHours(long long v) { setWholeDouble(pymt::kYtdHours, v); }
  void setYtdAmount(long long v) { setWholeDouble(pymt::kYtdAmount, v); }
  void setPaidAtYearStart(long long v) { setWholeDouble(pymt::kPaidAtYearStart, v); }
  void setTdHours(long long v) { setWholeDouble(pymt::kTdHours, v); }
  void setTdAmount(long long v) { setWholeDouble(pymt::kTdAmount, v); }
  void setProcessedPayments(long long v) { setWholeDouble(pymt::kProcessedPayments, v); }
  void setTdPaid(long long v) { setWholeDouble(pymt::kTdPaid, v); }
  long nextAllocationRecord() const { return pointer(pymt::kNext); }
  void setNextAllocationRecord(long v) { setPointer(pymt::kNext, v); }

  // Derived, never stored.
  long long mtdPaid() const { return tdPaid() - paidAtMonthStart(); }
  long long ytdPaid() const { return tdPaid() - paidAtYearStart(); }
  // Lowers a period-start value that has come to exceed tdPaid.
  void restorePeriodStarts();
};

// ---------------------------------------------------------------------------------
// "qztverNN.dta": the transfer verification list of one station, 27 bytes; record n
// is the n-th entry transferred in the run.
//
//   OFFSET WIDTH TYPE            FIELD
//      0     1   text 1          listKind          "F" fee, "C" cost/payment
//      1     8   MBF double      listNewRecord     the copy in qzfee.dta / qzexp.dta
//      9     5   text 5          listOldReference  position in the old client's chain,
//                                                  right-aligned
//     14     5   text 5          listNewReference  the new client's feeCount/costCount
//                                                  after the transfer, as stored
//     19     8   MBF double      listOldClient     the old client's number
namespace tver {
inline constexpr std::size_t kLength = 27;
inline constexpr std::size_t kKind = 0;
inline constexpr std::size_t kNewRecord = 1;
inline constexpr std::size_t kOldReference = 9;
inline constexpr std::size_t kNewReference = 14;
inline constexpr std::size_t kReferenceWidth = 5;
inline constexpr std::size_t kOldClient = 19;
}  // namespace tver

class TransferListRecord : public Record {
 public:
  TransferListRecord() : Record(tver::kLength) {}
  explicit TransferListRecord(Record r) : Record(std::move(r)) {}
  char listKind() const { return character(tver::kKind); }
  void setListKind(char c) { setCharacter(tver::kKind, c); }
  long listNewRecord() const { return pointer(tver::kNewRecord); }
  void setListNewRecord(long v) { setPointer(tver::kNewRecord, v); }
  // Both references are read as numbers and written right-aligned like count text.
  long listOldReference() const { return static_cast<long>(count(tver::kOldReference, tver::kReferenceWidth)); }
  void setListOldReference(long v) { setCount(tver::kOldReference, tver::kReferenceWidth, v); }
  std::string listNewReferenceText() const { return text(tver::kNewReference, tver::kReferenceWidth); }
  long listNewReference() const { return static_cast<long>(count(tver::kNewReference, tver::kReferenceWidth)); }
  void setListNewReferenceText(std::string_view v) { setText(tver::kNewReference, tver::kReferenceWidth, v); }
  long long listOldClient() const { return wholeDouble(tver::kOldClient); }
  void setListOldClient(long long v) { setWholeDouble(tver::kOldClient, v); }
};

}  // namespace korva
