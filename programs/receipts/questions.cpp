// The question sequences of both reports. Each is a small state machine over its
// steps: a step answered moves on, a step backed out of goes to the step the user
// actually came from (which depends on the earlier answers).
#include <algorithm>

#include "runtime/date_entry.h"
#include "runtime/editor.h"
#include "receipts.h"
#include "base/text.h"

namespace korva::receipts {

namespace {

enum class Step {
  Destination,
  ReportDate,
  TotalsOnly,
  SubtotalBy,
  SubtotalsOnly,
  UseBeginDate,   // cash receipts
  BeginDate,
  UseEndDate,     // the cut-off date in the write-up/write-down report
  EndDate,
  Kind,
  FirstTimekeeper,
  LastTimekeeper,
  TimekeeperOrder,
  ClientOrder,
  FirstName,
  LastName,
  FirstClient,
  LastClient,
  Frequency,
  Billed,         // write-up/write-down
  WideColumns,
  Ok,
  Done,
};

// The last question of the totals group that was asked.
Step lastTotalsStep(const SelectionAnswers& a) {
  if (a.totalsOnly == "Y") return Step::TotalsOnly;
  if (a.subtotalByClient == "N") return Step::SubtotalBy;
  return Step::SubtotalsOnly;
}

// Steps the two reports share, with the same targets; the caller handles the rest.
// Returns the step to go to.
Step commonStep(Frame& frame, ReceiptsState& state, Step step, Step afterTotals) {
  SelectionAnswers& a = state.selection;
  switch (step) {
    case Step::Destination: {
      Flow f = state.output.askDestination(400, true, false);
      if (f == Flow::Escape) frame.returnToMenu();
      return f == Flow::Next ? Step::ReportDate : Step::Destination;
    }
    case Step::ReportDate:
      return askReportDate(frame, state) == Flow::Back ? Step::Destination : Step::TotalsOnly;
    case Step::TotalsOnly:
      if (askTotalsOnly(frame, a) == Flow::Back) return Step::ReportDate;
      return a.totalsOnly == "Y" ? afterTotals : Step::SubtotalBy;
    case Step::SubtotalBy:
      if (askSubtotalByClient(frame, a) == Flow::Back) return Step::TotalsOnly;
      return a.subtotalByClient == "N" ? afterTotals : Step::SubtotalsOnly;
    case Step::SubtotalsOnly:
      return askSubtotalsOnly(frame, a) == Flow::Back ? Step::SubtotalBy : afterTotals;
    case Step::FirstTimekeeper:
      return askFirstTimekeeper(frame, a) == Flow::Back ? Step::Kind : Step::LastTimekeeper;
    case Step::FirstName:
      return askFirstName(frame, a) == Flow::Back ? Step::ClientOrder : Step::LastName;
    case Step::LastName:
      return askLastName(frame, a) == Flow::Back ? Step::FirstName : Step::FirstClient;
    case Step::FirstClient:
      if (askFirstClient(frame, a) == Flow::Back)
        return a.clientOrder == "A" ? Step::LastName : Step::ClientOrder;
      return Step::LastClient;
    case Step::LastClient:
      return askLastClient(frame, a) == Flow::Back ? Step::FirstClient : Step::Frequency;
    default:
      return Step::Done;
  }
}

Step clientOrderStep(Frame& frame, SelectionAnswers& a, Step back) {
  if (askClientOrder(frame, a) == Flow::Back) return back;
  return a.clientOrder == "A" ? Step::FirstName : Step::FirstClient;
}

}  // namespace

void askCashReceipts(Frame& frame, ReceiptsState& state) {
  SelectionAnswers& a = state.selection;
  frame.clearScreen();
  drawTitleBox(frame, "< CASH RECEIPTS REPORT >", 100);
  Step step = Step::Destination;
  bool wideAsked = false;
  while (step != Step::Done) {
    switch (step) {
      case Step::UseBeginDate:
        if (askUseBeginDate(frame, a) == Flow::Back)
          step = lastTotalsStep(a);
        else
          step = a.useBeginDate == "Y" ? Step::BeginDate : Step::UseEndDate;
        break;
      case Step::BeginDate:
        step = askBeginDate(frame, a) == Flow::Back ? Step::UseBeginDate : Step::UseEndDate;
        break;
      case Step::UseEndDate:
        if (askUseEndDate(frame, a) == Flow::Back)
          step = a.useBeginDate == "Y" ? Step::BeginDate : Step::UseBeginDate;
        else
          step = a.useEndDate == "Y" ? Step::EndDate : Step::Kind;
        break;
      case Step::EndDate:
        step = askEndDate(frame, a) == Flow::Back ? Step::UseEndDate : Step::Kind;
        break;
      case Step::Kind:
        if (askTimekeeperKind(frame, a, false) == Flow::Back)
          step = a.useEndDate == "Y" ? Step::EndDate : Step::UseEndDate;
        else
          step = Step::FirstTimekeeper;
        break;
      case Step::LastTimekeeper:
        step = askLastTimekeeper(frame, a) == Flow::Back ? Step::FirstTimekeeper
                                                         : Step::TimekeeperOrder;
        break;
      case Step::TimekeeperOrder:
        step = askTimekeeperOrder(frame, a) == Flow::Back ? Step::LastTimekeeper
                                                          : Step::ClientOrder;
        break;
      case Step::ClientOrder:
        step = clientOrderStep(frame, a, Step::TimekeeperOrder);
        break;
      case Step::Frequency:
        step = askFrequency(frame, a, 1400) == Flow::Back ? Step::LastClient : Step::WideColumns;
        break;
      case Step::WideColumns:
        wideAsked = wideColumnsAsked(state.output, a);
        if (!wideAsked) {
          skipWideColumns(frame, a, 1600, 40);
          step = Step::Ok;
        } else {
          step = askWideColumns(frame, a, 1600) == Flow::Back ? Step::LastClient : Step::Ok;
        }
        break;
      case Step::Ok: {
        bool confirmed = false;
        Flow f = askOk(frame, confirmed);
        if (f == Flow::Escape) frame.returnToMenu();
        if (f == Flow::Back)
          step = wideAsked ? Step::WideColumns : Step::LastClient;
        else
          step = confirmed ? Step::Done : Step::Destination;
        break;
      }
      default:
        step = commonStep(frame, state, step, Step::UseBeginDate);
        break;
    }
  }
}

namespace {

Flow askUseCutOff(Frame& frame, SelectionAnswers& a) {
  return askLetter(frame, 800, "CUT-OFF DATE? (Y/N): ", 10, a.useEndDate, "YN", false, 821);
}

Flow askCutOff(Frame& frame, SelectionAnswers& a) {
  frame.writeAt(800, "CUT-OFF DATE: " + blanks(10));
  return enterDate(frame, 814, a.endDate);
}

Flow askBilled(Frame& frame, std::string& billed) {
  return askLetter(frame, 1600, "BILLED, UNBILLED OR ALL? (B/U/A): ", 0, billed, "BUA", false,
                   1634);
}

}  // namespace

void askWriteUpDown(Frame& frame, ReceiptsState& state) {
  SelectionAnswers& a = state.selection;
  a.wideColumns = "Y";
  frame.clearScreen();
  drawTitleBox(frame, "< WRITE-UP/WRITE-DOWN REPORT >", 100);
  // Blanks after the role question up to column 78.
  const int kindBlanks =
      std::max(0, 78 - static_cast<int>(55 + frame.context().timekeeperLabel.size()));
  Step step = Step::Destination;
  bool wideAsked = false;
  while (step != Step::Done) {
    switch (step) {
      case Step::UseEndDate:
        if (askUseCutOff(frame, a) == Flow::Back)
          step = lastTotalsStep(a);
        else
          step = a.useEndDate == "Y" ? Step::EndDate : Step::Kind;
        break;
      case Step::EndDate:
        step = askCutOff(frame, a) == Flow::Back ? Step::UseEndDate : Step::Kind;
        break;
      case Step::Kind:
        if (askTimekeeperKind(frame, a, true, kindBlanks) == Flow::Back)
          step = a.useEndDate == "Y" ? Step::EndDate : Step::UseEndDate;
        else
          step = Step::FirstTimekeeper;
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
        step = clientOrderStep(frame, a,
                               a.timekeeperKind == "W" ? Step::LastTimekeeper
                                                       : Step::TimekeeperOrder);
        break;
      case Step::Frequency:
        step = askFrequency(frame, a, 1400) == Flow::Back ? Step::LastClient : Step::Billed;
        break;
      case Step::Billed:
        step = askBilled(frame, state.billedChoice) == Flow::Back ? Step::Frequency
                                                                  : Step::WideColumns;
        break;
      case Step::WideColumns:
        wideAsked = wideColumnsAsked(state.output, a);
        if (!wideAsked) {
          skipWideColumns(frame, a, 1640, 38);
          step = Step::Ok;
        } else {
          step = askWideColumns(frame, a, 1640) == Flow::Back ? Step::Billed : Step::Ok;
        }
        break;
      case Step::Ok: {
        bool confirmed = false;
        Flow f = askOk(frame, confirmed);
        if (f == Flow::Escape) frame.returnToMenu();
        if (f == Flow::Back)
          step = wideAsked ? Step::WideColumns : Step::Billed;
        else
          step = confirmed ? Step::Done : Step::Destination;
        break;
      }
      default:
        step = commonStep(frame, state, step, Step::UseEndDate);
        break;
    }
  }
}

}  // namespace korva::receipts
