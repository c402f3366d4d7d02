#include "report/filed_clients.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "data/fileset.h"

namespace korva {

std::string filedClientsPath(const MenuContext& context) {
  std::filesystem::path p(
      workFileName(context.dataPath, context.stationSuffix(), WorkFileId::Order));
  return p.replace_extension(".amt").string();
}

struct FiledClients::Bucket {
  explicit Bucket(std::size_t chunkBytes) : open(chunkBytes) {}
  Record open;                      // the chunk being filled
  std::size_t filled = 0;           // entries in `open`
  std::size_t used = 0;             // their bytes
  std::vector<long> chunks;         // records of the file holding this timekeeper's chunks
  std::vector<std::size_t> counts;  // the entries of each
  std::size_t entries = 0;          // entries filed in all
};

namespace {

// The longest variable-length number (of 64 bits).
constexpr std::size_t kMaxNumber = 10;

std::uint8_t* putNumber(std::uint8_t* at, std::uint64_t v) {
  while (v >= 0x80) {
    *at++ = static_cast<std::uint8_t>(v | 0x80);
    v >>= 7;
  }
  *at++ = static_cast<std::uint8_t>(v);
  return at;
}
const std::uint8_t* getNumber(const std::uint8_t* at, std::uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const std::uint8_t b = *at++;
    v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if ((b & 0x80) == 0) break;
  }
  return at;
}
// The length of `bytes` without their trailing blanks, looked at eight at a time.
std::size_t withoutTrailingBlanks(const std::uint8_t* bytes, std::size_t length) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  while (length >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + length - 8, 8);
    if (word != kBlanks) break;
    length -= 8;
  }
  while (length > 0 && bytes[length - 1] == ' ') --length;
  return length;
}

std::uint8_t* putSigned(std::uint8_t* at, long long v) {
  if (v == 0) {  // most figures
    *at = 0;
    return at + 1;
  }
  const auto u = static_cast<std::uint64_t>(v);
  return putNumber(at, v < 0 ? ~(u << 1) : u << 1);
}
const std::uint8_t* getSigned(const std::uint8_t* at, long long& v) {
  if (*at == 0) {
    v = 0;
    return at + 1;
  }
  std::uint64_t u = 0;
  at = getNumber(at, u);
  v = static_cast<long long>((u & 1) != 0 ? ~(u >> 1) : u >> 1);
  return at;
}

// The bytes of the kept fields as runs of (offset, width): fields that touch or
// overlap make one run.
std::vector<std::pair<std::size_t, std::size_t>> keptRuns(std::span<const RecordField> kept) {
  std::vector<std::pair<std::size_t, std::size_t>> fields;
  for (const RecordField& f : kept) {
    if (f.end() > client::kLength)
      throw IoError(kErrInternal,
                    std::string("client field ") + f.name + " lies outside the record");
    fields.emplace_back(f.offset, f.width);
  }
  // Sorting by offset lets one pass merge neighbours: (0,5), (5,30) and (40,2) become (0,35) and
  // (40,2). The max below keeps the longer end when a field lies inside the run before it.
  std::sort(fields.begin(), fields.end());
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (const auto& [offset, width] : fields) {
    if (!runs.empty() && offset <= runs.back().first + runs.back().second)
      runs.back().second = std::max(runs.back().second, offset + width - runs.back().first);
    else
      runs.emplace_back(offset, width);
  }
  return runs;
}

std::size_t runBytes(const std::vector<std::pair<std::size_t, std::size_t>>& runs) {
  std::size_t n = 0;
  for (const auto& run : runs) n += run.second;
  return n;
}

// Chunk `n` (from 1) of the file into `out`, by pread alone: any thread may call it.
void readChunk(int fd, long n, Record& out, const std::string& name) {
  const std::size_t length = out.size();
  // Chunks count from 1 and lie back to back, so chunk 3 of 16300 bytes starts at 32600. The loop
  // goes on after a short read; end of file before the chunk is full is an error.
  const auto offset = static_cast<off_t>(static_cast<unsigned long long>(n - 1) * length);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got =
        ::pread(fd, out.data() + done, length - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      throw IoError(errorCodeFromErrno(errno, false), name + ": " + std::strerror(errno));
    if (got == 0)
      throw IoError(kErrDeviceIo, name + ": chunk " + std::to_string(n) + " is cut short");
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace

FiledClients::FiledClients(const std::string& path, std::size_t count,
                           std::span<const RecordField> kept, ErrorTrap* trap)
    : count_(count),
      kept_(keptRuns(kept)),
      maxEntry_(kMaxNumber * (1 + count) + runBytes(kept_) + kMaxNumber * kept_.size()),
      chunkBytes_(std::max(kChunkBytes, kMinPerChunk * maxEntry_)),
      perChunk_(chunkBytes_ / (1 + count + kept_.size())),
      trap_(trap),
      file_(path, std::filesystem::path(path).filename().string(), chunkBytes_, Access::Truncate,
            trap),
      buckets_(1000) {
  // The open descriptor keeps the file; without a name it cannot be left behind.
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

FiledClients::~FiledClients() = default;

FiledClients::Bucket& FiledClients::bucket(int t) {
  const std::size_t i = t >= 0 && t < 1000 ? static_cast<std::size_t>(t) : 0;
  if (!buckets_[i]) buckets_[i] = std::make_unique<Bucket>(chunkBytes_);
  return *buckets_[i];
}

const FiledClients::Bucket* FiledClients::bucketOrNull(int t) const {
  const std::size_t i = t >= 0 && t < 1000 ? static_cast<std::size_t>(t) : 0;
  return buckets_[i].get();
}

void FiledClients::writeChunk(Bucket& b) {
  file_.write(++chunks_, b.open);
  b.chunks.push_back(chunks_);
  b.counts.push_back(b.filled);
  b.filled = 0;
  b.used = 0;
}

void FiledClients::append(long clientRecord, int timekeeper, const ClientRecord& client,
                          std::span<const Money> figures) {
  Bucket& b = bucket(timekeeper);
  std::uint8_t* const start = b.open.data() + b.used;
  std::uint8_t* at = putNumber(start, static_cast<std::uint64_t>(clientRecord));
  for (std::size_t i = 0; i < count_; ++i)
    at = putSigned(at, i < figures.size() ? figures[i].hundredths() : 0);
  for (const auto& [offset, width] : kept_) {
    // A record shorter than the run gives zeros, which are kept as they are.
    const std::size_t have = client.size() > offset ? std::min(width, client.size() - offset) : 0;
    const std::uint8_t* from = have > 0 ? client.data() + offset : nullptr;
    std::size_t length = width;
    if (have == width) length = withoutTrailingBlanks(from, width);
    at = putNumber(at, length);
    if (have > 0) std::memcpy(at, from, std::min(have, length));
    if (length > have) std::memset(at + have, 0, length - have);
    at += length;
  }
  b.used += static_cast<std::size_t>(at - start);
  ++b.filled;
  ++b.entries;
  ++written_;
  if (b.used + maxEntry_ > chunkBytes_) writeChunk(b);
}

void FiledClients::finishFiling() {
  for (auto& b : buckets_)
    if (b && b->filled > 0) writeChunk(*b);
}

void FiledClients::startSection(int t) {
  // Looks the bucket up without making one: Readers on other threads may be reading.
  const Bucket* b = bucketOrNull(t);
  if (b != nullptr && b->filled > 0) writeChunk(bucket(t));
  reading_.reset();
  reading_.emplace(Reader(*this, b, true));
}

std::optional<long> FiledClients::next(ClientRecord& client, std::span<Money> figures) {
  if (!reading_) return std::nullopt;
  return reading_->next(client, figures);
}

FiledClients::Reader::Reader(const FiledClients& filed, int t)
    : Reader(filed, filed.bucketOrNull(t), false) {}

FiledClients::Reader::Reader(const FiledClients& filed, const Bucket* bucket, bool trapped)
    : filed_(filed), bucket_(bucket), trapped_(trapped), buffer_(filed.chunkBytes_) {}

std::optional<long> FiledClients::Reader::next(ClientRecord& client, std::span<Money> figures) {
  if (bucket_ == nullptr || readEntry_ >= bucket_->entries) return std::nullopt;
  if (left_ == 0) {
    if (chunk_ >= bucket_->chunks.size())
      throw IoError(kErrInternal, filed_.file_.name() + ": a section was read before it was filed");
    const long chunk = bucket_->chunks[chunk_];
    // Straight into the buffer: each chunk is read once, so a cache would only copy it.
    const auto read = [&] {
      readChunk(filed_.file_.descriptor(), chunk, buffer_, filed_.file_.name());
    };
    if (trapped_)
      withRetry(filed_.trap_, read);
    else
      read();
    left_ = bucket_->counts[chunk_];
    ++chunk_;
    at_ = 0;
  }
  ++readEntry_;
  --left_;
  const std::uint8_t* at = buffer_.data() + at_;
  std::uint64_t record = 0;
  at = getNumber(at, record);
  for (std::size_t i = 0; i < filed_.count_; ++i) {
    long long v = 0;
    at = getSigned(at, v);
    if (i < figures.size()) figures[i] = Money(v);
  }
  auto& bytes = client.bytes();
  // The record given back last is zero but for the kept fields, which are overwritten.
  if (bytes.size() != client::kLength || bytes.data() != given_) bytes.assign(client::kLength, 0);
  given_ = bytes.data();
  for (const auto& [offset, width] : filed_.kept_) {
    std::uint64_t length = 0;
    at = getNumber(at, length);
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, width));
    std::memcpy(bytes.data() + offset, at, n);
    std::memset(bytes.data() + offset + n, ' ', width - n);
    at += n;
  }
  at_ = static_cast<std::size_t>(at - buffer_.data());
  return static_cast<long>(record);
}

}  // namespace korva
