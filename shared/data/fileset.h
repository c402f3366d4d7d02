// The shared file set of the data directory: file names, opening, the header
// counters of "qzclient.key", and finding clients through the two indexes and the
// client chains.
//
// A file's full name is dataPath immediately followed by its name (no separator is
// inserted: the data path carries its own). Every file of a set shares one
// Integrity mark: once any read finds damaged data, all writes of the set are
// refused.
//
// Searches: the indexes only give a near starting point (they may be stale or miss
// clients); the client chains inside the client records are the authoritative
// orders, and the searches finish along them.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "data/chain.h"
#include "data/files.h"
#include "data/layouts.h"
#include "data/record.h"
#include "data/recordfile.h"

namespace korva {

struct FileInfo {
  const char* name;
  std::size_t recordLength;  // 0 for a line-text file
};
const FileInfo& fileInfo(FileId id);
const FileInfo& workFileInfo(WorkFileId id);  // name is the stem ("qzledg"), see below
std::string dataFileName(const std::string& dataPath, FileId id);
// dataPath + stem + stationSuffix + extension, e.g. ".../qzord01.key".
std::string workFileName(const std::string& dataPath, const std::string& stationSuffix,
                         WorkFileId id);
// The bare name ("qzord01.key") for messages.
std::string workFileBaseName(const std::string& stationSuffix, WorkFileId id);

enum class IndexId { Number, Name };
enum class ChainOrder { Number, Name };

// An index entry as read: keyValue (numeric for the number index, text for the name
// index) and keyRecord.
struct IndexEntry {
  long long numberKey = 0;
  std::string nameKey;
  long record = 0;
};
// Key above every real key, returned for entries beyond keyCount.
inline constexpr long long kNumberKeyAbove = 1000000000000LL;  // 1E12
inline constexpr const char* kNameKeyAbove = "zzzzzzzz";

class FileSet {
 public:
  explicit FileSet(std::string dataPath, ErrorTrap* trap = nullptr);
  FileSet(FileSet&&) noexcept;
  FileSet& operator=(FileSet&&) noexcept;
  ~FileSet();

  const std::string& dataPath() const { return dataPath_; }
  ErrorTrap* trap() const { return trap_; }
  const std::shared_ptr<Integrity>& integrity() const { return integrity_; }
  bool damaged() const { return integrity_->damaged(); }

  // Opens one file of the set (again, if it was open). Missing files: see Access.
  void open(FileId id, Access access);
  bool isOpen(FileId id) const;
  // The open file; IoError(kErrInternal) when it was not opened.
  RecordFile& file(FileId id);
  void close(FileId id);
  void closeAll();
  // Forgets every cached mapping (updating programs call it under the lock).
  void dropCaches();
  // Opens every open file again (a Transaction does it under the lock).
  void reopenAll();
  // The guard of every open file and of every file opened from now on (work files
  // excepted); nullptr removes it. Set by Transaction.
  void setGuard(WriteGuard* guard);
  WriteGuard* guard() const { return guard_; }

  // A per-station work file sharing the set's trap and damaged mark.
  RecordFile openWorkFile(const std::string& stationSuffix, WorkFileId id, Access access);

  // Header record of "qzclient.key" (a zero header when the file is empty).
  KeyHeader readHeader();
  // Writes it back as record 1 of "qzclient.key".
  void writeHeader(const KeyHeader& header);

  // Typed reads.
  ClientRecord readClient(long n);
  void writeClient(long n, const ClientRecord& record);

 private:
  std::string dataPath_;
  ErrorTrap* trap_;
  std::shared_ptr<Integrity> integrity_;
  std::array<std::unique_ptr<RecordFile>, kFileIdCount> files_;
  WriteGuard* guard_ = nullptr;
};

// Opens the listed files of the set in `dataPath` with one access mode.
FileSet openFileSet(const std::string& dataPath, std::initializer_list<FileId> files, Access access,
                    ErrorTrap* trap = nullptr);

// Creates an empty file set in `dataPath` (every file of the table, zero records,
// "qzclient.key", "qzname.key" and "qzpymt.dta" with zero headers, "qzempl.key"
// with a zero count), replacing what is there, and returns it open read-write.
FileSet createFileSet(const std::string& dataPath, ErrorTrap* trap = nullptr);

// --- Index entries and positioning --------------------------------------------------
// keyCount of the index (read from its header).
long indexKeyCount(FileSet& files, IndexId index);
// Entry i (from 1); for i above keyCount the key above every real key and record 0.
IndexEntry readIndexEntry(FileSet& files, IndexId index, long i);
// Record of the first client in number order whose clientNumber >= target; 0 = none.
long positionByNumber(FileSet& files, long long target);
// Record of the first client in name order whose sort name, cut to the length of
// `search`, is >= search; 0 = none.
long positionByName(FileSet& files, std::string_view search);
// One step along a client chain; 0 at the end.
long nextClient(FileSet& files, ChainOrder order, long record);
long previousClient(FileSet& files, ChainOrder order, long record);

// Walks the clients along a chain from `start` (0 = nothing), bounded and loop-checked
// like every chain walk.
class ClientWalk {
 public:
  ClientWalk(FileSet& files, ChainOrder order, long start);
  bool next(ClientRecord& out) { return walk_.next(out); }
  long recordNumber() const { return walk_.recordNumber(); }

 private:
  ChainWalk walk_;
};

// Physical scan: client records 1..clientRecordCount in record order.
class ClientScan {
 public:
  explicit ClientScan(FileSet& files);
  bool next(ClientRecord& out);
  long recordNumber() const { return current_; }

 private:
  RecordFile& file_;
  long last_;
  long current_ = 0;
};

// Rebuilds both client chains (number and name order, doubly linked) over client
// records 1..clientRecordCount and writes both index files listing every client.
// For tools that build a data set (the indexes are otherwise built outside this
// system). Ties in the name order keep client-number order.
void rebuildClientOrder(FileSet& files);

}  // namespace korva
