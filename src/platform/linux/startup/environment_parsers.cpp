/*
 * Gathers from several configuration grammars the assignments to three loader variables, each with
 * its line number. Plain and pam_env texts are read line by line in loaderSettings; unit and
 * manager texts go through eachUnitValue, then quotedWords for their lists of assignments. Both
 * routes end in addIfLoader, which decides what is kept and writes it as "NAME=VALUE", the form
 * loaderSettingPaths takes apart again. The results are copies, so they outlive the text they came
 * from.
 */
#include "platform/linux/startup/environment_parsers.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

constexpr std::array<std::string_view, 3> kLoaderVariables = {"LD_PRELOAD", "LD_AUDIT",
                                                              "LD_LIBRARY_PATH"};

// The whole name must match, in the same case.
bool isLoaderVariable(std::string_view name) {
    for (const auto variable : kLoaderVariables) {
        if (name == variable) return true;
    }
    return false;
}

// A value with one pair of surrounding quotes taken off.
std::string_view unquoted(std::string_view value) {
    // Two characters at least, or a lone quote would count as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The words of a line as systemd and pam_env split them: blanks separate, quotes group (and
// are taken off), a backslash keeps the next character.
std::vector<std::string> quotedWords(std::string_view line) {
    // The line A=1 "LD_PRELOAD=/x y" gives two words, A=1 and LD_PRELOAD=/x y: the quotes go, the
    // blank between them stays.
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that "" still counts as a word with nothing in it.
    bool inWord = false;
    // The quote character now open, or 0 outside quotes. The other kind of quote inside it is an
    // ordinary character.
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Tested before the quotes, so a backslash keeps the next character inside either kind
        // too. One that ends the line has nothing to keep and is taken as it is.
        if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (quote) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(std::move(word));
            // The move leaves word in an unspecified state; clearing it makes it fit for the next
            // word.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The end of the line also ends a word whose quote was not closed.
    if (inWord) words.push_back(std::move(word));
    return words;
}

void addIfLoader(std::vector<NumberedCommand>& settings, std::int32_t line, std::string_view name,
                 std::string_view value) {
    // An empty value sets nothing for the loader.
    if (isLoaderVariable(name) && !value.empty())
        settings.push_back({line, std::string(name) + "=" + std::string(value)});
}

// A unit file's "KEY=VALUE" lines with KEY, as (line, value).
template <typename Visit>
void eachUnitValue(std::string_view unit, std::string_view key, Visit visit) {
    // Sections are not told apart: a header such as "[Service]" has no "=" and is passed over, and
    // the key counts wherever it stands. The first "=" splits the line, so "Environment = A=1"
    // gives the value "A=1".
    eachJoinedLine(unit, [&](std::int32_t number, std::string_view line) {
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trim(line.substr(0, equals)) != key) return;
        visit(number, trim(line.substr(equals + 1)));
    });
}

// The loader settings of the lines with any of the keys, each value a list of assignments in
// systemd's quoting.
std::vector<NumberedCommand> assignmentLines(std::string_view text,
                                             std::initializer_list<std::string_view> keys) {
    std::vector<NumberedCommand> settings;
    // The text is read once for each key, so the settings come out grouped by key and need the
    // sort below.
    for (const std::string_view key : keys) {
        eachUnitValue(text, key, [&](std::int32_t number, std::string_view value) {
            for (const std::string& assignment : quotedWords(value)) {
                const std::size_t equals = assignment.find('=');
                if (equals == std::string::npos) continue;
                addIfLoader(settings, number, std::string_view(assignment).substr(0, equals),
                            std::string_view(assignment).substr(equals + 1));
            }
        });
    }
    std::stable_sort(
        settings.begin(), settings.end(),
        [](const NumberedCommand& a, const NumberedCommand& b) { return a.line < b.line; });
    return settings;
}

}  // namespace

std::vector<NumberedCommand> loaderSettings(std::string_view text, EnvironmentSyntax syntax) {
    std::vector<NumberedCommand> settings;
    eachNumberedLine(text, [&](std::int32_t number, std::string_view line) {
        if (line.empty() || line.front() == '#') return;
        if (syntax == EnvironmentSyntax::Assignments) {
            // The six letters of "export" are cut and trim drops the blanks after them. The blank
            // is part of the test, so a name that merely begins with "export" stays whole.
            if (line.starts_with("export ") || line.starts_with("export\t"))
                line = trim(line.substr(6));
            const std::size_t equals = line.find('=');
            if (equals == std::string_view::npos) return;
            // Trimmed before the quotes come off, so that they stand at the ends; blanks inside
            // them belong to the value and stay.
            addIfLoader(settings, number, trim(line.substr(0, equals)),
                        unquoted(trim(line.substr(equals + 1))));
            return;
        }
        // pam_env.conf: the variable, then its DEFAULT and OVERRIDE values (either may be what
        // the process gets).
        const std::vector<std::string> words = quotedWords(line);
        if (words.empty() || !isLoaderVariable(words.front())) return;
        // One line may add two settings: LD_PRELOAD DEFAULT=/a.so OVERRIDE=/b.so gives both values
        // under the same number. quotedWords has already taken off quotes that open after the "=".
        for (std::size_t i = 1; i < words.size(); ++i) {
            for (const std::string_view option : {"DEFAULT=", "OVERRIDE="}) {
                if (words[i].starts_with(option))
                    addIfLoader(settings, number, words.front(),
                                std::string_view(words[i]).substr(option.size()));
            }
        }
    });
    return settings;
}

std::vector<NumberedCommand> unitLoaderSettings(std::string_view unit) {
    return assignmentLines(unit, {"Environment"});
}

std::vector<NumberedCommand> managerLoaderSettings(std::string_view configuration) {
    return assignmentLines(configuration, {"DefaultEnvironment", "ManagerEnvironment"});
}

std::vector<NumberedCommand> unitEnvironmentFiles(std::string_view unit) {
    std::vector<NumberedCommand> files;
    eachUnitValue(unit, "EnvironmentFile", [&](std::int32_t number, std::string_view value) {
        // The "-" comes off first, since it stands before the quotes and would hide them from
        // unquoted.
        if (value.starts_with('-')) value.remove_prefix(1);
        value = unquoted(trim(value));
        if (value.starts_with('/')) files.push_back({number, std::string(value)});
    });
    return files;
}

// "LD_PRELOAD=/a.so b.so:/c.so" gives /a.so and /c.so. Text without "=" gives an empty list.
std::vector<std::string> loaderSettingPaths(std::string_view setting) {
    std::vector<std::string> paths;
    const std::size_t equals = setting.find('=');
    if (equals == std::string_view::npos) return paths;
    const std::string_view name = setting.substr(0, equals);
    std::string_view value = setting.substr(equals + 1);
    // The loader splits LD_PRELOAD at blanks too, LD_LIBRARY_PATH at semicolons too.
    const std::string_view separators = name == "LD_PRELOAD"        ? ": \t"
                                        : name == "LD_LIBRARY_PATH" ? ":;"
                                                                    : ":";
    while (!value.empty()) {
        // With no separator left, end is npos and substr takes the rest as the last part. Two
        // separators in a row give an empty part, which fails the test for a leading "/".
        const std::size_t end = value.find_first_of(separators);
        const std::string_view part = value.substr(0, end);
        if (part.starts_with('/') && part.find('$') == std::string_view::npos)
            paths.emplace_back(part);
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + 1);
    }
    return paths;
}

}  // namespace tarnwick::linux_text
