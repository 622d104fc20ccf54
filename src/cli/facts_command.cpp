#include "cli/facts_command.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/coverage_catalogue.hpp"
#include "core/fact_evaluation.hpp"
#include "foundation/display_text.hpp"
#include "foundation/format.hpp"
#include "render/json_writer.hpp"

namespace tarnwick {

int listFacts(bool json, std::ostream& out, std::ostream& err) {
    const CoverageCatalogue* catalogue = nullptr;
    try {
        if (json) catalogue = CoverageCatalogue::current();
    } catch (const std::runtime_error& e) {
        err << "tarnwick: " << e.what() << "\n";
        return 1;
    }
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
            if (catalogue) {
                writer.key("techniques").beginArray();
                for (const auto& technique : catalogue->techniquesOf(row.identifier))
                    writer.value(technique);
                writer.endArray();
            }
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
                      row.notApplicable ? "n/a"
                      : row.fact        ? "passed"
                                        : "failed",
                      static_cast<int>(width), row.identifier, displayText(title));
    }
    return 0;
}

}  // namespace tarnwick
