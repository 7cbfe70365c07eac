/*
 * Answers a question through its box, else by its button set.
 */
#include "engine/uQuestionBox.h"

namespace vk {

TQuestionAnswer AskQuestion(const TQuestionBox& box, const TQuestion& question) {
  if (box) return box(question);
  switch (question.Buttons) {
    case qbYesNo: return qaNo;
    case qbOk: return qaOk;
    // qbYesNoCancel and qbOkCancel both end here.
    default: return qaCancel;
  }
}

}  // namespace vk
