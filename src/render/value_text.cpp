/*
 * Flattens a value into one line by trying the scalar kinds first, then recursing into lists and
 * dictionaries, and leaving what remains to describeValue.
 */
#include "render/value_text.hpp"

#include <charconv>

#include "foundation/format.hpp"

namespace tarnwick {

std::optional<std::string> scalarText(const Value& value) {
    if (const auto* text = value.asString()) return *text;
    if (const auto* flag = value.asBoolean()) return *flag ? "True" : "False";
    if (const auto* integer = value.asInteger()) return std::to_string(*integer);
    if (const auto* real = value.asReal()) {
        char text[32];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // number. It adds no terminator, so the string is cut at result.ptr.
        const auto result = std::to_chars(text, text + sizeof text, *real);
        return std::string(text, result.ptr);
    }
    return std::nullopt;
}

std::string valueText(const Value& value) {
    if (auto scalar = scalarText(value)) return std::move(*scalar);
    // Nesting leaves no brackets: 1 followed by a list of 2 and 3 gives "1, 2, 3".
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
    return describeValue(value);
}

}  // namespace tarnwick
