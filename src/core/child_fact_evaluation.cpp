/*
 * Evaluates the facts of one usage in a forked child and brings the rows and the verdict back over
 * a pipe. evaluateUsageInChild forks; the child runs answerInChild, which writes its evaluation as
 * text made by encodedFactRows, and the parent reads that text to its end, reaps the child and
 * rebuilds the rows with decodedFactRows. Writer and Reader are the two halves of one format
 * without field names, so encodedFactRows and readRow must handle the same fields in the same
 * order.
 */
#include "core/child_fact_evaluation.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "core/verdicts.hpp"
#include "foundation/format.hpp"
#include "foundation/process_wide.hpp"

namespace tarnwick {
namespace {

// More than any host's facts and their evidence: an answer past it is no answer.
constexpr std::size_t kMostAnswerBytes = 64 * 1024 * 1024;

// Each field as its length, a colon and its bytes, so that no text needs escaping.
class Writer {
  public:
    void text(std::string_view value) {
        out_ += std::to_string(value.size());
        out_ += ':';
        out_ += value;
    }
    void number(long long value) { text(std::to_string(value)); }
    // A flag field comes first, so none ("1:0") stays distinct from an empty text ("1:1", then
    // "0:").
    void optionalText(const std::optional<std::string>& value) {
        number(value ? 1 : 0);
        if (value) text(*value);
    }
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

// Takes the fields off the front of a text that it only views, so the text must outlive the
// reader. With "3:abc1:7" left, text() gives "abc" and leaves "1:7", from which number() gives 7.
// After a failed read the callers give up the whole answer, as nothing marks where the next field
// begins.
class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in) {}
    std::optional<std::string> text() {
        const std::size_t colon = in_.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        std::size_t size = 0;
        const auto [end, error] = std::from_chars(in_.data(), in_.data() + colon, size);
        // The length must be digits right up to the colon and no larger than what follows it:
        // "5:abc" fails, as only 3 bytes remain. The colon lies inside the text, so the
        // subtraction cannot wrap.
        if (error != std::errc{} || end != in_.data() + colon || size > in_.size() - colon - 1)
            return std::nullopt;
        std::string value(in_.substr(colon + 1, size));
        in_.remove_prefix(colon + 1 + size);
        return value;
    }
    std::optional<long long> number() {
        const auto field = text();
        if (!field) return std::nullopt;
        long long value = 0;
        const auto [end, error] =
            std::from_chars(field->data(), field->data() + field->size(), value);
        if (error != std::errc{} || end != field->data() + field->size()) return std::nullopt;
        return value;
    }
    // Reports false when the field is not there; an absent value reads as none.
    bool optionalText(std::optional<std::string>& value) {
        const auto present = number();
        if (!present) return false;
        if (*present == 0) return true;
        value = text();
        return value.has_value();
    }
    bool atEnd() const { return in_.empty(); }

  private:
    std::string_view in_;
};

std::optional<FactRow> readRow(Reader& in) {
    FactRow row{nullptr, 0, 0, "", false, "", std::nullopt, std::nullopt};
    const auto identifier = in.text();
    const auto usage = in.number();
    const auto orderNr = in.number();
    const auto fact = in.number();
    const auto title = in.text();
    if (!identifier || !usage || !orderNr || !fact || !title) return std::nullopt;
    row.identifier = *identifier;
    row.usage = static_cast<int>(*usage);
    row.orderNr = static_cast<int>(*orderNr);
    row.fact = *fact != 0;
    row.title = *title;
    if (!in.optionalText(row.notApplicable)) return std::nullopt;
    const auto lines = in.number();
    if (!lines) return std::nullopt;
    // A count of -1 stands for no details at all, and 0 for a list that is there but empty.
    if (*lines >= 0) {
        row.details.emplace();
        for (long long i = 0; i < *lines; ++i) {
            auto line = in.text();
            if (!line) return std::nullopt;
            row.details->push_back(std::move(*line));
        }
    }
    const auto accepted = in.number();
    if (!accepted || !in.optionalText(row.notExamined)) return std::nullopt;
    row.accepted = *accepted != 0;
    return row;
}

// A pipe may take only part of the text at once, so the rest is offered again. On an error the
// text stays cut short, and the parent's decoding then refuses it.
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void answerInChild(int usage, int out) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::string answer;
    try {
        const FactEvaluation evaluation;
        // Both calls run while the evaluation lives, so a FactEvaluation made inside the second
        // one shares the rows that the first one found.
        answer = encodedFactRows(evaluation.rowsOfUsage(usage), shownVerdictOfUsage(usage));
    } catch (...) {
        ::_exit(1);
    }
    writeAll(out, answer);
    // Whatever the parent set up at its exit (the terminal's state among it) is the parent's.
    ::_exit(0);
}

struct FactScreensInChild {
    bool on = false;
};

std::string howItEnded(int status) {
    if (WIFSIGNALED(status)) return format("ended by signal %d", WTERMSIG(status));
    if (WIFEXITED(status)) return format("ended with status %d", WEXITSTATUS(status));
    return "ended";
}

}  // namespace

void setFactScreensEvaluateInChild(bool inChild) {
    processWide<FactScreensInChild>().on = inChild;
}

bool factScreensEvaluateInChild() {
    return processWide<FactScreensInChild>().on;
}

std::string encodedFactRows(const std::vector<FactRow>& rows, const std::string& verdict) {
    Writer out;
    out.text(verdict);
    out.number(static_cast<long long>(rows.size()));
    for (const auto& row : rows) {
        out.text(row.identifier);
        out.number(row.usage);
        out.number(row.orderNr);
        out.number(row.fact ? 1 : 0);
        out.text(row.title);
        out.optionalText(row.notApplicable);
        out.number(row.details ? static_cast<long long>(row.details->size()) : -1);
        if (row.details) {
            for (const auto& line : *row.details)
                out.text(line);
        }
        out.number(row.accepted ? 1 : 0);
        out.optionalText(row.notExamined);
    }
    return out.take();
}

// The number of rows must match the count and nothing may follow the last one, so a text cut short
// never passes for a shorter list. With the verdict "ok" and no rows, a whole answer is "2:ok1:0".
std::optional<ChildFactEvaluation> decodedFactRows(std::string_view text) {
    Reader in(text);
    ChildFactEvaluation evaluated;
    evaluated.verdict = in.text();
    const auto count = in.number();
    if (!evaluated.verdict || !count || *count < 0) return std::nullopt;
    for (long long i = 0; i < *count; ++i) {
        auto row = readRow(in);
        if (!row) return std::nullopt;
        evaluated.rows.push_back(std::move(*row));
    }
    if (!in.atEnd()) return std::nullopt;
    return evaluated;
}

std::optional<ChildFactEvaluation> evaluateUsageInChild(int usage) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    // Taken in the parent before the fork: what the child counts changes only its own copy of the
    // counter, so the parent has to reserve the place itself.
    const std::uint64_t number = FactEvaluation::takeNumber();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // Does not return, so the child never runs the parent's half below.
        answerInChild(usage, ends[1]);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return std::nullopt;
    }
    std::string received;
    char buffer[65536];
    // The pipe is drained before the wait: a child with more to write than the pipe holds would
    // block, and waiting for its end first would leave both stuck. Past the limit the bytes are
    // still read but dropped, so that the child can finish.
    for (;;) {
        const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (received.size() < kMostAnswerBytes)
            received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::optional<ChildFactEvaluation> evaluated;
    // An answer that reached the limit may have lost bytes, so it is refused even when the child
    // ended with status 0.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && received.size() < kMostAnswerBytes)
        evaluated = decodedFactRows(received);
    if (!evaluated) {
        // No verdict from what was not evaluated, and a row that fails rather than a clean list.
        evaluated.emplace();
        evaluated->verdict = std::nullopt;
        const std::string title = "The facts were not evaluated: the evaluation " +
                                  howItEnded(status) + " without an answer";
        evaluated->rows.push_back(
            FactRow{nullptr, usage, 0, "", false, title, std::nullopt, std::nullopt});
    }
    evaluated->number = number;
    return evaluated;
}

}  // namespace tarnwick
