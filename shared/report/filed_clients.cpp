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
  Record open;               // the chunk being filled
  std::size_t filled = 0;    // entries in `open`
  std::vector<long> chunks;  // records of the file holding this timekeeper's chunks
  std::size_t entries = 0;   // entries filed in all
};

namespace {

void put64(std::uint8_t* at, long long v) {
  std::memcpy(at, &v, 8);
}
long long get64(const std::uint8_t* at) {
  long long v = 0;
  std::memcpy(&v, at, 8);
  return v;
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
      entry_(8 + 8 * count + runBytes(kept_)),
      perChunk_(std::max(kMinPerChunk, kChunkBytes / entry_)),
      trap_(trap),
      file_(path, std::filesystem::path(path).filename().string(), entry_ * perChunk_,
            Access::Truncate, trap),
      buckets_(1000) {
  // The open descriptor keeps the file; without a name it cannot be left behind.
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

FiledClients::~FiledClients() = default;

FiledClients::Bucket& FiledClients::bucket(int t) {
  const std::size_t i = t >= 0 && t < 1000 ? static_cast<std::size_t>(t) : 0;
  if (!buckets_[i]) buckets_[i] = std::make_unique<Bucket>(entry_ * perChunk_);
  return *buckets_[i];
}

const FiledClients::Bucket* FiledClients::bucketOrNull(int t) const {
  const std::size_t i = t >= 0 && t < 1000 ? static_cast<std::size_t>(t) : 0;
  return buckets_[i].get();
}

void FiledClients::writeChunk(Bucket& b) {
  file_.write(++chunks_, b.open);
  b.chunks.push_back(chunks_);
  b.filled = 0;
}

void FiledClients::append(long clientRecord, int timekeeper, const ClientRecord& client,
                          std::span<const Money> figures) {
  Bucket& b = bucket(timekeeper);
  std::uint8_t* at = b.open.data() + b.filled * entry_;
  put64(at, clientRecord);
  for (std::size_t i = 0; i < count_; ++i)
    put64(at + 8 + 8 * i, i < figures.size() ? figures[i].hundredths() : 0);
  std::uint8_t* field = at + 8 + 8 * count_;
  for (const auto& [offset, width] : kept_) {
    const std::size_t have = client.size() > offset ? std::min(width, client.size() - offset) : 0;
    if (have > 0) std::memcpy(field, client.data() + offset, have);
    std::memset(field + have, 0, width - have);
    field += width;
  }
  ++b.entries;
  ++written_;
  if (++b.filled == perChunk_) writeChunk(b);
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
    : filed_(filed), bucket_(bucket), trapped_(trapped), buffer_(filed.entry_ * filed.perChunk_) {}

std::optional<long> FiledClients::Reader::next(ClientRecord& client, std::span<Money> figures) {
  if (bucket_ == nullptr || readEntry_ >= bucket_->entries) return std::nullopt;
  const std::size_t per = filed_.perChunk_;
  const std::size_t within = readEntry_ % per;
  if (within == 0) {
    const std::size_t index = readEntry_ / per;
    if (index >= bucket_->chunks.size())
      throw IoError(kErrInternal, filed_.file_.name() + ": a section was read before it was filed");
    const long chunk = bucket_->chunks[index];
    // Straight into the buffer: each chunk is read once, so a cache would only copy it.
    const auto read = [&] {
      readChunk(filed_.file_.descriptor(), chunk, buffer_, filed_.file_.name());
    };
    if (trapped_)
      withRetry(filed_.trap_, read);
    else
      read();
  }
  ++readEntry_;
  const std::size_t count = filed_.count_;
  const std::uint8_t* at = buffer_.data() + within * filed_.entry_;
  for (std::size_t i = 0; i < count && i < figures.size(); ++i)
    figures[i] = Money(get64(at + 8 + 8 * i));
  auto& bytes = client.bytes();
  // The record given back last is zero but for the kept fields, which are overwritten.
  if (bytes.size() != client::kLength || bytes.data() != given_) bytes.assign(client::kLength, 0);
  given_ = bytes.data();
  const std::uint8_t* field = at + 8 + 8 * count;
  for (const auto& [offset, width] : filed_.kept_) {
    std::memcpy(bytes.data() + offset, field, width);
    field += width;
  }
  return static_cast<long>(get64(at));
}

}  // namespace korva
