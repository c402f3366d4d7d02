#include "data/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "data/crc32.h"
#include "data/sysio.h"

namespace korva {

namespace {

constexpr char kHeaderMagic[] = "KORVAJNL";
constexpr char kEntryMagic[] = "JENT";
// Version 1 journals (without the update entry) are still read.
constexpr std::uint32_t kFirstVersion = 1;
constexpr std::size_t kMaxName = 255;
// The most bytes an entry grows to by neighbouring images (its length field has 32 bits).
constexpr std::size_t kMaxGrowing = 1 << 20;

[[noreturn]] void journalFailure(int err, const std::string& path, const std::string& what) {
  throw IoError(errorCodeFromErrno(err, false), path + ": " + what + ": " + std::strerror(err));
}

// For content that cannot be accepted, as opposed to journalFailure, which reports a failed system
// call.
[[noreturn]] void refused(const std::string& path, const std::string& why) {
  throw DataError(path + ": " + why +
                  "; no data file was changed. Check the data files and move the journal away");
}

}  // namespace

std::vector<std::uint8_t> encodeJournalHeader(std::uint64_t transaction,
                                              const DirectoryIdentity& directory,
                                              std::uint64_t salt, std::uint32_t version) {
  std::vector<std::uint8_t> h(kJournalHeaderLength, 0);
  std::memcpy(h.data(), kHeaderMagic, 8);
  putLittle(h.data() + 8, version, 4);
  putLittle(h.data() + 12, kJournalHeaderLength, 4);
  putLittle(h.data() + 16, transaction, 8);
  std::memcpy(h.data() + 24, directory.data(), 16);
  putLittle(h.data() + 40, salt, 8);
  putLittle(h.data() + 60, crc32(h.data(), 60), 4);
  return h;
}

namespace {

// Appends the fixed part and the name of an entry whose image has `m` bytes, room for
// them and for the CRC; where the entry starts.
std::size_t appendEntryHead(std::vector<std::uint8_t>& out, std::uint8_t kind,
                            const std::string& file, std::uint32_t recordLength,
                            std::uint64_t offset, std::uint64_t originalLength, std::size_t m,
                            std::uint64_t salt) {
  const std::size_t n = file.size();
  const std::size_t at = out.size();
  out.resize(at + kJournalEntryFixed + n + m + 4);
  std::uint8_t* e = out.data() + at;
  std::memcpy(e, kEntryMagic, 4);
  putLittle(e + 8, salt, 8);
  e[16] = kind;
  e[17] = 0;
  putLittle(e + 18, n, 2);
  putLittle(e + 20, recordLength, 4);
  putLittle(e + 24, offset, 8);
  putLittle(e + 32, originalLength, 8);
  std::memcpy(e + kJournalEntryFixed, file.data(), n);
  return at;
}

// Fills in the length, image length and CRC of the entry at `at`, the last of `out`.
void sealEntry(std::vector<std::uint8_t>& out, std::size_t at) {
  std::uint8_t* e = out.data() + at;
  const std::size_t length = out.size() - at;
  const std::size_t n = static_cast<std::size_t>(getLittle(e + 18, 2));
  putLittle(e + 4, length, 4);
  putLittle(e + 40, length - kJournalEntryFixed - n - 4, 8);
  putLittle(e + length - 4, crc32(e, length - 4), 4);
}

// Appends the entry for `image` to `out`.
void appendJournalEntry(std::vector<std::uint8_t>& out, const JournalImage& image,
                        std::uint64_t salt) {
  const std::size_t at =
      appendEntryHead(out, image.kind, image.file, image.recordLength, image.offset,
                      image.originalLength, image.image.size(), salt);
  if (!image.image.empty())
    std::memcpy(out.data() + at + kJournalEntryFixed + image.file.size(), image.image.data(),
                image.image.size());
  sealEntry(out, at);
}

}  // namespace

std::vector<std::uint8_t> encodeJournalEntry(const JournalImage& image, std::uint64_t salt) {
  std::vector<std::uint8_t> e;
  appendJournalEntry(e, image, salt);
  return e;
}

// Packs two names into the image with a zero byte between them: "a.new" and "a.old" take 5 + 1 + 5
// = 11 bytes. Neither name may contain a zero byte, since replacementOf splits at the first one.
JournalImage replacementEntry(const std::string& replaced, const std::string& by,
                              const std::string& keptAs) {
  JournalImage e;
  e.kind = kJournalReplace;
  e.file = replaced;
  e.image.assign(by.begin(), by.end());
  e.image.push_back(0);
  e.image.insert(e.image.end(), keptAs.begin(), keptAs.end());
  return e;
}

JournalImage updateEntry(const JournalUpdate& update) {
  JournalImage e;
  e.kind = kJournalUpdate;
  e.file = update.program;
  e.offset = static_cast<std::uint64_t>(std::max(update.station, 0));
  e.image.assign(update.action.begin(), update.action.end());
  return e;
}

// Without a zero byte, keptAs stays empty, and readJournal then refuses the entry.
Replacement replacementOf(const JournalImage& entry) {
  Replacement r;
  r.replaced = entry.file;
  auto zero = std::find(entry.image.begin(), entry.image.end(), std::uint8_t{0});
  r.by.assign(entry.image.begin(), zero);
  if (zero != entry.image.end()) r.keptAs.assign(zero + 1, entry.image.end());
  return r;
}

// --- Writing ----------------------------------------------------------------------

JournalWriter::JournalWriter(std::string path, JournalUpdate update, ErrorTrap* trap)
    : path_(std::move(path)), update_(std::move(update)), trap_(trap) {
  if (update_.program.empty() || update_.program.size() > kMaxName)
    throw IoError(kErrInternal,
                  path_ + ": cannot journal an update of \"" + update_.program + "\"");
  std::random_device random;
  salt_ = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  // Room for the header and the update entry, written with the first entries.
  head_ = kJournalHeaderLength + encodeJournalEntry(updateEntry(update_), salt_).size();
  queued_.assign(head_, 0);
}

void JournalWriter::reserve(std::size_t bytes) {
  queued_.reserve(head_ + bytes);
}

void JournalWriter::number(const DirectoryIdentity& directory, std::uint64_t transaction) {
  if (numbered_) throw IoError(kErrInternal, path_ + ": numbered twice");
  directory_ = directory;
  transaction_ = transaction;
  numbered_ = true;
}

// Closes the descriptor but leaves the file in place, so a journal that was not removed can still
// be read later. Entries queued but not synced are lost.
JournalWriter::~JournalWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void JournalWriter::add(const JournalImage& image) {
  if (image.file.empty() || image.file.size() > kMaxName)
    throw IoError(kErrInternal, path_ + ": cannot journal a file named \"" + image.file + "\"");
  closeImage();
  appendJournalEntry(queued_, image, salt_);
}

std::uint64_t JournalWriter::addImage(const std::string& file, std::uint32_t recordLength,
                                      std::uint64_t offset, std::uint64_t originalLength,
                                      const std::uint8_t* bytes, std::size_t count) {
  if (file.empty() || file.size() > kMaxName)
    throw IoError(kErrInternal, path_ + ": cannot journal a file named \"" + file + "\"");
  std::size_t at;
  if (isGrowing_ && offset == growingEnd_ && recordLength == growingLength_ &&
      originalLength == growingOriginal_ && file == growingFile_ &&
      queued_.size() - growing_ + count <= kMaxGrowing) {
    // The image grows in place of the CRC, which moves to the new end.
    at = queued_.size() - 4;
    queued_.resize(queued_.size() + count);
  } else {
    closeImage();
    growing_ = appendEntryHead(queued_, kJournalImage, file, recordLength, offset, originalLength,
                               count, salt_);
    at = growing_ + kJournalEntryFixed + file.size();
    isGrowing_ = true;
    growingFile_ = file;
    growingLength_ = recordLength;
    growingOriginal_ = originalLength;
  }
  if (count > 0) std::memcpy(queued_.data() + at, bytes, count);
  growingEnd_ = offset + count;
  return end_ + at;
}

void JournalWriter::closeImage() {
  if (!isGrowing_) return;
  sealEntry(queued_, growing_);
  isGrowing_ = false;
}

void JournalWriter::sync() {
  closeImage();
  if (queuedBytes() == 0) return;
  if (!numbered_) throw IoError(kErrInternal, path_ + ": written before it was numbered");
  // Until a first write has gone through, the header goes with the entries (also
  // when an earlier attempt failed after the file was made).
  if (fd_ < 0) {
    withRetry(trap_, [&] {
      const int fd = sysio::createFresh(path_, O_RDWR, 0666);
      if (fd < 0) journalFailure(errno, path_, "the journal cannot be created");
      fd_ = fd;
    });
  }
  const bool first = end_ == 0;
  if (first) {
    // The header and the update entry go into the room left for them.
    std::vector<std::uint8_t> header = encodeJournalHeader(transaction_, directory_, salt_);
    const std::vector<std::uint8_t> update = encodeJournalEntry(updateEntry(update_), salt_);
    header.insert(header.end(), update.begin(), update.end());
    std::copy(header.begin(), header.end(), queued_.begin());
  }
  withRetry(trap_, [&] {
    if (int err = sysio::pwriteAll(fd_, queued_.data(), queued_.size(), static_cast<off_t>(end_)))
      journalFailure(err, path_, "the journal cannot be written");
    if (int err = sysio::fsyncFile(fd_)) journalFailure(err, path_, "the journal cannot be synced");
    if (first)
      if (int err = sysio::syncDirectory(sysio::directoryOf(path_)))
        journalFailure(err, sysio::directoryOf(path_), "the directory cannot be synced");
  });
  end_ += queued_.size();
  queued_.clear();
  head_ = 0;
}

void JournalWriter::remove() {
  if (fd_ < 0) return;
  withRetry(trap_, [&] {
    // A file that is already gone counts as removed, which also lets a retry succeed.
    if (int err = sysio::unlinkPath(path_))
      if (err != ENOENT) journalFailure(err, path_, "the journal cannot be removed");
  });
  ::close(fd_);
  fd_ = -1;
  withRetry(trap_, [&] {
    // Until the directory is synced, a power loss could bring the removed journal back.
    if (int err = sysio::syncDirectory(sysio::directoryOf(path_)))
      journalFailure(err, sysio::directoryOf(path_), "the directory cannot be synced");
  });
}

// --- Reading ----------------------------------------------------------------------

namespace {

// The entry at `at` when it is sound, else nothing; `length` gets its length.
bool parseEntry(const std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t salt,
                JournalImage& out, std::size_t& length) {
  if (at + kJournalEntryFixed + 4 > b.size()) return false;
  const std::uint8_t* e = b.data() + at;
  if (std::memcmp(e, kEntryMagic, 4) != 0) return false;
  length = static_cast<std::size_t>(getLittle(e + 4, 4));
  if (length < kJournalEntryFixed + 4 || length > b.size() - at) return false;
  if (getLittle(e + length - 4, 4) != crc32(e, length - 4)) return false;
  if (getLittle(e + 8, 8) != salt ||
      (e[16] != kJournalImage && e[16] != kJournalReplace && e[16] != kJournalUpdate))
    return false;
  const auto n = static_cast<std::size_t>(getLittle(e + 18, 2));
  const auto m = getLittle(e + 40, 8);
  if (n == 0 || kJournalEntryFixed + n + m + 4 != length) return false;
  out.kind = e[16];
  out.file.assign(reinterpret_cast<const char*>(e + kJournalEntryFixed), n);
  out.recordLength = static_cast<std::uint32_t>(getLittle(e + 20, 4));
  out.offset = getLittle(e + 24, 8);
  out.originalLength = getLittle(e + 32, 8);
  out.image.assign(e + kJournalEntryFixed + n, e + length - 4);
  return true;
}

}  // namespace

JournalContents readJournal(const std::string& path) {
  std::vector<std::uint8_t> b;
  {
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) journalFailure(errno, path, "the journal cannot be read");
    std::uint8_t buf[65536];
    for (;;) {
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        int err = errno;
        ::close(fd);
        journalFailure(err, path, "the journal cannot be read");
      }
      if (r == 0) break;
      b.insert(b.end(), buf, buf + r);
    }
    ::close(fd);
  }
  JournalContents out;
  if (b.size() < kJournalHeaderLength) {
    // A header cut short was never durable; anything but a cut-short header is not ours.
    if (!b.empty() &&
        std::memcmp(b.data(), kHeaderMagic, std::min<std::size_t>(8, b.size())) != 0 &&
        std::any_of(b.begin(), b.end(), [](std::uint8_t c) { return c != 0; }))
      refused(path, "not a journal of this system");
    return out;
  }
  if (std::memcmp(b.data(), kHeaderMagic, 8) != 0) {
    if (std::all_of(b.begin(), b.begin() + kJournalHeaderLength,
                    [](std::uint8_t c) { return c == 0; }))
      return out;  // the header's block never reached the disk
    refused(path, "not a journal of this system");
  }
  if (getLittle(b.data() + 60, 4) != crc32(b.data(), 60)) return out;  // torn header
  const auto version = getLittle(b.data() + 8, 4);
  if (version < kFirstVersion || version > kJournalVersion ||
      getLittle(b.data() + 12, 4) != kJournalHeaderLength)
    refused(path, "a journal of another version");
  out.durable = true;
  out.transaction = getLittle(b.data() + 16, 8);
  std::memcpy(out.directory.data(), b.data() + 24, 16);
  const std::uint64_t salt = getLittle(b.data() + 40, 8);
  std::size_t at = kJournalHeaderLength;
  while (at < b.size()) {
    JournalImage image;
    std::size_t length = 0;
    if (!parseEntry(b, at, salt, image, length)) break;
    auto plain = [](const std::string& name) {
      return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
    };
    bool sound = plain(image.file);
    if (image.kind == kJournalUpdate) {
      // Only the first entry of a journal that has one, and one of a station.
      if (version == kFirstVersion || at != kJournalHeaderLength || image.offset > 999)
        refused(path, "entry at byte " + std::to_string(at) + " is out of place");
      out.update.program = image.file;
      out.update.action.assign(image.image.begin(), image.image.end());
      out.update.station = static_cast<int>(image.offset);
      at += length;
      continue;
    }
    if (image.kind == kJournalReplace) {
      const Replacement r = replacementOf(image);
      sound = sound && plain(r.by) && plain(r.keptAs);
    } else {
      sound = sound && image.recordLength != 0 && image.offset <= image.originalLength &&
              image.image.size() <= image.originalLength - image.offset;
    }
    if (!sound)
      refused(path, "entry at byte " + std::to_string(at) + " names no file of this directory");
    out.entries.push_back(std::move(image));
    at += length;
  }
  // What follows the last sound entry must be the torn tail of one write: a sound
  // entry further on means something in between was damaged.
  for (std::size_t p = at + 1; p + kJournalEntryFixed + 4 <= b.size(); ++p) {
    if (std::memcmp(b.data() + p, kEntryMagic, 4) != 0) continue;
    JournalImage image;
    std::size_t length = 0;
    if (parseEntry(b, p, salt, image, length))
      refused(path, "damaged at byte " + std::to_string(at) + " (sound entries follow)");
  }
  return out;
}

}  // namespace korva
