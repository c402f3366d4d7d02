// The share test (share_test.h).
#include "check/share_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "base/error.h"
#include "data/crc32.h"
#include "data/netlock.h"
#include "data/sysio.h"

namespace korva::check {
namespace {

constexpr std::size_t kCrcAt = 82;

struct ProbeRecord {
  std::string station;
  char kind = 'W';
  long turn = 0;
  long long at = 0;  // the length the writer saw
  std::string previous;
  std::string nonce;
  long long millis = 0;
};

long long nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The low `digits` hex digits of v.
std::string hex(std::uint64_t v, int digits) {
  if (digits < 16) v &= (std::uint64_t{1} << (4 * digits)) - 1;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llx", digits, static_cast<unsigned long long>(v));
  return buf;
}

std::string format(const ProbeRecord& r) {
  char buf[kShareRecordLength + 1];
  std::snprintf(buf, sizeof buf, "VXS1 %-8.8s %c %06ld %010lld %-16.16s %-16.16s %013lld ",
                r.station.c_str(), r.kind, r.turn, r.at, r.previous.c_str(), r.nonce.c_str(),
                r.millis);
  std::string text(buf, kCrcAt);
  text += hex(crc32(reinterpret_cast<const std::uint8_t*>(text.data()), kCrcAt), 8);
  text.resize(kShareRecordLength - 1, ' ');
  return text + "\n";
}

// The record at `bytes`, when it is one a station wrote whole.
std::optional<ProbeRecord> parse(std::string_view bytes) {
  if (bytes.size() < kShareRecordLength || bytes.substr(0, 5) != "VXS1 " ||
      bytes[kShareRecordLength - 1] != '\n')
    return std::nullopt;
  const std::string crc(bytes.substr(kCrcAt, 8));
  if (crc != hex(crc32(reinterpret_cast<const std::uint8_t*>(bytes.data()), kCrcAt), 8))
    return std::nullopt;
  ProbeRecord r;
  r.station = std::string(bytes.substr(5, 8));
  r.kind = bytes[14];
  try {
    r.turn = std::stol(std::string(bytes.substr(16, 6)));
    r.at = std::stoll(std::string(bytes.substr(23, 10)));
    r.millis = std::stoll(std::string(bytes.substr(68, 13)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  r.previous = std::string(bytes.substr(34, 16));
  r.nonce = std::string(bytes.substr(51, 16));
  return r;
}

std::string seconds(long long millis) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(millis < 0 ? 0 : millis) / 1000.0);
  return buf;
}

[[noreturn]] void failed(const std::string& path, int err, const std::string& what) {
  throw IoError(errorCodeFromErrno(err, false), path + ": " + what + ": " + std::strerror(err));
}

using sysio::Descriptor;

// The probe opened for this turn, made when missing (never through a planted link).
int openProbe(const std::string& path) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

std::string readAll(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

class Station {
 public:
  Station(const std::string& dataPath, const ShareTestOptions& options)
      : dataPath_(dataPath), probe_(dataPath + kShareProbeName), options_(options) {
    report_.station = hex(random_(), 8);
  }

  ShareTestReport run() {
    for (int t = 1; t <= options_.turns; ++t) {
      turn('W');
      if (options_.progress) options_.progress(t);
      std::uniform_int_distribution<long> spread(options_.pause.count() / 2,
                                                 options_.pause.count() * 3 / 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(spread(random_)));
    }
    std::this_thread::sleep_for(options_.settle);
    turn('D');
    report_.others.assign(others_.begin(), others_.end());
    return report_;
  }

 private:
  void problem(const std::string& line) {
    if (said_.insert(line).second) report_.problems.push_back(line);
  }

  void turn(char kind) {
    NetworkLock lock(dataPath_);
    Descriptor fd(openProbe(probe_));
    if (fd.get() < 0) failed(probe_, errno, "the probe cannot be opened");
    const std::string bytes = options_.readProbe ? options_.readProbe(fd.get()) : readAll(fd.get());
    const std::vector<ProbeRecord> records = check(bytes);
    ++report_.turns;

    ProbeRecord mine;
    mine.station = report_.station;
    mine.kind = kind;
    mine.turn = report_.turns;
    mine.at = static_cast<long long>(bytes.size());
    mine.previous = records.empty() ? std::string(16, '0') : records.back().nonce;
    mine.nonce = hex(random_(), 8) + hex(random_(), 8);
    mine.millis = nowMillis();
    const std::string text = format(mine);
    if (int err = sysio::pwriteAll(fd.get(), text.data(), text.size(), static_cast<off_t>(mine.at)))
      failed(probe_, err, "the probe cannot be written");
    if (sysio::fsyncFile(fd.get()) != 0) failed(probe_, errno, "the probe cannot be synced");
    last_ = mine;

    // The last station to end removes the probe: every station it has seen has ended.
    if (kind == 'D') {
      bool allEnded = true;
      std::set<std::string> ended{report_.station};
      for (const ProbeRecord& r : records)
        if (r.kind == 'D') ended.insert(r.station);
      for (const std::string& s : others_) allEnded = allEnded && ended.count(s) > 0;
      if (allEnded) ::unlink(probe_.c_str());
    }
  }

  // The records of the probe as seen, each checked against the one before it and this
  // station's last record against the probe.
  std::vector<ProbeRecord> check(const std::string& bytes) {
    std::vector<ProbeRecord> records;
    if (bytes.size() % kShareRecordLength != 0)
      problem(
          "saw " + std::to_string(bytes.size()) +
          " bytes of the probe, which is not a whole number of records (a write shown in part)");
    for (std::size_t at = 0; at + kShareRecordLength <= bytes.size(); at += kShareRecordLength) {
      const auto r = parse(std::string_view(bytes).substr(at, kShareRecordLength));
      if (!r) {
        problem("saw bytes " + std::to_string(at) + "-" +
                std::to_string(at + kShareRecordLength - 1) +
                " of the probe that no station wrote (old or half-written data shown)");
        continue;
      }
      if (r->station != report_.station) others_.insert(r->station);
      const ProbeRecord* before = records.empty() ? nullptr : &records.back();
      if (static_cast<std::size_t>(r->at) != at)
        problem("station " + r->station + " saw " + std::to_string(r->at) +
                " bytes of the probe at its turn " + std::to_string(r->turn) +
                ", but its record stands at byte " + std::to_string(at));
      if (before != nullptr && r->previous != before->nonce)
        problem("station " + r->station + " wrote at byte " + std::to_string(at) +
                " without seeing the record before it, written by station " + before->station +
                " " + seconds(r->millis - before->millis) + " earlier (it saw older data there)");
      records.push_back(*r);
    }
    if (last_) {
      const std::size_t at = static_cast<std::size_t>(last_->at);
      const auto still = at + kShareRecordLength <= bytes.size()
                             ? parse(std::string_view(bytes).substr(at, kShareRecordLength))
                             : std::nullopt;
      if (at + kShareRecordLength > bytes.size())
        problem("saw " + std::to_string(bytes.size()) + " bytes, " +
                std::to_string(at + kShareRecordLength) + " were written by this station " +
                seconds(nowMillis() - last_->millis) + " earlier");
      else if (!still || still->nonce != last_->nonce)
        problem((still ? "station " + still->station : std::string("another station")) +
                " wrote over this station's record at byte " + std::to_string(at) +
                (still ? ": it saw " + std::to_string(still->at) + " bytes, " +
                             std::to_string(at + kShareRecordLength) +
                             " had been written by this station " +
                             seconds(still->millis - last_->millis) + " earlier"
                       : std::string()));
    }
    return records;
  }

  std::string dataPath_;
  std::string probe_;
  const ShareTestOptions& options_;
  std::mt19937_64 random_{std::random_device{}()};
  ShareTestReport report_;
  std::set<std::string> others_;
  std::set<std::string> said_;
  std::optional<ProbeRecord> last_;
};

}  // namespace

ShareTestReport shareTest(const std::string& dataPath, const ShareTestOptions& options) {
  Station station(dataPath, options);
  return station.run();
}

}  // namespace korva::check
