#include "engine/uQuestionBox.h"

namespace vk {

TQuestionAnswer AskQuestion(const TQuestionBox& box, const TQuestion& question) {
  if (box) return box(question);
  return question.Buttons == qbYesNo ? qaNo : qaCancel;
}

}  // namespace vk
