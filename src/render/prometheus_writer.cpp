/*
 * Appends metric families and their samples to one string. family() writes the two header lines
 * and remembers the name, which each later sample() repeats, so family() must come first. Help
 * texts and label values pass through appendEscaped(), while names and types are written as given.
 */
#include "render/prometheus_writer.hpp"

#include <charconv>
#include <cmath>

#include "foundation/text.hpp"

namespace tarnwick {

PrometheusWriter& PrometheusWriter::family(std::string_view name, std::string_view type,
                                           std::string_view help) {
    name_ = name;
    out_.append("# HELP ").append(name).append(" ");
    appendEscaped(help, false);
    out_.append("\n# TYPE ").append(name).append(" ").append(type).append("\n");
    return *this;
}

PrometheusWriter& PrometheusWriter::sample(const Labels& labels, double value) {
    out_.append(name_);
    if (!labels.empty()) {
        out_ += '{';
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (i > 0) out_ += ',';
            out_.append(labels[i].first).append("=\"");
            appendEscaped(labels[i].second, true);
            out_ += '"';
        }
        out_ += '}';
    }
    out_ += ' ';
    // to_chars would spell these nan and inf, while the format's own spellings are NaN, +Inf and
    // -Inf.
    if (std::isnan(value)) {
        out_ += "NaN";
    } else if (std::isinf(value)) {
        out_ += value > 0 ? "+Inf" : "-Inf";
    } else {
        // Room for any double: a long case such as -2.2250738585072014e-308 takes 24 characters.
        char digits[32];
        // The shortest text that reads back as the same number.
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        out_.append(digits, end);
    }
    out_ += '\n';
    return *this;
}

void PrometheusWriter::appendEscaped(std::string_view text, bool inLabel) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out_ += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const char c = text[i];
        if (length == 1 && c == '\\') {
            out_ += "\\\\";
        } else if (length == 1 && c == '\n') {
            out_ += "\\n";
        } else if (length == 1 && c == '"' && inLabel) {
            // A quote would end a label value but means nothing special in help text, hence the
            // flag.
            out_ += "\\\"";
        } else {
            out_.append(text.substr(i, length));
        }
        i += length;
    }
}

}  // namespace tarnwick
