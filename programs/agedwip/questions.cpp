// The questions of the report as a small state machine over its steps: a step
// answered moves on, a step backed out of goes to the question the user actually
// came from (which depends on the earlier answers).
#include <algorithm>

#include "agedwip.h"
#include "base/text.h"
#include "runtime/date_entry.h"
#include "runtime/editor.h"

namespace korva::agedwip {

WipState::WipState(Frame& frame) : output(frame), selection(frame.context()) {
  std::string today = frame.context().todayDate;
  if (today.size() != 6) today = systemDateMMDDYY();
  reportDate = splitDate(today);
  cutOffDate = reportDate;
  output.reportDate = reportDate.shown();
  selection.subtotalByClient = "N";
  lastCategory = std::max(1, frame.context().highestCategory);
}

namespace {

enum class Step {
  Destination,
  ReportDate,
  CutOff,
  TotalsOnly,
  SubtotalBy,
  SubtotalsOnly,
  FeesOrCosts,
  CostTypes,
  Kind,
  FirstTimekeeper,
  LastTimekeeper,
  TimekeeperOrder,
  ClientOrder,
  FirstName,
  LastName,
  FirstClient,
  LastClient,
  FirstCategory,
  LastCategory,
  Frequency,
  Progress,
  Ok,
  Done,
};

int length(const std::string& s) { return static_cast<int>(s.size()); }

Step lastTotalsStep(const SelectionAnswers& a) {
  if (a.totalsOnly == "Y") return Step::TotalsOnly;
  if (a.subtotalByClient == "N") return Step::SubtotalBy;
  return Step::SubtotalsOnly;
}

Flow askDate(Frame& frame, int code, const char* text, int fieldCode, DateParts& date) {
  frame.setNormal();
  frame.writeAt(code, text);
  return enterDate(frame, fieldCode, date);
}

Flow askCategory(Frame& frame, int code, const char* text, int& value, int lowest) {
  const int fieldCode = code + static_cast<int>(std::string_view(text).size()) + 1;
  return askWholeNumber(frame, code, text, fieldCode, 10, value, lowest,
                        std::max(1, frame.context().highestCategory));
}

Flow askKind(Frame& frame, WipState& state) {
  SelectionAnswers& a = state.selection;
  const bool withWorking = state.feesIncluded();
  // Costs only cannot run per working timekeeper: propose the primary one instead.
  if (!withWorking && a.timekeeperKind == "W") a.timekeeperKind = "P";
  const int label = length(frame.context().timekeeperLabel);
  const int promptLength = withWorking ? 55 + label : 44 + label;
  return askTimekeeperKind(frame, a, withWorking, std::max(0, 78 - promptLength));
}

Flow askProgress(Frame& frame, WipState& state) {
  const std::string& label = frame.context().clientLabel;
  return askLetter(frame, 1600,
                   "PRINT PROGRESS FEE " + label + "S, NORMAL " + label + "S, OR BOTH? (P/N/B): ",
                   0, state.progressChoice, "PNB");
}

}  // namespace

void askAgedWip(Frame& frame, WipState& state) {
  SelectionAnswers& a = state.selection;
  frame.clearScreen();
  drawTitleBox(frame, "< AGED WORK-IN-PROCESS REPORT >", 100);
  Step step = Step::Destination;
  while (step != Step::Done) {
    switch (step) {
      case Step::Destination: {
        const Flow f = state.output.askDestination(400, true, false);
        if (f == Flow::Escape) frame.returnToMenu();
        step = f == Flow::Next ? Step::ReportDate : Step::Destination;
        break;
      }
      case Step::ReportDate:
        if (askDate(frame, 500, "REPORT DATE:", 513, state.reportDate) == Flow::Back) {
          step = Step::Destination;
        } else {
          state.output.reportDate = state.reportDate.shown();
          step = Step::CutOff;
        }
        break;
      case Step::CutOff:
        step = askDate(frame, 540, "TRANSACTION CUT-OFF DATE: ", 566, state.cutOffDate) ==
                       Flow::Back
                   ? Step::ReportDate
                   : Step::TotalsOnly;
        break;
      case Step::TotalsOnly:
        if (askTotalsOnly(frame, a) == Flow::Back)
          step = Step::CutOff;
        else
          step = a.totalsOnly == "Y" ? Step::FeesOrCosts : Step::SubtotalBy;
        break;
      case Step::SubtotalBy:
        if (askSubtotalByClient(frame, a) == Flow::Back)
          step = Step::TotalsOnly;
        else
          step = a.subtotalByClient == "N" ? Step::FeesOrCosts : Step::SubtotalsOnly;
        break;
      case Step::SubtotalsOnly:
        step = askSubtotalsOnly(frame, a) == Flow::Back ? Step::SubtotalBy : Step::FeesOrCosts;
        break;
      case Step::FeesOrCosts:
        if (askLetter(frame, 800, "FEES, COSTS, OR BOTH? (F/C/B): ", 0, state.feesOrCosts, "FCB",
                      false, 831) == Flow::Back) {
          step = lastTotalsStep(a);
        } else if (state.feesOrCosts == "C") {
          step = Step::CostTypes;
        } else {
          state.costTypes = "B";
          frame.writeAt(840, blanks(38));
          step = Step::Kind;
        }
        break;
      case Step::CostTypes:
        step = askLetter(frame, 840, "EXPENSES, ADVANCES OR BOTH? (E/A/B): ", 0, state.costTypes,
                         "EAB", false, 877) == Flow::Back
                   ? Step::FeesOrCosts
                   : Step::Kind;
        break;
      case Step::Kind:
        if (askKind(frame, state) == Flow::Back)
          step = state.feesOrCosts == "C" ? Step::CostTypes : Step::FeesOrCosts;
        else
          step = Step::FirstTimekeeper;
        break;
      case Step::FirstTimekeeper:
        step = askFirstTimekeeper(frame, a) == Flow::Back ? Step::Kind : Step::LastTimekeeper;
        break;
      case Step::LastTimekeeper:
        if (askLastTimekeeper(frame, a) == Flow::Back) {
          step = Step::FirstTimekeeper;
        } else if (a.timekeeperKind == "W") {
          skipTimekeeperOrder(frame, a);
          step = Step::ClientOrder;
        } else {
          step = Step::TimekeeperOrder;
        }
        break;
      case Step::TimekeeperOrder:
        step = askTimekeeperOrder(frame, a) == Flow::Back ? Step::LastTimekeeper
                                                          : Step::ClientOrder;
        break;
      case Step::ClientOrder:
        if (askClientOrder(frame, a) == Flow::Back) {
          step = a.timekeeperKind == "W" ? Step::LastTimekeeper : Step::TimekeeperOrder;
        } else if (a.clientOrder == "A") {
          frame.writeAt(1200, blanks(78));  // the number range is not asked
          step = Step::FirstName;
        } else {
          step = Step::FirstClient;
        }
        break;
      case Step::FirstName:
        step = askFirstName(frame, a) == Flow::Back ? Step::ClientOrder : Step::LastName;
        break;
      case Step::LastName:
        step = askLastName(frame, a) == Flow::Back ? Step::FirstName : Step::FirstCategory;
        break;
      case Step::FirstClient:
        step = askFirstClient(frame, a) == Flow::Back ? Step::ClientOrder : Step::LastClient;
        break;
      case Step::LastClient:
        step = askLastClient(frame, a) == Flow::Back ? Step::FirstClient : Step::FirstCategory;
        break;
      case Step::FirstCategory:
        if (askCategory(frame, 1300, "BEGINNING CATEGORY:", state.firstCategory, 1) ==
            Flow::Back) {
          step = a.clientOrder == "A" ? Step::LastName : Step::LastClient;
        } else {
          if (state.lastCategory < state.firstCategory) state.lastCategory = state.firstCategory;
          step = Step::LastCategory;
        }
        break;
      case Step::LastCategory:
        step = askCategory(frame, 1340, "ENDING CATEGORY:", state.lastCategory,
                           state.firstCategory) == Flow::Back
                   ? Step::FirstCategory
                   : Step::Frequency;
        break;
      case Step::Frequency:
        step = askFrequency(frame, a, 1400) == Flow::Back ? Step::LastCategory : Step::Progress;
        break;
      case Step::Progress:
        step = askProgress(frame, state) == Flow::Back ? Step::Frequency : Step::Ok;
        break;
      case Step::Ok: {
        bool confirmed = false;
        const Flow f = askOk(frame, confirmed);
        if (f == Flow::Escape) frame.returnToMenu();
        if (f == Flow::Back)
          step = Step::Progress;
        else
          step = confirmed ? Step::Done : Step::Destination;
        break;
      }
      case Step::Done:
        break;
    }
  }
}

}  // namespace korva::agedwip
