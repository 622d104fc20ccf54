/*
 * Turns the command line into an Options value, or throws UsageError with a message fit for the
 * user, which main() prints before it exits with status 2. parseOptions() works in three steps: a
 * scan that stores options and collects positional arguments, checks of which options go with
 * which command, and a branch per command that checks its arguments and sets the command. The
 * checks wait for the end of the scan because an option may stand before the command it belongs
 * to. The number parsers quote bad input through echoed(), and the usage text repeats limits and
 * defaults that the code enforces.
 */
#include "cli/options.hpp"

#include <cmath>
#include <cstdlib>

namespace tarnwick {

// Printed as it stands for --help. It states defaults and limits that live elsewhere, such as 1 to
// 60 samples, the width of 390 that runCommand() falls back to and the unit letters of
// parseBudget(), so a change to one of those needs a change here.
const char* const kUsage =
    R"(Usage: tarnwick [OPTIONS]                    the interactive inspector
       tarnwick show SCREEN [--open ROW]... [--filter TEXT] [--failed-only]
                     [--sort ORDER] [--json] [OPTIONS]
       tarnwick facts [--failed-only] [--json | --jsonl FILE] [--baseline FILE] [OPTIONS]
       tarnwick items [--json] [OPTIONS]
       tarnwick snapshot [-o FILE] [--samples N] [--force] [OPTIONS]
       tarnwick codesign FILE... [--verify] [--budget SIZE] [--json | --browse]
       tarnwick metrics [-o FILE] [--baseline FILE] [--jsonl FILE] [OPTIONS]
       tarnwick diff OLD [NEW] [--json] [OPTIONS]
       tarnwick --help | --version

Tarnwick shows what a device is, how it is doing and whether its security has been
weakened: on the live Linux host, or on a device described in a snapshot file.

Commands:
  (none)            Open the interactive inspector (needs a terminal).
  show SCREEN       Print one screen once and exit. SCREEN is overview, details or about.
                    One run, one sample: on the live host the CPU rows are the use since
                    the host started (the inspector shows the last second).
  facts             Both verdicts, then every registered security fact with its usage,
                    order number, identifier, current verdict and title; under a failed
                    fact its evidence, why it matters and what to do. Lines fit the
                    terminal (COLUMNS, or 80 when not a terminal). Status 0 when both
                    verdicts are clean, 1 when one is not, 2 for trouble.
                    'facts --help' lists every fact of the catalogue with its profiles
                    and what it reads and leaves out on the Linux host.
  items             List every registered information item (also the kernel values and
                    network items no screen shows), sorted by identifier: its section, order
                    number, whether it is live, title and current value (or graph segments).
  snapshot          Record this host (or the --device) as a snapshot file that 'tarnwick
                    --device FILE' replays: every answer the screens and checks ask for, and
                    N samples of the live counters one second apart.
  codesign FILE...  Read the code signature of Mach-O binaries (thin or universal; a folder
                    is searched for them): each slice's identifier, type, team, code-directory
                    hash and type, signer, flags, entitlements, requirements (in the
                    requirement language), every code directory and the signer's
                    certificate chain; every code directory's hashes are checked against
                    the file's pages and the signed blobs ("Code Hashes"). Status 1 when a file or slice cannot be read
                    or has no signature, when a folder holds nothing to read, or when the
                    run's budget was reached before all was hashed.
  metrics           Evaluate every security fact and both verdicts and print them, with the
                    device's identity, in Prometheus' text format (for the node exporter's
                    textfile collector, which reads FILE.prom files). With --baseline FILE,
                    also how many things changed since that recording, per kind.
  diff OLD [NEW]    Compare the recording OLD with NEW (a recording; the --device, or this
                    host when neither is given): the identity first, then the facts that
                    flipped (with their evidence), kernel switches, boot arguments, kernel
                    modules, listening sockets, accounts, set-id programs, start-up entries,
                    preloaded libraries, running programs by path and provenance (or signer
                    on a phone) and the file facts' paths that exist. Values that change by
                    themselves (uptime, load, samples, process ids, counters) are no
                    difference. Status 0 when nothing differs, 1 when something does, 2 for
                    trouble.

Options:
  --device FILE     Inspect the device described in the snapshot FILE instead of this host.
  --open ROW        With show: select the row titled ROW (or with that identifier; a fact by
                    its identifier or either title; a process by its name; a section by its
                    header, so CPU opens the processor's history) and print the screen it
                    opens. Repeat to go deeper.
  --filter TEXT     With show: only the rows whose title or value contains TEXT, ignoring
                    case, as the inspector's / does.
  --failed-only     With facts, or show on the Jailbreak or Anomalies screen: only the
                    failed facts.
  --sort ORDER      With show, on the Processes screen: pid (the default), name or signer.
  --json            With show, facts, items, codesign or diff: print JSON instead of text,
                    one object whose "format" (now 1) versions its layout (tarnwick(1)).
  --width POINTS    The screen width in points that the layout assumes (default 390 for show;
                    the terminal's width in the inspector).
  --no-cache        On the live host: digest every program and library anew and read the
                    whole package database, neither reading nor writing what earlier
                    runs kept in /var/cache/tarnwick.
  --no-color        The inspector without colours, as when NO_COLOR is set.
  --log WHERE       Write diagnostic lines: "syslog" to the system log, "-" to standard
                    error, anything else to that file (appended). Without it none are written.
  --browse          With codesign: open the result in the interactive viewer.
  --verify          With codesign: status 1 unless every slice's signature verifies: its code
                    hashes, its CMS signature, the hashes of every code directory it signs,
                    its time stamp and its certificate chain to Apple's root.
  --budget SIZE     With codesign: the bytes one run may hash across every file, archive
                    entry and nested code (default 4G; K, M, G and T multiply by 1024); the
                    time allowed is that many bytes at 64 MiB a second, at least a minute.
  -o, --output FILE With snapshot or metrics: the file to write ("-" for standard output;
                    default snapshot-HOST-DATE-TIME.plist for snapshot, standard output for
                    metrics). It appears whole or not at all; metrics replaces it each run.
  --baseline FILE   With the inspector, show, facts or metrics: a known-good recording
                    ('tarnwick snapshot'). A failed fact whose every evidence line failed
                    there too is accepted: shown as such, it counts for no verdict and no
                    alert; one new line and it counts. Metrics also count the changes
                    since it (tarnwick_changes). On the live host the default is
                    /var/lib/tarnwick/baseline.plist when present and written by root.
  --jsonl FILE      With facts (instead of the list) or metrics (besides it): append to FILE
                    one JSON line per finding (a failed fact; of the folded file facts, each
                    path found) that appeared or disappeared since the last run: time, host, event ("appeared" or "disappeared"),
                    identifier, usage, title, techniques and evidence. FILE.state remembers
                    the run; a run that finds what the last one found appends nothing.
  --samples N       With snapshot: live counter samples, 1 to 60 (default 3).
  --force           With snapshot: replace an existing file.
  --                Ends the options: what follows is an argument even if it begins with
                    a dash. A value may also be attached: --device=FILE.
  -h, --help        Show this help and exit.
  --version         Show the version and exit.

Exit status: 0 on success, 2 for a bad argument or an unreadable device file, 1 otherwise;
facts: 0 when both verdicts are clean, 1 when one is not, 2 for trouble; diff, as diff(1):
0 when nothing differs, 1 when something does, 2 for trouble.
)";

// Quotes user input for an error message and shortens it beyond 60 bytes. An ASCII text of 70
// characters shows its first 60, an ellipsis and "(70 bytes)", so a very long argument cannot
// flood the terminal.
std::string echoed(const std::string& text) {
    constexpr std::size_t kLimit = 60;
    if (text.size() <= kLimit) return "'" + text + "'";
    // Steps back while the first byte left out is a UTF-8 continuation byte. If a three-byte
    // character starts at index 59, byte 60 is a continuation, so the cut moves to 59 and the
    // whole character is dropped. Reading text[cut] is in range because the text is longer than
    // the limit.
    std::size_t cut = kLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;  // never inside a character
    const std::string head = text.substr(0, cut);
    return "'" + head + "…' (" + std::to_string(text.size()) + " bytes)";
}

// An empty NO_COLOR counts as unset, while any other value turns colour off, even "0". The
// --no-color option wins whatever the environment says.
bool wantsColor(const Options& options) {
    const char* noColor = std::getenv("NO_COLOR");
    return !options.noColor && (noColor == nullptr || *noColor == '\0');
}

namespace {

// The whole text must be a number: strtod stops at the first character it cannot use, so "390pt"
// leaves end on the "p" and is refused. Both limits are themselves allowed.
double parseWidth(const std::string& text) {
    char* end = nullptr;
    const double width = std::strtod(text.c_str(), &end);
    // The finite check is needed for "nan", which strtod accepts and which would pass both range
    // comparisons, since a comparison with NaN is false.
    if (text.empty() || *end != '\0' || !std::isfinite(width) || width < 100 || width > 100000) {
        throw UsageError("--width needs a number of points from 100 to 100000, not " +
                         echoed(text));
    }
    return width;
}

// "8G", "512M", "1048576": a number of bytes, with an optional binary multiple.
std::uint64_t parseBudget(const std::string& text) {
    // The position of a letter gives its power of 1024: K is 0 and shifts by 10 bits, G is 2 and
    // shifts by 30, T is 3 and shifts by 40.
    static constexpr std::string_view kUnits = "KMGT";
    // Digits are counted by hand because stoull would also accept leading spaces and a sign.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    const std::string_view rest = std::string_view(text).substr(digits);
    // Only a single capital letter can be a unit: "8GB" leaves two characters and "8g" one that is
    // not in the list, and both end as npos.
    const std::size_t unit = rest.size() == 1 ? kUnits.find(rest.front()) : std::string_view::npos;
    // 2 to the power of 50 bytes, the 1024T that the error message names.
    constexpr std::uint64_t kMost = std::uint64_t{1} << 50;
    std::uint64_t bytes = 0;
    // At most 15 digits keeps the count well within 64 bits, so stoull below cannot throw for a
    // value out of range.
    const bool number =
        digits > 0 && digits <= 15 && (rest.empty() || unit != std::string_view::npos);
    if (number) {
        const std::size_t shift = rest.empty() ? 0 : 10 * (unit + 1);
        const std::uint64_t count = std::stoull(text.substr(0, digits));
        // Compares before shifting, since the shift could overflow and wrap to a small,
        // valid-looking size. "8G" gives 8 against a limit of 1048576 and becomes 8589934592;
        // "2000T" gives 2000 against 1024 and becomes kMost + 1, which the check below refuses.
        bytes = count > (kMost >> shift) ? kMost + 1 : count << shift;
    }
    // Zero is refused as well, so a budget that was given is never 0.
    if (!number || bytes == 0 || bytes > kMost) {
        throw UsageError("--budget needs a size such as 8G, up to 1024T, not " + echoed(text));
    }
    return bytes;
}

}  // namespace

// Expects the arguments without the program's name. Nothing is returned when a check fails: the
// first problem found throws, so a caller never sees half-filled options.
Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string arg = arguments[i];
        // A lone "-" is an argument and not an option, hence the test of its own. After "--"
        // nothing is read as an option any more.
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            positional.push_back(arg);
            continue;
        }
        // The marker itself is dropped. As optionsEnded is tested first, a second "--" counts as
        // an ordinary argument: "codesign -- --odd" names the file "--odd".
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" is "--name value"; the value may then begin with a dash.
        std::optional<std::string> attached;
        // Splits at the first equals sign only, so "--filter=a=b" has the value "a=b". The name is
        // cut down so that the comparisons below match it; a short option is not split, which
        // makes "-o=x" an unknown option.
        if (const auto equals = arg.find('=');
            arg.starts_with("--") && equals != std::string::npos) {
            attached = arg.substr(equals + 1);
            arg.resize(equals);
        }
        // Set when an option reads its value; the check at the end of the loop uses it to catch a
        // value attached to an option that takes none.
        bool tookValue = false;
        // An attached value is taken as it is, even empty or with leading dashes. Otherwise the
        // next argument is used and i moves past it, unless it begins with "--": "--filter --json"
        // is an error, "--filter=--json" is not, and "--filter -x" takes "-x". The given name
        // appears in the error, so "-o" is reported as "--output".
        const auto needValue = [&](const char* name) -> std::string {
            tookValue = true;
            if (attached) return *attached;
            if (i + 1 >= arguments.size() || arguments[i + 1].starts_with("--")) {
                throw UsageError(std::string(name) + " needs a value");
            }
            return arguments[++i];
        };
        // Returns at once, so the rest of the line is neither parsed nor checked. Only arguments
        // already seen count: "facts --help" lists the facts, while "--help facts" shows the
        // general help.
        if (arg == "-h" || arg == "--help") {
            const bool ofFacts = !positional.empty() && positional.front() == "facts";
            options.command = ofFacts ? Options::Command::FactsHelp : Options::Command::Help;
            return options;
        } else if (arg == "--version") {
            options.command = Options::Command::Version;
            return options;
        } else if (arg == "--device") {
            options.device = needValue("--device");
        } else if (arg == "--log") {
            // Kept as given; run() decides whether it means the system log, standard error or a
            // file.
            options.log = needValue("--log");
        } else if (arg == "--width") {
            options.width = parseWidth(needValue("--width"));
        } else if (arg == "--open") {
            // The one option that accumulates, in the order given, since each row opens a screen
            // deeper. For the other options with a value, the last one wins.
            options.open.push_back(needValue("--open"));
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--filter") {
            options.filter = needValue("--filter");
        } else if (arg == "--no-cache") {
            options.noCache = true;
        } else if (arg == "--no-color") {
            options.noColor = true;
        } else if (arg == "--failed-only") {
            options.failedOnly = true;
        } else if (arg == "--sort") {
            options.sort = needValue("--sort");
            // Checked here although the option belongs to show alone, so a bad order is reported
            // before a misplaced one.
            if (*options.sort != "pid" && *options.sort != "name" && *options.sort != "signer")
                throw UsageError("--sort needs pid, name or signer, not " + echoed(*options.sort));
        } else if (arg == "-o" || arg == "--output") {
            // A "-" as the next argument is taken directly as the name for standard output;
            // anything else goes through needValue().
            options.output = !attached && i + 1 < arguments.size() && arguments[i + 1] == "-"
                                 ? arguments[++i]
                                 : needValue("--output");
            tookValue = true;
        } else if (arg == "--samples") {
            const std::string text = needValue("--samples");
            // A number too large for long comes back as the largest long and fails the range check
            // like any other value above 60. Trailing characters, as in "3x", leave end before the
            // terminator and are refused.
            char* end = nullptr;
            const long n = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || n < 1 || n > 60) {
                throw UsageError("--samples needs a number from 1 to 60, not " + echoed(text));
            }
            options.samples = static_cast<int>(n);
        } else if (arg == "--baseline") {
            options.baseline = needValue("--baseline");
        } else if (arg == "--jsonl") {
            options.jsonl = needValue("--jsonl");
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--browse") {
            options.browse = true;
        } else if (arg == "--verify") {
            options.verify = true;
        } else if (arg == "--budget") {
            options.budget = parseBudget(needValue("--budget"));
        } else {
            // Reached by short options run together as well. The text shown is the name without
            // its attached value, as arg was cut above.
            throw UsageError("unknown option " + echoed(arg));
        }
        // Catches "--json=yes". The flag has already been set by then, but the throw discards the
        // options with it.
        if (attached && !tookValue) throw UsageError(arg + " takes no value");
    }
    // A copy: the two branches meet as a temporary string, which a view would outlive.
    const std::string command = positional.empty() ? std::string() : positional.front();
    // These checks run before the command's name is examined, so a misspelt command given with
    // --force is answered with this message and not with "unknown command". The 3 has to match the
    // default number of samples, or the other commands would be refused without any option given.
    if ((options.force || options.samples != 3) && command != "snapshot") {
        throw UsageError("--samples and --force go with snapshot");
    }
    if (options.output && command != "snapshot" && command != "metrics") {
        throw UsageError("-o goes with snapshot or metrics");
    }
    // An empty command stands for the inspector. diff is refused although it has a baseline too,
    // because its OLD argument fills that field further down.
    if (options.baseline && command != "metrics" && command != "facts" && command != "show" &&
        !command.empty())
        throw UsageError("--baseline goes with metrics, facts, show or the inspector");
    if (options.jsonl && command != "facts" && command != "metrics") {
        throw UsageError("--jsonl goes with facts or metrics");
    }
    if (options.jsonl && options.json) throw UsageError("--json and --jsonl exclude each other");
    // Testing the budget for presence is enough, as parseBudget() never returns 0.
    if ((options.browse || options.verify || options.budget) && command != "codesign") {
        throw UsageError("--browse, --verify and --budget go with codesign");
    }
    // An empty filter counts as none, while an order counts as given even when it names the
    // default, pid.
    if ((!options.filter.empty() || options.sort) && command != "show") {
        throw UsageError("--filter and --sort go with show");
    }
    if (options.failedOnly && command != "show" && command != "facts") {
        throw UsageError("--failed-only goes with show or facts");
    }
    // No command given means the interactive inspector, so options.command keeps its initial
    // value. The options checked here belong to commands that print, and a list of rows to open
    // has no meaning without a first screen.
    if (positional.empty()) {
        if (options.json || !options.open.empty()) {
            throw UsageError("--json and --open need the show, facts or items command");
        }
        return options;
    }
    if (command == "show") {
        // The command itself is the first positional argument, so the sizes compared in these
        // branches are one more than the number of arguments a command takes.
        if (positional.size() != 2)
            throw UsageError("show needs one screen: overview, details or about");
        options.command = Options::Command::Show;
        options.screen = positional[1];
        // The name is checked here, so a wrong screen is refused before a device is opened or the
        // load phase runs.
        if (options.screen != "overview" && options.screen != "details" &&
            options.screen != "about") {
            throw UsageError("unknown screen " + echoed(options.screen) +
                             ": use overview, details or about");
        }
    } else if (command == "facts") {
        if (positional.size() != 1) throw UsageError("facts takes no further arguments");
        if (!options.open.empty()) throw UsageError("--open goes with show");
        options.command = Options::Command::Facts;
    } else if (command == "codesign") {
        if (positional.size() < 2) throw UsageError("codesign needs at least one file");
        // It reads files on this machine: a device and its caches play no part.
        if (options.device || options.noCache || (options.width && !options.browse))
            throw UsageError("--device, --no-cache and --width do not go with codesign");
        if (!options.open.empty()) throw UsageError("--open goes with show");
        if (options.json && options.browse)
            throw UsageError("--json and --browse exclude each other");
        // Copies what follows the command in the order given; the size check above guarantees at
        // least one path.
        options.files.assign(positional.begin() + 1, positional.end());
        options.command = Options::Command::Codesign;
    } else if (command == "snapshot") {
        if (positional.size() != 1) throw UsageError("snapshot takes no further arguments");
        // A recording and the metrics each have one fixed format, so --json is refused in both
        // branches; the --json check further up covers only a line without a command.
        if (!options.open.empty() || options.json) {
            throw UsageError("--open and --json do not go with snapshot");
        }
        options.command = Options::Command::Snapshot;
    } else if (command == "metrics") {
        if (positional.size() != 1) throw UsageError("metrics takes no further arguments");
        if (!options.open.empty() || options.json) {
            throw UsageError("--open and --json do not go with metrics");
        }
        options.command = Options::Command::Metrics;
    } else if (command == "diff") {
        // Two entries are the command and OLD, three add NEW.
        if (positional.size() < 2 || positional.size() > 3)
            throw UsageError("diff needs a recording OLD and at most one NEW");
        if (!options.open.empty()) throw UsageError("--open goes with show");
        // NEW travels as the device, so runCommand() opens it just as it would for --device and it
        // becomes the current device. "diff old.plist new.plist" ends with old.plist as the
        // baseline and new.plist as the device; with neither NEW nor --device, the live host is
        // compared. Giving both is refused, since one would silently replace the other.
        if (positional.size() == 3) {
            if (options.device) throw UsageError("diff takes NEW or --device, not both");
            options.device = positional[2];
        }
        // Set only now, after the check that refuses --baseline for this command. It does not make
        // runCommand() accept failures, because judgesFacts() is false for diff.
        options.baseline = positional[1];
        options.command = Options::Command::Diff;
    } else if (command == "items") {
        if (positional.size() != 1) throw UsageError("items takes no further arguments");
        if (!options.open.empty()) throw UsageError("--open goes with show");
        options.command = Options::Command::Items;
    } else {
        // Reached only when the option checks above found nothing to refuse; the name is quoted
        // through echoed(), which shortens a long one.
        throw UsageError("unknown command " + echoed(command));
    }
    return options;
}

}  // namespace tarnwick
