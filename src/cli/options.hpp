#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick {

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Options {
    enum class Command {
        Inspect,
        Show,
        Facts,
        Items,
        Snapshot,
        Codesign,
        Metrics,
        Diff,
        Help,
        FactsHelp,  // facts --help: the fact catalogue
        Version
    };
    Command command = Command::Inspect;
    std::optional<std::string> device;  // a snapshot file; the live host when absent
    std::optional<std::string> log;     // a file, or "-" for standard error
    std::optional<double> width;        // the main screen's width in points
    std::string screen;                 // for show
    std::vector<std::string> open;      // rows to follow, in order
    bool json = false;
    std::string filter;               // for show: only the rows containing this text
    bool failedOnly = false;          // for show: only the failed facts
    std::optional<std::string> sort;  // for show: the process list's order
    // For snapshot and metrics: a file, or "-" for standard output.
    std::optional<std::string> output;
    int samples = 3;                      // for snapshot: live counter samples
    bool force = false;                   // for snapshot: replace an existing file
    std::vector<std::string> files;       // for codesign
    bool browse = false;                  // for codesign: open the result in the inspector
    bool verify = false;                  // for codesign: fail unless every signature verifies
    std::optional<std::uint64_t> budget;  // for codesign: the bytes a run may hash
    bool noCache = false;  // digest every file, neither reading nor writing the cache
    bool noColor = false;  // the inspector draws in the terminal's own colours alone
    // For diff (OLD) and metrics (--baseline): the recording to compare the device with.
    std::optional<std::string> baseline;
    // For facts and metrics: the file to append the finding events to.
    std::optional<std::string> jsonl;
};

// Text from the command line as a message quotes it: at most 60 characters of it.
std::string echoed(const std::string& text);

// Whether the inspector draws in colour: not with --no-color, nor where NO_COLOR is set to any
// text (https://no-color.org).
bool wantsColor(const Options& options);

// Throws UsageError with a one-line message for anything it does not understand.
Options parseOptions(const std::vector<std::string>& arguments);

extern const char* const kUsage;

}  // namespace tarnwick
