// Helpers for tests that need a small data set on disk: a temporary directory that
// removes itself, and a firm builder on top of createFileSet.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "data/fileset.h"
#include "runtime/test_support.h"
#include "data/layouts.h"
#include "data/operations.h"

namespace korva::testing {

inline std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// A firm in a temporary directory: every file of the set, empty, open read-write.
class TestFirm {
 public:
  TestFirm() : files(createFileSet(dir.dataPath())) {}

  // Appends a client (chains and indexes not linked: call linkClients()).
  long addClient(long long number, std::string_view sortName, std::string_view name = "") {
    ClientRecord c;
    c.setClientNumber(number);
    c.setSortName(sortName);
    c.setClientName(name.empty() ? sortName : name);
    return appendClient(files, c);
  }
  void linkClients() { rebuildClientOrder(files); }

  // Rewrites an index with exactly these entries (keyCount = `keyCount`, or the
  // number of entries when negative).
  void writeNumberIndex(const std::vector<std::pair<long long, long>>& entries, long keyCount = -1) {
    RecordFile& f = files.file(FileId::ClientKey);
    KeyHeader header = files.readHeader();
    header.setKeyCount(keyCount < 0 ? static_cast<long>(entries.size()) : keyCount);
    clearEntries(f);
    f.write(1, header);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      long e = static_cast<long>(i) + 1;
      Record r = f.read(keyfile::entryRecord(e));
      r.setWholeDouble(keyfile::entryOffset(e), entries[i].first);
      r.setPointer(keyfile::entryOffset(e) + 8, entries[i].second);
      f.write(keyfile::entryRecord(e), r);
    }
  }
  void writeNameIndex(const std::vector<std::pair<std::string, long>>& entries, long keyCount = -1) {
    RecordFile& f = files.file(FileId::NameKey);
    clearEntries(f);
    Record header = f.read(1);
    header.setCount(0, 8, keyCount < 0 ? static_cast<long>(entries.size()) : keyCount);
    f.write(1, header);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      long e = static_cast<long>(i) + 1;
      Record r = f.read(keyfile::entryRecord(e));
      r.setText(keyfile::entryOffset(e), 8, entries[i].first);
      r.setPointer(keyfile::entryOffset(e) + 8, entries[i].second);
      f.write(keyfile::entryRecord(e), r);
    }
  }

  std::string path(FileId id) const { return dataFileName(dir.dataPath(), id); }

  TempDir dir;
  FileSet files;

 private:
  static void clearEntries(RecordFile& f) {
    Record zero(keyfile::kLength);
    for (long r = 2; r <= f.recordCount(); ++r) f.write(r, zero);
  }
};

}  // namespace korva::testing
