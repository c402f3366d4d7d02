// The field editor. Every answer of every program goes through editField, so the
// key rules here are what the user's fingers learn: they are kept literally, down to
// which key ends which field in which mode.
#include "runtime/editor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/text.h"

namespace korva {

namespace {

// The parts VAL would read from a text, kept as digits so that a D field's value is
// turned into hundredths without any binary fraction in between.
struct DecimalText {
  bool negative = false;
  std::string whole;     // digits before the point
  std::string fraction;  // digits after it
};

// Skips leading spaces, takes one sign and stops at the first character that doesn't fit: "-12.5X"
// gives negative, "12" and "5". Text without digits leaves both parts empty.
DecimalText readDecimal(std::string_view text) {
  DecimalText out;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    out.negative = text[i] == '-';
    ++i;
  }
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') out.whole += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') out.fraction += text[i++];
  }
  return out;
}

// Digits as a number; saturates far beyond any field width instead of overflowing.
long long digitsValue(std::string_view digits) {
  constexpr long long kLimit = 100'000'000'000'000'000LL;  // 10^17
  long long v = 0;
  for (char c : digits) {
    // Tested before multiplying: v is then below 10^17, so the next value stays below 10^18 and
    // fits a long long.
    if (v >= kLimit) return kLimit;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool hasNonZero(std::string_view digits) {
  return std::any_of(digits.begin(), digits.end(), [](char c) { return c != '0'; });
}

// An empty text counts as blank too.
bool allBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// |value| x 10^d by INT-based rounding: typed text is rounded with INT(x * m + .5)
// (halves go up, towards plus), implied digits are cut with INT(x).
long long scaledMagnitude(const DecimalText& v, int d, bool typed) {
  if (!typed) {
    long long n = digitsValue(v.whole);
    // INT rounds down, so a negative value with a fraction moves one further away.
    if (v.negative && hasNonZero(v.fraction)) ++n;
    return n;
  }
  const auto places = static_cast<std::size_t>(d);
  const std::string_view fraction = v.fraction;
  // Typed "12.345" with two decimals keeps "34" and leaves "5" as the rest, giving 1235 for plus.
  // For minus an exact half stays, so "-12.345" gives 1234.
  std::string kept(fraction.substr(0, std::min(fraction.size(), places)));
  // Missing places are filled with zeros: "7" with two decimals becomes 700.
  kept.append(places - kept.size(), '0');
  long long n = digitsValue(v.whole + kept);
  const std::string_view rest = fraction.size() > places ? fraction.substr(places) : "";
  if (!rest.empty()) {
    const bool atLeastHalf = rest[0] >= '5';
    const bool aboveHalf = rest[0] > '5' || (rest[0] == '5' && hasNonZero(rest.substr(1)));
    if (v.negative ? aboveHalf : atLeastHalf) ++n;
  }
  return n;
}

// The last letter of the type is the kind and a letter before it is a prefix: "SN" is kind N with
// prefix S. An empty type counts as A.
char kindOf(const Field& f) {
  return f.fieldType.empty() ? 'A' : f.fieldType.back();
}
// A one-letter type has no prefix, so plain "A" is not taken for the prefix that refuses a minus
// sign.
char prefixOf(const Field& f) {
  return f.fieldType.size() >= 2 ? f.fieldType.front() : '\0';
}
bool beginsWith(const Field& f, char c) {
  return !f.fieldType.empty() && f.fieldType.front() == c;
}

// Draws a D value and fills the D results.
std::string formatDecimal(Field& f, int w, int d, bool typed) {
  const DecimalText v = readDecimal(f.fieldValue);
  const long long n = scaledMagnitude(v, d, typed);
  std::string text;
  // Zero is written without a sign, so "-0" and a negative value rounded to nothing both show as
  // 0.
  if (n == 0) {
    text = "0";
    if (d > 0) text += "." + std::string(static_cast<std::size_t>(d), '0');
  } else {
    text = std::to_string(n);
    if (d > 0) {
      // Small values are filled up to d digits before the point goes in: 5 with two decimals
      // becomes "05", then ".05".
      if (text.size() < static_cast<std::size_t>(d)) text.insert(0, d - text.size(), '0');
      text.insert(text.size() - d, ".");
    }
    if (v.negative) text.insert(0, "-");
  }
  // Counted in units of the last decimal place, so 12.34 gives 1234. It is set before the text is
  // cut to the width and so keeps the digits lost there.
  f.fieldNumber = v.negative ? -n : n;
  // Text that is too wide loses its left end: "123.45" in four columns shows "3.45".
  if (text.size() > static_cast<std::size_t>(w)) text = text.substr(text.size() - w);
  f.fieldValue = padLeft(text, static_cast<std::size_t>(w));
  // Cuts out the column of the point but keeps the padding: " 12.34" in format 6.2 gives " 1234".
  if (d > 0 && w >= d + 1) {
    f.fieldDigits = f.fieldValue.substr(0, w - d - 1) + f.fieldValue.substr(w - d);
  } else if (d > 0) {
    f.fieldDigits = text;
    f.fieldDigits.erase(std::remove(f.fieldDigits.begin(), f.fieldDigits.end(), '.'),
                        f.fieldDigits.end());
  } else {
    f.fieldDigits = text;
  }
  return f.fieldValue;
}

}  // namespace

FieldFormat splitFormat(double format) {
  // Work from the tenths, rounded once: 10.2 * 10 is 101.99999999999999 in binary.
  const long long tenths = std::llround(format * 10.0);
  int width = static_cast<int>(format);
  if (static_cast<long long>(width) * 10 > tenths) --width;  // 6.99999 still has width 6
  // The clamp keeps the width from going negative, which the casts to size_t elsewhere rely on.
  width = std::clamp(width, 0, kScreenCols);
  // The decimals are the tenths digit of the format, so 10.2 means ten columns with two decimals,
  // and nine is the most it can ask for.
  const int decimals = static_cast<int>(std::clamp(tenths - width * 10LL, 0LL, 9LL));
  return {width, decimals};
}

double basicVal(std::string_view text) {
  const DecimalText v = readDecimal(text);
  double out = 0;
  for (char c : v.whole) out = out * 10 + (c - '0');
  double scale = 1;
  double frac = 0;
  // The fraction is gathered as a whole number and divided once, so rounding errors don't add up
  // digit by digit.
  for (char c : v.fraction) {
    frac = frac * 10 + (c - '0');
    scale *= 10;
  }
  out += frac / scale;
  return v.negative ? -out : out;
}

// Draws the field and also normalizes f.fieldValue. With `initial` it prepares for editing and
// leaves highlight on; without it the finished answer is shown and the frame returns to normal.
void showField(Frame& frame, Field& f, bool initial) {
  const auto [w, d] = splitFormat(f.fieldFormat);
  const char kind = kindOf(f);
  const auto width = static_cast<std::size_t>(w);
  frame.locateCode(f.fieldPos);
  frame.setHighlight();

  const bool dotted = beginsWith(f, 'P') || beginsWith(f, 'S');
  std::string padded;
  if (kind == 'N') {
    // Zeros go on the left, so "5" in two columns becomes "05". An empty value becomes all zeros
    // and therefore does not count as blank below.
    padded = padLeft(f.fieldValue, width, '0');
  } else if (kind != 'D') {
    padded = padRight(f.fieldValue, width);
  }
  const bool blank = kind == 'D' ? allBlank(f.fieldValue) : allBlank(padded);
  // The dots are only on the screen; the value itself becomes spaces, so they never end up in an
  // answer. Returning here also skips the D results.
  if (initial && dotted && blank) {
    f.fieldValue = blanks(width);
    frame.write(std::string(width, '.'));
    return;
  }

  std::string shown;
  // A D value may arrive as implied digits, "1234" for 12.34, or as typed text, where "1234" means
  // 1234.00. A cursor position other than 0 marks it as typed.
  if (kind == 'D') {
    // Digits in implied-decimal form never hold a point, so a text with one is
    // always read as typed, whoever built the call record.
    const bool typed =
        f.fieldValue == f.buffer || f.cursorPos != 0 || f.fieldValue.find('.') != std::string::npos;
    shown = formatDecimal(f, w, d, typed);
  } else {
    f.fieldValue = padded;
    shown = padded;
  }
  // Hiding affects only the drawing; the value has been padded or formatted all the same.
  if (!(initial && f.hideInitial)) frame.write(shown);
  if (!initial) frame.setNormal();
}

void cursorShape(Frame& frame, bool insert) {
  frame.screen().cursorShape = insert ? CursorShape::Block : CursorShape::Underline;
}

void editField(Frame& frame, Field& f) {
  const auto [w, d] = splitFormat(f.fieldFormat);
  const char kind = kindOf(f);
  const bool isDecimal = kind == 'D';
  const bool isNumber = kind == 'N' || isDecimal;
  const bool skip = beginsWith(f, 'S');
  const bool minusRefused = prefixOf(f) == 'A';
  const int intDigits = w - d - (d > 0 ? 1 : 0);
  const double maxPositive = std::pow(10.0, intDigits);
  const double maxNegative = std::pow(10.0, intDigits - 1);
  const KeyCodes& keys = frame.keys();
  const auto width = static_cast<std::size_t>(w);

  enum class End { Enter, WholeBuffer, Escape, PageKey, BackUp };

  f.cursorPos = 0;
  f.typed = false;
  bool insert = false;
  for (;;) {  // the field is shown and edited anew: also after a value outside the range
    const std::string initialValue = f.fieldValue;
    showField(frame, f, true);
    std::string buf = padRight(f.fieldValue, width);
    f.buffer = buf;
    frame.escape = false;
    f.backUp = false;
    f.pageKey = 0;
    int cursor = 0;
    if (insert) cursorShape(frame, false);
    insert = false;
    const bool wasBlank = allBlank(buf);
    int content = 0;
    if (!wasBlank) content = static_cast<int>(buf.find_last_not_of(' ')) + 1;
    const char deleteFill = beginsWith(f, 'P') && wasBlank ? '.' : ' ';

    // Removes the character left of the cursor, as in insert mode.
    auto deleteLeft = [&] {
      f.typed = true;
      if (cursor - 1 < w) {
        buf.erase(static_cast<std::size_t>(cursor - 1), 1);
        buf.push_back(' ');
      }
      --cursor;
      if (cursor < content) --content;
      content = std::clamp(content, 0, w);
      if (cursor < w) {
        frame.locateCode(f.fieldPos + cursor);
        frame.setHighlight();
        frame.write(buf.substr(cursor, width - 1 - cursor) + deleteFill);
      }
    };

    End end = End::Enter;
    for (;;) {
      if (cursor > w) {
        cursor = w;
        content = w;
        frame.bell();
      }
      // (A skip field without positions would restart its range check forever.)
      if (cursor == w && skip && w > 0) break;

      frame.locateCode(f.fieldPos + cursor);
      const Key key = frame.readKey();
      int code = key.code;
      enum class From { Key, Left, Del } from = From::Key;
      if (key.extended()) {
        switch (key.scan) {
          case scan::kF3:
          case scan::kPgUp:
            code = 2;
            break;
          case scan::kF4:
          case scan::kPgDn:
            code = 1;
            break;
          case scan::kLeft:
            code = keys.backKey;
            from = From::Left;
            break;
          case scan::kDel:
            code = keys.backKey;
            from = From::Del;
            break;
          case scan::kUp:
            code = keys.backKey;
            break;
          case scan::kRight:
            code = keys.forwardKey;
            break;
          case scan::kEnd:
            code = keys.escapeKey;
            break;
          case scan::kIns:
            code = keys.insertKey;
            break;
          case scan::kDown:
            code = kEnterCode;
            break;
          case scan::kCtrlLeft:
            cursor = 0;
            continue;
          case scan::kCtrlRight:
            cursor = content;
            continue;
          default:
            code = 0;
            break;
        }
        if (key.scan == scan::kDown) {
          end = End::WholeBuffer;
          break;
        }
      }

      if (code == kIgnoredCode) continue;
      if (code == keys.escapeKey && cursor == 0 && f.allowEscape) {
        frame.escape = true;
        end = End::Escape;
        break;
      }
      if ((code == 1 || code == 2) && cursor == 0 && f.allowPageKeys) {
        f.pageKey = code;
        end = End::PageKey;
        break;
      }
      if (code == keys.insertKey && !isNumber && w > 1) {
        insert = !insert;
        cursorShape(frame, insert);
        continue;
      }
      if (code == keys.backKey) {
        if (from == From::Left) {
          --cursor;
        } else if (from == From::Del) {
          ++cursor;
          if (cursor > content) ++content;
          deleteLeft();
        } else if (!insert) {
          --cursor;
        } else if (cursor > 0) {
          deleteLeft();
        }
        if (cursor < 0) {
          f.backUp = true;
          end = End::BackUp;
          break;
        }
        continue;
      }
      if (code == keys.forwardKey) {
        ++cursor;
        if (content < cursor) content = cursor;
        continue;
      }
      if (code == kEnterCode) break;

      bool accepted = false;
      if (!isNumber) {
        accepted = code >= 32 && code <= 122;
      } else if (code == '-') {
        accepted = cursor == 0 && isDecimal && !minusRefused;
      } else if ((code >= '0' && code <= '9') || (code == '.' && isDecimal)) {
        accepted = true;
        if (isDecimal && cursor < w) {
          const std::string before = buf.substr(0, cursor);
          const std::string t = before + static_cast<char>(code);
          const double value = basicVal(t);
          if (value >= maxPositive) accepted = false;
          if (buf[0] == '-' && std::fabs(value) >= maxNegative) accepted = false;
          const auto point = before.find('.');
          if (point != std::string::npos && cursor - static_cast<int>(point + 1) >= d)
            accepted = false;
        }
      }
      if (!accepted) {
        frame.bell();
        continue;
      }

      const int at = cursor;
      const int contentBefore = content;
      ++cursor;
      if (content < cursor && cursor <= w) content = cursor;
      if (insert && at < w) {
        buf.insert(static_cast<std::size_t>(at), 1, ' ');
        buf.pop_back();
        // Typing inside the text pushes its end one further; typing at its end has
        // already been counted above.
        if (at < contentBefore && content < w) ++content;
      }
      if (cursor > w) continue;  // past the last column: the key is not stored
      buf[at] = static_cast<char>(code);
      f.typed = true;
      frame.locateCode(f.fieldPos + at);
      frame.setHighlight();
      frame.write(std::string(1, buf[at]));
      if (insert) frame.write(buf.substr(at + 1));
      if (cursor == w && skip) break;
    }

    if (end == End::Enter || end == End::WholeBuffer) {
      const bool wholeContent = insert || end == End::WholeBuffer || cursor == 0;
      const std::string answer = buf.substr(0, wholeContent ? content : cursor);
      if (f.maxValue != 0) {
        const double v = basicVal(answer);
        if (v < f.minValue || v > f.maxValue) {
          f.fieldValue = answer;
          f.buffer = buf;
          f.cursorPos = cursor;
          frame.bell();
          continue;
        }
      }
      f.fieldValue = answer;
      f.cursorPos = cursor;
    } else if (end == End::Escape) {
      f.fieldValue = initialValue;
      f.cursorPos = 0;
    } else {
      f.fieldValue = buf.substr(0, content);
      f.cursorPos = std::max(cursor, 0);
    }
    f.buffer = buf;
    break;
  }

  f.maxValue = 0;
  f.allowEscape = false;
  f.allowPageKeys = false;
  if (insert) cursorShape(frame, false);
  showField(frame, f, false);
}

void drawTitleBox(Frame& frame, std::string_view title, int code, int rows) {
  constexpr char kTopLeft = static_cast<char>(201);
  constexpr char kHorizontal = static_cast<char>(205);
  constexpr char kTopRight = static_cast<char>(187);
  constexpr char kVertical = static_cast<char>(186);
  constexpr char kBottomLeft = static_cast<char>(200);
  constexpr char kBottomRight = static_cast<char>(188);
  // The top and bottom borders take a row each, so fewer than two rows cannot be drawn.
  if (rows < 2) rows = 2;
  // A title wider than the frame would push its corner onto the next row.
  if (title.size() > 74) title = title.substr(0, 74);
  const int len = static_cast<int>(title.size());
  // The top row is always 78 wide: two corners, left, right and the title with a blank on both
  // sides. A title of 11 gives 31 and 32, the odd column going to the right; one of 74 leaves 0 on
  // both sides.
  const int left = (78 - len) / 2 - 2;
  const int right = 74 - len - left;

  frame.setNormal();
  frame.locateCode(code);
  frame.write(std::string(1, kTopLeft) + std::string(static_cast<std::size_t>(left), kHorizontal));
  if (title.empty()) {
    // Without a title two line characters take the place of the blanks around it, so the width
    // still comes to 78.
    frame.write(std::string(2, kHorizontal));
  } else {
    frame.write(" ");
    frame.setHighlight();
    frame.write(title);
    frame.setNormal();
    frame.write(" ");
  }
  frame.write(std::string(static_cast<std::size_t>(right), kHorizontal) + kTopRight);
  for (int i = 1; i <= rows - 2; ++i) {
    // Adding 100 to a position code moves it down one row, and 77 reaches the right border.
    frame.writeAt(code + 100 * i, std::string(1, kVertical));
    frame.writeAt(code + 100 * i + 77, std::string(1, kVertical));
  }
  frame.writeAt(code + 100 * (rows - 1),
                std::string(1, kBottomLeft) + std::string(76, kHorizontal) + kBottomRight);
}

// Asks until a letter from `accepted` is given. `answer` is the value first shown and changes only
// on success, so Back and Escape leave it as it was.
Flow askLetter(Frame& frame, int code, std::string_view prompt, int blankCount, std::string& answer,
               std::string_view accepted, bool allowEscape, int fieldCode) {
  // By default the field stands one blank after the prompt without its trailing spaces: a prompt
  // of 5 characters at 1005 puts it at 1011.
  const int at = fieldCode != 0 ? fieldCode : code + static_cast<int>(rtrim(prompt).size()) + 1;
  for (;;) {
    frame.setNormal();
    frame.writeAt(code,
                  std::string(prompt) + blanks(static_cast<std::size_t>(std::max(blankCount, 0))));
    // A new Field each round, because editField clears allowEscape before it returns.
    Field f;
    f.fieldPos = at;
    f.fieldType = "A";
    f.fieldFormat = 1;
    f.fieldValue = answer;
    f.allowEscape = allowEscape;
    editField(frame, f);
    if (f.backUp) return Flow::Back;
    if (frame.escape) return Flow::Escape;
    // Lower case is raised before the comparison, so `accepted` has to list capitals. The field is
    // drawn again to show the letter as it will be stored.
    if (!f.fieldValue.empty() && f.fieldValue[0] >= 'a' && f.fieldValue[0] <= 'z') {
      f.fieldValue = upper(f.fieldValue.substr(0, 1));
      showField(frame, f, false);
    }
    const std::string_view letter = rtrim(f.fieldValue);
    // A blank answer trims to nothing and is asked again, as is a letter not in the list.
    if (letter.size() == 1 && accepted.find(letter[0]) != std::string_view::npos) {
      answer = std::string(letter);
      return Flow::Next;
    }
  }
}

}  // namespace korva
