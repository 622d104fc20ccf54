/*
 * Pulls the commands out of several hook and handler lists, each with its line number. APT's
 * grammar runs across lines, so its text is first cut into tokens, which aptHookCommands then
 * reads while tracking the open braces and the current option. The other parsers need no such
 * state and judge each line by itself. All of them return copies of the text, in the order it was
 * read.
 */
#include "platform/linux/startup/hook_parsers.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The part after the last "::" decides, whatever scopes come before it: "DPkg::Post-Invoke" is
// tested as "post-invoke". A name without "::" is tested whole.
bool isHookOption(const std::string& option) {
    const std::string name = lowered(
        option.substr(option.rfind("::") == std::string::npos ? 0 : option.rfind("::") + 2));
    return name == "pre-invoke" || name == "post-invoke" || name == "post-invoke-success" ||
           name == "pre-install-pkgs";
}

// APT's configuration as tokens: names, quoted values, braces and semicolons, with the line
// each begins on.
struct Token {
    enum class Kind { Name, Value, Open, Close, End } kind;
    // Filled for names and values; braces and semicolons leave it empty.
    std::string text;
    std::int32_t line;
};

std::vector<Token> tokens(std::string_view text) {
    std::vector<Token> out;
    std::int32_t line = 1;
    std::size_t i = 0;
    // True until something other than a blank is met on the line, so an indented "#" still opens a
    // comment while one further along does not.
    bool lineStart = true;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        const bool wasLineStart = lineStart;
        lineStart = false;
        if (text.substr(i, 2) == "//" || (c == '#' && wasLineStart)) {
            // A comment, or a directive (#include, #clear) that starts no hook.
            while (i < text.size() && text[i] != '\n')
                ++i;
            // The newline is left unread, so that the top of the loop counts it.
            continue;
        }
        if (text.substr(i, 2) == "/*") {
            // A comment that is not closed runs to the end of the text. The newlines skipped are
            // added to line, or later tokens would carry numbers too low.
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end + 2;
            line += static_cast<std::int32_t>(
                std::count(text.begin() + static_cast<std::ptrdiff_t>(i),
                           text.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
            i = stop;
            continue;
        }
        if (c == '"') {
            // The value may span lines; its token keeps the line of the opening quote while line
            // moves on. Without a closing quote it takes the rest of the text.
            const std::int32_t start = line;
            std::string value;
            ++i;
            while (i < text.size() && text[i] != '"') {
                if (text[i] == '\n') ++line;
                value += text[i++];
            }
            ++i;
            out.push_back({Token::Kind::Value, std::move(value), start});
            continue;
        }
        if (c == '{' || c == '}' || c == ';') {
            out.push_back({c == '{'   ? Token::Kind::Open
                           : c == '}' ? Token::Kind::Close
                                      : Token::Kind::End,
                           {},
                           line});
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
               text[i] != '{' && text[i] != '}' && text[i] != ';' && text[i] != '"')
            ++i;
        out.push_back({Token::Kind::Name, std::string(text.substr(start, i - start)), line});
    }
    return out;
}

}  // namespace

// In DPkg { Post-Invoke { "a"; "b"; }; }; the two names open the scopes DPkg and Post-Invoke. Each
// value then finds no option of its own and belongs to "DPkg::Post-Invoke", so both a and b are
// taken.
std::vector<NumberedCommand> aptHookCommands(std::string_view configuration) {
    std::vector<NumberedCommand> commands;
    // The scopes the braces opened, and the option the statement being read names.
    std::vector<std::string> scopes;
    std::string option;
    const auto scopePath = [&] {
        std::string joined;
        for (const auto& scope : scopes)
            joined += (joined.empty() ? "" : "::") + scope;
        return joined;
    };
    const auto full = [&](const std::string& name) {
        std::string own = name;
        // A name may end in "::" to add to a list. Left on, it would make the last part empty and
        // isHookOption would not know the option.
        while (own.ends_with("::"))
            own.resize(own.size() - 2);
        const std::string path = scopePath();
        return path.empty() ? own : path + "::" + own;
    };
    for (const Token& t : tokens(configuration)) {
        switch (t.kind) {
            case Token::Kind::Name:
                option = full(t.text);
                break;
            // The option is not cleared here, so several values before one ";" all belong to it.
            case Token::Kind::Value: {
                // A value of a list in braces belongs to the scope's own option.
                const std::string owner = !option.empty() ? option : scopePath();
                if (isHookOption(owner) && !t.text.empty()) commands.push_back({t.line, t.text});
                break;
            }
            case Token::Kind::Open:
                // The option's own name, its scopes' parts left out.
                scopes.push_back(option.substr(
                    std::min(option.size(), scopePath().size() + (scopes.empty() ? 0 : 2))));
                // Cleared so that the values inside fall to the scope just opened.
                option.clear();
                break;
            case Token::Kind::Close:
                // A closing brace too many is ignored, as popping an empty vector is undefined.
                if (!scopes.empty()) scopes.pop_back();
                option.clear();
                break;
            case Token::Kind::End:
                // The statement is over: the next value must not be counted to its option.
                option.clear();
                break;
        }
    }
    return commands;
}

std::vector<NumberedCommand> dpkgHookCommands(std::string_view configuration) {
    std::vector<NumberedCommand> commands;
    eachNumberedLine(configuration, [&](std::int32_t number, std::string_view line) {
        line = trim(line);
        if (line.empty() || line.front() == '#') return;
        const std::size_t end = line.find_first_of(" \t=");
        const std::string_view option = line.substr(0, end);
        // Compared in lower case as written, unlike APT's names.
        if (option != "pre-invoke" && option != "post-invoke" && option != "status-logger") return;
        if (end == std::string_view::npos) return;
        std::string_view value = line.substr(end);
        // For post-invoke = "x" this skips the blanks and the "=" together and leaves "x" with its
        // quotes. Where nothing else follows, the minimum turns npos into the whole length and the
        // value ends up empty.
        value.remove_prefix(std::min(value.find_first_not_of(" \t="), value.size()));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) commands.push_back({number, std::string(value)});
    });
    return commands;
}

std::vector<NumberedCommand> binfmtCommands(std::string_view configuration) {
    std::vector<NumberedCommand> commands;
    eachNumberedLine(configuration, [&](std::int32_t number, std::string_view line) {
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        const char separator = line.front();
        std::vector<std::string_view> fields;
        std::size_t at = 1;
        // Empty fields are kept, since a field is known by its place: the interpreter is the
        // sixth, index 5. at may equal the size after a closing separator, which gives a last,
        // empty field.
        while (at <= line.size()) {
            const std::size_t next = line.find(separator, at);
            fields.push_back(
                line.substr(at, next == std::string_view::npos ? line.npos : next - at));
            if (next == std::string_view::npos) break;
            at = next + 1;
        }
        // NAME TYPE OFFSET MAGIC MASK INTERPRETER FLAGS
        if (fields.size() >= 6 && !fields[5].empty())
            commands.push_back({number, std::string(fields[5])});
    });
    return commands;
}

std::vector<NumberedCommand> pthImportLines(std::string_view pth) {
    std::vector<NumberedCommand> lines;
    std::int32_t number = 0;
    eachLine(pth, [&](std::string_view line) {
        // Counted before any test, so that lines passed over still move the number on.
        ++number;
        // Text with CRLF line ends would otherwise leave the carriage return in the command.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // site.py tests the line as written: no blanks before "import".
        if (line.starts_with("import ") || line.starts_with("import\t"))
            lines.push_back({number, std::string(line)});
    });
    return lines;
}

std::vector<NumberedCommand> binfmtEntryCommands(std::string_view entry) {
    std::vector<NumberedCommand> commands;
    eachNumberedLine(entry, [&](std::int32_t number, std::string_view line) {
        std::string_view rest = line;
        if (nextField(rest) != "interpreter") return;
        // What follows the first word is taken whole, so a path with blanks in it is not cut:
        // "interpreter /opt/a b" gives "/opt/a b".
        const std::string_view interpreter = trim(rest);
        if (!interpreter.empty()) commands.push_back({number, std::string(interpreter)});
    });
    return commands;
}

}  // namespace tarnwick::linux_text
