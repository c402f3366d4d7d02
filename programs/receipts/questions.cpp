// The questions of both reports: the shared selection steps with the report's own
// steps added (the date range of the cash receipts report; the cut-off date and the
// billed choice of the write-up/write-down report) and the targets that differ.
#include <algorithm>

#include "base/text.h"
#include "receipts.h"
#include "report/selection_questions.h"
#include "runtime/date_entry.h"
#include "runtime/editor.h"

namespace korva::receipts {

using namespace question;

namespace {

// These strings are the keys of the steps. Both reports use the ending-date pair: the
// write-up/write-down report asks its cut-off date under it.
constexpr std::string_view kUseBeginDate = "beginning date?";
constexpr std::string_view kBeginDate = "beginning date";
constexpr std::string_view kUseEndDate = "ending date?";
constexpr std::string_view kEndDate = "ending date";
constexpr std::string_view kBilled = "billed";

std::string either(bool first, std::string_view a, std::string_view b) {
  return std::string(first ? a : b);
}

}  // namespace

void askCashReceipts(Frame& frame, ReceiptsState& state) {
  SelectionAnswers& a = state.selection;
  frame.clearScreen();
  drawTitleBox(frame, "< CASH RECEIPTS REPORT >", 100);
  SelectionQuestions questions(frame, state, {.afterTotals = std::string(kUseBeginDate)});
  QuestionSteps& steps = questions.steps();
  // Each step holds what asks it, the step after it and the step to go back to. The lambdas refer
  // to locals of this function, so they must not be kept beyond it.
  steps.set(kUseBeginDate, {[&] { return askUseBeginDate(frame, a); },
                            [&] { return either(a.useBeginDate == "Y", kBeginDate, kUseEndDate); },
                            [&] { return questions.lastTotalsQuestion(); }});
  steps.set(kBeginDate,
            {[&] { return askBeginDate(frame, a); }, to(kUseEndDate), to(kUseBeginDate)});
  // A "Y" to the beginning date leads through kBeginDate, so going back from here returns to that
  // date; otherwise it returns to the yes/no question.
  steps.set(kUseEndDate,
            {[&] { return askUseEndDate(frame, a); },
             [&] { return either(a.useEndDate == "Y", kEndDate, kRole); },
             [&] { return either(a.useBeginDate == "Y", kBeginDate, kUseBeginDate); }});
  steps.set(kEndDate, {[&] { return askEndDate(frame, a); }, to(kRole), to(kUseEndDate)});
  // The role step is one of the shared ones; only its way back changes, to whichever date step
  // came last.
  steps.setBack(kRole, [&] { return either(a.useEndDate == "Y", kEndDate, kUseEndDate); });
  questions.run();
}

namespace {

Flow askUseCutOff(Frame& frame, SelectionAnswers& a) {
  return askLetter(frame, 800, "CUT-OFF DATE? (Y/N): ", 10, a.useEndDate, "YN", false, 821);
}

Flow askCutOff(Frame& frame, SelectionAnswers& a) {
  frame.writeAt(800, "CUT-OFF DATE: " + blanks(10));
  // The label is 14 characters long, so entry starts at 800 + 14 = 814; the ten blanks reach 823
  // and wipe the Y/N answer at 821.
  return enterDate(frame, 814, a.endDate);
}

Flow askBilled(Frame& frame, std::string& billed) {
  return askLetter(frame, 1600, "BILLED, UNBILLED OR ALL? (B/U/A): ", 0, billed, "BUA", false,
                   1634);
}

}  // namespace

void askWriteUpDown(Frame& frame, ReceiptsState& state) {
  SelectionAnswers& a = state.selection;
  // Each round starts with wide columns as the default, whatever was answered for the preceding
  // report.
  a.wideColumns = "Y";
  frame.clearScreen();
  drawTitleBox(frame, "< WRITE-UP/WRITE-DOWN REPORT >", 100);
  // Blanks after the role question up to column 78.
  const int roleBlanks =
      std::max(0, 78 - static_cast<int>(55 + frame.context().timekeeperLabel.size()));
  // A timekeeper label of 10 characters gives roleBlanks 78 - 65 = 13; from 23 characters on it is
  // 0. The billed question is named twice to place it after the frequency and before the
  // wide-column question.
  SelectionQuestions questions(frame, state,
                               {.afterTotals = std::string(kUseEndDate),
                                .roleWithWorking = true,
                                .roleBlanks = roleBlanks,
                                .afterFrequency = std::string(kBilled),
                                .wideCode = 1640,
                                .wideBlanks = 38,
                                .beforeWide = std::string(kBilled)});
  QuestionSteps& steps = questions.steps();
  steps.set(kUseEndDate, {[&] { return askUseCutOff(frame, a); },
                          [&] { return either(a.useEndDate == "Y", kEndDate, kRole); },
                          [&] { return questions.lastTotalsQuestion(); }});
  steps.set(kEndDate, {[&] { return askCutOff(frame, a); }, to(kRole), to(kUseEndDate)});
  steps.setBack(kRole, [&] { return either(a.useEndDate == "Y", kEndDate, kUseEndDate); });
  // By working timekeeper the report always runs per timekeeper: the order question
  // is not asked.
  steps.setNext(kLastTimekeeper, [&] {
    if (a.timekeeperKind != "W") return std::string(kTimekeeperOrder);
    skipTimekeeperOrder(frame, a);
    return std::string(kClientOrder);
  });
  // Mirrors the skip above: with "W", going back from the client order passes over the timekeeper
  // order question as well.
  steps.setBack(kClientOrder,
                [&] { return either(a.timekeeperKind == "W", kLastTimekeeper, kTimekeeperOrder); });
  // The billed answer lives in ReceiptsState itself, not among the shared selection answers.
  steps.set(kBilled, {[&] { return askBilled(frame, state.billedChoice); }, to(kWideColumns),
                      to(kFrequency)});
  questions.run();
}

}  // namespace korva::receipts
