#include "runtime/report.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "base/amount.h"
#include "base/text.h"
#include "data/sysio.h"
#include "runtime/editor.h"
#include "runtime/screen.h"

extern char** environ;

namespace korva {

namespace {

constexpr std::size_t kDeliverAt = 64 * 1024;  // pending bytes of a report file
constexpr char kFormFeed = static_cast<char>(kFormFeedCode);

[[noreturn]] void throwErrno(int err, bool printer, const std::string& what) {
  throw IoError(errorCodeFromErrno(err, printer), what + ": " + std::strerror(err));
}

// Writes all of `data` to fd, erasing what was written, so that after a failure
// `data` holds exactly the bytes still to go.
void writeAll(int fd, std::string& data, bool printer, const std::string& what) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      data.erase(0, done);
      throwErrno(err, printer, what);
    }
    done += static_cast<std::size_t>(n);
  }
  data.clear();
}

}  // namespace

// The open report file or printer.
class ReportChannel {
 public:
  virtual ~ReportChannel() = default;
  // Delivers `data`, erasing what was delivered; throws IoError.
  virtual void send(std::string& data) = 0;
  // Ends the output; throws IoError when it did not reach its end.
  virtual void finish() = 0;
  virtual std::string_view lineEnd() const = 0;
};

namespace {

// A report file, or a printer reached through a path.
// How a report file is opened: made afresh (a report saved to a file), appended to and
// made when missing (a printer that is a spool file), or appended to as it stands (a
// device under /dev/). A file made for a report that is `secret` gets mode 0600, and
// an existing spool file loses what it grants its group and others.
enum class FileOpen { Fresh, Spool, Device };

class FileChannel final : public ReportChannel {
 public:
  FileChannel(std::string path, FileOpen how, bool printer, bool secret)
      : path_(std::move(path)), printer_(printer) {
    const mode_t mode = secret ? 0600 : 0666;
    if (how == FileOpen::Fresh) {
      fd_ = sysio::createFresh(path_, O_WRONLY | O_NOCTTY, mode);
    } else if (how == FileOpen::Spool) {
      fd_ = sysio::openOrCreate(path_, O_WRONLY | O_APPEND | O_NOCTTY, mode);
    } else {
      do {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
      } while (fd_ < 0 && errno == EINTR);
    }
    if (fd_ < 0) throwErrno(errno, printer_, "cannot open " + path_);
    struct stat st {};
    if (secret && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 &&
        ::fchmod(fd_, st.st_mode & 0700) != 0) {
      const int err = errno;
      ::close(fd_);
      fd_ = -1;
      throwErrno(err, printer_, "cannot keep " + path_ + " from other users");
    }
  }
  ~FileChannel() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void send(std::string& data) override { writeAll(fd_, data, printer_, "cannot write " + path_); }
  void finish() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;  // released even when close reports an error
    if (::close(fd) != 0 && errno != EINTR) throwErrno(errno, printer_, "cannot close " + path_);
  }
  std::string_view lineEnd() const override { return printer_ ? "\r\n" : "\n"; }

 private:
  std::string path_;
  bool printer_;
  int fd_ = -1;
};

// A printer command: its standard input receives the report. The words of the
// command are passed to it as they stand; no shell sees them. SIGPIPE is ignored
// while the channel lives so that a command that dies shows as a write error, not
// as the end of the program. Everything sent is kept: a command that failed is
// started again and given the whole report, since what the dead one took was lost.
//
// The channel never waits blindly on the command: while it writes to a command that
// does not read, or waits for one to end, it looks for Esc (`escaped`) several times a
// second, and a command that neither reads nor ends for `patience` is a printer that
// is not ready. Either way the command is stopped and the error trap offers a retry.
class CommandChannel final : public ReportChannel {
 public:
  CommandChannel(std::string command, std::function<bool()> escaped, double patience)
      : command_(std::move(command)), escaped_(std::move(escaped)), patience_(patience) {
    std::size_t i = 0;
    while (i < command_.size()) {
      while (i < command_.size() && command_[i] == ' ') ++i;
      std::size_t j = i;
      while (j < command_.size() && command_[j] != ' ') ++j;
      if (j > i) words_.push_back(command_.substr(i, j - i));
      i = j;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &oldPipe_);
    start();
  }
  ~CommandChannel() override {
    stop();
    ::sigaction(SIGPIPE, &oldPipe_, nullptr);
  }

  void send(std::string& data) override {
    if (broken_) restart();
    std::string copy = data;
    try {
      writePatiently(copy);
    } catch (const IoError& e) {
      broken_ = true;
      stop(e.code() == kErrDeviceTimeout);
      throw;
    }
    sent_ += data;
    data.clear();
  }

  void finish() override {
    if (broken_) restart();
    int status = 0;
    try {
      status = waitPatiently();
    } catch (const IoError&) {
      broken_ = true;
      throw;
    }
    if (status != 0) {
      broken_ = true;
      throw IoError(kErrDeviceFault,
                    "printer command " + command_ + " ended with status " + std::to_string(status));
    }
  }
  std::string_view lineEnd() const override { return "\r\n"; }

 private:
  std::string command_;
  std::function<bool()> escaped_;
  double patience_;
  std::vector<std::string> words_;
  std::string sent_;
  struct sigaction oldPipe_ {};
  int fd_ = -1;
  pid_t child_ = -1;
  bool broken_ = false;

  void start() {
    if (words_.empty()) throw IoError(kErrDeviceFault, "no printer command given");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throwErrno(errno, true, "cannot start " + command_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // The screen belongs to the program: what the command says goes nowhere.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (auto& w : words_) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int err = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (err != 0) {
      ::close(fds[1]);
      throwErrno(err, true, "cannot start " + command_);
    }
    child_ = pid;
    fd_ = fds[1];
    // Our end only: a full pipe must not block the program (see writePatiently).
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }

  using Clock = std::chrono::steady_clock;

  // Throws the printer error when the user pressed Esc or the command has given no
  // sign of life since `since`.
  void checkWait(Clock::time_point since, const char* what) {
    if (escaped_ && escaped_())
      throw IoError(kErrDeviceTimeout,
                    "printing stopped with Esc while printer command " + command_ + " " + what);
    if (std::chrono::duration<double>(Clock::now() - since).count() >= patience_)
      throw IoError(kErrDeviceTimeout, "printer command " + command_ + " " + what + " for " +
                                           std::to_string(static_cast<int>(patience_ + 0.5)) +
                                           " seconds");
  }

  // All of `data` to the command, erasing what was written.
  void writePatiently(std::string& data) {
    auto since = Clock::now();
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        since = Clock::now();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        const int err = errno;
        data.erase(0, done);
        throwErrno(err, true, "printer command " + command_);
      }
      checkWait(since, "did not read the report");
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 100);
    }
    data.clear();
  }

  // Closes the pipe and waits for the command to end: its exit status. A command that
  // is stopped here (Esc, no end in time) is killed first.
  int waitPatiently() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    const auto since = Clock::now();
    while (child_ >= 0) {
      int status = 0;
      const pid_t r = ::waitpid(child_, &status, WNOHANG);
      if (r == child_) {
        child_ = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
      }
      if (r < 0 && errno != EINTR) {
        child_ = -1;
        return 1;
      }
      try {
        checkWait(since, "did not end");
      } catch (const IoError&) {
        stop(true);
        throw;
      }
      ::poll(nullptr, 0, 10);
    }
    return 0;
  }

  void restart() {
    start();
    broken_ = false;
    std::string again = sent_;
    try {
      writePatiently(again);
    } catch (const IoError& e) {
      broken_ = true;
      stop(e.code() == kErrDeviceTimeout);
      throw;
    }
  }

  // Closes the pipe and ends the command: its exit status, or 128 + the signal. A
  // command that has lost its input gets `patience` to end (it prints what it got),
  // none when `now` (the user gave up on it); then it is killed.
  int stop(bool now = false) {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (child_ < 0) return 0;
    const auto since = Clock::now();
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(child_, &status, WNOHANG);
      if (r == child_) break;
      if (r < 0 && errno != EINTR) {
        child_ = -1;
        return 1;
      }
      if (now || std::chrono::duration<double>(Clock::now() - since).count() >= patience_) {
        ::kill(child_, SIGKILL);
        pid_t k;
        do {
          k = ::waitpid(child_, &status, 0);
        } while (k < 0 && errno == EINTR);
        break;
      }
      ::poll(nullptr, 0, 20);
    }
    child_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  }
};

std::unique_ptr<ReportChannel> openPrinter(const std::string& device, std::function<bool()> escaped,
                                           double patience, bool secret) {
  if (!device.empty() && device[0] == '|')
    return std::make_unique<CommandChannel>(device.substr(1), std::move(escaped), patience);
  // A spool file may be created; a device that is not there is a printer that is not ready,
  // never a plain file quietly made in its place.
  return std::make_unique<FileChannel>(
      device, device.starts_with("/dev/") ? FileOpen::Device : FileOpen::Spool, true, secret);
}

// Opening the name as a random-access file and closing it again: creates an empty
// file when there is none, and keeps what an existing one holds.
bool fileNameUsable(const std::string& path) {
  const int fd = sysio::openOrCreate(path, O_RDWR | O_NOCTTY, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string shownDate(const std::string& mmddyy) {
  if (mmddyy.size() != 6) return "";
  return mmddyy.substr(0, 2) + "/" + mmddyy.substr(2, 2) + "/" + mmddyy.substr(4, 2);
}

std::string defaultReportName(int stationNumber) {
  const std::string digits = "0" + std::to_string(stationNumber);
  return "REPORT" + digits.substr(digits.size() - 2) + ".TXT";
}

}  // namespace

int centreColumn(int width, int length) {
  // round(width / 2 - length / 2) = round(twice / 2), a half going to the even side.
  const int twice = width - length;
  if (twice % 2 == 0) return twice / 2;
  const int below = twice >= 0 ? twice / 2 : -((1 - twice) / 2);  // floor of the half
  return below % 2 == 0 ? below : below + 1;
}

ReportOutput::ReportOutput(Frame& frame) : frame_(frame) {
  reportFileName = defaultReportName(frame.context().stationNumber);
  reportDate = shownDate(frame.context().todayDate);
}

ReportOutput::~ReportOutput() = default;

void ReportOutput::syncFrame() {
  frame_.reportDestination = destination.empty() ? 'D' : destination[0];
  frame_.reportDisplayed = displayed();
}

Flow ReportOutput::askDestination(int base, bool allowEscape, bool allowBackOut) {
  enum class Step { Destination, FileName, FormFeed, Display, Headings, Pages };
  Step step = Step::Destination;
  for (;;) {
    switch (step) {
      case Step::Destination: {
        std::string answer = destination;
        const Flow flow = askLetter(frame_, base, "DISPLAY, PRINT OR SAVE TO A FILE? (D/P/S):", 35,
                                    answer, "DPS", allowEscape, base + 43);
        if (flow == Flow::Back) {
          if (allowBackOut) return Flow::Back;
          continue;
        }
        if (flow == Flow::Escape) return Flow::Escape;
        destination = answer;
        step = destination == "S" ? Step::FileName : Step::Pages;
        break;
      }
      case Step::FileName: {
        lastDestination = "S";
        frame_.setNormal();
        frame_.writeAt(base, "PATH & FILENAME: " + blanks(60));
        Field f;
        f.fieldPos = base + 17;
        f.fieldType = "A";
        f.fieldFormat = 40;
        f.fieldValue = reportFileName;
        editField(frame_, f);
        if (f.backUp) {
          step = Step::Destination;
          break;
        }
        // A path holding "/" is this system's own and is used exactly as typed; other
        // names are upper-cased, as the firm's other programs name their files.
        std::string name = f.fieldValue.substr(0, f.fieldValue.find(' '));
        if (name.find('/') == std::string::npos) name = upper(name);
        reportFileName = name;
        f.fieldValue = name;
        showField(frame_, f, false);
        pagesMode = "C";
        filePrefix =
            name.find_first_of("\\:/") != std::string::npos ? "" : frame_.context().dataPath;
        if (!fileNameUsable(filePrefix + reportFileName)) {
          frame_.writeHighlightAt(2332, "INVALID FILE PATH");
          break;  // the name again
        }
        frame_.writeAt(2332, blanks(20));
        step = Step::FormFeed;
        break;
      }
      case Step::FormFeed: {
        const Flow flow =
            askLetter(frame_, base + 58, "FORM FEED? (Y/N):", 0, formFeed, "YN", false, base + 76);
        step = flow == Flow::Back ? Step::FileName : Step::Display;
        break;
      }
      case Step::Display: {
        const Flow flow =
            askLetter(frame_, base + 58, "DISPLAY? (Y/N):", 5, displayToo, "YN", false, base + 74);
        step = flow == Flow::Back ? Step::FormFeed : Step::Headings;
        break;
      }
      case Step::Headings: {
        const Flow flow =
            askLetter(frame_, base + 58, "HEADINGS? (Y/N):", 4, headings, "YN", false, base + 75);
        if (flow == Flow::Back) {
          step = Step::Display;
          break;
        }
        syncFrame();
        return Flow::Next;
      }
      case Step::Pages: {
        const bool print = destination == "P";
        displayToo = print ? "N" : "Y";
        if (destination != lastDestination) {
          pagesMode = print ? "C" : "S";
          lastDestination = destination;
        }
        headings = "Y";
        formFeed = "N";
        const Flow flow = askLetter(frame_, base, "CONTINUOUS OR SINGLE PAGES? (C/S):", 35,
                                    pagesMode, "CS", false, base + 35);
        if (flow == Flow::Back) {
          step = Step::Destination;
          break;
        }
        frame_.setNormal();
        const std::string what = print ? "PRINT " : "DISPLAY ";
        if (pagesMode == "S") {
          frame_.writeAt(base, what + "SINGLE PAGES" + blanks(40));
        } else {
          frame_.writeAt(base, what + "CONTINUOUS PAGES" + blanks(13));
          if (print) {
            frame_.setHighlight();
            frame_.write("< PREPARE THE PRINTER >");
            frame_.setNormal();
            frame_.write(blanks(20));
          } else {
            frame_.write(blanks(40));
          }
        }
        syncFrame();
        return Flow::Next;
      }
    }
  }
}

void ReportOutput::startEmpty() {
  channel_.reset();
  pending_.clear();
  line_.fill(' ');
  lineLength_ = 0;
  lineCount = 0;
  pageCount = 0;
  column = 1;
  screenColumn_ = 1;
}

void ReportOutput::open() {
  startEmpty();
  restoreAnswers();
  syncFrame();
  csv_ = destination == "S" && csvName(reportFileName);
  fields_.clear();
  leading_ = 0;
  rowSet_ = false;
  if (csv_) {
    // The file is one table: written as with headings, without form feeds or pauses.
    keptAnswers_ = {formFeed, headings, pagesMode};
    answersKept_ = true;
    formFeed = "N";
    headings = "Y";
    pagesMode = "C";
  }
  if (destination == "S") {
    const std::string path = filePrefix + reportFileName;
    channel_ = withRetry(&frame_, [&] {
      return std::unique_ptr<ReportChannel>(
          std::make_unique<FileChannel>(path, FileOpen::Fresh, false, secret));
    });
  } else if (destination == "P") {
    const std::string& device = frame_.context().printerDevice;
    // Waiting on a printer command, Esc gives up on it (other keys are dropped, as by
    // the escape poll).
    auto escaped = [this] {
      while (auto k = frame_.pollKey())
        if (k->code == frame_.keys().escapeKey) return true;
      return false;
    };
    channel_ =
        withRetry(&frame_, [&] { return openPrinter(device, escaped, printerPatience, secret); });
  }
}

void ReportOutput::restoreAnswers() {
  if (!answersKept_) return;
  formFeed = keptAnswers_[0];
  headings = keptAnswers_[1];
  pagesMode = keptAnswers_[2];
  answersKept_ = false;
}

void ReportOutput::close() {
  restoreAnswers();
  if (!channel_) return;
  csvRow();
  deliver();
  withRetry(&frame_, [&] { channel_->finish(); });
  channel_.reset();
}

void ReportOutput::deliver() {
  flushLine();
  if (!channel_ || pending_.empty()) return;
  withRetry(&frame_, [&] { channel_->send(pending_); });
}

int ReportOutput::placeColumn(int col) const {
  int c = std::max(col, 1);
  if (onPaper()) c += std::max(frame_.context().leftMargin, 0);
  return c;
}

void ReportOutput::writeFile(std::string_view text) {
  flushLine();
  pending_.append(text);
  if (pending_.size() >= kDeliverAt) deliver();
}

void ReportOutput::writeScreen(std::string_view text) {
  frame_.setNormal();
  frame_.write(text);
  screenColumn_ += static_cast<int>(text.size());
}

void ReportOutput::printAt(std::string_view text, int col) {
  place(0, text, col);
}

namespace {

// Copies n bytes: the short texts of a report line (figures, codes, labels) in a few
// fixed-size moves that overlap, not through a call.
void copyText(char* to, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    std::memcpy(to, from, n);
  }
}

}  // namespace

bool ReportOutput::placeInLine(std::size_t lead, std::string_view text, int c) {
  if (!toFile() || displayed() || column > c) return false;
  // line_ is blank past lineLength_: only the text itself is copied.
  const std::size_t at = lineLength_ + static_cast<std::size_t>(c - column) + lead;
  if (at + text.size() > line_.size()) return false;
  copyText(line_.data() + at, text.data(), text.size());
  lineLength_ = at + text.size();
  column = c + static_cast<int>(lead + text.size());
  return true;
}

void ReportOutput::place(std::size_t lead, std::string_view text, int col) {
  const int c = placeColumn(col);
  if (placeInLine(lead, text, c)) return;
  const bool file = toFile();
  if (file) {
    if (column > c) {
      flushLine();
      pending_.append(channel_->lineEnd());
      column = 1;
    }
    // line_ is blank past lineLength_: only the text itself is copied.
    const std::size_t at = lineLength_ + static_cast<std::size_t>(c - column) + lead;
    if (at + text.size() <= line_.size()) {
      copyText(line_.data() + at, text.data(), text.size());
      lineLength_ = at + text.size();
    } else {
      const std::size_t blanks = at - lineLength_;
      flushLine();
      pending_.append(blanks, ' ');
      pending_.append(text);
    }
    column = c + static_cast<int>(lead + text.size());
    if (pending_.size() >= kDeliverAt) deliver();
  }
  if (displayed()) placeOnScreen(lead, text, c, file);
}

void ReportOutput::placeOnScreen(std::size_t lead, std::string_view text, int c, bool toFile) {
  if (screenColumn_ > c) {
    frame_.newLine();
    screenColumn_ = 1;
  }
  std::string piece = blanks(static_cast<std::size_t>(c - screenColumn_) + lead);
  piece.append(text);
  writeScreen(piece);
  if (!toFile) column = screenColumn_;
}

void ReportOutput::flushLine() {
  pending_.append(line_.data(), lineLength_);
  std::memset(line_.data(), ' ', lineLength_);
  lineLength_ = 0;
}

void ReportOutput::endLine() {
  ++lineCount;
  if (toFile()) {
    flushLine();
    pending_.append(channel_->lineEnd());
    // The printer gets every line as it is ended, so a failure shows where it happens.
    if (destination == "P" || lineByLine || pending_.size() >= kDeliverAt) deliver();
  }
  if (displayed()) {
    frame_.newLine();
    screenColumn_ = 1;
  }
  column = 1;
}

void ReportOutput::sendRaw(std::string_view text) {
  if (toFile()) writeFile(text);
  if (displayed()) {
    frame_.newLine();
    screenColumn_ = 1;
    if (!toFile()) column = 1;
  }
}

bool ReportOutput::startPage(std::string_view title, int width) {
  if (!beginPage(width)) return false;
  if (headings == "N") return true;
  const MenuContext& ctx = frame_.context();
  printAt("DATE: ", 1);
  printAt(reportDate, 7);
  printAt(title, centreColumn(width, static_cast<int>(title.size())));
  // "PAGE:" and the page count in numeric print form (a blank before the digits).
  char page[32] = "PAGE:";
  page[5] = pageCount < 0 ? '-' : ' ';
  const long long count = pageCount < 0 ? -static_cast<long long>(pageCount) : pageCount;
  const auto [end, ec] = std::to_chars(page + 6, page + sizeof page, count);
  const std::string_view text(page, ec == std::errc() ? static_cast<std::size_t>(end - page) : 6);
  printAt(text, width - static_cast<int>(text.size()) + 1);
  endLine();
  printAt(ctx.firmName, centreColumn(width, static_cast<int>(ctx.firmName.size())));
  endLine();
  return true;
}

bool ReportOutput::escaped() {
  if (rendersAhead_) return false;
  frame_.pollEscape();
  return frame_.escape;
}

bool ReportOutput::beginPage(int width) {
  if (escaped()) return false;
  if (headings == "N") {
    ++pageCount;
    lineCount = 0;
    return true;
  }
  if (pageCount > 0 && onPaper()) sendRaw(std::string(1, kFormFeed));
  // Before the first page the pause stands on a line of its own (not after a status
  // text such as "...SEARCHING FILE...") and is cleared once answered: the page
  // starts on its line.
  int pauseRow = 0;
  if (pagesMode == "S") {
    if (displayed()) {
      if (frame_.screen().cursorCol() != 1) frame_.newLine();
      if (pageCount == 0) pauseRow = frame_.screen().cursorRow();
      frame_.setHighlight();
      frame_.write("DEPRESS ANY KEY TO CONTINUE");
      frame_.setNormal();
      screenColumn_ += 27;
    } else {
      frame_.writeHighlightAt(2000, "INSERT A NEW PAGE IN THE PRINTER");
    }
    deliver();  // the page before the pause is out before the user is asked
    frame_.waitAnyKey();
    if (destination == "P") frame_.writeAt(2000, blanks(35));
    if (frame_.escape) return false;
  }
  const MenuContext& ctx = frame_.context();
  if (onPaper()) {
    if (!ctx.widePrintCodes.empty() && width > 80) {
      sendRaw(ctx.widePrintCodes);
    } else if (!ctx.normalPrintCodes.empty()) {
      sendRaw(ctx.normalPrintCodes);
    }
  }
  if (pauseRow > 0) {
    frame_.writeAt(100 * pauseRow, blanks(27));
    frame_.locateCode(100 * pauseRow);
    screenColumn_ = 1;
  } else if (displayed()) {
    frame_.newLine();
    screenColumn_ = 1;
  }
  if (destination == "P") frame_.writeHighlightAt(1830, "...READY TO PRINT...");
  if (onPaper()) {
    for (int i = 0; i < ctx.topMargin; ++i) endLine();
  }
  ++pageCount;
  lineCount = 0;
  return true;
}

namespace {

// Text kept in memory, for a section rendered ahead.
class MemoryChannel final : public ReportChannel {
 public:
  MemoryChannel(std::string lineEnd, std::size_t limit, const std::atomic<bool>& stop)
      : lineEnd_(std::move(lineEnd)), limit_(limit), stop_(stop) {}
  void send(std::string& data) override {
    if (stop_.load(std::memory_order_relaxed) || text_.size() + data.size() > limit_)
      throw RenderingStopped();
    text_.append(data);
    data.clear();
  }
  void finish() override {}
  std::string_view lineEnd() const override { return lineEnd_; }
  std::string take() { return std::exchange(text_, {}); }

 private:
  const std::string lineEnd_;
  const std::size_t limit_;
  const std::atomic<bool>& stop_;
  std::string text_;
};

}  // namespace

bool ReportOutput::canRenderAhead() const {
  return channel_ && !rendersAhead_ && is(destination, 'S') && !displayed() && !is(pagesMode, 'S');
}

void ReportOutput::renderAhead(const ReportOutput& like, std::size_t limit,
                               const std::atomic<bool>& stop) {
  destination = like.destination;
  displayToo = "N";
  formFeed = like.formFeed;
  headings = like.headings;
  pagesMode = like.pagesMode;
  reportDate = like.reportDate;
  startEmpty();
  csv_ = like.csv_;
  fields_.assign(like.fields_.size(), std::string());
  leading_ = like.leading_;
  rowSet_ = false;
  rendersAhead_ = true;
  const std::string_view end = like.channel_ ? like.channel_->lineEnd() : "\n";
  channel_ = std::make_unique<MemoryChannel>(std::string(end), limit, stop);
}

std::string ReportOutput::takeRendered() {
  if (!rendersAhead_ || !channel_) return {};
  csvRow();
  flushLine();
  if (!pending_.empty()) channel_->send(pending_);
  std::string text = static_cast<MemoryChannel&>(*channel_).take();
  channel_.reset();
  return text;
}

void ReportOutput::writeRendered(std::string text, int pages, int lines) {
  csvRow();
  flushLine();
  if (pending_.size() + text.size() < kDeliverAt) {
    pending_.append(text);
  } else {
    deliver();
    if (channel_) withRetry(&frame_, [&] { channel_->send(text); });
  }
  pageCount = pages;
  lineCount = lines;
  column = 1;
}

void ReportOutput::endSection() {
  if (pageCount > 0 && onPaper() && headings == "Y")
    sendRaw(std::string(1, kFormFeed) + frame_.context().normalPrintCodes);
}

void ReportOutput::printUnits(long long value, AmountFormat format, int col) {
  // placeAmount's rule, without building strings: the figure right-aligned in its
  // field; one that fills the field goes on a line of its own, ending at the same column.
  char figure[kFigureMax];
  char* const end = figure + sizeof figure;
  const char* const begin = writeFigureBack(value, format.decimals, end);
  const std::string_view text(begin, static_cast<std::size_t>(end - begin));
  const int needed = static_cast<int>(text.size());
  const int width = std::max(format.width, 0);
  if (needed >= width) {
    endLine();
    printAt(text, col - (needed - width));
    return;
  }
  const auto lead = static_cast<std::size_t>(width - needed);
  if (!placeInLine(lead, text, placeColumn(col))) place(lead, text, col);
}

void ReportOutput::printUnits(long long units, AmountFormat format, int col, std::size_t figure) {
  if (!csv_) {
    printUnits(units, format, col);
    return;
  }
  char text[kFigureMax];
  const std::size_t length = writeFigure(units, format.decimals, text);
  setField(leading_ + figure, std::string_view(text, length));
  if (displayed()) printUnits(units, format, col);
}

bool ReportOutput::csvName(std::string_view name) {
  return name.size() >= 4 && upper(std::string(name.substr(name.size() - 4))) == ".CSV";
}

namespace {

// One CSV field: quoted when it holds a comma, a quote or a line break, quotes doubled.
void appendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

void ReportOutput::csvHeader(const std::vector<std::string>& leading,
                             const std::vector<std::string>& figures) {
  if (!csv_) return;
  leading_ = leading.size();
  fields_.assign(leading.size() + figures.size(), std::string());
  for (std::size_t i = 0; i < leading.size(); ++i) setField(i, cp437ToUtf8(leading[i]));
  for (std::size_t i = 0; i < figures.size(); ++i) setField(leading_ + i, cp437ToUtf8(figures[i]));
  csvRow();
}

void ReportOutput::setField(std::size_t field, std::string_view utf8) {
  if (field >= fields_.size()) return;
  std::string& f = fields_[field];
  f.clear();
  appendCsvField(f, utf8);
  rowSet_ = true;
}

void ReportOutput::csvText(std::size_t field, std::string_view text) {
  if (!csv_) return;
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  while (begin < end && text[begin] == ' ') ++begin;
  setField(field, cp437ToUtf8(text.substr(begin, end - begin)));
}

void ReportOutput::csvRow() {
  if (!csv_ || !rowSet_ || !channel_) return;
  flushLine();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) pending_.push_back(',');
    pending_.append(fields_[i]);
    fields_[i].clear();
  }
  pending_.append("\r\n");
  rowSet_ = false;
  if (pending_.size() >= kDeliverAt) deliver();
}

}  // namespace korva
