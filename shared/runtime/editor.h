// Field entry: the one editor through which every answer is typed, the title box,
// and the one-letter question pattern.
#pragma once

#include <string>
#include <string_view>

#include "runtime/frame.h"

namespace korva {

// One call of the editor. The caller sets the first block; the editor fills the results.
struct Field {
  int fieldPos = 0;
  std::string fieldType = "A";  // "A", "N", "D", "AD", "SA", "SN", "PA"
  double fieldFormat = 1;       // width.decimals
  std::string fieldValue;       // initial value in, answer out
  double minValue = 0;
  double maxValue = 0;  // 0 = no range check
  bool allowEscape = false;
  bool allowPageKeys = false;
  bool hideInitial = false;

  // Results.
  std::string fieldDigits;    // D fields: implied-decimal digits
  long long fieldNumber = 0;  // D fields: value x 10^decimals
  bool backUp = false;
  bool typed = false;  // a character was typed or deleted (else the value was taken as shown)
  int pageKey = 0;     // 1 = F4/PgDn, 2 = F3/PgUp
  int cursorPos = 0;

  // The editor's working buffer, kept after the call: showField reads a D text that
  // equals it as typed (see showField).
  std::string buffer;
};

struct FieldFormat {
  int width;
  int decimals;
};
FieldFormat splitFormat(double format);

// Edits the field; sets frame.escape. Resets maxValue, allowEscape, allowPageKeys.
void editField(Frame& frame, Field& field);
void showField(Frame& frame, Field& field, bool initial);

void drawTitleBox(Frame& frame, std::string_view title, int code = 100, int rows = 2);
void cursorShape(Frame& frame, bool insert);

// A number read as BASIC's VAL reads it: leading blanks, optional sign, digits, one
// point; stops at the first other character.
double basicVal(std::string_view text);

// The yes/no question: writes `prompt` and `blanks` blanks at `code`, edits a one-letter
// field one blank after the prompt's last non-blank character (or at `fieldCode` when
// not 0), upper-cases and redraws the answer, and asks again until it is one of
// `accepted`. `answer` holds the default in and the answer out.
Flow askLetter(Frame& frame, int code, std::string_view prompt, int blanks, std::string& answer,
               std::string_view accepted, bool allowEscape = false, int fieldCode = 0);

}  // namespace korva
