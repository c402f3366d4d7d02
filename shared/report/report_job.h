// The parts of a client report job around its sections: the answers kept for the
// program run, the report date question, the end of a report with the question
// whether to print another, and the texts every client report prints the same way.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dates.h"
#include "data/fileset.h"
#include "data/layouts.h"
#include "data/operations.h"
#include "runtime/frame.h"
#include "runtime/report.h"
#include "runtime/selection.h"

namespace korva {

// What one program run keeps of a report's answers: each is the default of the next
// report. A program derives its own state from it for the answers only it asks.
struct ReportState {
  explicit ReportState(Frame& frame);

  ReportOutput output;
  SelectionAnswers selection;
  DateParts reportDate;  // today at first
};

// namedTimekeeper (below) for the lines of one report, each timekeeper read once.
class NamedTimekeepers {
 public:
  explicit NamedTimekeepers(FileSet& files) : files_(files) {}
  const Timekeeper& operator()(int n);

 private:
  FileSet& files_;
  std::vector<std::optional<Timekeeper>> read_;  // by number
  Timekeeper other_;
};

// What every report on the section engine holds: the frame, the output and the
// selection answers of the run, and the open files of the report.
class ReportBase {
 public:
  // The page length: 56 on paper, `screenLength` otherwise.
  int pageLength() const { return pageLength_; }

 protected:
  ReportBase(Frame& frame, ReportState& state, FileSet& files, int screenLength = 22);
  // A copy for one section printed ahead (SectionCopyReport), printing to `out` and
  // reading `files`.
  ReportBase(const ReportBase& other, ReportOutput& out, FileSet& files);

  // pollEscape: false when the user escaped (always true in a section printed ahead,
  // whose report's own thread looks for Esc).
  bool poll();
  // selectionLine (below) of the section of timekeeper `section` named `name`, made
  // once a section: every page heading prints it.
  const std::string& sectionSelection(int section, const std::string& name);

  Frame& frame_;
  ReportOutput& out_;
  const SelectionAnswers& a_;
  FileSet& files_;
  const int pageLength_;
  const int decimals_;  // of client numbers
  NamedTimekeepers timekeepers_;

 private:
  std::string selection_;  // sectionSelection of selectionFor_ and selectionName_
  int selectionFor_ = -1;
  std::string selectionName_;
};

// "REPORT DATE:" at `code` with the date 13 positions on (500 and 513 by default);
// the shown date heads every page. With `clearDestinationEnd`, 25 blanks at 435
// first when the destination is not "S" (what the destination line showed there).
Flow askReportDate(Frame& frame, ReportState& state, int code = 500,
                   bool clearDestinationEnd = true);

// After a report: unless abandoned, "DEPRESS ANY KEY TO CONTINUE" when it was shown
// on the screen and the key wait (escape returns to the menu); then `prompt` at 1800
// with its field at `fieldCode`, default "N". Returns when the answer is "Y"; leaves
// for the menu otherwise.
void endOfReport(Frame& frame, const ReportOutput& output, bool abandoned, std::string_view prompt,
                 int fieldCode);

// The client number as the reports print it: the digits with the point before the
// last `decimals` digits, right-aligned in 12 characters (12001 with 3 decimals is
// "      12.001").
std::string clientNumberText(long long number, int decimals);

// The billing frequency as printed: "N" and anything unprintable show as a blank.
char frequencyShown(const ClientRecord& client);

// The start of a client's detail line at column 1: clientNumberText (columns 1-12)
// and frequencyShown (column 13), without building strings.
void printClientStart(ReportOutput& out, const ClientRecord& client, int decimals);

// The first n characters of a client text field as stored (n at most its width).
template <const RecordField& F>
std::string_view clientField(const ClientRecord& client, std::size_t n) {
  static_assert(F.kind == FieldKind::Text);
  return client.textView(F.offset, std::min(n, F.width));
}

// Name and initials of timekeeper n, blank when n lies outside the file; control
// characters show as blanks.
Timekeeper timekeeperOrBlank(FileSet& files, int n);
// The same for a timekeeper a client names (its section, its initials on a detail
// line): a number from 1 up that lies past the end of "qzempl.dta" is damage of the
// timekeeper file (DataError), not a blank name.
Timekeeper namedTimekeeper(FileSet& files, int n);

// The selection line of a page heading: role word + label + ":" and, in timekeeper
// order, the section's timekeeper and its name, otherwise " " + the beginning
// timekeeper (three characters) + " TO" + the ending one.
std::string selectionLine(const SelectionAnswers& a, const std::string& timekeeperLabel,
                          int section, const std::string& sectionName);

// The column at which a text of `length` characters starts so that it ends at `end`.
inline int endingAt(int end, std::size_t length) {
  return end - static_cast<int>(length) + 1;
}

inline constexpr int kMaxTimekeeper = 999;

// Which timekeepers have clients to report (1-999).
class TimekeeperFlags {
 public:
  void clear() { flags_.fill(false); }
  void set(int t) {
    if (t >= 1 && t <= kMaxTimekeeper) flags_[static_cast<std::size_t>(t)] = true;
  }
  bool test(int t) const {
    return t >= 1 && t <= kMaxTimekeeper && flags_[static_cast<std::size_t>(t)];
  }

 private:
  std::array<bool, kMaxTimekeeper + 1> flags_{};
};

// The group of client numbers with the same integer part that a subtotal covers.
struct ClientGroup {
  long long number = -1;  // -1 before the first client
  std::string name;       // clientName of its first client
  int counted = 0;        // clients of the group that were reported
};

}  // namespace korva
