// The client-number and sort-name indexes of the sample firm.
#include <algorithm>

#include "records.h"

namespace korva::mkdata {

void writeIndexes(const Firm& firm, const std::string& dir, const Output& out, FirmShape& shape,
                  Prng& rng) {
  // With staleKeys the indexes were built before the late clients were added, and
  // each holds a stale key.
  const bool flawed = firm.options.staleKeys;
  // Client-number index. The stale key: the client was renumbered after the index
  // was built (the key stays between its neighbours, so the order holds).
  std::vector<std::pair<long long, long>> numbers;
  for (const Account& a : firm.accounts)
    if (!flawed || !a.late) numbers.emplace_back(a.number, a.record);
  if (flawed && numbers.size() >= 3) {
    for (std::size_t tries = 0; tries < numbers.size(); ++tries) {
      const auto i =
          static_cast<std::size_t>(rng.between(0, static_cast<long long>(numbers.size()) - 2));
      if (numbers[i + 1].first - numbers[i].first >= 2) {
        numbers[i].first += 1;
        shape.staleNumberKey = numbers[i].first;
        break;
      }
    }
  }
  // Sort-name index. The stale key: a client whose sort name was changed.
  std::vector<std::pair<std::string, long>> names;
  for (int k : firm.byName) {
    const Account& a = firm.accounts[static_cast<std::size_t>(k)];
    if (!flawed || !a.late) names.emplace_back(a.sortName, a.record);
  }
  if (flawed && names.size() >= 3) {
    const auto i =
        static_cast<std::size_t>(rng.between(0, static_cast<long long>(names.size()) - 1));
    std::string old = names[i].first;
    old.resize(8, ' ');
    old[7] = old[7] == 'A' ? 'B' : 'A';
    names[i].first = old;
    shape.staleNameKey = old;
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
  }
  auto writeIndex = [&](const char* name, std::size_t count, auto&& setEntry) {
    SequentialFile file(dir, name, keyfile::kLength);
    KeyHeader header;
    clear(header, ' ');
    file.append(header);  // placeholder; written below through RecordFile
    Record rec(keyfile::kLength);
    for (std::size_t i = 0; i < count; i += keyfile::kEntriesPerRecord) {
      clear(rec);
      for (std::size_t j = 0; j < keyfile::kEntriesPerRecord && i + j < count; ++j)
        setEntry(rec, j * keyfile::kEntrySize, i + j);
      file.append(rec);
    }
    file.finish();
  };
  writeIndex("qzclient.key", numbers.size(), [&](Record& rec, std::size_t at, std::size_t i) {
    rec.setWholeDouble(at + keyfile::kEntryKey, numbers[i].first);
    rec.setPointer(at + keyfile::kEntryRecord, numbers[i].second);
  });
  writeIndex("qzname.key", names.size(), [&](Record& rec, std::size_t at, std::size_t i) {
    rec.setText(at + keyfile::kEntryKey, keyfile::kNameKeyWidth, names[i].first);
    rec.setPointer(at + keyfile::kEntryRecord, names[i].second);
  });
  KeyHeader header;
  clear(header, ' ');
  header.setKeyCount(static_cast<long>(numbers.size()));
  header.setClientRecordCount(out.clients.records());
  header.setFeeRecordCount(out.fees.records());
  header.setFeeDescRecordCount(out.feeDescs.records());
  header.setExpRecordCount(out.costs.records());
  header.setExpDescRecordCount(out.costDescs.records());
  writeHeader(dir, "qzclient.key", keyfile::kLength, header);
  KeyHeader nameHeader;
  clear(nameHeader, ' ');
  nameHeader.setKeyCount(static_cast<long>(names.size()));
  writeHeader(dir, "qzname.key", keyfile::kLength, nameHeader);
  shape.numberKeys = static_cast<long>(numbers.size());
  shape.nameKeys = static_cast<long>(names.size());
}

}  // namespace korva::mkdata
