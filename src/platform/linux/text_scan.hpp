#pragma once

// The small scanners the kernel-text parsers share: lines, blank-separated fields, numbers.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::linux_text {

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Calls visit(line) for each line of the text.
template <typename Visit>
void eachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        visit(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// Calls visit(lineNumber, line) for each line, counted from 1, with its blanks trimmed.
template <typename Visit>
void eachNumberedLine(std::string_view text, Visit visit) {
    std::int32_t number = 0;
    eachLine(text, [&](std::string_view raw) { visit(++number, trim(raw)); });
}

// Calls visit(lineNumber, line) for each logical line: a line ending in a backslash goes on in
// the next, and is numbered by its first.
template <typename Visit>
void eachJoinedLine(std::string_view text, Visit visit) {
    std::int32_t number = 0;
    std::int32_t first = 0;
    std::string pending;
    eachLine(text, [&](std::string_view raw) {
        ++number;
        std::string_view line = trim(raw);
        if (pending.empty()) first = number;
        const bool continues = line.ends_with('\\');
        if (continues) line.remove_suffix(1);
        pending += line;
        pending += continues ? " " : "";
        if (continues) return;
        visit(first, std::string_view(pending));
        pending.clear();
    });
    if (!pending.empty()) visit(first, std::string_view(pending));
}

// The next blank-separated field of rest, taken off its front; empty at the end.
inline std::string_view nextField(std::string_view& rest) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    // A plain scan: find_first_of looks each character up in the set of blanks, and the
    // per-refresh texts and every process's files go through here.
    std::size_t length = 0;
    while (length < rest.size() && rest[length] != ' ' && rest[length] != '\t')
        ++length;
    const std::string_view field = rest.substr(0, length);
    rest.remove_prefix(length);
    return field;
}

inline std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (std::string_view field = nextField(line); !field.empty(); field = nextField(line))
        out.push_back(field);
    return out;
}

template <typename T>
std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

}  // namespace tarnwick::linux_text
