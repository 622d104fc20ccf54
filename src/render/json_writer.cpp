/*
 * Appends JSON text to one growing string, with a single flag recording whether the next item
 * needs a comma before it. Values and opening brackets go through separate(); opening brackets and
 * keys then clear the flag, and closing brackets set it. Nesting is not checked, so callers must
 * pair each begin with its end and follow each key with one value.
 */
#include "render/json_writer.hpp"

#include <cmath>

#include "foundation/format.hpp"
#include "foundation/text.hpp"

namespace tarnwick {

void JsonWriter::separate() {
    if (needComma_) out_ += ',';
    needComma_ = true;
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    out_ += '{';
    needComma_ = false;
    return *this;
}

// No stack of flags is needed: a closed container is itself an item of its parent, so whatever
// follows it there needs a comma, even after an empty {}.
JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    needComma_ = true;
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    out_ += '[';
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    needComma_ = true;
    return *this;
}

// Written as a string value to get the comma and the escaping; clearing the flag then keeps a
// comma from following the colon.
JsonWriter& JsonWriter::key(std::string_view name) {
    value(name);
    out_ += ':';
    needComma_ = false;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    out_ += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // JSON is UTF-8: a byte that starts no well-formed sequence becomes U+FFFD.
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out_ += "\\ufffd";
            // Only one byte is skipped, so a quote right after a stray byte is still seen and
            // escaped.
            ++i;
            continue;
        }
        if (length > 1) {
            out_.append(text.substr(i, length));
            i += length;
            continue;
        }
        ++i;
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\t':
                out_ += "\\t";
                break;
            case '\r':
                out_ += "\\r";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out_ += format("\\u%04x", static_cast<unsigned>(c));
                } else {
                    out_ += c;
                }
        }
    }
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::value(const std::optional<std::string>& text) {
    return text ? value(std::string_view(*text)) : null();
}

// Fifteen significant digits print 0.1 as 0.1, where seventeen would give 0.10000000000000001.
JsonWriter& JsonWriter::value(double number) {
    separate();
    // JSON has no not-a-number or infinity.
    out_ += std::isfinite(number) ? format("%.15g", number) : "null";
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t number) {
    separate();
    out_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

}  // namespace tarnwick
