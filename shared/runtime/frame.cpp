#include "runtime/frame.h"

#include <charconv>

#include "base/text.h"

namespace korva {

namespace {
// Skips leading blanks and reads digits up to the first other character, so " 12x" gives 12. Text
// without a number, or a value outside 0-15, gives the fallback.
std::uint8_t colourNumber(const std::string& text, std::uint8_t fallback) {
  int v = 0;
  auto t = std::string_view(text);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || v < 0 || v > 15) return fallback;
  return static_cast<std::uint8_t>(v);
}
}  // namespace

Frame::Frame(MenuContext context, Terminal& terminal)
    : context_(std::move(context)), terminal_(terminal) {
  screen_.fg = normalColour();
  screen_.clear(backgroundColour());
}

std::uint8_t Frame::highlightColour() const {
  return colourNumber(context_.highlightColour, 15);
}
std::uint8_t Frame::normalColour() const {
  return colourNumber(context_.normalColour, 7);
}
std::uint8_t Frame::backgroundColour() const {
  // Only the low three bits are kept: a setting of 12 becomes 4.
  return static_cast<std::uint8_t>(colourNumber(context_.backgroundColour, 0) & 7);
}

void Frame::clearScreen() {
  screen_.fg = normalColour();
  screen_.clear(backgroundColour());
}

void Frame::locateCode(int code) {
  // Code 1529 gives row 15 and, since the code counts columns from 0, column 30.
  int row = code / 100;
  int col = code - 100 * row + 1;
  screen_.setCursor(row, col);
  screen_.cursorVisible = true;
}

void Frame::setHighlight() {
  screen_.fg = highlightColour();
}
void Frame::setNormal() {
  screen_.fg = normalColour();
}
void Frame::setNormalNewLine() {
  setNormal();
  screen_.newLine();
}

void Frame::write(std::string_view text) {
  screen_.write(text);
}

void Frame::writeAt(int code, std::string_view text) {
  locateCode(code);
  write(text);
}

void Frame::writeHighlightAt(int code, std::string_view text) {
  locateCode(code);
  setHighlight();
  write(text);
  setNormal();
}

void Frame::newLine() {
  screen_.newLine();
}

void Frame::bell() {
  terminal_.bell();
}

Key Frame::readKey() {
  terminal_.present(screen_);
  return terminal_.readKey();
}

// Long output polls between its lines, so this is also where the display catches up.
std::optional<Key> Frame::pollKey() {
  terminal_.showProgress(screen_);
  return terminal_.pollKey();
}

void Frame::pollEscape() {
  for (;;) {
    escape = false;
    auto k = pollKey();
    if (!k) return;
    if (k->code == keys().escapeKey) {
      waitAnyKey();
      return;
    }
    // Any other waiting key is type-ahead: discard it and look again.
  }
}

void Frame::waitAnyKey() {
  // Drops what was typed before the pause, so that an old key cannot end it before the prompt is
  // seen.
  while (pollKey()) {
  }
  const bool prompt = reportDestination == 'P' || !reportDisplayed;
  if (prompt) writeHighlightAt(2200, "DEPRESS ANY KEY TO CONTINUE");
  escape = false;
  for (;;) {
    Key k = readKey();
    if (k.code == kIgnoredCode) continue;
    escape = k.code == keys().escapeKey;
    break;
  }
  if (prompt) writeAt(2200, blanks(70));
}

void Frame::showLockWait(bool waiting) {
  if (waiting) {
    beforeLockWait_ = screen_;
    const std::uint8_t fg = screen_.fg;
    writeHighlightAt(1830, "...WAITING FOR ANOTHER STATION...");
    screen_.fg = fg;
    screen_.setCursor(beforeLockWait_->cursorRow(), beforeLockWait_->cursorCol());
  } else if (beforeLockWait_) {
    screen_ = *beforeLockWait_;
    beforeLockWait_.reset();
  }
  terminal_.present(screen_);
}

bool Frame::retry(const IoError& error) {
  escape = false;
  std::string message = "PRINTER NOT READY";
  if (error.code() == kErrDiskMedia) message += " OR DISK MEDIA ERROR";
  message += "... DEPRESS ANY KEY TO CONTINUE";
  // Why, on the line below: the command that could not start, the device, the reason.
  const std::string reason = std::string(error.what()).substr(0, 79);
  if (reportDestination == 'P') {
    writeHighlightAt(2200, message);
    writeAt(2300, reason);
  } else {
    newLine();
    setHighlight();
    write(message);
    setNormal();
    newLine();
    write(reason);
  }
  bool again = true;
  for (;;) {
    Key k = readKey();
    if (k.code == kIgnoredCode) continue;
    again = k.code != keys().escapeKey;
    break;
  }
  if (reportDestination == 'P') {
    // The longer of the two messages has 68 characters and the reason at most 79, so these blanks
    // cover both. On the other branch the text stays on the screen.
    writeAt(2200, blanks(70));
    writeAt(2300, blanks(79));
  }
  return again;
}

void Frame::showFatal(int code, unsigned line, std::string_view reason) {
  clearScreen();
  newLine();
  setHighlight();
  write("ERROR #" + numericForm(code) + "  encountered in LINE #" +
        numericForm(static_cast<long long>(line)) + " ");
  newLine();
  newLine();
  write("Refer to the HELP Section in your KORVA manual");
  newLine();
  newLine();
  newLine();
  setNormal();
  // What failed (the file and the reason), in lines of at most 80 characters broken
  // at blanks, from row 7 down to row 20 at most.
  int row = 7;
  while (!reason.empty() && row <= 20) {
    std::string_view part = reason.substr(0, 80);
    // A long reason is cut at the last blank within 80 characters; a piece with no blank past its
    // first character is cut at 80 exactly. Each pass therefore uses up text, and what does not
    // fit by row 20 is dropped.
    if (reason.size() > 80) {
      const std::size_t blank = part.rfind(' ');
      if (blank != std::string_view::npos && blank > 0) part = part.substr(0, blank);
    }
    writeAt(100 * row, part);
    reason.remove_prefix(part.size());
    while (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);
    ++row;
  }
  // Makes waitAnyKey show its prompt on row 22 even for a report on the screen. The old
  // destination is not restored.
  reportDestination = 'P';
  waitAnyKey();
}

void Frame::returnToMenu() {
  clearScreen();
  writeHighlightAt(1529, "...RELOADING MENU...");
  terminal_.present(screen_);
  throw ReturnToMenu{};
}

}  // namespace korva
