/*
 * Recorders nest: a new one becomes live and its destructor restores the enclosing one, so destroy
 * them in reverse order.
 */
#include "platform/asked_questions.hpp"

namespace tarnwick {
namespace {

QuestionRecorder* live = nullptr;

}  // namespace

QuestionRecorder::QuestionRecorder() : enclosing_(live) {
    live = this;
}

QuestionRecorder::~QuestionRecorder() {
    live = enclosing_;
}

AskedQuestions* questionsBeingRecorded() {
    return live ? &live->asked_ : nullptr;
}

}  // namespace tarnwick
