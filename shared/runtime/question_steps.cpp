/*
 * Keeps question steps by name and walks them, letting each answer choose the next name until the
 * closing one.
 */
#include "runtime/question_steps.h"

#include "base/error.h"

namespace korva {

void QuestionSteps::set(std::string_view id, Step s) {
  steps_.insert_or_assign(std::string(id), std::move(s));
}

void QuestionSteps::setNext(std::string_view id, Target next) {
  step(id).next = std::move(next);
}

void QuestionSteps::setBack(std::string_view id, Target back) {
  step(id).back = std::move(back);
}

bool QuestionSteps::has(std::string_view id) const {
  return steps_.find(id) != steps_.end();
}

QuestionSteps::Step& QuestionSteps::step(std::string_view id) {
  auto it = steps_.find(id);
  // Both the setters and run() come through here, so a misspelt name raises an error instead of
  // creating an empty step.
  if (it == steps_.end())
    throw IoError(kErrInternal, "no question step \"" + std::string(id) + "\"");
  return it->second;
}

void QuestionSteps::run(Frame& frame, std::string_view first) {
  std::string id(first);
  while (id != kDone) {
    Step& s = step(id);
    const Flow flow = s.ask();
    // returnToMenu() throws, so an escape does not go on to next().
    if (flow == Flow::Escape) frame.returnToMenu();
    id = flow == Flow::Back ? s.back() : s.next();
  }
}

}  // namespace korva
