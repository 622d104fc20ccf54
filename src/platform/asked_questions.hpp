#pragma once

#include <set>
#include <string>

namespace tarnwick {

// The questions with a parameter that the model asked the current device through the platform's
// calls: which kernel variables, which paths' types, which file systems, which files' packages.
// A recording asks the device exactly these, so a replay answers whatever the model asks.
struct AskedQuestions {
    std::set<std::string> sysctlNames;
    std::set<std::string> paths;
    std::set<std::string> fileSystemPaths;
    std::set<std::string> packagePaths;
};

// While one lives, the platform's calls note what they are asked in it.
class QuestionRecorder {
  public:
    QuestionRecorder();
    ~QuestionRecorder();
    QuestionRecorder(const QuestionRecorder&) = delete;
    QuestionRecorder& operator=(const QuestionRecorder&) = delete;

    const AskedQuestions& asked() const { return asked_; }

  private:
    friend AskedQuestions* questionsBeingRecorded();
    AskedQuestions asked_;
    QuestionRecorder* enclosing_;
};

// The questions of the live recorder, or null when none lives.
AskedQuestions* questionsBeingRecorded();

}  // namespace tarnwick
