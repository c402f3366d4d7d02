#include "data/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/layouts.h"
#include "data/sysio.h"

namespace korva {

namespace {

constexpr std::size_t kLength = passwordfile::kLength;

std::string field(const std::string& record, const RecordField& f) {
  return record.substr(f.offset, f.width);
}

[[noreturn]] void fail(int err, const std::string& path, const char* what) {
  throw IoError(errorCodeFromErrno(err, false),
                path + " " + what + " (" + std::strerror(err) + ")");
}

// The mode of the new file: 0600 for a first file; an existing file's own mode
// without any bit for its group or for others.
mode_t newMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0600;
  return static_cast<mode_t>(st.st_mode & 0777 & ~static_cast<mode_t>(077));
}

}  // namespace

std::string scramblePassword(std::string_view text, int offset) {
  std::string out(text);
  // The cast keeps codes above 127 from turning negative, and the mask wraps the sum into one
  // byte: code 250 with offset 10 is stored as 4, and reading gets 4 - 10 = -6, which masks back
  // to 250.
  for (char& c : out) c = static_cast<char>((static_cast<unsigned char>(c) + offset) & 0xFF);
  return out;
}

std::string unscramblePassword(std::string_view text, int offset) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>((static_cast<unsigned char>(c) - offset) & 0xFF);
  return out;
}

std::string PasswordFileError::screenMessage() const {
  return std::string("THE PASSWORD FILE ") + kPasswordFileName +
         (unreadable_ ? " CANNOT BE READ" : " IS DAMAGED");
}

PasswordFile readPasswordFile(const std::string& path, int offset) {
  PasswordFile result;
  const auto damaged = [&](const std::string& reason) {
    return PasswordFileError(false, path + ": " + reason);
  };
  const auto unreadable = [&] {
    return PasswordFileError(true, path + ": cannot be read (" + std::strerror(errno) + ")");
  };
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOENT) return result;
  if (fd < 0) throw unreadable();
  std::string bytes;
  {
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw unreadable();
    if (!S_ISREG(st.st_mode)) throw damaged("is not a plain file");
    // More than the 100 records a header can count is damage as well: no need to read it all.
    char buf[4096];
    while (bytes.size() <= (kUserPasswords + 1) * kLength) {
      const ssize_t r = ::read(fd, buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw unreadable();
      if (r == 0) break;
      bytes.append(buf, static_cast<std::size_t>(r));
    }
  }
  if (bytes.size() < kLength)
    throw damaged("holds " + std::to_string(bytes.size()) + " bytes, less than its header of " +
                  std::to_string(kLength));
  const std::string header = bytes.substr(0, kLength);
  if (field(header, passwordfile::kPasswordFileMark) != "PASS")
    throw damaged("does not begin with \"PASS\"");
  const std::string countText = field(header, passwordfile::kPasswordRecordCount);
  long count = 0;
  bool digits = false;
  for (char c : countText) {
    if (c == ' ' && !digits) continue;
    if (c < '0' || c > '9') throw damaged("the record count \"" + countText + "\" is no number");
    count = count * 10 + (c - '0');
    digits = true;
  }
  if (!digits) throw damaged("the record count is blank");
  if (count > kUserPasswords + 1)
    throw damaged("the header counts " + std::to_string(count) + " records, more than 100");
  const long held = static_cast<long>(bytes.size() / kLength);
  if (count > held)
    throw damaged("the header counts " + std::to_string(count) + " records, the file holds " +
                  std::to_string(held));
  result.found = true;
  result.table.systemPassword =
      unscramblePassword(field(header, passwordfile::kSystemPassword), offset);
  for (long r = 2; r <= count; ++r) {
    const std::string record = unscramblePassword(
        bytes.substr(static_cast<std::size_t>(r - 1) * kLength, kLength), offset);
    PasswordEntry& e = result.table.entries[static_cast<std::size_t>(r - 2)];
    e.password = field(record, passwordfile::kUserPassword);
    e.access = field(record, passwordfile::kProgramAccess);
  }
  return result;
}

std::vector<std::uint8_t> passwordFileBytes(const PasswordTable& table, int offset) {
  std::string records;
  long count = 0;
  if (table.hasSystemPassword()) {
    for (const PasswordEntry& e : table.entries) {
      if (e.blank()) continue;
      std::string record = e.password.substr(0, kPasswordWidth);
      record.resize(kPasswordWidth, ' ');
      std::string access = e.access.substr(0, kMenuSelections);
      access.resize(kMenuSelections, 'N');
      // Anything but a capital "Y" closes the selection, a lower-case "y" included.
      for (char& c : access)
        if (c != 'Y') c = 'N';
      record += access + "   ";
      records += scramblePassword(record, offset);
      ++count;
    }
  }
  // Two filled entries give a count of 3. The largest count, 99 + 1 = 100, still has three digits,
  // so the padding width below cannot go negative.
  if (count > 0) ++count;
  std::string countText = std::to_string(count);
  countText.insert(0, 3 - countText.size(), ' ');
  std::string system = table.systemPassword.substr(0, kPasswordWidth);
  system.resize(kPasswordWidth, ' ');
  const std::string bytes =
      "PASS" + countText + scramblePassword(system, offset) + std::string(8, ' ') + records;
  return {bytes.begin(), bytes.end()};
}

void writePasswordFile(const std::string& path, const PasswordTable& table, int offset,
                       ErrorTrap* trap) {
  const std::vector<std::uint8_t> bytes = passwordFileBytes(table, offset);
  const std::string dir = sysio::directoryOf(path);
  const std::size_t slash = path.rfind('/');
  const std::string temp =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "vxuser.new";
  const mode_t mode = newMode(path);
  withRetry(trap, [&] {
    const int fd = sysio::createFresh(temp, O_WRONLY, 0600);
    if (fd < 0) fail(errno, temp, "cannot be created");
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fchmod(fd, mode) != 0) fail(errno, temp, "cannot be given its mode");
    if (int err = sysio::pwriteAll(fd, bytes.data(), bytes.size(), 0))
      fail(err, temp, "cannot be written");
    if (int err = sysio::fsyncFile(fd)) fail(err, temp, "cannot be made durable");
  });
  withRetry(trap, [&] {
    if (int err = sysio::renamePath(temp, path)) fail(err, path, "cannot be replaced");
  });
  withRetry(trap, [&] {
    if (int err = sysio::syncDirectory(dir)) fail(err, dir, "cannot be made durable");
  });
}

}  // namespace korva
