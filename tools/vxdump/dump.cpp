// Records of every file of the set printed by their layouts' field tables.
#include "dump.h"

#include <cstdio>
#include <filesystem>
#include <span>

#include "base/amount.h"
#include "base/error.h"
#include "data/chain.h"
#include "data/client_rate.h"
#include "data/files.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "data/mbf.h"
#include "data/recordfile.h"

namespace korva::dump {
namespace {

// The fields of `table` that carry a value, decoded.
void addFields(Node& node, const Record& r, std::span<const RecordField> table, const Settings& s) {
  // The last member marks non-text kinds as numbers, which printText and printJson later write
  // without quotes.
  for (const RecordField& f : table)
    if (f.kind != FieldKind::NotUsed)
      node.fields.push_back(Value{f.name, fieldText(r, f, s.decimals), !isTextKind(f.kind)});
}

FileId idOf(const std::string& name) {
  if (auto id = fileIdByName(name)) return *id;
  throw IoError(kErrBadFileName, "not a file of the data set: " + name);
}

std::string escaped(const std::string& s) {
  std::string out;
  // The bytes are taken as unsigned, or those from 128 up could turn negative and print as a
  // sign-extended number. Byte 1 becomes \x01, four characters and the terminator, well inside
  // buf.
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

bool isIndex(const std::string& name) {
  return name == "qzclient.key" || name == "qzname.key";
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

// A client's rates: its number and the slots in use (empty slots are left out).
Node describeRate(const std::string& name, const Record& r, long number, const Settings& s) {
  if (number == 1) {
    Node n = makeNode(name, number, "header");
    addFields(n, r, clientrate::kHeaderFields, s);
    return n;
  }
  Node n = makeNode(name, number);
  const std::span<const RecordField> table = recordFields(idOf(name), r, number);
  addFields(n, r, table.first(1), s);
  // After the client number the table runs in pairs, keeper then rate: fields 1 and 2, then 3 and
  // 4. The bound on i + 1 keeps the second of a pair inside the table.
  for (std::size_t i = 1; i + 1 < table.size(); i += 2) {
    const RecordField& keeper = table[i];
    const RecordField& rate = table[i + 1];
    // A slot is dropped only when both halves are empty, so a rate without a keeper, or a keeper
    // with a rate of 0, still shows.
    if (r.text(keeper.offset, keeper.width) == "   " && r.mbfSingle(rate.offset) == 0) continue;
    addFields(n, r, table.subspan(i, 2), s);
  }
  return n;
}

// `r` must already hold the record that entryRecord(entry) names: entry 17 is the first slot of
// record 3.
Node indexEntry(const std::string& name, const Record& r, long entry, const Settings& s) {
  Node n;
  n.file = name;
  n.record = keyfile::entryRecord(entry);
  n.kind = "entry";
  n.title = "entry " + std::to_string(entry);
  const std::size_t at = keyfile::entryOffset(entry);
  // The tables give offsets within one entry. Each field is copied, not referenced, because the
  // entry's place in the record is added to its offset, and the shared tables must not change.
  for (RecordField f : name == "qzclient.key"
                           ? std::span<const RecordField>(keyfile::kNumberEntryFields)
                           : std::span<const RecordField>(keyfile::kNameEntryFields)) {
    f.offset += at;
    addFields(n, r, std::span<const RecordField>(&f, 1), s);
  }
  return n;
}

// The name must be a known one, as an unknown one would give a record length of 0. The files
// opened for one dump share the same Integrity object.
RecordFile openRead(const std::string& dataPath, const std::string& name,
                    const std::shared_ptr<Integrity>& integrity) {
  return RecordFile(dataPath + name, name, recordLength(name), Access::ReadOnly, nullptr,
                    integrity);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

const std::vector<std::string>& knownFiles() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < kFileIdCount; ++i)
      v.emplace_back(fileInfo(static_cast<FileId>(i)).name);
    return v;
  }();
  return names;
}

bool isKnownFile(const std::string& name) {
  return fileIdByName(name).has_value();
}

std::size_t recordLength(const std::string& name) {
  const auto id = fileIdByName(name);
  return id ? fileInfo(*id).recordLength : 0;
}

// Accepts digits and at most one point, so a sign or a blank is refused. With 2 decimals "100.1"
// gives whole 100 and fraction 1, the fraction is filled up to 10, and the result is 100 * 100 +
// 10 = 10010.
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
      // Tested before the multiplication, this holds the whole part to twelve digits and leaves
      // room for the scaling at the end.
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
  const FileId id = idOf(name);
  if (isIndex(name)) {
    Node n = makeNode(name, number, number == 1 ? "header" : "");
    // Record 3 covers entries (3 - 2) * 16 + 1 = 17 to 32. All sixteen slots are shown, used or
    // not, because keyCount is in another record; dumpFile has it and stops there.
    if (number == 1)
      addFields(n, r, recordFields(id, r, number), s);
    else
      for (long e = (number - 2) * 16 + 1; e <= (number - 1) * 16; ++e)
        n.children.push_back(indexEntry(name, r, e, s));
    return n;
  }
  if (id == FileId::ClientRate || id == FileId::ClientRateNew)
    return describeRate(name, r, number, s);
  std::string kind;
  if (id == FileId::Ledger) {
    const char type = r.character(ledger::kLedgerEntryType);
    // Payment types are tested first, then 'W'; any other type character is labelled a bill.
    kind = LedgerRecord::isPaymentType(type) ? "payment" : type == 'W' ? "adjustment" : "bill";
  } else if (id == FileId::TimekeeperKey) {
    kind = number == 1 ? "header" : "entry";
  } else if (id == FileId::Allocation && number == 1) {
    kind = "header";
  }
  Node n = makeNode(name, number, kind);
  addFields(n, r, recordFields(id, r, number), s);
  // Pointers into this file do not count the header, so record 2 is pointer 1; the title gives
  // both.
  if (id == FileId::Allocation && number > 1)
    n.title += " (pointer " + std::to_string(number - 1) + ")";
  return n;
}

void dumpFile(const std::string& dataPath, const std::string& name, std::optional<long> only,
              const Settings& settings, const std::function<void(const Node&)>& sink) {
  // Called for its exception: the name has to be refused before openRead looks up its length.
  idOf(name);
  auto integrity = std::make_shared<Integrity>();
  RecordFile file = openRead(dataPath, name, integrity);
  const long count = file.recordCount();
  // A last record cut short inside is damage, not a record completed with zeros.
  const auto cutShort = [&] {
    const std::string what =
        recordLabel(name, count) + ": the record is cut short (" +
        std::to_string(file.byteLength() - static_cast<long long>(file.wholeRecords()) *
                                               static_cast<long long>(file.recordLength())) +
        " of " + std::to_string(file.recordLength()) + " bytes)";
    integrity->markDamaged(what);
    throw DataError(what);
  };
  // A partial last record is in recordCount but not in wholeRecords: 104 bytes of 74-byte records
  // give 2 and 1, and the message says 30 of 74 bytes.
  const bool lastCut = file.wholeRecords() < count;
  if (only && lastCut && *only == count) cutShort();
  if (only) {
    if (*only < 1 || *only > count)
      throw IoError(kErrFileNotFound, name + " has no record " + std::to_string(*only) +
                                          " (it holds " + std::to_string(count) + ")");
  }
  Record r;
  if (!isIndex(name)) {
    // Whole records reach the sink before the damage at the end is reported, so the output holds
    // what could be read.
    for (long n = only.value_or(1); n <= (only ? *only : file.wholeRecords()); ++n) {
      file.readInto(n, r);
      sink(describe(name, r, n, settings));
    }
    if (!only && lastCut) cutShort();
    return;
  }
  // Index files: the header, then the entries 1..keyCount.
  if (file.wholeRecords() < 1) {
    const std::string what = recordLabel(name, 1) + ": the header record is missing";
    integrity->markDamaged(what);
    throw DataError(what);
  }
  file.readInto(1, r);
  const Node header = describe(name, r, 1, settings);
  const long keys = static_cast<long>(r.count(keyfile::kKeyCount, keyfile::kCountWidth));
  if (!only || *only == 1) sink(header);
  if (only && *only == 1) return;
  // Record 3 asks for entries 17 to 32, cut to keyCount; with 17 keys that is one entry. If
  // keyCount ends before `first`, nothing follows.
  const long first = only ? (*only - 2) * 16 + 1 : 1;
  const long last = only ? std::min<long>((*only - 1) * 16, keys) : keys;
  // Checked up front, so that no entry is sunk from a file that cannot hold them all: 40 keys end
  // in record 4. The header has gone out by then.
  if (last >= first && keyfile::entryRecord(last) > file.wholeRecords()) {
    const std::string what = name + " record 1: keyCount " + std::to_string(keys) +
                             " needs more records than the file holds (" + std::to_string(count) +
                             ")";
    integrity->markDamaged(what);
    throw DataError(what);
  }
  long loaded = 0;
  for (long e = first; e <= last; ++e) {
    const long rec = keyfile::entryRecord(e);
    // Sixteen entries share a record, so it is read only when the number changes; 0 is never a
    // record number.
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
  // Reads the client file itself and not the indexes, so a stale key cannot hide a client. The
  // first match wins.
  for (long n = 1; n <= clients.wholeRecords(); ++n) {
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
    while (walk.next(line))
      parent.children.push_back(describe(file.name(), line, walk.recordNumber(), settings));
  };

  // A chain of the client, each entry followed by the chain its `subFirst` pointer
  // starts in `subName` (when `hasSub` says it has one).
  auto chain = [&](const char* name, long first, std::size_t next, const char* subName,
                   std::size_t subFirst, std::size_t subNext, auto hasSub) {
    // Both files are opened before the first pointer is looked at, so they are needed even when
    // the client has no such entries.
    RecordFile entries = openRead(dataPath, name, integrity);
    RecordFile subs = openRead(dataPath, subName, integrity);
    ChainWalk walk(entries, first, next);
    Record r;
    while (walk.next(r)) {
      Node n = describe(name, r, walk.recordNumber(), settings);
      // The sub-chain must be attached before `n` is moved into the client.
      if (hasSub(r)) lines(subs, r.pointer(subFirst), subNext, n);
      node.children.push_back(std::move(n));
    }
  };
  auto always = [](const Record&) { return true; };
  chain("qzfee.dta", c.firstFee(), fee::kNextFee, "qzfdesc1.dta", fee::kFirstFeeDesc,
        desc::kLineNext, always);
  chain("qzexp.dta", c.firstCost(), cost::kNextCost, "qzedesc1.dta", cost::kFirstCostDesc,
        desc::kLineNext, always);
  // Only payments have their allocations followed. Bills use another field table, so the bytes at
  // this offset are not taken for a pointer there.
  chain("qzledger.dta", c.firstLedger(), ledger::kNextLedger, "qzpymalc.dta",
        ledger::kFirstPaymentAllocation, pymalc::kNext,
        [](const Record& r) { return LedgerRecord(r).isPaymentEntry(); });
  {
    RecordFile receipts = openRead(dataPath, "qzpymt.dta", integrity);
    // The bias turns the stored pointer 1 into record 2, past the header.
    ChainWalk walk(receipts, c.firstAllocationRecord(), pymt::kNext, pymt::kPointerBias);
    Record r;
    while (walk.next(r))
      node.children.push_back(describe("qzpymt.dta", r, walk.recordNumber(), settings));
  }
  // This file may be missing, unlike those above. No chain leads to it from the client, so its
  // records after the header are searched, and every match is added.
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
    out << indent << "  " << name << " " << (v.number ? v.text : "\"" + escaped(v.text) + "\"")
        << "\n";
  }
  for (const Node& child : node.children) printText(out, child, depth + 1);
}

void printJson(std::ostream& out, const Node& node) {
  out << "{\"title\":" << jsonString(node.title) << ",\"file\":" << jsonString(node.file)
      << ",\"record\":" << node.record;
  // `kind` and `children` appear only when there is something in them; `fields` is there even when
  // empty.
  if (!node.kind.empty()) out << ",\"kind\":" << jsonString(node.kind);
  out << ",\"fields\":{";
  for (std::size_t i = 0; i < node.fields.size(); ++i) {
    const Value& v = node.fields[i];
    if (i > 0) out << ",";
    out << jsonString(v.name) << ":";
    // A number's text goes in as it is, so it has to be a valid JSON number, such as 20.00.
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
