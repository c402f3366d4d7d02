// The step sequence on a scripted set of questions: answers and back-ups lead where
// each step says, targets change with the answers, escape returns to the menu.
#include "runtime/question_steps.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "runtime/program.h"

namespace korva {
namespace {

// Runs a sequence a -> b -> c (b skipped when `skipB`), each question answering
// with the next scripted Flow, and returns the steps asked in order.
std::vector<std::string> runScripted(std::deque<Flow> flows, bool skipB, int* status = nullptr) {
  std::vector<std::string> asked;
  MenuContext context;
  const HeadlessResult r = runHeadless(context, "", [&](Frame& frame) {
    QuestionSteps steps;
    auto ask = [&](std::string id) {
      return [&asked, &flows, id] {
        asked.push_back(id);
        const Flow f = flows.front();
        flows.pop_front();
        return f;
      };
    };
    steps.set("a", {ask("a"), [&] { return std::string(skipB ? "c" : "b"); }, to("a")});
    steps.set("b", {ask("b"), to("c"), to("a")});
    steps.set("c",
              {ask("c"), to(QuestionSteps::kDone), [&] { return std::string(skipB ? "a" : "b"); }});
    steps.run(frame, "a");
    asked.push_back("done");
    frame.returnToMenu();
  });
  if (status != nullptr) *status = r.status;
  return asked;
}

TEST(QuestionSteps, AnswersAndBackUpsLeadWhereTheStepsSay) {
  using V = std::vector<std::string>;
  EXPECT_EQ(runScripted({Flow::Next, Flow::Next, Flow::Next}, false), (V{"a", "b", "c", "done"}));
  EXPECT_EQ(runScripted({Flow::Next, Flow::Next, Flow::Back, Flow::Back, Flow::Next, Flow::Next,
                         Flow::Next},
                        false),
            (V{"a", "b", "c", "b", "a", "b", "c", "done"}));
  // A step the answers skip is skipped backwards too.
  EXPECT_EQ(runScripted({Flow::Next, Flow::Back, Flow::Next, Flow::Next}, true),
            (V{"a", "c", "a", "c", "done"}));
  // Backing out of the first step asks it again.
  EXPECT_EQ(runScripted({Flow::Back, Flow::Next, Flow::Next, Flow::Next}, false),
            (V{"a", "a", "b", "c", "done"}));
  int status = -1;
  EXPECT_EQ(runScripted({Flow::Next, Flow::Escape}, false, &status), (V{"a", "b"}));
  EXPECT_EQ(status, 0) << "escape returns to the menu";
}

TEST(QuestionSteps, ATargetWithoutAStepIsAFaultOfTheProgram) {
  MenuContext context;
  const HeadlessResult r = runHeadless(context, "<Enter>", [&](Frame& frame) {
    QuestionSteps steps;
    steps.set("a", {[] { return Flow::Next; }, to("missing"), to("a")});
    steps.run(frame, "a");
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("no question step \"missing\""), std::string::npos) << r.errors;
}

}  // namespace
}  // namespace korva
