/*
 * Wires the selection questions into a QuestionSteps table in which each entry has an ask
 * function, a next target and a back target. The constructor only registers the steps; nothing is
 * asked until run() starts at the destination. Answers land in state_.selection, and the branching
 * targets read them when the step is left, so a changed answer redirects the path both forwards
 * and backwards. Two members carry results between steps: wideAsked_ links the wide-columns step
 * to the way back from the final question, and confirmed_ decides whether that question ends the
 * run.
 */
#include "report/selection_questions.h"

#include "runtime/selection.h"

namespace korva {

using namespace question;

// The step functions keep references to the caller's frame and state, and some also keep `this`.
// Both objects must therefore outlive this one, and a copied or moved instance would leave its
// steps pointing at the old object.
SelectionQuestions::SelectionQuestions(Frame& frame, ReportState& state, SelectionLayout layout)
    : frame_(frame), state_(state), layout_(std::move(layout)) {
  SelectionAnswers& a = state_.selection;
  Frame& f = frame_;
  // Captured by value in the lambdas below, because this local is gone once the constructor
  // returns while the steps run later.
  const std::string afterTotals = layout_.afterTotals;
  steps_.set(kDestination, {[this] { return state_.output.askDestination(400, true, false); },
                            to(kReportDate), to(kDestination)});
  steps_.set(kReportDate,
             {[this] { return askReportDate(frame_, state_); }, to(kTotalsOnly), to(kDestination)});
  // "Y" leaves nothing to subtotal, so both subtotal questions are passed over. With the default
  // layout the path goes from here straight to the role question.
  steps_.set(kTotalsOnly, {[&f, &a] { return askTotalsOnly(f, a); },
                           [&a, afterTotals] {
                             return a.totalsOnly == "Y" ? afterTotals : std::string(kSubtotalBy);
                           },
                           to(kReportDate)});
  steps_.set(kSubtotalBy, {[&f, &a] { return askSubtotalByClient(f, a); },
                           [&a, afterTotals] {
                             return a.subtotalByClient == "N" ? afterTotals
                                                              : std::string(kSubtotalsOnly);
                           },
                           to(kTotalsOnly)});
  steps_.set(kSubtotalsOnly,
             {[&f, &a] { return askSubtotalsOnly(f, a); }, to(afterTotals), to(kSubtotalBy)});
  // The back target is worked out at run time, since one to three totals questions may have come
  // before this one.
  steps_.set(kRole, {[this, &f, &a] {
                       return askTimekeeperKind(f, a, layout_.roleWithWorking, layout_.roleBlanks);
                     },
                     to(kFirstTimekeeper), [this] { return lastTotalsQuestion(); }});
  steps_.set(kFirstTimekeeper,
             {[&f, &a] { return askFirstTimekeeper(f, a); }, to(kLastTimekeeper), to(kRole)});
  steps_.set(kLastTimekeeper, {[&f, &a] { return askLastTimekeeper(f, a); }, to(kTimekeeperOrder),
                               to(kFirstTimekeeper)});
  steps_.set(kTimekeeperOrder, {[&f, &a] { return askTimekeeperOrder(f, a); }, to(kClientOrder),
                                to(kLastTimekeeper)});
  steps_.set(kClientOrder,
             {[&f, &a] { return askClientOrder(f, a); },
              [&a] { return std::string(a.clientOrder == "A" ? kFirstName : kFirstClient); },
              to(kTimekeeperOrder)});
  steps_.set(kFirstName,
             {[&f, &a] { return askFirstName(f, a); }, to(kLastName), to(kClientOrder)});
  steps_.set(kLastName, {[&f, &a] { return askLastName(f, a); }, to(kFirstClient), to(kFirstName)});
  // Mirrors the branch after the client order: with "A" the two name questions lie between, so
  // backing out reaches the last name rather than the order.
  steps_.set(kFirstClient,
             {[&f, &a] { return askFirstClient(f, a); }, to(kLastClient),
              [&a] { return std::string(a.clientOrder == "A" ? kLastName : kClientOrder); }});
  steps_.set(kLastClient,
             {[&f, &a] { return askLastClient(f, a); }, to(kFrequency), to(kFirstClient)});
  steps_.set(kFrequency, {[this, &f, &a] { return askFrequency(f, a, layout_.frequencyCode); },
                          to(layout_.afterFrequency), to(kLastClient)});
  steps_.set(kWideColumns, {[this, &f, &a] {
                              // Decided afresh on each visit, because the destination or the
                              // totals answer may have changed since. When the question is
                              // skipped, the step still returns Flow::Next and passes straight on
                              // to the final question.
                              wideAsked_ = wideColumnsAsked(state_.output, a);
                              if (wideAsked_) return askWideColumns(f, a, layout_.wideCode);
                              skipWideColumns(f, a, layout_.wideCode, layout_.wideBlanks);
                              return Flow::Next;
                            },
                            to(kOk), to(layout_.beforeWide)});
  steps_.set(kOk, {[this, &f] { return askOk(f, confirmed_); },
                   [this] {
                     // An unconfirmed answer goes round again from the destination instead of
                     // ending the run.
                     return confirmed_ ? std::string(QuestionSteps::kDone)
                                       : std::string(kDestination);
                   },
                   [this] { return wideAsked_ ? std::string(kWideColumns) : layout_.beforeWide; }});
}

// Checks the answers in the order they are asked, as an early exit leaves later answers unasked.
// With totalsOnly "Y" the value of subtotalByClient says nothing about this pass.
std::string SelectionQuestions::lastTotalsQuestion() const {
  const SelectionAnswers& a = state_.selection;
  if (a.totalsOnly == "Y") return std::string(kTotalsOnly);
  if (a.subtotalByClient == "N") return std::string(kSubtotalBy);
  return std::string(kSubtotalsOnly);
}

}  // namespace korva
