/*
 * Measures, cuts and wraps UTF-8 text by terminal columns instead of bytes. Text is split into
 * characters by their lead bytes and each is measured through the C library, so the widths depend
 * on the locale set beforehand. The wrapping builds on both the measuring and the cutting, and a
 * character is not split on the way.
 */
#include "tui/text_layout.hpp"

#include <algorithm>
#include <cwchar>

namespace tarnwick {
namespace {

// The byte length of the UTF-8 sequence that starts with this byte.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    // A stray continuation byte also counts as one byte, so malformed text still moves the
    // splitting forward.
    return 1;
}

// An invalid or incomplete sequence makes mbrtowc return a huge value, which the one comparison
// catches. Such bytes count as one column, as do control characters, for which wcwidth is
// negative.
int columnsOf(std::string_view character) {
    wchar_t wide = 0;
    std::mbstate_t state{};
    if (std::mbrtowc(&wide, character.data(), character.size(), &state) > character.size())
        return 1;
    const int width = wcwidth(wide);
    return width < 0 ? 1 : width;
}

// Splits text into its characters.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size();) {
        // The minimum keeps a sequence cut off by the end of the text inside the view.
        const std::size_t length =
            std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace

std::string ellipsized(std::string_view line, int width) {
    if (displayWidth(line) <= width) return std::string(line);
    std::string out;
    int used = 0;
    for (auto c : characters(line)) {
        const int w = columnsOf(c);
        // One column stays free for the mark: at width 5, "abcdefg" becomes "abcd…".
        if (used + w > width - 1) break;
        out += c;
        used += w;
    }
    return out + "…";
}

int displayWidth(std::string_view text) {
    // Plain ASCII, the common case, is one column a byte.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return c >= 0x20 && static_cast<unsigned char>(c) < 0x7F; })) {
        return static_cast<int>(text.size());
    }
    int width = 0;
    for (auto c : characters(text))
        width += columnsOf(c);
    return width;
}

std::vector<std::string> wrapWords(std::string_view text, int width, int maxLines) {
    std::vector<std::string> lines;
    if (width <= 0 || maxLines <= 0) return lines;
    std::string current;
    int currentWidth = 0;
    bool overflow = false;
    const auto flush = [&] {
        // A line beyond the limit is refused but stays in current, where the final cut picks it
        // up.
        if (static_cast<int>(lines.size()) == maxLines) {
            overflow = true;
            return;
        }
        lines.push_back(current);
        current.clear();
        currentWidth = 0;
    };
    std::size_t p = 0;
    while (p <= text.size() && !overflow) {
        std::size_t end = p;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n')
            ++end;
        std::string_view word = text.substr(p, end - p);
        int wordWidth = displayWidth(word);
        if (!word.empty()) {
            if (currentWidth > 0 && currentWidth + 1 + wordWidth > width) flush();
            // A word wider than a whole line is broken where the line ends.
            while (!overflow && wordWidth > width) {
                std::string piece;
                int pieceWidth = 0;
                std::size_t used = 0;
                for (auto c : characters(word)) {
                    const int w = columnsOf(c);
                    // At width 4, "abcdefghij" fills "abcd" and "efgh"; "ij" stays in current, and
                    // the next word may join it.
                    if (pieceWidth + w > width - currentWidth - (currentWidth ? 1 : 0)) break;
                    piece += c;
                    pieceWidth += w;
                    used += c.size();
                }
                if (currentWidth) current += ' ';
                current += piece;
                currentWidth += pieceWidth;
                word.remove_prefix(used);
                wordWidth = displayWidth(word);
                flush();
            }
            if (!overflow && !word.empty()) {
                if (currentWidth) {
                    current += ' ';
                    ++currentWidth;
                }
                current += word;
                currentWidth += wordWidth;
            }
        }
        // A line break ends even an empty line, so "a\n\nb" gives three lines.
        if (end < text.size() && text[end] == '\n' && !overflow) flush();
        p = end + 1;
    }
    // A trailing line break adds no empty line, while text of spaces alone still gives one.
    if (!overflow && (currentWidth > 0 || lines.empty())) flush();
    if (overflow && !lines.empty()) {
        // With width 5 and one line, "one two" is joined again and cut to "one …".
        lines.back() = ellipsized(lines.back() + " " + current, width);
    }
    if (lines.size() == 1 && lines.front().empty() && text.empty()) return {""};
    return lines;
}

}  // namespace tarnwick
