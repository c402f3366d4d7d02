#include "data/audit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "base/text.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "data/sysio.h"

namespace korva {

namespace {

// Two digits a byte, high half first: 0x2f gives "2f". A count of 0 gives an empty string.
std::string hex(const std::uint8_t* bytes, std::size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// A missing value becomes a bare null, which a reader can tell from an empty text in quotes.
std::string jsonValue(const std::optional<std::string>& v) {
  return v ? jsonString(*v) : "null";
}

// The error number comes in as an argument because the sysio helpers return theirs, while the
// direct system calls leave it in errno.
[[noreturn]] void auditFailure(int err, const std::string& path, const std::string& what) {
  throw IoError(errorCodeFromErrno(err, false), path + ": " + what + ": " + std::strerror(err));
}

}  // namespace

std::string isoTime(std::time_t time) {
  std::tm local{};
  ::localtime_r(&time, &local);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string s = buf;  // ...+0100 -> ...+01:00
  // The size test keeps the subtraction from wrapping around on a text that is too short.
  if (s.size() >= 5) s.insert(s.size() - 2, ":");
  return s;
}

namespace {

// The name must match exactly. No match is not an error: changedFields then shows the record as
// bytes.
std::optional<FileId> fileIdOf(const std::string& name) {
  for (std::size_t i = 0; i < kFileIdCount; ++i)
    if (name == fileInfo(static_cast<FileId>(i)).name) return static_cast<FileId>(i);
  return std::nullopt;
}

// Runs of differing bytes as "bytes A-B" in hex; runs closer than 4 bytes are one.
std::vector<AuditField> byteChanges(const AuditRecord& record) {
  std::vector<AuditField> out;
  const std::size_t length =
      std::max(record.before ? record.before->size() : 0, record.after ? record.after->size() : 0);
  // -1 stands for a byte that is not there and equals no real byte, so an added zero byte still
  // counts as a change.
  auto byteAt = [](const std::optional<std::vector<std::uint8_t>>& r, std::size_t i) -> int {
    return r && i < r->size() ? (*r)[i] : -1;
  };
  // Clamps the range to the record's size, so a shorter record gives fewer digits or none, while a
  // record that does not exist gives no value at all.
  auto part = [](const std::optional<std::vector<std::uint8_t>>& r, std::size_t from,
                 std::size_t to) -> std::optional<std::string> {
    if (!r) return std::nullopt;
    from = std::min(from, r->size());
    to = std::min(to, r->size());
    return hex(r->data() + from, to - from);
  };
  std::size_t i = 0;
  while (i < length) {
    if (byteAt(record.before, i) == byteAt(record.after, i)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1, lastDiff = i;
    // Looks up to four bytes past the last difference. Differences at 10 and 14 become one run,
    // "bytes 10-14"; with 10 and 15 the distance is 5, the loop stops and two runs result.
    while (end < length && end - lastDiff <= 4) {
      if (byteAt(record.before, end) != byteAt(record.after, end)) lastDiff = end;
      ++end;
    }
    // Drops the equal bytes that were read while looking ahead, so a run always ends on a
    // difference.
    end = lastDiff + 1;
    out.push_back(AuditField{"bytes " + std::to_string(i) + "-" + std::to_string(end - 1),
                             part(record.before, i, end), part(record.after, i, end)});
    i = end;
  }
  return out;
}

int auditDecimals = 2;
std::string auditProgram;

}  // namespace

void setAuditProgram(const std::string& program) {
  auditProgram = program;
}

std::string auditProgramName(const std::string& given) {
  std::string name = given.empty() ? auditProgram : given;
  if (name.empty()) name = program_invocation_short_name;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

void setAuditClientDecimals(int decimals) {
  auditDecimals = decimals;
}

std::vector<AuditField> changedFields(const AuditRecord& record) {
  const auto id = fileIdOf(record.file);
  const std::size_t length = id ? fileInfo(*id).recordLength : 0;
  // The layout is used only for a known file with a fixed record length, and only if each side
  // present has exactly that length.
  const bool fits = id && length > 0 && (!record.before || record.before->size() == length) &&
                    (!record.after || record.after->size() == length);
  if (!fits) return byteChanges(record);
  // A record appended (or cut off) is compared with a record of zeros, and only its
  // old (or new) value is given.
  const Record zero(length);
  const Record before = record.before ? Record(*record.before) : zero;
  const Record after = record.after ? Record(*record.after) : zero;
  std::vector<AuditField> out;
  try {
    for (const FieldChange& c :
         korva::changedFields(*id, before, after, record.record, auditDecimals)) {
      AuditField f{c.name, c.before, c.after};
      // The zeros stood in for a record that did not exist; removing the value makes the line say
      // null instead of an invented old value.
      if (!record.before) f.before.reset();
      if (!record.after) f.after.reset();
      out.push_back(std::move(f));
    }
  } catch (const DataError&) {
    // Fields gathered before the exception are discarded, so a record is shown either by fields or
    // by bytes, never as a mixture.
    return byteChanges(record);  // bytes that break the layout are shown as they are
  }
  return out;
}

namespace {

// One element of "changes", or a detail line when `open` is {"transaction":N, .
void appendChange(std::string& out, const AuditRecord& r, const std::vector<AuditField>& fields,
                  const std::string& open = "{") {
  out += open;
  out += "\"file\":";
  out += jsonString(r.file);
  out += ",\"record\":";
  out += std::to_string(r.record);
  out += ",\"fields\":{";
  bool first = true;
  for (const AuditField& f : fields) {
    if (!first) out += ',';
    first = false;
    out += jsonString(f.name);
    out += ":{\"old\":";
    out += jsonValue(f.before);
    out += ",\"new\":";
    out += jsonValue(f.after);
    out += '}';
  }
  out += "}}";
}

bool bytesChanged(const AuditRecord& r) {
  return r.before != r.after;
}

}  // namespace

void AuditItems::add(std::string_view name, std::string_view value) {
  text_.append(name);
  text_ += '\0';
  text_.append(value);
  text_ += '\0';
  ++count_;
}

void AuditItems::add(std::string name, std::size_t count,
                     std::function<std::string(std::size_t)> value) {
  sources_.push_back({count_, std::move(name), count, std::move(value)});
}

std::size_t AuditItems::size() const {
  std::size_t n = count_;
  for (const Source& s : sources_) n += s.count;
  return n;
}

void AuditItems::each(const std::function<void(std::string_view, std::string_view)>& f) const {
  auto source = sources_.begin();
  auto sourcesBefore = [&](std::size_t item) {
    for (; source != sources_.end() && source->after == item; ++source)
      for (std::size_t i = 0; i < source->count; ++i) f(source->name, source->value(i));
  };
  std::size_t at = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    sourcesBefore(i);
    const std::size_t nameEnd = text_.find('\0', at);
    const std::size_t valueEnd = text_.find('\0', nameEnd + 1);
    f(std::string_view(text_).substr(at, nameEnd - at),
      std::string_view(text_).substr(nameEnd + 1, valueEnd - nameEnd - 1));
    at = valueEnd + 1;
  }
  sourcesBefore(count_);
}

void writeAuditCommit(const AuditEvent& e, const AuditRecords& records, std::string& out,
                      const std::function<void()>& drain) {
  out += "{\"time\":" + jsonString(isoTime(e.time)) + ",\"station\":" + std::to_string(e.station) +
         ",\"program\":" + jsonString(auditProgramName(e.program)) +
         ",\"action\":" + jsonString(e.action) +
         ",\"transaction\":" + std::to_string(e.transaction) + ",\"event\":\"commit\",\"facts\":{";
  std::map<std::string, int> seen;
  bool first = true;
  auto addFact = [&](std::string_view name, std::string_view value) {
    int n = ++seen[std::string(name)];
    std::string key = n == 1 ? std::string(name) : std::string(name) + " " + std::to_string(n);
    out += (first ? "" : ",") + jsonString(key) + ":" + jsonString(value);
    first = false;
  };
  for (const auto& [name, value] : e.facts) addFact(name, value);

  // One pass sums the records up. While they are few it keeps the elements of
  // "changes"; the detail lines it keeps up to kAuditPiece bytes, and a second pass
  // gives them when there are more.
  struct FileSummary {
    long changed = 0, appended = 0, removed = 0;
    std::vector<std::string> fields;
  };
  std::map<std::string, FileSummary> files;
  const std::string number = "{\"transaction\":" + std::to_string(e.transaction) + ",";
  std::size_t changed = 0;
  long details = static_cast<long>(e.items.size());
  std::string changes, detail;
  bool detailKept = true;
  auto detailLine = [&](std::string& to, const AuditRecord& r,
                        const std::vector<AuditField>& fields) {
    to += '\n';
    appendChange(to, r, fields, number);
  };
  records([&](const AuditRecord& r) {
    if (!bytesChanged(r)) return;
    ++changed;
    const bool listing = changed <= kAuditListedRecords;
    if (!listing) changes.clear();
    if (r.before && r.after) {
      FileSummary& f = files[r.file];
      std::vector<AuditField> fields = changedFields(r);
      if (fields.empty()) return;
      ++f.changed;
      for (const AuditField& field : fields)
        if (std::find(f.fields.begin(), f.fields.end(), field.name) == f.fields.end())
          f.fields.push_back(field.name);
      ++details;
      if (listing) {
        if (!changes.empty()) changes += ',';
        appendChange(changes, r, fields);
      }
      if (detailKept) detailLine(detail, r, fields);
      if (detail.size() > kAuditPiece) {
        detailKept = false;
        std::string().swap(detail);
      }
      return;
    }
    ++(r.before ? files[r.file].removed : files[r.file].appended);
    if (listing) {
      std::vector<AuditField> fields = changedFields(r);
      if (fields.empty()) return;
      if (!changes.empty()) changes += ',';
      appendChange(changes, r, fields);
    }
  });
  if (changed <= kAuditListedRecords) {
    e.items.each(addFact);
    out += "},\"changes\":[";
    out += changes;
    out += "]}";
    return;
  }
  // A large update: the line sums up, and the detail lines after it give the items and
  // every record changed where it stood, each changed field once. Records the update
  // appended or cut off are counted; their bytes are in the files.
  out += "},\"records\":{";
  first = true;
  for (const auto& [name, f] : files) {
    out += (first ? "" : ",") + jsonString(name) + ":{\"changed\":" + std::to_string(f.changed);
    if (f.appended) out += ",\"appended\":" + std::to_string(f.appended);
    if (f.removed) out += ",\"removed\":" + std::to_string(f.removed);
    out += ",\"fields\":[";
    for (std::size_t i = 0; i < f.fields.size(); ++i)
      out += (i ? "," : "") + jsonString(f.fields[i]);
    out += "]}";
    first = false;
  }
  out += "},\"detail\":" + std::to_string(details) + "}";
  auto piece = [&] {
    if (out.size() >= kAuditPiece) drain();
  };
  e.items.each([&](std::string_view name, std::string_view value) {
    out += '\n';
    out += number;
    out += jsonString(name);
    out += ':';
    out += jsonString(value);
    out += '}';
    piece();
  });
  if (detailKept) {
    out += detail;
    return;
  }
  records([&](const AuditRecord& r) {
    if (!r.before || !r.after || !bytesChanged(r)) return;
    std::vector<AuditField> fields = changedFields(r);
    if (fields.empty()) return;
    detailLine(out, r, fields);
    piece();
  });
}

std::string auditCommitLine(const AuditEvent& e) {
  std::string out;
  writeAuditCommit(
      e,
      [&](const std::function<void(const AuditRecord&)>& each) {
        for (const AuditRecord& r : e.records) each(r);
      },
      out, [] {});
  return out;
}

std::string auditRollbackLine(const AuditRollback& r) {
  std::string line = "{\"time\":" + jsonString(isoTime(r.time)) +
                     ",\"station\":" + std::to_string(r.station) +
                     ",\"program\":" + jsonString(auditProgramName(r.program));
  if (!r.action.empty()) line += ",\"action\":" + jsonString(r.action);
  line += ",\"transaction\":" + std::to_string(r.transaction) +
          ",\"event\":\"rollback\",\"reason\":" + jsonString(r.reason) + ",\"files\":[";
  for (std::size_t i = 0; i < r.files.size(); ++i) line += (i ? "," : "") + jsonString(r.files[i]);
  line += "]";
  if (r.recoveredBy)
    line += ",\"recoveredBy\":{\"station\":" + std::to_string(r.recoveredBy->first) +
            ",\"program\":" + jsonString(auditProgramName(r.recoveredBy->second)) + "}";
  return line + "}";
}

bool auditEndsWithRollback(const std::string& dataPath, std::uint64_t transaction) {
  const std::string path = dataPath + kAuditFileName;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    auditFailure(errno, path, "the audit trail cannot be read");
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) auditFailure(errno, path, "the audit trail cannot be read");
  // A rollback line names a handful of files: the last 64 KiB hold it whole.
  const off_t from = std::max<off_t>(0, st.st_size - 65536);
  std::string tail(static_cast<std::size_t>(st.st_size - from), '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    const ssize_t r =
        ::pread(fd, tail.data() + got, tail.size() - got, from + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) auditFailure(errno, path, "the audit trail cannot be read");
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  tail.resize(got);
  if (tail.empty() || tail.back() != '\n') return false;  // no line, or a torn one
  tail.pop_back();
  const std::size_t start = tail.rfind('\n');
  const std::string last = start == std::string::npos ? tail : tail.substr(start + 1);
  // Text values are escaped, so these keys can only be the line's own fields.
  return last.find(",\"transaction\":" + std::to_string(transaction) + ",") != std::string::npos &&
         last.find(",\"event\":\"rollback\",") != std::string::npos;
}

void appendAuditText(const std::string& dataPath,
                     const std::function<void(std::string&, const std::function<void()>&)>& produce,
                     ErrorTrap* trap) {
  const std::string path = dataPath + kAuditFileName;
  std::string text;
  withRetry(trap, [&] {
    bool created = false;
    const int fd = sysio::openOrCreate(path, O_RDWR, 0666, &created);  // read: the last byte
    if (fd < 0) auditFailure(errno, path, "the audit trail cannot be opened");
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) auditFailure(errno, path, "the audit trail cannot be read");
    // A line torn by a power loss is ended first, so the next line stands on its own
    // (looked at again on every attempt, which writes the whole text again).
    char last = '\n';
    const bool torn = st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
    text.assign(torn ? "\n" : "");
    off_t at = st.st_size;
    auto write = [&] {
      if (int err = sysio::pwriteAll(fd, text.data(), text.size(), at))
        auditFailure(err, path, "the audit trail cannot be written");
      at += static_cast<off_t>(text.size());
      text.clear();
    };
    produce(text, write);
    text += '\n';
    write();
    if (int err = sysio::fsyncFile(fd)) auditFailure(err, path, "the audit trail cannot be synced");
    if (created)
      if (int err = sysio::syncDirectory(sysio::directoryOf(path)))
        auditFailure(err, sysio::directoryOf(path), "the directory cannot be synced");
  });
}

void appendAuditLine(const std::string& dataPath, const std::string& line, ErrorTrap* trap) {
  appendAuditText(
      dataPath, [&](std::string& out, const std::function<void()>&) { out += line; }, trap);
}

}  // namespace korva
