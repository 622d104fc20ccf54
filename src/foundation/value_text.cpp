/*
 * Turns property-list values into one line of text. valueText() tries scalarText() first and
 * handles the remaining kinds itself, calling itself for the items of lists and dictionaries, so
 * nested values are flattened without brackets of their own.
 */
#include "foundation/value_text.hpp"

#include <charconv>

#include "foundation/format.hpp"

namespace tarnwick {

std::optional<std::string> scalarText(const Value& value) {
    if (const auto* text = value.asString()) return *text;
    // The accessor's pointer says whether this is a boolean; only the value behind it chooses the
    // word.
    if (const auto* flag = value.asBoolean()) return *flag ? "True" : "False";
    if (const auto* integer = value.asInteger()) return std::to_string(*integer);
    if (const auto* real = value.asReal()) {
        char text[32];
        // The shortest form of a double fits well within 32 characters. to_chars writes no
        // terminating zero, so the end pointer sets the string's length.
        const auto result = std::to_chars(text, text + sizeof text, *real);
        return std::string(text, result.ptr);
    }
    return std::nullopt;
}

std::string valueText(const Value& value) {
    if (auto scalar = scalarText(value)) return std::move(*scalar);
    if (const auto* list = value.asArray()) {
        std::string out;
        for (const auto& item : *list)
            out += (out.empty() ? "" : ", ") + valueText(item);
        return out;
    }
    if (const auto* dictionary = value.asDictionary()) {
        std::string out;
        for (const auto& [key, item] : *dictionary)
            out += (out.empty() ? "" : ", ") + key + "=" + valueText(item);
        return out;
    }
    if (const auto* bytes = value.asData()) {
        // Groups of four bytes, as the platform prints a byte buffer.
        static const char* kHex = "0123456789abcdef";
        std::string text = "<";
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            // The space goes before bytes 4, 8 and so on, never first or last: 01 02 03 04 05
            // becomes <01020304 05>.
            if (i && i % 4 == 0) text += ' ';
            text += kHex[(*bytes)[i] >> 4];
            text += kHex[(*bytes)[i] & 15];
        }
        return text + ">";
    }
    if (const auto* date = value.asDate()) return format("%.0f", date->secondsSince1970);
    return "";
}

}  // namespace tarnwick
