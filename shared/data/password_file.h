// The password file "vxuser.com", shared by the menu and the password security job:
// the system password and up to 99 user passwords, each with the twelve menu
// selections it opens (layouts.h, namespace passwordfile).
//
// Scrambling: every scrambled byte is the character's code raised by the offset of
// the menu context's passwordOffset; reading lowers it again. It hides the
// passwords from a casual look at the file, no more: the file is therefore never
// readable by other users. A new file is created with mode 0600; a file that grants
// anything to its group or to others loses those bits at the next save, while the
// owner's bits are kept.
//
// Saving writes the whole file to "vxuser.new" beside it, fsyncs it, renames it over
// the old file and fsyncs the directory, each step through the write path's seam
// (data/sysio.h): at any moment the file is the old one or the new one, whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace korva {

inline constexpr const char* kPasswordFileName = "vxuser.com";
inline constexpr int kUserPasswords = 99;
inline constexpr int kMenuSelections = 12;
inline constexpr std::size_t kPasswordWidth = 20;

struct PasswordEntry {
  std::string password = std::string(kPasswordWidth, ' ');  // upper case, blank-padded
  std::string access = std::string(kMenuSelections, ' ');   // "Y"/"N" per selection 1-12;
                                                            // blank counts as "N" and is saved so

  bool blank() const { return password.find_first_not_of(' ') == std::string::npos; }
};

struct PasswordTable {
  std::string systemPassword = std::string(kPasswordWidth, ' ');  // blanks = none
  std::array<PasswordEntry, kUserPasswords> entries;              // entry i at index i - 1

  bool hasSystemPassword() const {
    return systemPassword.find_first_not_of(' ') != std::string::npos;
  }
};

std::string scramblePassword(std::string_view text, int offset);
std::string unscramblePassword(std::string_view text, int offset);

// A password file that is there but cannot be used: the menu opens nothing on it and
// the password job does not replace it. what() names the file and the reason.
class PasswordFileError : public DataError {
 public:
  PasswordFileError(bool unreadable, const std::string& message)
      : DataError(message), unreadable_(unreadable) {}
  // "THE PASSWORD FILE vxuser.com CANNOT BE READ" or "... IS DAMAGED".
  std::string screenMessage() const;

 private:
  bool unreadable_;
};

// What the file at `path` holds. Only a file that is not there means that no password
// is set: `found` false, an empty table. A file that cannot be read is a
// PasswordFileError (unreadable); so is one that is damaged: a folder, a file shorter
// than its header, a header without "PASS", a record count that is no number or
// counts more than 100 records or more than the file holds.
struct PasswordFile {
  bool found = false;
  PasswordTable table;
};
PasswordFile readPasswordFile(const std::string& path, int offset);

// The bytes a save writes: the header, then, when there is a system password, every
// non-blank entry in table order (blank entries leave no gap). The count is the
// records including the header, or 0 when there are no user passwords.
std::vector<std::uint8_t> passwordFileBytes(const PasswordTable& table, int offset);

// Replaces the file at `path` by the table (see above). I/O failures are IoErrors
// naming the file, offered to `trap`.
void writePasswordFile(const std::string& path, const PasswordTable& table, int offset,
                       ErrorTrap* trap);

}  // namespace korva
