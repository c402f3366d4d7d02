// Reading and writing the menu context file (format in context.h).
#include "runtime/context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string_view>

#include "data/password_file.h"

namespace korva {

namespace {

// The result is a view into the caller's text and lives no longer than that text. A carriage
// return is dropped at the end only, which lets files with CRLF line ends read like any other.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A value that does not fit its field; the caller adds file, line and name.
struct BadValue {
  std::string what;
};

// Both limits are included. The number must use up the whole text, so "12x", "+5" and an empty
// value are refused, as is one too large for a long long.
long long wholeNumber(std::string_view v, long long lo, long long hi) {
  long long n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || p != v.data() + v.size() || n < lo || n > hi)
    throw BadValue{"expected a whole number from " + std::to_string(lo) + " to " +
                   std::to_string(hi) + ", found \"" + std::string(v) + "\""};
  return n;
}

double realNumber(std::string_view v) {
  double d = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  // from_chars also accepts "inf" and "nan", which the finite check turns away.
  if (v.empty() || ec != std::errc() || p != v.data() + v.size() || !std::isfinite(d))
    throw BadValue{"expected a number, found \"" + std::string(v) + "\""};
  return d;
}

// Yields at least one item, even for an empty text, and keeps empty items: "1,,2" gives three. The
// number readers then refuse the empty one, so a missing value is reported and not passed over.
std::vector<std::string_view> splitList(std::string_view v) {
  std::vector<std::string_view> items;
  for (;;) {
    std::size_t comma = v.find(',');
    items.push_back(trim(v.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  return items;
}

bool leapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Takes exactly six digits and checks the day against the month: 022900 passes because 2000 is a
// leap year, 022901 does not.
void checkDate(std::string_view v) {
  bool digits =
      v.size() == 6 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    int month = (v[0] - '0') * 10 + (v[1] - '0');
    int day = (v[2] - '0') * 10 + (v[3] - '0');
    int yy = (v[4] - '0') * 10 + (v[5] - '0');
    // Two-digit years cover 1970 to 2069: 69 means 2069 and 70 means 1970.
    int year = yy < 70 ? 2000 + yy : 1900 + yy;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month >= 1 && month <= 12) {
      int last = kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
      if (day >= 1 && day <= last) return;
    }
  }
  throw BadValue{"expected a date MMDDYY (or nothing for the system date), found \"" +
                 std::string(v) + "\""};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns the written escapes into raw bytes, the reverse of formatPrinterCodes: "\x0F" becomes the
// single byte 15 and "\e" the escape byte 27. An unknown or cut-off escape is an error, so a
// typing mistake does not reach the printer as text.
std::string printerCodes(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\') {
      out += v[i];
      continue;
    }
    if (i + 1 >= v.size()) throw BadValue{"a \"\\\" at the end of printer codes"};
    char e = v[++i];
    if (e == 'e') {
      out += '\x1b';
    } else if (e == '\\') {
      out += '\\';
    } else if (e == 'x' && i + 2 < v.size() && hexDigit(v[i + 1]) >= 0 && hexDigit(v[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(v[i + 1]) * 16 + hexDigit(v[i + 2]));
      i += 2;
    } else {
      throw BadValue{"unknown escape in printer codes (use \\e, \\xHH or \\\\)"};
    }
  }
  return out;
}

std::string formatPrinterCodes(std::string_view codes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    auto c = static_cast<unsigned char>(codes[i]);
    // Values are trimmed when read, so a blank at either end would be lost unless it is written as
    // \x20. Blanks in the middle can stay as they are.
    const bool edgeBlank = c == ' ' && (i == 0 || i + 1 == codes.size());
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 32 || c >= 127 || edgeBlank) {
      out += "\\x";
      // The high half of the byte comes first, always as two digits: 15 gives 0 and F, which is
      // the form printerCodes expects.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The characters a text value may not hold (codes 0-31 and 127).
bool controlCharacter(char c) {
  // Without the unsigned cast, bytes from 128 up could count as negative where char is signed, and
  // accented letters would be taken for control characters.
  const auto code = static_cast<unsigned char>(c);
  return code < 32 || code == 127;
}

// Text values live on one line and are read trimmed, without control characters:
// those are written as blanks, so that every file written reads back.
std::string formatText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (controlCharacter(c)) c = ' ';
  return std::string(trim(out));
}

std::string formatReal(double d) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

constexpr long long kShortMin = -32768;
constexpr long long kShortMax = 32767;

// One named line of the context file with its two directions. `read` throws BadValue for a text
// that does not fit, and `write` must produce a text that `read` accepts, or a file written here
// could not be loaded again.
struct FieldDef {
  std::string_view name;
  std::function<void(MenuContext&, std::string_view)> read;
  std::function<std::string(const MenuContext&)> write;
};

// The member pointer and limits are captured by value, so the returned functions stay usable after
// this call. The default limits are those of a 16-bit integer.
FieldDef intField(std::string_view name, int MenuContext::*m, long long lo = kShortMin,
                  long long hi = kShortMax) {
  return {
      name,
      [=](MenuContext& c, std::string_view v) { c.*m = static_cast<int>(wholeNumber(v, lo, hi)); },
      [=](const MenuContext& c) { return std::to_string(c.*m); }};
}

FieldDef keyField(std::string_view name, int KeyCodes::*m) {
  return {name,
          [=](MenuContext& c, std::string_view v) {
            c.keys.*m = static_cast<int>(wholeNumber(v, 1, 255));
          },
          [=](const MenuContext& c) { return std::to_string(c.keys.*m); }};
}

// A text value is shown on screens and printed on reports: no control characters.
std::string plainText(std::string_view v) {
  for (char ch : v)
    if (controlCharacter(ch))
      throw BadValue{"holds the control character " +
                     std::to_string(static_cast<unsigned char>(ch)) +
                     "; text values are plain characters"};
  return std::string(v);
}

FieldDef textField(std::string_view name, std::string MenuContext::*m) {
  return {name, [=](MenuContext& c, std::string_view v) { c.*m = plainText(v); },
          [=](const MenuContext& c) { return formatText(c.*m); }};
}

// width.decimals as the programs can use it: at most 12 characters (the width of a
// client number on the reports) and, with decimals, at least one integer digit
// before the point.
double clientNumberFormat(std::string_view v) {
  // Width and decimals share one number: 7.2 gives 72 tenths, so width 7 and 2 decimals. 3.2 is
  // refused because two decimals, the point and one digit need four characters.
  const double f = realNumber(v);
  const double tenths = f * 10;
  const long long whole = std::llround(tenths);
  const long long width = whole / 10;
  const long long decimals = whole % 10;
  // A second decimal place is refused: 7.25 gives 72.5 tenths, half away from a whole number. The
  // small tolerance lets through values such as 7.2 that binary fractions cannot hold exactly.
  if (std::fabs(tenths - static_cast<double>(whole)) > 1e-9 || width < 1 || width > 12 ||
      (decimals > 0 && decimals > width - 2))
    throw BadValue{
        "expected width.decimals with a width from 1 to 12 and at most width - 2 "
        "decimals (such as 7.2), found \"" +
        std::string(v) + "\""};
  return f;
}

// A text holding a number (colours, network setting): kept as text, checked as number.
FieldDef numberTextField(std::string_view name, std::string MenuContext::*m, long long lo,
                         long long hi) {
  return {name,
          [=](MenuContext& c, std::string_view v) {
            // Called for its check alone; the text is kept as typed, so "07" stays "07".
            wholeNumber(v, lo, hi);
            c.*m = std::string(v);
          },
          [=](const MenuContext& c) { return formatText(c.*m); }};
}

FieldDef realField(std::string_view name, double MenuContext::*m) {
  return {name, [=](MenuContext& c, std::string_view v) { c.*m = realNumber(v); },
          [=](const MenuContext& c) { return formatReal(c.*m); }};
}

FieldDef codesField(std::string_view name, std::string MenuContext::*m) {
  return {name, [=](MenuContext& c, std::string_view v) { c.*m = printerCodes(v); },
          [=](const MenuContext& c) { return formatPrinterCodes(c.*m); }};
}

const std::vector<FieldDef>& fields() {
  static const std::vector<FieldDef> defs = {
      intField("stationNumber", &MenuContext::stationNumber, 0),
      intField("terminalCount", &MenuContext::terminalCount, 0),
      numberTextField("networkSetting", &MenuContext::networkSetting, 0, kShortMax),
      intField("functionNumber", &MenuContext::functionNumber),
      {"todayDate",
       [](MenuContext& c, std::string_view v) {
         if (!v.empty()) checkDate(v);
         c.todayDate = std::string(v);
       },
       [](const MenuContext& c) { return c.todayDate; }},
      textField("systemPassword", &MenuContext::systemPassword),
      textField("firmName", &MenuContext::firmName),
      numberTextField("highlightColour", &MenuContext::highlightColour, 0, 15),
      numberTextField("normalColour", &MenuContext::normalColour, 0, 15),
      numberTextField("backgroundColour", &MenuContext::backgroundColour, 0, 15),
      keyField("backKey", &KeyCodes::backKey),
      keyField("forwardKey", &KeyCodes::forwardKey),
      keyField("insertKey", &KeyCodes::insertKey),
      keyField("escapeKey", &KeyCodes::escapeKey),
      realField("lastClientNumber", &MenuContext::lastClientNumber),
      {"dataPath",
       [](MenuContext& c, std::string_view v) {
         // Every file name is dataPath + name: a folder named without its "/" gets one.
         c.dataPath = plainText(v);
         if (!c.dataPath.empty() && c.dataPath.back() != '/') c.dataPath += '/';
       },
       [](const MenuContext& c) { return formatText(c.dataPath); }},
      textField("clientLabel", &MenuContext::clientLabel),
      {"clientNumberFormat",
       [](MenuContext& c, std::string_view v) { c.clientNumberFormat = clientNumberFormat(v); },
       [](const MenuContext& c) { return formatReal(c.clientNumberFormat); }},
      textField("timekeeperLabel", &MenuContext::timekeeperLabel),
      // Timekeeper, transaction code and category numbers are three digits.
      intField("highestTimekeeper", &MenuContext::highestTimekeeper, 1, 999),
      intField("highestTransCode", &MenuContext::highestTransCode, 1, 999),
      intField("highestCategory", &MenuContext::highestCategory, 1, 999),
      {"agingDays",
       [](MenuContext& c, std::string_view v) {
         auto items = splitList(v);
         if (items.size() != c.agingDays.size())
           throw BadValue{"expected 5 whole numbers separated by commas"};
         for (std::size_t i = 0; i < items.size(); ++i)
           c.agingDays[i] = static_cast<int>(wholeNumber(items[i], kShortMin, kShortMax));
       },
       [](const MenuContext& c) {
         std::string out;
         for (std::size_t i = 0; i < c.agingDays.size(); ++i)
           out += (i ? ", " : "") + std::to_string(c.agingDays[i]);
         return out;
       }},
      textField("feeTaxFlag", &MenuContext::feeTaxFlag),
      textField("expenseTaxFlag", &MenuContext::expenseTaxFlag),
      textField("advanceTaxFlag", &MenuContext::advanceTaxFlag),
      {"taxRates",
       [](MenuContext& c, std::string_view v) {
         auto items = splitList(v);
         if (items.size() > c.taxRates.size())
           throw BadValue{"at most 10 rates, one per tax code 0-9"};
         c.taxRates.fill(0);
         for (std::size_t i = 0; i < items.size(); ++i) c.taxRates[i] = realNumber(items[i]);
       },
       [](const MenuContext& c) {
         std::string out;
         for (std::size_t i = 0; i < c.taxRates.size(); ++i)
           out += (i ? ", " : "") + formatReal(c.taxRates[i]);
         return out;
       }},
      textField("printerDevice", &MenuContext::printerDevice),
      intField("topMargin", &MenuContext::topMargin, 0),
      codesField("widePrintCodes", &MenuContext::widePrintCodes),
      codesField("normalPrintCodes", &MenuContext::normalPrintCodes),
      intField("leftMargin", &MenuContext::leftMargin, 0),
      intField("passwordOffset", &MenuContext::passwordOffset, 1, kHighestPasswordOffset),
      textField("passwordFile", &MenuContext::passwordFile),
  };
  return defs;
}

const FieldDef* findField(std::string_view name) {
  for (const FieldDef& f : fields())
    if (f.name == name) return &f;
  return nullptr;
}

// The name of a "name = value" line, or empty for comments, blank lines and others.
std::string_view lineName(std::string_view line) {
  std::string_view t = trim(line);
  if (t.empty() || t.front() == '#') return {};
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  return trim(t.substr(0, eq));
}

std::string readWholeFile(const std::string& path) {
  struct stat st {};
  // Some systems open a folder for reading without complaint and fail only at the first read, so
  // it is caught here with a clear message.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw ContextError(path + ": is a folder, not a menu context file");
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw ContextError(path + ": cannot read the menu context (" + std::strerror(errno) + ")");
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw ContextError(path + ": cannot read the menu context");
  return ss.str();
}

// Replaces `path` by `text` through a temporary file in the same directory.
void replaceFile(const std::string& path, const std::string& text, mode_t mode) {
  // rename replaces a file in one step only within the same file system, so the temporary file
  // sits beside its target. Until that rename, readers see the old content whole.
  std::string tmp = path + ".XXXXXX";
  // mkstemp writes the chosen name over the six X characters, so it needs a writable buffer with
  // its own terminator.
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  auto fail = [&](const char* what) {
    // errno is taken first because close and unlink can overwrite it, and the message should give
    // the cause of the original failure.
    int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(name.data());
    throw ContextError(path + ": cannot " + what + " the menu context (" + std::strerror(err) +
                       ")");
  };
  if (fd < 0)
    throw ContextError(path + ": cannot write the menu context (" + std::strerror(errno) + ")");
  // The mode is set while the file is still empty, so the text is at no time readable more widely
  // than asked.
  if (::fchmod(fd, mode) != 0) fail("protect");
  std::size_t done = 0;
  // write may take only part of the text, so the loop goes on from `done`. A call interrupted by a
  // signal is simply repeated.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write");
    done += static_cast<std::size_t>(n);
  }
  // The content is forced to disk before the rename; otherwise a crash could leave the new name on
  // an incomplete file.
  if (::fsync(fd) != 0) fail("write");
  if (::close(fd) != 0) {
    // After a failed close the descriptor must not be closed again, as its number may already
    // belong to another file. With -1, fail() only removes the temporary file.
    fd = -1;
    fail("write");
  }
  fd = -1;
  if (::rename(name.data(), path.c_str()) != 0) fail("replace");
}

mode_t defaultMode() {
  // The mask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
  // gives mode 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

int MenuContext::clientNumberWidth() const {
  return static_cast<int>(clientNumberFormat);
}

int MenuContext::clientNumberDecimals() const {
  // Rounded, not cut off: 7.2 * 10 - 70 may come out just under 2 in binary and would otherwise
  // give 1.
  return static_cast<int>(
      std::lround(clientNumberFormat * 10 - static_cast<double>(clientNumberWidth()) * 10));
}

std::string MenuContext::stationSuffix() const {
  // The leading zero pads single digits, and the last two characters are kept: 5 gives "05", 12
  // gives "12" and 123 gives "23".
  std::string s = "0" + std::to_string(stationNumber);
  return s.substr(s.size() - 2);
}

std::string MenuContext::passwordFileBeside(const std::string& contextPath) const {
  if (!passwordFile.empty()) return passwordFile;
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::absolute(std::filesystem::path(contextPath), ec).parent_path();
  return ec ? kPasswordFileName : (folder / kPasswordFileName).string();
}

std::string MenuContext::defaultReportName() const {
  return "REPORT" + stationSuffix() + ".TXT";
}

std::string systemDateMMDDYY() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // Six digits and the terminator need seven characters. The layout is the one checkDate expects.
  char buf[8];
  std::strftime(buf, sizeof buf, "%m%d%y", &tm);
  return buf;
}

// Stops at the first faulty line with a ContextError that gives path, line and name. A name
// missing from the file is no error: its field keeps the default of MenuContext.
MenuContext parseContext(const std::string& text, const std::string& path) {
  MenuContext ctx;
  std::set<std::string_view> seen;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::string_view t = trim(line);
    if (t.empty() || t.front() == '#') continue;
    auto where = [&] { return path + ", line " + std::to_string(lineNo) + ": "; };
    // Only the first "=" divides the line, so a value may contain more of them.
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
      throw ContextError(where() + "expected \"name = value\", found \"" + std::string(t) + "\"");
    std::string_view name = trim(t.substr(0, eq));
    std::string_view value = trim(t.substr(eq + 1));
    const FieldDef* f = findField(name);
    if (f == nullptr) throw ContextError(where() + "unknown name \"" + std::string(name) + "\"");
    // The set holds the name from the field table, not the one cut from `line`: that view would
    // point at text the next getline overwrites.
    if (!seen.insert(f->name).second)
      throw ContextError(where() + std::string(name) + " is given twice");
    try {
      f->read(ctx, value);
    } catch (const BadValue& bad) {
      throw ContextError(where() + std::string(name) + ": " + bad.what);
    }
  }
  // Done after the loop so that it covers both an empty value and a file without the line.
  if (ctx.todayDate.empty()) ctx.todayDate = systemDateMMDDYY();
  return ctx;
}

std::vector<std::string> contextSettingNames() {
  std::vector<std::string> names;
  for (const FieldDef& f : fields()) names.emplace_back(f.name);
  return names;
}

MenuContext loadContext(const std::string& path) {
  MenuContext ctx = parseContext(readWholeFile(path), path);
  // A relative data folder or printer file names a place beside the context file, so a
  // firm's folder moved or copied with its korva.ini keeps working. Made absolute here,
  // the paths stay right in the contexts the menu writes elsewhere for its programs.
  const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  auto beside = [&](const std::string& name) {
    return (folder / name).lexically_normal().string();
  };
  if (!ctx.dataPath.empty() && ctx.dataPath.front() != '/') {
    ctx.dataPath = beside(ctx.dataPath);
    if (ctx.dataPath.back() != '/') ctx.dataPath += '/';
  }
  if (!ctx.printerDevice.empty() && ctx.printerDevice.front() != '|' &&
      ctx.printerDevice.front() != '/')
    ctx.printerDevice = beside(ctx.printerDevice);
  if (!ctx.passwordFile.empty() && ctx.passwordFile.front() != '/')
    ctx.passwordFile = beside(ctx.passwordFile);
  return ctx;
}

std::string formatContext(const MenuContext& ctx) {
  std::string out = "# KORVA menu context: name = value, one per line.\n";
  for (const FieldDef& f : fields()) {
    // The usual place of the password file goes unsaid.
    if (f.name == "passwordFile" && ctx.passwordFile.empty()) continue;
    out += f.name;
    out += " = ";
    out += f.write(ctx);
    out += '\n';
  }
  return out;
}

void writeContextFile(const std::string& path, const MenuContext& ctx) {
  // The text includes the system password, so only the owner may read or write the file.
  replaceFile(path, formatContext(ctx), 0600);
}

void saveContextChanges(const std::string& path, const MenuContext& original,
                        const MenuContext& current) {
  // The system password is kept in vxuser.com, scrambled, and never written here.
  std::vector<std::string_view> changed;
  if (current.lastClientNumber != original.lastClientNumber) changed.push_back("lastClientNumber");
  const bool secret = !original.systemPassword.empty();
  if (changed.empty()) {
    // Nothing to hand back; still never leave a password readable by others.
    struct stat st {};
    if (secret && ::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
      ::chmod(path.c_str(), 0600);
    return;
  }

  std::string text = readWholeFile(path);
  std::vector<std::string> lines;
  {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.emplace_back(text, start, end - start);
      start = end + 1;
    }
  }
  for (std::string_view name : changed) {
    const FieldDef* f = findField(name);
    std::string replacement = std::string(name) + " = " + f->write(current);
    bool found = false;
    for (std::string& line : lines) {
      if (lineName(line) == name) {
        if (!line.empty() && line.back() == '\r') replacement += '\r';
        line = replacement;
        found = true;
        break;
      }
    }
    if (!found) lines.push_back(replacement);
  }
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }

  mode_t mode = defaultMode();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  if (secret) mode = 0600;
  replaceFile(path, out, mode);
}

}  // namespace korva
