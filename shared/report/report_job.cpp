#include "report/report_job.h"

#include <cstring>

#include "base/amount.h"
#include "base/text.h"
#include "runtime/date_entry.h"
#include "runtime/editor.h"

namespace korva {

ReportState::ReportState(Frame& frame) : output(frame), selection(frame.context()) {
  std::string today = frame.context().todayDate;
  // Anything but six characters is replaced by the system date, so splitDate gets a full MMDDYY
  // text.
  if (today.size() != 6) today = systemDateMMDDYY();
  reportDate = splitDate(today);
  output.reportDate = reportDate.shown();
}

ReportBase::ReportBase(Frame& frame, ReportState& state, FileSet& files, int screenLength)
    : frame_(frame),
      out_(state.output),
      a_(state.selection),
      files_(files),
      pageLength_(state.output.pageLength(screenLength)),
      decimals_(frame.context().clientNumberDecimals()),
      timekeepers_(files) {}

// The timekeeper cache starts empty over the given files instead of being copied, so a section
// printed on another thread neither reads nor fills the cache of the report it was copied from.
// The frame and the answers stay shared.
ReportBase::ReportBase(const ReportBase& other, ReportOutput& out, FileSet& files)
    : frame_(other.frame_),
      out_(out),
      a_(other.a_),
      files_(files),
      pageLength_(other.pageLength_),
      decimals_(other.decimals_),
      timekeepers_(files) {}

bool ReportBase::poll() {
  return !out_.escaped();
}

const std::string& ReportBase::sectionSelection(int section, const std::string& name) {
  if (section != selectionFor_ || name != selectionName_) {
    selection_ = selectionLine(a_, frame_.context().timekeeperLabel, section, name);
    selectionFor_ = section;
    selectionName_ = name;
  }
  return selection_;
}

Flow askReportDate(Frame& frame, ReportState& state, int code, bool clearDestinationEnd) {
  if (clearDestinationEnd && state.output.destination != "S") frame.writeAt(435, blanks(25));
  frame.writeAt(code, "REPORT DATE:");
  const Flow f = enterDate(frame, code + 13, state.reportDate);
  // The heading date changes only when the entry is completed; after any other result it keeps its
  // former text.
  if (f == Flow::Next) state.output.reportDate = state.reportDate.shown();
  return f;
}

void endOfReport(Frame& frame, const ReportOutput& output, bool abandoned, std::string_view prompt,
                 int fieldCode) {
  if (abandoned) {
    frame.clearScreen();
  } else {
    if (output.displayed()) {
      frame.newLine();
      frame.setHighlight();
      frame.write("DEPRESS ANY KEY TO CONTINUE");
      frame.setNormal();
    }
    // The wait also takes place when nothing was displayed; only the message depends on that.
    frame.waitAnyKey();
    if (frame.escape) frame.returnToMenu();
    frame.clearScreen();
  }
  for (;;) {
    std::string answer = "N";
    const Flow f = askLetter(frame, 1800, prompt, 0, answer, "YN", true, fieldCode);
    if (f == Flow::Escape) frame.returnToMenu();
    if (f == Flow::Back) continue;
    if (answer == "Y") return;
    frame.returnToMenu();
  }
}

std::string clientNumberText(long long number, int decimals) {
  return padLeft(amountFigure(number, decimals), 12);
}

void printClientStart(ReportOutput& out, const ClientRecord& client, int decimals) {
  char figure[kFigureMax];
  const std::size_t n = writeFigure(client.clientNumber(), decimals, figure);
  char start[13];
  // clientNumberText: right-aligned in 12, a longer figure keeps its last 12.
  if (n >= 12) {
    // A 14-character figure is copied from its third character on; one of 6 characters gets 6
    // blanks before it.
    std::memcpy(start, figure + (n - 12), 12);
  } else {
    std::memset(start, ' ', 12 - n);
    std::memcpy(start + (12 - n), figure, n);
  }
  start[12] = frequencyShown(client);
  out.printAt(std::string_view(start, sizeof start), 1);
}

char frequencyShown(const ClientRecord& client) {
  const char c = client.optBillingFrequency();
  // The cast keeps bytes from 128 up from comparing as negative, so they print as stored.
  if (c == 'N' || static_cast<unsigned char>(c) < 32) return ' ';
  return c;
}

Timekeeper namedTimekeeper(FileSet& files, int n) {
  RecordFile& f = files.file(FileId::Timekeeper);
  if (n >= 1 && !f.holds(n)) {
    const std::string what = recordLabel(f.name(), n) + ": timekeeper " + std::to_string(n) +
                             " is named by a client but lies past the end of the file (" +
                             std::to_string(f.wholeRecords()) + " records)";
    // The damage is recorded before the throw, so it stays marked even if a caller catches the
    // error.
    f.integrity()->markDamaged(what);
    throw DataError(what);
  }
  return timekeeperOrBlank(files, n);
}

// A reference for 0 to 999 stays good as long as this object, since the table is sized once; one
// for any other number is overwritten by the next such call. A lookup that throws leaves its slot
// empty and is tried again.
const Timekeeper& NamedTimekeepers::operator()(int n) {
  if (n < 0 || n > kMaxTimekeeper) {  // no section's number: read every time
    other_ = namedTimekeeper(files_, n);
    return other_;
  }
  if (read_.empty()) read_.resize(kMaxTimekeeper + 1);
  auto& kept = read_[static_cast<std::size_t>(n)];
  if (!kept) kept = namedTimekeeper(files_, n);
  return *kept;
}

Timekeeper timekeeperOrBlank(FileSet& files, int n) {
  if (n < 1 || !files.file(FileId::Timekeeper).holds(n)) return {blanks(20), blanks(3)};
  Timekeeper t = readTimekeeper(files, n);
  for (char& c : t.name)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  for (char& c : t.initials)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return t;
}

std::string selectionLine(const SelectionAnswers& a, const std::string& timekeeperLabel,
                          int section, const std::string& sectionName) {
  std::string line = a.kindWord + timekeeperLabel + ":";
  if (a.timekeeperOrder == "Y")
    line += numericForm(section) + " " + sectionName;
  else
    line +=
        " " + padLeft(std::to_string(a.firstTimekeeper), 3) + " TO" + numericForm(a.lastTimekeeper);
  return line;
}

}  // namespace korva
