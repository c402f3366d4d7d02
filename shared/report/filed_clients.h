// The clients the first section of a report in timekeeper order files for later
// sections: for each, its client record as it was read and the figures the report
// added up for it, kept per timekeeper.
//
// A later section takes its clients from here in filing order, so it neither reads
// the client file again (scattered reads, one per client) nor walks the clients'
// transaction chains a second time. Entries are kept in chunks of kChunkBytes or
// more, one chunk per record of the file; each timekeeper fills its own chunk in
// memory and writes it when the next entry might not fit (or when its section
// starts), so filing costs one write per chunk and a section reads only its own
// chunks. Memory: one open chunk per timekeeper with filed clients, and the numbers
// and entry counts of its chunks.
//
// Only the client fields a later section prints are kept (the report names them);
// the client record given back holds those fields and zeros elsewhere.
//
// Entry (this file only; no other program reads it), packed, for most figures are 0
// and most text fields end in blanks:
//   the client record number              unsigned variable-length number
//   the n figures in hundredths            each a signed variable-length number
//   per run of neighbouring kept fields    its length without trailing blanks (an
//                                          unsigned variable-length number), then
//                                          those bytes
// A variable-length number: 7 bits a byte, low bits first, the top bit set on every
// byte but the last; a signed one as 2v for v >= 0 and -2v - 1 below.
// The file is opened and its name removed at once: it lives only as long as the
// report holds it open, and no other program ever sees it.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/money.h"
#include "data/layouts.h"
#include "data/recordfile.h"
#include "runtime/context.h"

namespace korva {

// The order file's name with ".amt" for ".key" ("qzord01.amt").
std::string filedClientsPath(const MenuContext& context);

class FiledClients {
 public:
  // Bytes a chunk aims at; a chunk holds at least kMinPerChunk of the longest entries.
  static constexpr std::size_t kChunkBytes = 16 * 1024;
  static constexpr std::size_t kMinPerChunk = 16;

  // Creates the file at `path` (emptied when it exists) for entries of `count`
  // figures and the client fields `kept`, and removes its name.
  FiledClients(const std::string& path, std::size_t count, std::span<const RecordField> kept,
               ErrorTrap* trap);
  ~FiledClients();
  FiledClients(const FiledClients&) = delete;
  FiledClients& operator=(const FiledClients&) = delete;

  std::size_t count() const { return count_; }
  void append(long clientRecord, int timekeeper, const ClientRecord& client,
              std::span<const Money> figures);
  // Starts reading back the clients filed for timekeeper t.
  void startSection(int t);
  // The next client filed for the section's timekeeper: the client record's bytes into
  // `client`, its figures into `figures` (count() of them), and its record number;
  // nothing after the last. Within a section the same `client` is given each time,
  // unchanged (only its kept fields are rewritten then).
  std::optional<long> next(ClientRecord& client, std::span<Money> figures);
  long written() const { return written_; }
  // The most entries a chunk can hold (of the shortest entries).
  std::size_t perChunk() const { return perChunk_; }

  // Writes every timekeeper's chunk still in memory. From then on sections may be read
  // by Readers on other threads at the same time (startSection writes nothing more).
  void finishFiling();

  struct Bucket;
  // The clients filed for one timekeeper, read back (as next() above) on any thread
  // after finishFiling(), each Reader with its own buffer. A failed read throws
  // IoError without offering it to the error trap.
  class Reader {
   public:
    Reader(const FiledClients& filed, int t);
    std::optional<long> next(ClientRecord& client, std::span<Money> figures);

   private:
    friend class FiledClients;
    Reader(const FiledClients& filed, const Bucket* bucket, bool trapped);
    const FiledClients& filed_;
    const Bucket* bucket_;
    bool trapped_;  // failed reads are offered to the filed clients' error trap
    std::size_t readEntry_ = 0;
    std::size_t chunk_ = 0;                // the next chunk of the bucket to read
    std::size_t left_ = 0;                 // entries of the chunk in buffer_ not yet given
    std::size_t at_ = 0;                   // where the next of them starts
    const std::uint8_t* given_ = nullptr;  // the client record next() filled last
    Record buffer_;
  };

 private:
  Bucket& bucket(int t);
  const Bucket* bucketOrNull(int t) const;
  void writeChunk(Bucket& b);

  std::size_t count_;
  std::vector<std::pair<std::size_t, std::size_t>> kept_;  // runs of bytes: offset, width
  std::size_t maxEntry_;                                   // bytes of the longest entry
  std::size_t chunkBytes_;                                 // bytes of a chunk
  std::size_t perChunk_;
  ErrorTrap* trap_;
  RecordFile file_;
  std::vector<std::unique_ptr<Bucket>> buckets_;  // by timekeeper, created on first use
  long chunks_ = 0;                               // records of the file written
  long written_ = 0;
  std::optional<Reader> reading_;  // the section startSection began
};

}  // namespace korva
