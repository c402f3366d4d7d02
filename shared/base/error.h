// Errors that reach the program's one error trap.
//
// File and device failures are IoErrors carrying the classic PC error codes, so the
// trap can tell the recoverable printer/disk conditions (24, 25, 27, 72) from fatal
// ones. Damaged data files are DataErrors: always fatal, with the file and record in
// the message. Code that performs an operation which the user may retry goes through
// withRetry(), which asks the ErrorTrap and repeats the operation on "retry".
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace korva {

// Recoverable codes.
inline constexpr int kErrDeviceTimeout = 24;
inline constexpr int kErrDeviceFault = 25;
inline constexpr int kErrOutOfPaper = 27;
inline constexpr int kErrDiskMedia = 72;
// Fatal codes, shown on the error screen as "ERROR #n".
inline constexpr int kErrInternal = 5;  // a fault of the program itself
inline constexpr int kErrBadFileName = 52;
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrDeviceIo = 57;
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrPermission = 70;
inline constexpr int kErrPathAccess = 75;
inline constexpr int kErrPathNotFound = 76;
inline constexpr int kErrDamagedData = 90;  // a data file contradicts its layout

inline bool isRecoverable(int code) {
  return code == kErrDeviceTimeout || code == kErrDeviceFault || code == kErrOutOfPaper ||
         code == kErrDiskMedia;
}

class IoError : public std::runtime_error {
 public:
  IoError(int code, const std::string& message,
          std::source_location where = std::source_location::current())
      : std::runtime_error(message), code_(code), line_(where.line()), file_(where.file_name()) {}
  int code() const { return code_; }
  // Source line of the failing call, shown as "LINE #" on the fatal error screen.
  unsigned line() const { return line_; }
  const char* sourceFile() const { return file_; }

 private:
  int code_;
  unsigned line_;
  const char* file_;
};

// A data file whose contents break its layout (a chain that loops or points past the
// end of its file, text where a number belongs). Never retried.
class DataError : public IoError {
 public:
  DataError(const std::string& message,
            std::source_location where = std::source_location::current())
      : IoError(kErrDamagedData, message, where) {}
};

// errno of a failed file operation to an error code; `printer` marks the printer channel.
int errorCodeFromErrno(int err, bool printer);

// The program's error trap, as seen by the code that performs operations.
class ErrorTrap {
 public:
  virtual ~ErrorTrap() = default;
  // Called with a recoverable error: true means "try again", false means abandon
  // (the caller then rethrows and the program returns to the menu).
  virtual bool retry(const IoError& error) = 0;
};

// Runs op(); a recoverable IoError is offered to the trap and op is repeated for as
// long as the user asks for it. Fatal errors and an abandon propagate.
template <class Op>
auto withRetry(ErrorTrap* trap, Op&& op) -> decltype(op()) {
  for (;;) {
    try {
      return op();
    } catch (const DataError&) {
      throw;
    } catch (const IoError& e) {
      if (trap == nullptr || !isRecoverable(e.code()) || !trap->retry(e)) throw;
    }
  }
}

}  // namespace korva
