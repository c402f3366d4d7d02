// Field tables of every file of the set and their printing.
#include "dump.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "data/chain.h"
#include "base/error.h"
#include "data/layouts.h"
#include "data/mbf.h"
#include "data/client_rate.h"
#include "data/recordfile.h"

namespace korva::dump {
namespace {

enum class Kind {
  Text,          // text n, quoted
  Count,         // count text n
  Amount,        // MBF double, whole hundredths
  AmountSingle,  // MBF single, whole hundredths
  Number,        // MBF double, not interpreted: printed as it is
  Pointer,       // record pointer (MBF double)
  SinglePointer, // record pointer held as an MBF single
  ClientNumber,  // MBF double, the stored client number
};

struct Field {
  const char* name;
  std::size_t offset;
  std::size_t width;
  Kind kind;
};

using Table = std::vector<Field>;

const Table kClientKeyHeader{
    {"keyCount", keyfile::kKeyCount, 8, Kind::Count},
    {"clientRecordCount", keyfile::kClientRecordCount, 8, Kind::Count},
    {"feeRecordCount", keyfile::kFeeRecordCount, 8, Kind::Count},
    {"feeDescRecordCount", keyfile::kFeeDescRecordCount, 8, Kind::Count},
    {"expRecordCount", keyfile::kExpRecordCount, 8, Kind::Count},
    {"expDescRecordCount", keyfile::kExpDescRecordCount, 8, Kind::Count},
};
const Table kNameKeyHeader{{"keyCount", keyfile::kKeyCount, 8, Kind::Count}};
const Table kNumberEntry{{"keyValue", keyfile::kEntryKey, 8, Kind::ClientNumber},
                         {"keyRecord", keyfile::kEntryRecord, 8, Kind::Pointer}};
const Table kNameEntry{{"keyValue", keyfile::kEntryKey, 8, Kind::Text},
                       {"keyRecord", keyfile::kEntryRecord, 8, Kind::Pointer}};

Table clientTable() {
  Table t{
      {"clientNumber", client::kClientNumber, 8, Kind::ClientNumber},
      {"clientName", client::kClientName, client::kClientNameWidth, Kind::Text},
      {"sortName", client::kSortName, client::kSortNameWidth, Kind::Text},
      {"reDescription", client::kReDescription, client::kReDescriptionWidth, Kind::Text},
      {"primaryTimekeeper", client::kPrimaryTimekeeper, 3, Kind::Count},
      {"secondaryTimekeeper", client::kSecondaryTimekeeper, 3, Kind::Count},
      {"originatingTimekeeper", client::kOriginatingTimekeeper, 3, Kind::Count},
      {"clientCategory", client::kClientCategory, 3, Kind::Count},
  };
  for (const StatementOption& o : kStatementOptions) t.push_back({o.field, o.offset, o.width, Kind::Text});
  const Table rest{
      {"statementUpdateMark", client::kStatementUpdateMark, 6, Kind::Text},
      {"numberNext", client::kNumberNext, 8, Kind::Pointer},
      {"numberPrev", client::kNumberPrev, 8, Kind::Pointer},
      {"nameNext", client::kNameNext, 8, Kind::Pointer},
      {"namePrev", client::kNamePrev, 8, Kind::Pointer},
      {"firstFee", client::kFirstFee, 8, Kind::Pointer},
      {"lastFee", client::kLastFee, 8, Kind::Pointer},
      {"firstCost", client::kFirstCost, 8, Kind::Pointer},
      {"lastCost", client::kLastCost, 8, Kind::Pointer},
      {"feeCount", client::kFeeCount, 5, Kind::Count},
      {"costCount", client::kCostCount, 5, Kind::Count},
      {"firstAllocationRecord", client::kFirstAllocationRecord, 8, Kind::Pointer},
      {"lastAllocationRecord", client::kLastAllocationRecord, 8, Kind::Pointer},
      {"firstLedger", client::kFirstLedger, 8, Kind::Pointer},
  };
  t.insert(t.end(), rest.begin(), rest.end());
  return t;
}
const Table kClient = clientTable();

const Table kFee{
    {"clientNumber", fee::kClientNumber, 8, Kind::ClientNumber},
    {"timekeeperNumber", fee::kTimekeeperNumber, 3, Kind::Count},
    {"entryDate", fee::kEntryDate, 6, Kind::Text},
    {"billCode", fee::kBillCode, 1, Kind::Text},
    {"rcCode", fee::kRcCode, 1, Kind::Text},
    {"transCode", fee::kTransCode, 3, Kind::Count},
    {"feeKind", fee::kFeeKind, 1, Kind::Text},
    {"hours", fee::kHours, 8, Kind::Amount},
    {"amount", fee::kAmount, 8, Kind::Amount},
    {"entryStatus", fee::kEntryStatus, 1, Kind::Text},
    {"tCode", fee::kTCode, 1, Kind::Text},
    {"rate", fee::kRate, 8, Kind::Amount},
    {"feeCategory", fee::kFeeCategory, 3, Kind::Count},
    {"nextFee", fee::kNextFee, 8, Kind::Pointer},
    {"firstFeeDesc", fee::kFirstFeeDesc, 8, Kind::Pointer},
    {"transferClientRecord", fee::kTransferClientRecord, 4, Kind::SinglePointer},
    {"transferredFlag", fee::kTransferredFlag, 1, Kind::Text},
};

const Table kCost{
    {"clientNumber", cost::kClientNumber, 8, Kind::ClientNumber},
    {"entryDate", cost::kEntryDate, 6, Kind::Text},
    {"billCode", cost::kBillCode, 1, Kind::Text},
    {"rcCode", cost::kRcCode, 1, Kind::Text},
    {"transCode", cost::kTransCode, 3, Kind::Count},
    {"entryKind", cost::kEntryKind, 1, Kind::Text},
    {"amount", cost::kAmount, 8, Kind::Amount},
    {"entryStatus", cost::kEntryStatus, 1, Kind::Text},
    {"tCode", cost::kTCode, 1, Kind::Text},
    {"nextCost", cost::kNextCost, 8, Kind::Pointer},
    {"firstCostDesc", cost::kFirstCostDesc, 8, Kind::Pointer},
    {"transferClientRecord", cost::kTransferClientRecord, 4, Kind::SinglePointer},
    {"transferredFlag", cost::kTransferredFlag, 1, Kind::Text},
    {"applyToStatement", cost::kApplyToStatement, 4, Kind::Count},
    {"costType", cost::kCostType, 1, Kind::Text},
    {"baseAmount", cost::kBaseAmount, 8, Kind::Amount},
};

const Table kLedgerCommon{
    {"clientNumber", ledger::kClientNumber, 8, Kind::ClientNumber},
    {"ledgerStatus", ledger::kLedgerStatus, 1, Kind::Text},
    {"ledgerDate", ledger::kLedgerDate, 6, Kind::Text},
};
const Table kBill{
    {"statementNumber", ledger::kStatementNumber, 4, Kind::Count},
    {"lastPaymentDate", ledger::kLastPaymentDate, 6, Kind::Text},
    {"lastPaymentAmount", ledger::kLastPaymentAmount, 8, Kind::Amount},
    {"unnamed33", 33, 8, Kind::Number},
    {"unnamed41", 41, 8, Kind::Number},
    {"feesBilled", ledger::kFeesBilled, 8, Kind::Amount},
    {"feesDue", ledger::kFeesDue, 8, Kind::Amount},
    {"unnamed65", 65, 8, Kind::Number},
    {"unnamed73", 73, 8, Kind::Number},
    {"unnamed81", 81, 8, Kind::Number},
    {"expensesBilled", ledger::kExpensesBilled, 8, Kind::Amount},
    {"expensesDue", ledger::kExpensesDue, 8, Kind::Amount},
    {"unnamed105", 105, 8, Kind::Number},
    {"unnamed113", 113, 8, Kind::Number},
    {"unnamed121", 121, 8, Kind::Number},
    {"advancesBilled", ledger::kAdvancesBilled, 8, Kind::Amount},
    {"advancesDue", ledger::kAdvancesDue, 8, Kind::Amount},
    {"unnamed145", 145, 8, Kind::Number},
    {"unnamed153", 153, 8, Kind::Number},
    {"unnamed161", 161, 8, Kind::Number},
    {"feeTaxBilled", ledger::kFeeTaxBilled, 4, Kind::AmountSingle},
    {"feeTaxDue", ledger::kFeeTaxDue, 4, Kind::AmountSingle},
    {"expenseTaxBilled", ledger::kExpenseTaxBilled, 4, Kind::AmountSingle},
    {"expenseTaxDue", ledger::kExpenseTaxDue, 4, Kind::AmountSingle},
    {"advanceTaxBilled", ledger::kAdvanceTaxBilled, 4, Kind::AmountSingle},
    {"advanceTaxDue", ledger::kAdvanceTaxDue, 4, Kind::AmountSingle},
    {"financeChargeBilled", ledger::kFinanceChargeBilled, 8, Kind::Amount},
    {"financeChargeDue", ledger::kFinanceChargeDue, 8, Kind::Amount},
    {"progressBill", ledger::kProgressBill, 1, Kind::Text},
};
const Table kPaymentEntry{
    {"ledgerEntryType", ledger::kLedgerEntryType, 1, Kind::Text},
    {"ledgerSubtype", ledger::kLedgerSubtype, 2, Kind::Text},
    {"applyToStatement", ledger::kApplyToStatement, 4, Kind::Count},
    {"progressFeesApplied", ledger::kProgressFeesApplied, 8, Kind::Amount},
    {"paymentAmount", ledger::kPaymentAmount, 8, Kind::Amount},
    {"unappliedAmount", ledger::kUnappliedAmount, 8, Kind::Amount},
    {"firstPaymentAllocation", ledger::kFirstPaymentAllocation, 8, Kind::Pointer},
};
const Table kAdjustmentEntry{
    {"ledgerEntryType", ledger::kLedgerEntryType, 1, Kind::Text},
    {"ledgerSubtype", ledger::kLedgerSubtype, 2, Kind::Text},
    {"adjustmentAmount", ledger::kAdjustmentAmount, 8, Kind::Amount},
};
const Table kLedgerLinks{
    {"nextLedger", ledger::kNextLedger, 8, Kind::Pointer},
    {"prevLedger", ledger::kPrevLedger, 8, Kind::Pointer},
};

const Table kDescLine{{"descText", desc::kText, desc::kTextWidth, Kind::Text},
                      {"descNext", desc::kLineNext, 8, Kind::Pointer}};
const Table kCodeDescLine{{"descText", desc::kText, desc::kTextWidth, Kind::Text},
                          {"descNext", desc::kCodeLineNext, 8, Kind::Pointer}};
const Table kTimekeeper{{"timekeeperName", timekeeper::kName, timekeeper::kNameWidth, Kind::Text},
                        {"timekeeperInitials", timekeeper::kInitials, timekeeper::kInitialsWidth, Kind::Text}};
const Table kInitialsHeader{{"initialsKeyCount", initials::kKeyCount, initials::kKeyCountWidth, Kind::Count}};
const Table kInitialsEntry{{"initialsKey", initials::kKey, initials::kKeyWidth, Kind::Text},
                           {"initialsRecord", initials::kRecord, initials::kRecordWidth, Kind::Count}};
const Table kTransCode{{"tcodeStatus", tcode::kStatus, 1, Kind::Text},
                       {"tcodeDescription", tcode::kDescription, tcode::kDescriptionWidth, Kind::Text},
                       {"tcodeFirstDesc", tcode::kFirstDesc, 8, Kind::Pointer}};
const Table kReceiptHeader{{"allocationRecordCount", pymt::kRecordCount, pymt::kRecordCountWidth, Kind::Count}};
const Table kReceipt{
    {"clientNumber", pymt::kClientNumber, 8, Kind::ClientNumber},
    {"allocationCode", pymt::kAllocationCode, 3, Kind::Text},
    {"mtdHours", pymt::kMtdHours, 8, Kind::Amount},
    {"mtdAmount", pymt::kMtdAmount, 8, Kind::Amount},
    {"paidAtMonthStart", pymt::kPaidAtMonthStart, 8, Kind::Amount},
    {"ytdHours", pymt::kYtdHours, 8, Kind::Amount},
    {"ytdAmount", pymt::kYtdAmount, 8, Kind::Amount},
    {"paidAtYearStart", pymt::kPaidAtYearStart, 8, Kind::Amount},
    {"tdHours", pymt::kTdHours, 8, Kind::Amount},
    {"tdAmount", pymt::kTdAmount, 8, Kind::Amount},
    {"processedPayments", pymt::kProcessedPayments, 8, Kind::Amount},
    {"tdPaid", pymt::kTdPaid, 8, Kind::Amount},
    {"nextAllocationRecord", pymt::kNext, 8, Kind::Pointer},
};
const Table kPaymentAllocation{{"allocationCode", pymalc::kAllocationCode, 3, Kind::Text},
                               {"allocatedAmount", pymalc::kAllocatedAmount, 8, Kind::Amount},
                               {"nextPaymentAllocation", pymalc::kNext, 8, Kind::Pointer}};
const Table kRateHeader{{"sortedRateCount", clientrate::kSortedRateCount, 8, Kind::Count}};

struct FileDef {
  const char* name;
  std::size_t length;
};
const std::vector<FileDef> kFiles{
    {"qzclient.key", keyfile::kLength}, {"qzname.key", keyfile::kLength},
    {"qzclient.dta", client::kLength},  {"qzfee.dta", fee::kLength},
    {"qzexp.dta", cost::kLength},       {"qzledger.dta", ledger::kLength},
    {"qzfdesc1.dta", desc::kLineLength}, {"qzedesc1.dta", desc::kLineLength},
    {"qzempl.dta", timekeeper::kLength}, {"qzempl.key", initials::kLength},
    {"qztcode.dta", tcode::kLength},    {"qztcdesc.dta", desc::kCodeLineLength},
    {"qzpymt.dta", pymt::kLength},      {"qzpymalc.dta", pymalc::kLength},
    {"qzclrate.dta", clientrate::kLength}, {"qzclrate.new", clientrate::kLength},
};

std::string escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A stored number that should be whole hundredths: "12.34", or the value as it is
// when it is not whole.
std::string hundredths(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
    return fixedPoint(static_cast<long long>(v), 2);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string plainNumber(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
    return std::to_string(static_cast<long long>(v));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

Value decode(const Record& r, const Field& f, const Settings& s) {
  Value v{f.name, "", true};
  switch (f.kind) {
    case Kind::Text:
      v.text = r.text(f.offset, f.width);
      v.number = false;
      break;
    case Kind::Count:
      v.text = std::to_string(r.count(f.offset, f.width));
      break;
    case Kind::Amount:
      v.text = hundredths(r.mbfDouble(f.offset));
      break;
    case Kind::AmountSingle:
      v.text = hundredths(r.mbfSingle(f.offset));
      break;
    case Kind::Number:
      v.text = plainNumber(r.mbfDouble(f.offset));
      break;
    case Kind::Pointer:
      v.text = std::to_string(r.pointer(f.offset));
      break;
    case Kind::SinglePointer:
      v.text = std::to_string(r.singlePointer(f.offset));
      break;
    case Kind::ClientNumber: {
      const double d = r.mbfDouble(f.offset);
      if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
        v.text = fixedPoint(static_cast<long long>(d), s.decimals);
      else
        v.text = plainNumber(d);
      break;
    }
  }
  return v;
}

void addFields(Node& node, const Record& r, const Table& table, const Settings& s) {
  for (const Field& f : table) node.fields.push_back(decode(r, f, s));
}

Node makeNode(const std::string& file, long number, std::string kind = {}) {
  Node n;
  n.file = file;
  n.record = number;
  n.kind = std::move(kind);
  n.title = file + " record " + std::to_string(number);
  if (!n.kind.empty()) n.title += " (" + n.kind + ")";
  return n;
}

Node describeRate(const std::string& name, const Record& r, long number, const Settings& s) {
  if (number == 1) {
    Node n = makeNode(name, number, "header");
    addFields(n, r, kRateHeader, s);
    return n;
  }
  Node n = makeNode(name, number);
  n.fields.push_back(decode(r, {"rateClientNumber", clientrate::kClientNumber, 8, Kind::ClientNumber}, s));
  for (int i = 1; i <= clientrate::kSlots; ++i) {
    const std::string t = r.text(clientrate::slotTimekeeper(i), 3);
    const double rate = r.mbfSingle(clientrate::slotRate(i));
    if (t == "   " && rate == 0) continue;  // empty slots are left out
    n.fields.push_back(Value{"rateTimekeeper" + std::to_string(i), t, false});
    n.fields.push_back(Value{"rateAmount" + std::to_string(i), hundredths(rate), true});
  }
  return n;
}

Node indexEntry(const std::string& name, const Record& r, long entry, const Settings& s) {
  Node n;
  n.file = name;
  n.record = keyfile::entryRecord(entry);
  n.kind = "entry";
  n.title = "entry " + std::to_string(entry);
  const std::size_t at = keyfile::entryOffset(entry);
  for (Field f : name == "qzclient.key" ? kNumberEntry : kNameEntry) {
    f.offset += at;
    n.fields.push_back(decode(r, f, s));
  }
  return n;
}

RecordFile openRead(const std::string& dataPath, const std::string& name,
                    const std::shared_ptr<Integrity>& integrity) {
  return RecordFile(dataPath + name, name, recordLength(name), Access::ReadOnly, nullptr, integrity);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

const std::vector<std::string>& knownFiles() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const FileDef& f : kFiles) v.emplace_back(f.name);
    return v;
  }();
  return names;
}

bool isKnownFile(const std::string& name) { return recordLength(name) != 0; }

std::size_t recordLength(const std::string& name) {
  for (const FileDef& f : kFiles)
    if (name == f.name) return f.length;
  return 0;
}

std::string fixedPoint(long long value, int decimals) {
  const bool negative = value < 0;
  // Magnitude without overflow for the most negative value.
  unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(value)
                                  : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(m);
  if (decimals > 0) {
    const auto d = static_cast<std::size_t>(decimals);
    if (digits.size() <= d) digits.insert(0, d + 1 - digits.size(), '0');
    digits.insert(digits.size() - d, ".");
  }
  return negative ? "-" + digits : digits;
}

std::optional<long long> parseClientNumber(const std::string& text, int decimals) {
  long long whole = 0;
  long long fraction = 0;
  int fractionDigits = 0;
  bool point = false;
  bool any = false;
  for (char c : text) {
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    any = true;
    if (point) {
      if (++fractionDigits > decimals) return std::nullopt;
      fraction = fraction * 10 + (c - '0');
    } else {
      if (whole > 99999999999LL) return std::nullopt;
      whole = whole * 10 + (c - '0');
    }
  }
  if (!any) return std::nullopt;
  for (int i = fractionDigits; i < decimals; ++i) fraction *= 10;
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  return whole * scale + fraction;
}

Node describe(const std::string& name, const Record& r, long number, const Settings& s) {
  if (name == "qzclient.key" || name == "qzname.key") {
    Node n = makeNode(name, number, number == 1 ? "header" : "");
    if (number == 1) addFields(n, r, name == "qzclient.key" ? kClientKeyHeader : kNameKeyHeader, s);
    else
      for (long e = (number - 2) * 16 + 1; e <= (number - 1) * 16; ++e)
        n.children.push_back(indexEntry(name, r, e, s));
    return n;
  }
  if (name == "qzclient.dta") {
    Node n = makeNode(name, number);
    addFields(n, r, kClient, s);
    return n;
  }
  if (name == "qzfee.dta") {
    Node n = makeNode(name, number);
    addFields(n, r, kFee, s);
    return n;
  }
  if (name == "qzexp.dta") {
    Node n = makeNode(name, number);
    addFields(n, r, kCost, s);
    return n;
  }
  if (name == "qzledger.dta") {
    const char type = r.character(ledger::kLedgerEntryType);
    const bool payment = type == 'R' || type == 'F' || type == 'C';
    const bool adjustment = type == 'W';
    Node n = makeNode(name, number, payment ? "payment" : adjustment ? "adjustment" : "bill");
    addFields(n, r, kLedgerCommon, s);
    addFields(n, r, payment ? kPaymentEntry : adjustment ? kAdjustmentEntry : kBill, s);
    addFields(n, r, kLedgerLinks, s);
    return n;
  }
  if (name == "qzfdesc1.dta" || name == "qzedesc1.dta") {
    Node n = makeNode(name, number);
    addFields(n, r, kDescLine, s);
    return n;
  }
  if (name == "qztcdesc.dta") {
    Node n = makeNode(name, number);
    addFields(n, r, kCodeDescLine, s);
    return n;
  }
  if (name == "qzempl.dta") {
    Node n = makeNode(name, number);
    addFields(n, r, kTimekeeper, s);
    return n;
  }
  if (name == "qzempl.key") {
    Node n = makeNode(name, number, number == 1 ? "header" : "entry");
    addFields(n, r, number == 1 ? kInitialsHeader : kInitialsEntry, s);
    return n;
  }
  if (name == "qztcode.dta") {
    Node n = makeNode(name, number);
    addFields(n, r, kTransCode, s);
    return n;
  }
  if (name == "qzpymt.dta") {
    Node n = makeNode(name, number, number == 1 ? "header" : "");
    addFields(n, r, number == 1 ? kReceiptHeader : kReceipt, s);
    if (number > 1) n.title += " (pointer " + std::to_string(number - 1) + ")";
    return n;
  }
  if (name == "qzpymalc.dta") {
    Node n = makeNode(name, number);
    addFields(n, r, kPaymentAllocation, s);
    return n;
  }
  if (name == "qzclrate.dta" || name == "qzclrate.new") return describeRate(name, r, number, s);
  throw IoError(kErrBadFileName, "not a file of the data set: " + name);
}

void dumpFile(const std::string& dataPath, const std::string& name, std::optional<long> only,
              const Settings& settings, const std::function<void(const Node&)>& sink) {
  if (!isKnownFile(name)) throw IoError(kErrBadFileName, "not a file of the data set: " + name);
  auto integrity = std::make_shared<Integrity>();
  RecordFile file = openRead(dataPath, name, integrity);
  const long count = file.recordCount();
  if (only) {
    if (*only < 1 || *only > count)
      throw IoError(kErrFileNotFound, name + " has no record " + std::to_string(*only) + " (it holds " +
                                          std::to_string(count) + ")");
  }
  const bool index = name == "qzclient.key" || name == "qzname.key";
  Record r;
  if (!index) {
    for (long n = only.value_or(1); n <= (only ? *only : count); ++n) {
      file.readInto(n, r);
      sink(describe(name, r, n, settings));
    }
    return;
  }
  // Index files: the header, then the entries 1..keyCount.
  file.readInto(1, r);
  const Node header = describe(name, r, 1, settings);
  const long keys = static_cast<long>(r.count(keyfile::kKeyCount, keyfile::kCountWidth));
  if (!only || *only == 1) sink(header);
  if (only && *only == 1) return;
  const long first = only ? (*only - 2) * 16 + 1 : 1;
  const long last = only ? std::min<long>((*only - 1) * 16, keys) : keys;
  if (last >= first && keyfile::entryRecord(last) > count) {
    const std::string what = name + " record 1: keyCount " + std::to_string(keys) +
                             " needs more records than the file holds (" + std::to_string(count) + ")";
    integrity->markDamaged(what);
    throw DataError(what);
  }
  long loaded = 0;
  for (long e = first; e <= last; ++e) {
    const long rec = keyfile::entryRecord(e);
    if (rec != loaded) {
      file.readInto(rec, r);
      loaded = rec;
    }
    sink(indexEntry(name, r, e, settings));
  }
}

std::optional<Node> dumpClient(const std::string& dataPath, long long clientNumber,
                               const Settings& settings) {
  auto integrity = std::make_shared<Integrity>();
  RecordFile clients = openRead(dataPath, "qzclient.dta", integrity);
  ClientRecord c;
  long found = 0;
  for (long n = 1; n <= clients.recordCount(); ++n) {
    clients.readInto(n, c);
    if (c.mbfDouble(client::kClientNumber) == static_cast<double>(clientNumber)) {
      found = n;
      break;
    }
  }
  if (found == 0) return std::nullopt;
  Node node = describe("qzclient.dta", c, found, settings);

  auto lines = [&](RecordFile& file, long first, std::size_t next, Node& parent) {
    ChainWalk walk(file, first, next);
    Record line;
    while (walk.next(line)) parent.children.push_back(describe(file.name(), line, walk.recordNumber(), settings));
  };

  // A chain of the client, each entry followed by the chain its `subFirst` pointer
  // starts in `subName` (when `hasSub` says it has one).
  auto chain = [&](const char* name, long first, std::size_t next, const char* subName,
                   std::size_t subFirst, std::size_t subNext, auto hasSub) {
    RecordFile entries = openRead(dataPath, name, integrity);
    RecordFile subs = openRead(dataPath, subName, integrity);
    ChainWalk walk(entries, first, next);
    Record r;
    while (walk.next(r)) {
      Node n = describe(name, r, walk.recordNumber(), settings);
      if (hasSub(r)) lines(subs, r.pointer(subFirst), subNext, n);
      node.children.push_back(std::move(n));
    }
  };
  auto always = [](const Record&) { return true; };
  chain("qzfee.dta", c.firstFee(), fee::kNextFee, "qzfdesc1.dta", fee::kFirstFeeDesc,
        desc::kLineNext, always);
  chain("qzexp.dta", c.firstCost(), cost::kNextCost, "qzedesc1.dta", cost::kFirstCostDesc,
        desc::kLineNext, always);
  chain("qzledger.dta", c.firstLedger(), ledger::kNextLedger, "qzpymalc.dta",
        ledger::kFirstPaymentAllocation, pymalc::kNext,
        [](const Record& r) { return LedgerRecord(r).isPaymentEntry(); });
  {
    RecordFile receipts = openRead(dataPath, "qzpymt.dta", integrity);
    ChainWalk walk(receipts, c.firstAllocationRecord(), pymt::kNext, pymt::kPointerBias);
    Record r;
    while (walk.next(r)) node.children.push_back(describe("qzpymt.dta", r, walk.recordNumber(), settings));
  }
  if (exists(dataPath + "qzclrate.dta")) {
    RecordFile rates = openRead(dataPath, "qzclrate.dta", integrity);
    Record r;
    for (long n = 2; n <= rates.recordCount(); ++n) {
      rates.readInto(n, r);
      if (r.mbfDouble(clientrate::kClientNumber) == static_cast<double>(clientNumber))
        node.children.push_back(describe("qzclrate.dta", r, n, settings));
    }
  }
  return node;
}

void printText(std::ostream& out, const Node& node, int depth) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out << indent << node.title << "\n";
  for (const Value& v : node.fields) {
    std::string name = v.name;
    if (name.size() < 24) name.resize(24, ' ');
    out << indent << "  " << name << " " << (v.number ? v.text : "\"" + escaped(v.text) + "\"") << "\n";
  }
  for (const Node& child : node.children) printText(out, child, depth + 1);
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void printJson(std::ostream& out, const Node& node) {
  out << "{\"title\":" << jsonString(node.title) << ",\"file\":" << jsonString(node.file)
      << ",\"record\":" << node.record;
  if (!node.kind.empty()) out << ",\"kind\":" << jsonString(node.kind);
  out << ",\"fields\":{";
  for (std::size_t i = 0; i < node.fields.size(); ++i) {
    const Value& v = node.fields[i];
    if (i > 0) out << ",";
    out << jsonString(v.name) << ":";
    out << (v.number ? v.text : jsonString(v.text));
  }
  out << "}";
  if (!node.children.empty()) {
    out << ",\"children\":[";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      if (i > 0) out << ",";
      printJson(out, node.children[i]);
    }
    out << "]";
  }
  out << "}";
}

}  // namespace korva::dump
