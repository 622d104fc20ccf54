#include "core/background_evaluation.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "core/artefact.hpp"
#include "core/child_fact_evaluation.hpp"
#include "core/fact_evaluation.hpp"
#include "core/verdicts.hpp"
#include "foundation/log.hpp"
#include "platform/device.hpp"

namespace tarnwick {
namespace {

// The kernel's I/O priority of a process (linux/ioprio.h): the idle class gets the disk only
// when nobody else wants it.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;
// How often the parent looks for the child's answer while it runs: soon at first, as a warm
// evaluation takes a tenth of a second, then less and less often, up to the longest wait.
constexpr double kFirstPollInterval = 0.01;
constexpr double kLongestPollInterval = 0.1;
// An answer is two short lines: more is not the child's.
constexpr std::size_t kMostAnswerBytes = 64 * 1024;

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// The child: idle, silent, allowed to digest. It ends its evaluation (which keeps the digests for
// later runs) before it answers, so the parent's next evaluation finds them.
[[noreturn]] void evaluateInChild(int out) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The least share of the processors that still moves on a busy machine (SCHED_IDLE can be
    // starved for minutes there, and the evaluation's time budget runs meanwhile).
    ::setpriority(PRIO_PROCESS, 0, 19);
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift);
    Log::setSink(nullptr);
    std::string answer;
    try {
        currentDevice().setDigesting(true);
        const FactEvaluation evaluation;
        // Every fact, not only those a verdict asks before it is decided: the digests are what
        // the child is for, and a verdict settled by an earlier fact would leave them unread.
        (void)evaluation.rows();
        for (int usage : {kJailbreakUsage, kAnomalyUsage})
            answer += std::string(usageName(usage)) + "\t" + shownVerdictOfUsage(usage) + "\n";
    } catch (...) {
        ::_exit(1);
    }
    writeAll(out, answer);
    ::_exit(0);
}

// The verdicts by usage name, from the child's lines.
std::map<std::string, std::string> answeredVerdicts(const std::string& text) {
    std::map<std::string, std::string> verdicts;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        const std::string line = text.substr(at, end - at);
        if (const auto tab = line.find('\t'); tab != std::string::npos)
            verdicts[line.substr(0, tab)] = line.substr(tab + 1);
        at = end + 1;
    }
    return verdicts;
}

}  // namespace

BackgroundEvaluation::BackgroundEvaluation(double interval) : interval_(interval) {}

BackgroundEvaluation::~BackgroundEvaluation() {
    if (poll_) poll_->invalidate();
    if (next_) next_->invalidate();
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (answer_ >= 0) ::close(answer_);
}

void BackgroundEvaluation::start() {
    if (!hasCurrentDevice() || !currentDevice().answersChange()) return;
    setFactScreensEvaluateInChild(true);
    ShownVerdicts::instance().setAwaited(true);
    launch();
}

void BackgroundEvaluation::launch() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return finish();
    evaluation_ = FactEvaluation::takeNumber();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        evaluateInChild(ends[1]);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return finish();
    }
    child_ = child;
    answer_ = ends[0];
    ::fcntl(answer_, F_SETFL, O_NONBLOCK);
    received_.clear();
    // Looked for only while the child runs: an idle inspector wakes for nothing else.
    pollAfter(kFirstPollInterval);
}

void BackgroundEvaluation::pollAfter(double interval) {
    poll_ = Timer::scheduledTimerWithTimeInterval(
        interval,
        [this, interval] {
            collect();
            if (running()) pollAfter(std::min(2 * interval, kLongestPollInterval));
        },
        false);
}

bool BackgroundEvaluation::collect() {
    if (child_ <= 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(answer_, buffer, sizeof buffer);
        if (n > 0) {
            if (received_.size() < kMostAnswerBytes)
                received_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return false;  // nothing more yet
        break;  // the child closed its end (it is ending), or the pipe failed
    }
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    ::close(answer_);
    answer_ = -1;
    bool published = false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        for (const auto& [name, verdict] : answeredVerdicts(received_)) {
            for (int usage : {kJailbreakUsage, kAnomalyUsage}) {
                if (name != usageName(usage)) continue;
                ShownVerdicts::instance().publish(usage, verdict, evaluation_);
                published = true;
            }
        }
    }
    if (!published) NSLog("The evaluation in the background gave no verdict");
    finish();
    return published;
}

void BackgroundEvaluation::finish() {
    if (poll_) poll_->invalidate();
    ShownVerdicts::instance().setAwaited(false);
    if (next_) next_->invalidate();
    next_ = Timer::scheduledTimerWithTimeInterval(
        interval_, [this] { launch(); }, false);
}

}  // namespace tarnwick
