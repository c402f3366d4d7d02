// The questions of the status report and the program's main flow.
#include "ar.h"
#include "base/text.h"
#include "runtime/date_entry.h"
#include "runtime/editor.h"
#include "runtime/selection.h"
#include "status.h"

namespace korva::status {

namespace {

// Signed result, so that 80 - length(text) can go below zero and be caught by std::max; an
// unsigned size would wrap round.
int length(const std::string& s) {
  return static_cast<int>(s.size());
}

// The width and, when a wide report is displayed, the note that it reads less well.
void showWidth(Frame& frame, const ReportOutput& out) {
  const int width = reportWidth(frame.context());
  frame.writeAt(1030, "REPORT WIDTH: " + std::to_string(width));
  constexpr const char* kLine1 =
      "Because this report is more than 80 columns wide, it will not be as";
  constexpr const char* kLine2 = "readable when it is displayed on the screen.";
  if (out.displayed() && width > 80) {
    frame.writeHighlightAt(1200, "NOTE:");
    frame.writeAt(1306, kLine1);
    frame.writeAt(1406, kLine2);
  } else {
    // The user can step back and choose another destination without the screen being cleared, so a
    // note from the earlier choice is overwritten with blanks of the same lengths.
    frame.writeAt(1200, blanks(5));
    frame.writeAt(1306, blanks(std::string_view(kLine1).size()));
    frame.writeAt(1406, blanks(std::string_view(kLine2).size()));
  }
}

// In the order asked; stepping back from a question leads to the one before it.
enum class Step { Destination, ReportDate, Form, Role, First, Last, Ok };

}  // namespace

StatusAnswers::StatusAnswers(const MenuContext& context)
    : reportDate(splitDate(context.todayDate)), lastTimekeeper(context.highestTimekeeper) {}

// Each aging boundary adds 11 columns to a base of 77: boundaries 30, 60, 90 give 77 + 33 = 110.
// Only a report with no boundary set stays within 80 columns.
int reportWidth(const MenuContext& context) {
  return 77 + 11 * agingPeriodCount(context.agingDays);
}

void askStatusQuestions(Frame& frame, StatusState& state) {
  StatusAnswers& a = state.answers;
  const std::string& label = frame.context().timekeeperLabel;
  const int highest = frame.context().highestTimekeeper;
  frame.clearScreen();
  drawTitleBox(frame, "< " + label + " STATUS REPORT >", 100);
  Step step = Step::Destination;
  for (;;) {
    switch (step) {
      case Step::Destination:
        if (state.output.askDestination(400, true, false) == Flow::Escape) frame.returnToMenu();
        showWidth(frame, state.output);
        step = Step::ReportDate;
        break;
      case Step::ReportDate:
        frame.writeAt(600, "REPORT DATE:");
        if (enterDate(frame, 614, a.reportDate) == Flow::Back) {
          step = Step::Destination;
          break;
        }
        state.output.reportDate = a.reportDate.shown();
        step = Step::Form;
        break;
      case Step::Form:
        step = askLetter(frame, 640, "DETAIL OR SUMMARY REPORT? (D,S):", 0, a.form, "DS", false,
                         673) == Flow::Back
                   ? Step::ReportDate
                   : Step::Role;
        break;
      case Step::Role: {
        const std::string text = "PRIMARY, SECONDARY, OR ORIGINATING " + label + "? (P/S/O):";
        step = askLetter(frame, 800, text, blanksToRowEnd(800, text), a.role, "PSO", false,
                         846 + length(label)) == Flow::Back
                   ? Step::Form
                   : Step::First;
        break;
      }
      case Step::First: {
        const std::string role = kindWordOf(a.role);
        const std::string text = "BEGINNING " + role + label + ":";
        step =
            askWholeNumber(frame, 800, text, 812 + length(label) + length(role),
                           blanksToRowEnd(800, text), a.firstTimekeeper, 1, highest) == Flow::Back
                ? Step::Role
                : Step::Last;
        break;
      }
      case Step::Last: {
        const std::string role = kindWordOf(a.role);
        if (a.lastTimekeeper < a.firstTimekeeper) a.lastTimekeeper = a.firstTimekeeper;
        step = askWholeNumber(frame, 840, "ENDING " + role + label + ":",
                              849 + length(label) + length(role), 0, a.lastTimekeeper,
                              a.firstTimekeeper, highest) == Flow::Back
                   ? Step::First
                   : Step::Ok;
        break;
      }
      case Step::Ok: {
        std::string ok = "Y";
        const Flow f = askLetter(frame, 1000, "OK? (Y/N):", 0, ok, "YN", true, 1011);
        if (f == Flow::Escape) frame.returnToMenu();
        if (f == Flow::Back) {
          step = Step::Last;
          break;
        }
        if (ok == "Y") return;
        step = Step::Destination;
        break;
      }
    }
  }
}

// The loop has no exit of its own; the program ends through returnToMenu. The state lives outside
// the loop, so a further report starts from the previous answers.
void vxemstat(Frame& frame) {
  StatusState state(frame);
  const std::string& label = frame.context().timekeeperLabel;
  for (;;) {
    askStatusQuestions(frame, state);
    const bool finished = printStatusReport(frame, state);
    // Waits before clearScreen below wipes the displayed report.
    if (finished && state.output.displayed() && state.output.destination != "P") {
      frame.newLine();
      frame.setHighlight();
      frame.write("DEPRESS ANY KEY TO CONTINUE");
      frame.setNormal();
      frame.waitAnyKey();
      if (frame.escape) frame.returnToMenu();
    }
    frame.clearScreen();
    std::string again = "N";
    Flow f;
    // There is no earlier question to step back to here, so Back asks this one again.
    do {
      f = askLetter(frame, 1800, "PRINT ANOTHER " + label + " STATUS REPORT? (Y/N):", 0, again,
                    "YN", false, 1837 + length(label));
    } while (f == Flow::Back);
    if (again != "Y") frame.returnToMenu();
  }
}

}  // namespace korva::status
