// A question sequence as named steps. Each step asks one question and says where an
// answer leads and where backing out of it leads; both may depend on the answers
// given so far. A program builds its sequence from shared steps (report/
// selection_questions.h), replaces the targets that differ for it and adds its own
// steps, then runs it from the first step to kDone.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "runtime/frame.h"

namespace korva {

class QuestionSteps {
 public:
  static constexpr std::string_view kDone = "done";

  using Ask = std::function<Flow()>;
  using Target = std::function<std::string()>;

  struct Step {
    Ask ask;      // the question: Next, Back, or Escape where escape is allowed
    Target next;  // after an answer
    Target back;  // after backing out
  };

  // Adds the step `id`, or replaces it.
  void set(std::string_view id, Step step);
  // Replaces where an answer to `id`, or backing out of it, leads. The step must exist.
  void setNext(std::string_view id, Target next);
  void setBack(std::string_view id, Target back);
  bool has(std::string_view id) const;

  // Asks from `first` until a step leads to kDone. Escape from any question returns
  // to the menu. A target naming no step is a fault of the program (IoError kErrInternal).
  void run(Frame& frame, std::string_view first);

 private:
  Step& step(std::string_view id);
  std::map<std::string, Step, std::less<>> steps_;
};

// A target that is always the same step.
inline QuestionSteps::Target to(std::string_view id) {
  return [s = std::string(id)] { return s; };
}

}  // namespace korva
