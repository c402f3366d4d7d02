// The questions of the report: the shared selection steps with the report's own
// (cut-off date, fees or costs, expenses or advances, categories, progress billing)
// and the targets that differ. In alphabetical order only the name range is asked, in
// numeric order only the number range; no 132-column question.
#include <algorithm>

#include "agedwip.h"
#include "base/text.h"
#include "report/selection_questions.h"
#include "runtime/date_entry.h"
#include "runtime/editor.h"
#include "runtime/selection.h"

namespace korva::agedwip {

using namespace question;

// Sets the first defaults of the aged report's answers and wires its questions into the shared
// selection steps. Each step asks, then names the step that follows or the one to go back to, so
// the path depends on earlier answers. The answers live in WipState, which outlasts one report, so
// a changed answer is what the next report proposes.
WipState::WipState(Frame& frame) : ReportState(frame) {
  // Copied once: a report date entered later does not move the proposed cut-off date.
  cutOffDate = reportDate;
  selection.subtotalByClient = "N";
  // A highest category of 0 still gives the range 1 to 1.
  lastCategory = std::max(1, frame.context().highestCategory);
}

namespace {

// Steps are linked by these texts, so each must differ from the others and from the shared step
// names.
constexpr std::string_view kCutOff = "cut-off date";
constexpr std::string_view kFeesOrCosts = "fees or costs";
constexpr std::string_view kCostTypes = "expenses or advances";
constexpr std::string_view kFirstCategory = "first category";
constexpr std::string_view kLastCategory = "last category";
constexpr std::string_view kProgress = "progress";

std::string either(bool first, std::string_view a, std::string_view b) {
  return std::string(first ? a : b);
}

// The field starts one position after the prompt: "BEGINNING CATEGORY:" has 19 characters, so code
// 1300 puts it at 1320.
Flow askCategory(Frame& frame, int code, std::string_view text, int& value, int lowest) {
  const int fieldCode = code + static_cast<int>(text.size()) + 1;
  return askWholeNumber(frame, code, std::string(text), fieldCode, 10, value, lowest,
                        std::max(1, frame.context().highestCategory));
}

// The role question offers "W" only when fees are reported.
Flow askRole(Frame& frame, WipState& state) {
  SelectionAnswers& a = state.selection;
  const bool withWorking = state.feesIncluded();
  // Costs only cannot run per working timekeeper: propose the primary one instead.
  if (!withWorking && a.timekeeperKind == "W") a.timekeeperKind = "P";
  const int label = static_cast<int>(frame.context().timekeeperLabel.size());
  // With a label of 9 letters the prompt takes 64 of the 78 positions and leaves 14, or 53 and 25
  // without the "W" choice. A label too long for the line leaves 0, not a negative width.
  const int promptLength = withWorking ? 55 + label : 44 + label;
  return askTimekeeperKind(frame, a, withWorking, std::max(0, 78 - promptLength));
}

}  // namespace

// The shared steps are set up first, then replaced or relinked one by one, and run last. Where a
// step is put between two shared ones, both its neighbours' links must lead to it, or going back
// would take another path than going forward.
void askAgedWip(Frame& frame, WipState& state) {
  SelectionAnswers& a = state.selection;
  frame.clearScreen();
  drawTitleBox(frame, "< AGED WORK-IN-PROCESS REPORT >", 100);
  SelectionQuestions questions(frame, state,
                               {.afterTotals = std::string(kFeesOrCosts),
                                .afterFrequency = std::string(kProgress),
                                .beforeWide = std::string(kProgress)});
  QuestionSteps& steps = questions.steps();
  // The destination line keeps "< PREPARE THE PRINTER >".
  steps.set(kReportDate, {[&] { return askReportDate(frame, state, 500, false); }, to(kCutOff),
                          to(kDestination)});
  steps.set(kCutOff, {[&] {
                        frame.setNormal();
                        frame.writeAt(540, "TRANSACTION CUT-OFF DATE: ");
                        return enterDate(frame, 566, state.cutOffDate);
                      },
                      to(kTotalsOnly), to(kReportDate)});
  // Going back from the totals question passes the cut-off date again, as going forward does.
  steps.setBack(kTotalsOnly, to(kCutOff));
  steps.set(kFeesOrCosts, {[&] {
                             return askLetter(frame, 800, "FEES, COSTS, OR BOTH? (F/C/B): ", 0,
                                              state.feesOrCosts, "FCB", false, 831);
                           },
                           [&] {
                             if (state.feesOrCosts == "C") return std::string(kCostTypes);
                             // Only "C" asks for the cost types. For "F" and "B" an "E" or "A"
                             // left from an earlier pass would otherwise still narrow the costs.
                             state.costTypes = "B";
                             // The 38 blanks cover the cost type question: its 37 characters from
                             // 840 and the answer at 877.
                             frame.writeAt(840, blanks(38));
                             return std::string(kRole);
                           },
                           [&] { return questions.lastTotalsQuestion(); }});
  steps.set(kCostTypes, {[&] {
                           return askLetter(frame, 840, "EXPENSES, ADVANCES OR BOTH? (E/A/B): ", 0,
                                            state.costTypes, "EAB", false, 877);
                         },
                         to(kRole), to(kFeesOrCosts)});
  // Answering "W" here makes costsIncluded() false, so "B" for fees or costs then reports fees
  // alone.
  steps.set(kRole, {[&] { return askRole(frame, state); }, to(kFirstTimekeeper),
                    [&] { return either(state.feesOrCosts == "C", kCostTypes, kFeesOrCosts); }});
  // By working timekeeper the report always runs per timekeeper.
  steps.setNext(kLastTimekeeper, [&] {
    if (a.timekeeperKind != "W") return std::string(kTimekeeperOrder);
    skipTimekeeperOrder(frame, a);
    return std::string(kClientOrder);
  });
  steps.setNext(kClientOrder, [&] {
    if (a.clientOrder != "A") return std::string(kFirstClient);
    frame.writeAt(1200, blanks(78));  // the number range is not asked
    return std::string(kFirstName);
  });
  // Mirrors the skip above: by working timekeeper the order question was not asked, so going back
  // must pass over it too.
  steps.setBack(kClientOrder,
                [&] { return either(a.timekeeperKind == "W", kLastTimekeeper, kTimekeeperOrder); });
  // The name range and the number range meet again at the categories.
  steps.setNext(kLastName, to(kFirstCategory));
  steps.setNext(kLastClient, to(kFirstCategory));
  steps.set(
      kFirstCategory,
      {[&] {
         const Flow f = askCategory(frame, 1300, "BEGINNING CATEGORY:", state.firstCategory, 1);
         // The first category is the lowest answer allowed for the last: with a range of 1 to 3,
         // entering 5 here raises the last to 5, so its default stays valid.
         if (state.lastCategory < state.firstCategory) state.lastCategory = state.firstCategory;
         return f;
       },
       to(kLastCategory), [&] { return either(a.clientOrder == "A", kLastName, kLastClient); }});
  steps.set(kLastCategory, {[&] {
                              return askCategory(frame, 1340,
                                                 "ENDING CATEGORY:", state.lastCategory,
                                                 state.firstCategory);
                            },
                            to(kFrequency), to(kFirstCategory)});
  steps.setBack(kFrequency, to(kLastCategory));
  steps.set(kProgress, {[&] {
                          const std::string& label = frame.context().clientLabel;
                          // The label is made plural by adding "S": "CLIENT" is asked as
                          // "CLIENTS".
                          return askLetter(frame, 1600,
                                           "PRINT PROGRESS FEE " + label + "S, NORMAL " + label +
                                               "S, OR BOTH? (P/N/B): ",
                                           0, state.progressChoice, "PNB");
                        },
                        to(kOk), to(kFrequency)});
  questions.run();
}

}  // namespace korva::agedwip
