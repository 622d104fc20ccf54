#include "cli/facts_command.hpp"

#include <algorithm>

#include "core/fact_evaluation.hpp"
#include "foundation/display_text.hpp"
#include "foundation/format.hpp"
#include "platform/device.hpp"
#include "render/json_writer.hpp"

namespace tarnwick {

int listFacts(bool json, std::ostream& out) {
    const FactEvaluation evaluation;
    const auto rows = evaluation.rows();
    if (json) {
        JsonWriter writer;
        writer.beginArray();
        for (const auto& row : rows) {
            writer.beginObject()
                .key("usage")
                .value(row.usage)
                .key("orderNr")
                .value(row.orderNr)
                .key("identifier")
                .value(row.identifier)
                .key("fact")
                .value(row.fact)
                .key("title")
                .value(row.title);
            if (row.notApplicable) writer.key("notApplicable").value(*row.notApplicable);
            if (row.accepted) writer.key("accepted").value(true);
            if (row.notExamined) writer.key("notExamined").value(*row.notExamined);
            // The evidence of a failed fact.
            if (!row.fact && row.details && !row.details->empty()) {
                writer.key("details").beginArray();
                for (const auto& line : *row.details)
                    writer.value(line);
                writer.endArray();
            }
            writer.endObject();
        }
        writer.endArray();
        out << writer.str() << "\n";
        return 0;
    }
    std::size_t width = 10;
    for (const auto& row : rows)
        width = std::max(width, row.identifier.size());
    out << format("%-9s %5s  %-6s  %-*s  %s\n", "USAGE", "ORDER", "FACT", static_cast<int>(width),
                  "IDENTIFIER", "TITLE");
    for (const auto& row : rows) {
        const std::string title =
            row.notApplicable ? row.title + " (" + *row.notApplicable + ")" : row.title;
        out << format("%-9s %5d  %-6s  %-*s  %s\n", usageName(row.usage), row.orderNr,
                      factState(row), static_cast<int>(width), row.identifier, displayText(title));
    }
    if (const auto partial = currentDevice().partialReading())
        out << "Partial run: " << *partial << "; each fact that could not read what it needs "
            << "names it in its details (notExamined)\n";
    return 0;
}

}  // namespace tarnwick
