// The selection questions of the client reports as one step sequence (runtime/
// question_steps.h) that each report extends with its own steps.
//
// The shared steps, in order, with where backing out leads:
//   destination        askDestination at 400 (escape: menu)
//   report date        at 500                                  back: destination
//   totals only        at 600                                  back: report date
//   subtotal by client at 700 (not asked after totals only)    back: totals only
//   subtotals only     at 740 (not asked without subtotals)    back: subtotal by client
//   -> layout.afterTotals (the report's own steps, back: lastTotalsQuestion())
//   role               at 900                                  back: set by the report
//   first timekeeper   at 900                                  back: role
//   last timekeeper    at 940                                  back: first timekeeper
//   timekeeper order   at 1040                                 back: last timekeeper
//   client order       at 1100                                 back: timekeeper order
//   first name, last name (alphabetical order only)            back: client order, first name
//   first client       at 1200     back: last name (alphabetical) or client order
//   last client        at 1240                                 back: first client
//   frequency          at layout.frequencyCode                 back: last client
//   -> layout.afterFrequency
//   wide columns       at layout.wideCode, only on paper without totals only
//                                                              back: layout.beforeWide
//   ok                 at 1800: "Y" done, "N" destination      back: wide columns when it
//                      was asked, layout.beforeWide otherwise (escape: menu)
// A report replaces the targets that differ for it (setNext, setBack) and adds the
// steps only it asks (set).
#pragma once

#include <string>
#include <string_view>

#include "report/report_job.h"
#include "runtime/question_steps.h"

namespace korva {

namespace question {
inline constexpr std::string_view kDestination = "destination";
inline constexpr std::string_view kReportDate = "report date";
inline constexpr std::string_view kTotalsOnly = "totals only";
inline constexpr std::string_view kSubtotalBy = "subtotal by client";
inline constexpr std::string_view kSubtotalsOnly = "subtotals only";
inline constexpr std::string_view kRole = "role";
inline constexpr std::string_view kFirstTimekeeper = "first timekeeper";
inline constexpr std::string_view kLastTimekeeper = "last timekeeper";
inline constexpr std::string_view kTimekeeperOrder = "timekeeper order";
inline constexpr std::string_view kClientOrder = "client order";
inline constexpr std::string_view kFirstName = "first name";
inline constexpr std::string_view kLastName = "last name";
inline constexpr std::string_view kFirstClient = "first client";
inline constexpr std::string_view kLastClient = "last client";
inline constexpr std::string_view kFrequency = "frequency";
inline constexpr std::string_view kWideColumns = "wide columns";
inline constexpr std::string_view kOk = "ok";
}  // namespace question

struct SelectionLayout {
  std::string afterTotals{question::kRole};  // the step after the totals questions
  bool roleWithWorking = false;              // the role question offers "W"
  int roleBlanks = 25;
  int frequencyCode = 1400;
  std::string afterFrequency{question::kWideColumns};
  int wideCode = 1600;
  int wideBlanks = 40;  // cleared when the question is not asked
  // Where backing out of the wide-columns question leads, and out of "OK?" when that
  // question was not asked.
  std::string beforeWide{question::kLastClient};
};

class SelectionQuestions {
 public:
  SelectionQuestions(Frame& frame, ReportState& state, SelectionLayout layout);
  SelectionQuestions(const SelectionQuestions&) = delete;
  SelectionQuestions& operator=(const SelectionQuestions&) = delete;

  QuestionSteps& steps() { return steps_; }
  // From the destination up to a confirmed "OK? (Y/N):".
  void run() { steps_.run(frame_, question::kDestination); }

  // The last of the totals questions that was asked.
  std::string lastTotalsQuestion() const;

 private:
  Frame& frame_;
  ReportState& state_;
  const SelectionLayout layout_;
  QuestionSteps steps_;
  bool wideAsked_ = false;
  bool confirmed_ = false;
};

}  // namespace korva
