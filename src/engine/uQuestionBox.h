// The question boxes a task asks on its own thread (the lock question of a stick build, the
// capacity questions of an upgrade). The front end answers them: the main window with a message
// box owned by itself, the command-line program from its switches or the terminal. A task that
// nobody can ask takes the safe answer (No, or Cancel where the box has one), so that nothing is
// ever done on a disk because a question went unanswered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vk {

// qbOk is an information box: one OK button, answered qaOk; nothing depends on its answer.
enum TQuestionButtons : uint8_t { qbYesNo = 0, qbYesNoCancel = 1, qbOkCancel = 2, qbOk = 3 };
enum TQuestionAnswer : uint8_t { qaYes = 0, qaNo = 1, qaCancel = 2, qaOk = 3 };

struct TQuestion {
  std::string Text;
  std::string Caption;  // empty: the main window's caption
  TQuestionButtons Buttons = qbYesNo;
  TQuestionAnswer Default = qaNo;  // the button that has the focus when the box opens
};

// Called on the task's thread; the front end reaches its own thread itself (the main window
// through the worker's Synchronize). It blocks the task until the question is answered.
using TQuestionBox = std::function<TQuestionAnswer(const TQuestion& question)>;

// The answer of `box`, or the safe answer when there is no box: Cancel for a box with a
// Cancel button, OK for an information box, else No.
TQuestionAnswer AskQuestion(const TQuestionBox& box, const TQuestion& question);

}  // namespace vk
