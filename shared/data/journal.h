// The rollback journal of an update: the before-images of what it changes.
//
// One journal, "vxjournl.dta", lives in the data directory beside the lock file and
// is shared by all stations (updates are serialised by the lock). It exists only
// while an update runs or after one crashed. Before the first change of a record
// of a data file, the record's bytes as they were and the file's original length
// are added to the journal (neighbouring records that follow each other there in one
// entry). Entries are gathered in memory and written together:
// the update holds its data writes back until the journal holding their before-
// images has been written and fsynced (its directory too when it is new), so a
// data file is never changed before its before-images are durable, and an update
// costs one journal fsync per batch of writes, not one per record. Removing the
// journal and fsyncing the directory commits the update; rolling back writes every
// before-image, cuts every file back to its original length, fsyncs the files and
// removes the journal.
//
// All numbers are little-endian. Header, at offset 0:
//
//   OFFSET SIZE DESCRIPTION
//      0     8  "KORVAJNL"
//      8     4  format version, 2 (1: written without the update entry)
//     12     4  header length, 64
//     16     8  transaction number (the audit trail's)
//     24    16  identity of the data directory (from the lock file)
//     40     8  salt: random, repeated in every entry of this journal
//     48    12  zero
//     60     4  CRC-32 of bytes 0-59
//
// Entries follow the header one after another:
//
//   OFFSET SIZE DESCRIPTION
//      0     4  "JENT"
//      4     4  length L of the whole entry, this field and the CRC included
//      8     8  salt of the header
//     16     1  kind: 1 = before-image of bytes of the file, 2 = the file is replaced
//               by another one renamed onto it, 3 = the update (see below)
//     17     1  zero
//     18     2  length n of the file name
//     20     4  record length of the file
//     24     8  byte offset of the image in the file
//     32     8  length of the file before the update
//     40     8  length m of the image (bytes the file had there; 0 for a record
//               the update appends)
//     48     n  file name, relative to the data directory
//   48+n     m  the image
//    L-4     4  CRC-32 of bytes 0 to L-5
//
// A replacement (kind 2) names the file replaced; record length, offset and length
// are 0 and the image is the name of the file that takes its place, a zero byte and
// the name the replaced file is kept under until the commit. The update renames the
// replaced file to the kept name, then the new file onto it; rolling back renames
// them back (as far as they got), before any before-image is written, so the images
// of either file find it under the name they were taken by.
//
// The update entry (kind 3) comes first, in the header's write: its name is the
// program that makes the update ("vxselpas"), its image the action ("statement
// options for a range"), its offset the station number; record length and length
// are 0. A recovery names them in its audit line and on the screen. A journal of
// version 1 has none; it is rolled back all the same.
//
// Reading: a journal shorter than its header, or whose header fails its CRC, never
// became durable, so no data file was touched. An entry that fails its checks was
// not durable either, so neither it nor its data write happened; it ends the
// entries. A sound entry found after a failed one means the journal was damaged
// afterwards (or is not ours): it is refused and nothing is applied. A journal that
// does not begin "KORVAJNL", has another version, or belongs to another data
// directory is refused the same way.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace korva {

inline constexpr const char* kJournalFileName = "vxjournl.dta";
inline constexpr std::size_t kJournalHeaderLength = 64;
inline constexpr std::size_t kJournalEntryFixed = 48;  // before the name

inline constexpr std::uint8_t kJournalImage = 1;
inline constexpr std::uint8_t kJournalReplace = 2;
inline constexpr std::uint8_t kJournalUpdate = 3;

struct JournalImage {
  std::uint8_t kind = kJournalImage;
  std::string file;  // name in the data directory
  std::uint32_t recordLength = 0;
  std::uint64_t offset = 0;          // byte offset of the image
  std::uint64_t originalLength = 0;  // of the file before the update
  std::vector<std::uint8_t> image;   // the bytes before the update
};

// A replacement entry, and its names back from one.
JournalImage replacementEntry(const std::string& replaced, const std::string& by,
                              const std::string& keptAs);
struct Replacement {
  std::string replaced, by, keptAs;
};
Replacement replacementOf(const JournalImage& entry);

using DirectoryIdentity = std::array<std::uint8_t, 16>;

// The update a journal belongs to (its entry of kind 3).
struct JournalUpdate {
  std::string program;  // "" in a journal without the entry
  std::string action;
  int station = 0;
};
JournalImage updateEntry(const JournalUpdate& update);

// Writes a journal: created at the first sync(), which needs the transaction's number
// by then. Closing it leaves it in place (entries not yet written are lost with it:
// no data write depended on them).
class JournalWriter {
 public:
  JournalWriter(std::string path, JournalUpdate update, ErrorTrap* trap);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Adds one entry; nothing is written until sync().
  void add(const JournalImage& image);
  // Adds the before-image `bytes` [0, count) of `file` at byte `offset`. When the last
  // entry added (and not written yet) is an image of the same file that ends at
  // `offset`, it grows by these bytes instead (up to 1 MiB): neighbouring records make
  // one entry.
  // Returns where the bytes will lie in the journal file.
  std::uint64_t addImage(const std::string& file, std::uint32_t recordLength, std::uint64_t offset,
                         std::uint64_t originalLength, const std::uint8_t* bytes,
                         std::size_t count);
  // Writes the entries added since the last sync() with one write and makes them
  // durable (the header goes with the first ones, and the directory is fsynced when
  // the file is new). On failure they stay to be written by the next sync().
  void sync();
  // Bytes added and not yet written.
  std::size_t queuedBytes() const { return queued_.size() - head_; }
  // Keeps room for `bytes` of entries, so a batch of them is not copied as it grows.
  void reserve(std::size_t bytes);
  // The data directory and the transaction number of the header; given once.
  void number(const DirectoryIdentity& directory, std::uint64_t transaction);
  bool numbered() const { return numbered_; }
  // True once the journal file exists.
  bool created() const { return fd_ >= 0; }
  // Removes the journal and fsyncs its directory. On failure the journal stays.
  void remove();
  const std::string& path() const { return path_; }
  // The open journal file (-1 before the first sync), for reading written images back.
  int descriptor() const { return fd_; }
  // Bytes written to the journal file so far.
  std::uint64_t writtenBytes() const { return end_; }

 private:
  // Gives the entry that may still grow its length and CRC.
  void closeImage();

  std::string path_;
  JournalUpdate update_;
  DirectoryIdentity directory_{};
  std::uint64_t transaction_ = 0;
  bool numbered_ = false;
  std::uint64_t salt_;
  ErrorTrap* trap_;
  int fd_ = -1;
  std::uint64_t end_ = 0;
  // Encoded entries not yet written, after `head_` bytes of room for the header and
  // the update entry while nothing is written.
  std::vector<std::uint8_t> queued_;
  std::size_t head_ = 0;
  // The last entry of queued_ while it may grow: where it starts, and the file and
  // the end of its image.
  std::size_t growing_ = 0;
  bool isGrowing_ = false;
  std::string growingFile_;
  std::uint32_t growingLength_ = 0;
  std::uint64_t growingOriginal_ = 0, growingEnd_ = 0;
};

// What a journal left on disk says.
struct JournalContents {
  bool durable = false;  // false: the header never became durable; nothing was touched
  std::uint64_t transaction = 0;
  DirectoryIdentity directory{};
  JournalUpdate update;
  std::vector<JournalImage> entries;  // of kinds 1 and 2
};

// Reads the journal at `path` (which must exist). A damaged or foreign journal is a
// DataError naming it; nothing is changed.
JournalContents readJournal(const std::string& path);

// Encodes one entry (exposed for the tests that build damaged journals).
inline constexpr std::uint32_t kJournalVersion = 2;
std::vector<std::uint8_t> encodeJournalHeader(std::uint64_t transaction,
                                              const DirectoryIdentity& directory,
                                              std::uint64_t salt,
                                              std::uint32_t version = kJournalVersion);
std::vector<std::uint8_t> encodeJournalEntry(const JournalImage& image, std::uint64_t salt);

}  // namespace korva
