// The screens of VXEDPYMT: client, code, the grid of figures, the corrections and the
// confirmation. One pass ends back at the client field; the run ends by escape there.
#include <algorithm>
#include <vector>

#include "allocations.h"
#include "base/amount.h"
#include "base/text.h"
#include "data/operations.h"
#include "data/transaction.h"
#include "lookup/client_lookup.h"
#include "runtime/editor.h"

namespace korva::allocations {

namespace {

constexpr int kCodeLabelPos = 600;
constexpr int kCodePos = 613;
constexpr int kCodeShownPos = 622;
constexpr int kHintPos = 2325;
constexpr int kPaymentsLabelPos = 1500;
constexpr int kPaymentsPos = 1520;
constexpr int kErrorPos = 2000;
constexpr int kOkAnswerPos = 2012;
constexpr int kNotePos = 2200;
constexpr double kAmountFormat = 11.2;
// Exactly 26 characters, the width that names and category words are padded to, so whichever is
// written last covers the one before it.
constexpr const char* kNotOnFile = "     NOT ON FILE          ";

struct RunState {
  // Lives for the whole run, so the next pass offers the code entered last and browsing goes on
  // from the same timekeeper.
  ClientLookUp lookUp;
  std::string codeText = "   ";  // the code entered last
  // Starts at 0, so the first F4 searches from timekeeper 1.
  int browse = 0;                // timekeeper number of the code last taken or stepped to
};

// Label rows of set 1 and set 2 by grid row.
constexpr int kLabelRow[3] = {900, 1200, 1700};
// Each total row lies 100 above its label row, one screen line further down.
constexpr int kTotalRow[3] = {1000, 1300, 1800};
constexpr const char* kRowLabel[3] = {"HOURS:", "AMOUNT:", "PAID:"};

// Columns are 29 apart, matching the headings at 800, 829 and 858; hours for period 1 are labelled
// at 900 + 29 = 929 and the value starts at 937.
int labelPos(int base, int period) {
  return base + 29 * period;
}
int valuePos(int base, int period) {
  return labelPos(base, period) + 8;
}

// "########.##" of a figure in hundredths.
std::string pattern(long long v) {
  // A figure wider than 11 characters is kept whole behind a percent sign instead of being cut:
  // 12345 gives 123.45 padded to 11, while 123456789012 gives %1234567890.12.
  const std::string figure = amountFigure(v, 2);
  return figure.size() > 11 ? "%" + figure : padLeft(figure, 11);
}

Field amountField(int pos, long long value) {
  Field f;
  f.fieldPos = pos;
  f.fieldType = "AD";
  f.fieldFormat = kAmountFormat;
  f.fieldValue = std::to_string(value);  // implied decimals
  return f;
}

void showAmount(Frame& frame, int pos, long long value) {
  Field f = amountField(pos, value);
  showField(frame, f, false);
}

struct Visible {
  bool hours, amount, totals;
};
// Decides both what is drawn and what can be edited, since changeableCells reads it too. A role
// shows only totals, a category only its own amounts without totals.
Visible visibleFor(CodeKind kind) {
  switch (kind) {
    case CodeKind::Timekeeper:
      return {true, true, true};
    case CodeKind::Role:
      return {false, false, true};
    case CodeKind::Category:
      return {false, true, false};
  }
  return {false, false, false};
}

// The cells the user may change, in the order they are visited.
struct Cell {
  int row, period;
};
// A timekeeper gets the hours across all periods and then the amounts, a category only the
// amounts. A role gets an empty list, which callers must allow for before they index into it.
std::vector<Cell> changeableCells(CodeKind kind) {
  std::vector<Cell> out;
  const Visible v = visibleFor(kind);
  for (int row : {kHours, kAmount}) {
    if ((row == kHours && !v.hours) || (row == kAmount && !v.amount)) continue;
    for (int p = 0; p < kPeriods; ++p) out.push_back({row, p});
  }
  return out;
}
// Gives the same spot as valuePos for the first two grid rows: row 0, period 0 is 300 + 29 + 579 =
// 908, and row 1 is 1208. It doesn't hold for the paid row, whose label is at 1700 and not 1500.
int cellPos(const Cell& c) {
  return 300 * (c.row + 1) + 29 * (c.period + 1) + 579;
}

// The floor of 0 applies to the display only; the Allocation keeps its negative figure. Own paid
// figures are drawn for every kind of code, totals only where the kind has them.
void showPaid(Frame& frame, const Allocation& a) {
  const bool totals = visibleFor(a.kind()).totals;
  for (int p = 0; p < kPeriods; ++p) {
    // A paid figure below 0 is shown as 0.
    frame.writeHighlightAt(valuePos(kLabelRow[kPaid], p),
                           pattern(std::max(a.value(kPaid, p), 0LL)));
    if (totals)
      frame.writeHighlightAt(valuePos(kTotalRow[kPaid], p),
                             pattern(std::max(a.total(kPaid, p), 0LL)));
  }
}

// Meant for the hours and amount rows; paid figures go through showPaid, which has the floor of 0.
// A role has amount totals but no hours totals, hence the extra test on the row.
void showRow(Frame& frame, const Allocation& a, int row) {
  const Visible v = visibleFor(a.kind());
  const bool own = row == kHours ? v.hours : v.amount;
  const bool totals = v.totals && (row == kAmount || v.hours);
  for (int p = 0; p < kPeriods; ++p) {
    if (own) showAmount(frame, cellPos({row, p}), a.value(row, p));
    if (totals) frame.writeHighlightAt(valuePos(kTotalRow[row], p), pattern(a.total(row, p)));
  }
}

void showGrid(Frame& frame, const Allocation& a, const std::string& clientLabel) {
  frame.setNormal();
  frame.writeAt(800, "------- MTD -------");
  frame.writeAt(829, "------- YTD -------");
  frame.writeAt(858, "-------- TD -------");
  const Visible v = visibleFor(a.kind());
  for (int row = 0; row < 3; ++row) {
    const bool own = row == kHours ? v.hours : row == kAmount ? v.amount : true;
    // The same rule as in showRow, widened to the paid row, so a TOTAL: label appears just where a
    // total will be written.
    const bool totals = v.totals && (row != kHours || v.hours);
    for (int p = 0; p < kPeriods; ++p) {
      if (own) frame.writeAt(labelPos(kLabelRow[row], p), kRowLabel[row]);
      if (totals) frame.writeAt(labelPos(kTotalRow[row], p), "TOTAL:");
    }
    if (row != kPaid) showRow(frame, a, row);
  }
  frame.writeAt(kPaymentsLabelPos, "PROCESSED PAYMENTS:");
  showAmount(frame, kPaymentsPos, a.record().processedPayments());
  showPaid(frame, a);
  // A category shows no totals, so the note about them would have nothing to refer to.
  if (a.kind() != CodeKind::Category) {
    frame.writeHighlightAt(kNotePos, "NOTE: ");
    frame.write("TOTALS DISPLAYED ABOVE ARE " + clientLabel + " TOTALS.");
  }
}

// The message stays up while the user re-enters the field, because the edit loops clear the line
// only after editField returns.
void showError(Frame& frame, const std::string& message) {
  frame.bell();
  frame.writeHighlightAt(kErrorPos, "** ERROR: " + message + " - REENTER");
}
// The confirmation question is asked at the same position, so this wipes that as well.
void clearErrorLine(Frame& frame) {
  frame.writeAt(kErrorPos, blanks(79));
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// --- The code ------------------------------------------------------------------------

void showTimekeeper(Frame& frame, FileSet& files, int n) {
  const Timekeeper t = readTimekeeper(files, n);
  frame.writeHighlightAt(kCodeShownPos, padRight(t.initials + "  " + t.name, 26));
}

// Overwrites the name shown beside the code, so a refused code never stands next to the previous
// timekeeper's name.
void notOnFile(Frame& frame) {
  frame.bell();
  frame.writeHighlightAt(kCodeShownPos, kNotOnFile);
}

// Resolves a typed code; nothing when it names no timekeeper, role or category.
std::optional<ChosenCode> resolveCode(Frame& frame, FileSet& files, const ClientRecord& client,
                                      std::string& text) {
  // A number above 0 is taken as a timekeeper, anything else as letters. `text` is changed to
  // capitals in place, and askCode keeps that form for the next edit even when the code is
  // refused.
  ChosenCode out;
  const double value = basicVal(text);
  if (value > 0) {
    out.timekeeper = static_cast<int>(value);
    out.code = timekeeperAllocationCode(out.timekeeper);
  } else {
    text = upper(text);
    Field f;
    f.fieldPos = kCodePos;
    f.fieldType = "A";
    f.fieldFormat = 3;
    f.fieldValue = text;
    showField(frame, f, false);
    // Only the first two characters count, and the result is padded to three: "prx" becomes "PRX"
    // on the screen but resolves as "PR ".
    out.code = padRight(text.substr(0, 2), 3);
    // Categories are tried before roles and return early, because they have no timekeeper to look
    // up on file.
    if (auto word = categoryWord(out.code)) {
      out.kind = CodeKind::Category;
      frame.writeHighlightAt(kCodeShownPos, padRight("     " + *word, 26));
      return out;
    }
    const std::string two = out.code.substr(0, 2);
    if (two == "PR")
      out.timekeeper = client.primaryTimekeeper();
    else if (two == "SE")
      out.timekeeper = client.secondaryTimekeeper();
    else if (two == "OR")
      out.timekeeper = client.originatingTimekeeper();
    else
      return std::nullopt;
    out.kind = CodeKind::Role;
  }
  // Covers typed numbers and roles alike: "SE" is refused when the client's secondary timekeeper
  // is not on file.
  if (!timekeeperOnFile(files, out.timekeeper, frame.context().highestTimekeeper))
    return std::nullopt;
  showTimekeeper(frame, files, out.timekeeper);
  return out;
}

// F4 (forward) or F3 from the timekeeper last taken or stepped to.
void browseTimekeeper(Frame& frame, FileSet& files, RunState& st, bool forward) {
  const int highest = frame.context().highestTimekeeper;
  // F4 skips numbers that are not on file, F3 does not. With only 1 and 4 on file and `browse` at
  // 4, F3 reports 3 and then 2 as not on file before it reaches 1.
  int n = st.browse + (forward ? 1 : -1);
  if (forward)
    while (n <= highest && !timekeeperOnFile(files, n, highest)) ++n;
  // Running off either end leaves `browse` where it was, so the opposite key still works from the
  // last position.
  if (n < 1 || n > highest) {
    notOnFile(frame);
    return;
  }
  // Stored before the check below, so that another F3 moves past a missing number instead of
  // stopping at it again.
  st.browse = n;
  if (!timekeeperOnFile(files, n, highest)) {
    notOnFile(frame);
    return;
  }
  // Puts the number into the code field, so the user can accept the timekeeper shown without
  // typing it.
  st.codeText = padRight(std::to_string(n), 3);
  showTimekeeper(frame, files, n);
}

std::optional<ChosenCode> askCode(Frame& frame, FileSet& files, RunState& st,
                                  const ClientRecord& client) {
  frame.setNormal();
  frame.writeAt(kCodeLabelPos, frame.context().timekeeperLabel + ":");
  for (;;) {
    Field f;
    f.fieldPos = kCodePos;
    f.fieldType = "A";
    f.fieldFormat = 3;
    f.fieldValue = st.codeText;
    f.allowPageKeys = true;
    editField(frame, f);
    if (f.backUp) return std::nullopt;
    if (f.pageKey != 0) {
      browseTimekeeper(frame, files, st, f.pageKey == 1);
      continue;
    }
    std::string text = padRight(f.fieldValue, 3);
    auto code = resolveCode(frame, files, client, text);
    // Kept before the result is tested, so a refused entry comes back in the field to be
    // corrected.
    st.codeText = text;
    if (!code) {
      notOnFile(frame);
      continue;
    }
    // After a role this is the client's own timekeeper, and browsing continues from there.
    st.browse = code->timekeeper;
    frame.writeAt(kHintPos, blanks(30));
    return code;
  }
}

// --- Corrections -----------------------------------------------------------------------

enum class Next { Client, Cells, LastCell, Payments, Confirm, Save };

// The changeable cells from `start`; back-up from the first returns to the client.
Next editCells(Frame& frame, Allocation& a, std::size_t start) {
  // Back-up, escape and F4 are handled before the entry is stored, so whatever was typed in the
  // cell is dropped with them. A role has no cells and falls straight through to the payments.
  const std::vector<Cell> cells = changeableCells(a.kind());
  std::size_t i = start;
  while (i < cells.size()) {
    const Cell c = cells[i];
    Field f = amountField(cellPos(c), a.value(c.row, c.period));
    f.allowEscape = true;
    f.allowPageKeys = true;
    editField(frame, f);
    clearErrorLine(frame);
    if (f.backUp) {
      if (i == 0) return Next::Client;
      --i;
      continue;
    }
    if (frame.escape) {
      // Escape skips the remaining cells, so the period being left must pass its own check first;
      // otherwise the same cell is edited again.
      if (auto error = a.escapeError(c.period)) {
        showError(frame, *error);
        continue;
      }
      return Next::Confirm;
    }
    if (f.pageKey == 1) {
      // F4 jumps to the first cell of the next row: from any hours cell to the first amount, and
      // from any amount past the end to the payments.
      std::size_t j = i + 1;
      while (j < cells.size() && cells[j].row == c.row) ++j;
      i = j;
      continue;
    }
    // With cursorPos at 0 the stored figure stands unchecked and the next cell follows.
    if (f.cursorPos != 0) {
      if (auto error = a.periodOrderError(c.row, c.period, f.fieldNumber)) {
        showError(frame, *error);
        // Puts the stored figure back over the refused entry.
        showAmount(frame, cellPos(c), a.value(c.row, c.period));
        continue;
      }
      a.setCell(c.row, c.period, f.fieldNumber);
      // The whole row and the paid figures are redrawn, so totals or paid amounts that follow from
      // the new cell don't stay stale on the screen.
      showRow(frame, a, c.row);
      showPaid(frame, a);
    }
    ++i;
  }
  return Next::Payments;
}

// Processed payments; back-up goes to the last cell (or the client for a role).
Next editPayments(Frame& frame, Allocation& a) {
  for (;;) {
    Field f = amountField(kPaymentsPos, a.record().processedPayments());
    f.allowEscape = true;
    f.allowPageKeys = true;
    editField(frame, f);
    clearErrorLine(frame);
    // A role has no last cell to go back to, so backing up leaves for the client field.
    if (f.backUp) return a.kind() == CodeKind::Role ? Next::Client : Next::LastCell;
    if (frame.escape || f.pageKey == 1) return Next::Confirm;
    if (f.cursorPos != 0) {
      if (auto error = a.paymentsError(f.fieldNumber)) {
        showError(frame, *error);
        showAmount(frame, kPaymentsPos, a.record().processedPayments());
        continue;
      }
      a.setPayments(f.fieldNumber);
      showPaid(frame, a);
    }
    return Next::Confirm;
  }
}

// One pass: from the client field to a save, or back to the client field.
void pass(Frame& frame, RunState& st) {
  const MenuContext& ctx = frame.context();
  frame.clearScreen();
  drawTitleBox(frame, "< CHANGE RECEIPT ALLOCATIONS >");
  FileSet files = openFileSet(
      ctx.dataPath,
      {FileId::ClientKey, FileId::NameKey, FileId::Client, FileId::Timekeeper, FileId::Allocation},
      Access::ReadWrite, &frame);
  frame.setNormal();
  frame.writeAt(300, ctx.clientLabel + ":");
  bool entryMark = false;
  LookUpResult chosen;
  for (;;) {
    chosen = lookUpClient(frame, files, st.lookUp, entryMark);
    if (chosen.flow == Flow::Escape) {
      files.closeAll();
      frame.returnToMenu();
    }
    if (chosen.flow == Flow::Next) break;
  }
  const ClientRecord& client = chosen.client;
  frame.writeHighlightAt(327, client.clientName());
  frame.writeHighlightAt(427, client.reDescription());
  frame.setNormal();
  frame.writeAt(kHintPos, "F3 - Back up, F4 - Advance");

  const std::optional<ChosenCode> code = askCode(frame, files, st, client);
  if (!code) return;
  Allocation a = loadAllocation(files, client, *code);
  showGrid(frame, a, ctx.clientLabel);

  const std::size_t cellCount = changeableCells(a.kind()).size();
  for (Next next = Next::Cells; next != Next::Save;) {
    switch (next) {
      case Next::Client:
        return;
      case Next::Cells:
        next = editCells(frame, a, 0);
        break;
      case Next::LastCell:
        next = editCells(frame, a, cellCount - 1);
        break;
      case Next::Payments:
        next = editPayments(frame, a);
        break;
      case Next::Confirm: {
        std::string answer;
        const Flow f =
            askLetter(frame, kErrorPos, "OK? (Y/N):", 0, answer, "YN", false, kOkAnswerPos);
        if (f == Flow::Back) {
          next = Next::Payments;
        } else if (answer == "N") {
          clearErrorLine(frame);
          next = Next::Cells;
        } else {
          next = Next::Save;
        }
        break;
      }
      case Next::Save:
        break;
    }
  }

  saveAllocation(files, chosen.record, a, code->code,
                 std::string(trimLeft(formatClientNumber(frame, client.clientNumber()))));
  files.closeAll();
}

}  // namespace

void vxedpymt(Frame& frame) {
  // Done once, before the first pass opens the data files.
  recoverJournal(frame.context().dataPath, &frame);
  RunState st;
  for (;;) pass(frame, st);
}

}  // namespace korva::allocations
