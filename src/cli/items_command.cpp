/*
 * Lists every info item, sorted by identifier, as a text table or as JSON. readItems takes a
 * snapshot of the items as plain rows, and listItems formats those rows, so both outputs show the
 * same values. An item drawn as a bar graph has no text value; its row carries the segments read
 * back from the view that would draw it.
 */
#include "cli/items_command.hpp"

#include <algorithm>
#include <vector>

#include "core/info_item_manager.hpp"
#include "foundation/display_text.hpp"
#include "foundation/format.hpp"
#include "render/json_writer.hpp"
#include "ui/item_graphic_view.hpp"

namespace tarnwick {
namespace {

// end is the width of the segment's view, so it tells where the segment stops in the bar, not how
// long its visible part is.
struct Segment {
    double end;
    std::string color;
};

// readItems fills either value or segments, and value can still be empty when the item has no
// details.
struct ItemRow {
    std::string identifier;
    std::string title;
    std::string section;
    int orderNr;
    bool live;
    Text value;
    std::optional<std::vector<Segment>> segments;
};

// A bar graph's segments in their order: the views after the track, added widest first.
std::vector<Segment> segmentsOf(const View& graph) {
    std::vector<Segment> segments;
    const auto& views = graph.subviews();
    // Compares before it decrements: with 4 views i runs 3, 2, 1, which skips the track at 0 and
    // turns widest first into ascending ends. With no view or just the track the loop does not
    // run.
    for (std::size_t i = views.size(); i-- > 1;) {
        const auto& color = views[i]->backgroundColor();
        segments.push_back({views[i]->frame().width, color ? color->name : "none"});
    }
    return segments;
}

std::vector<ItemRow> readItems() {
    std::vector<ItemRow> rows;
    for (const auto& [identifier, item] : InfoItemManager::getAllInfoItems()) {
        ItemRow row{identifier,
                    item->title().value_or(""),
                    item->preferedSection().value_or(""),
                    item->orderNr(),
                    item->dynamic(),
                    std::nullopt,
                    std::nullopt};
        if (const auto graphic = item->graphic()) {
            row.segments = segmentsOf(*itemGraphicView(*graphic));
        } else {
            row.value = item->details();
        }
        rows.push_back(std::move(row));
    }
    // Fixes the order of the output regardless of the order in which the manager returns the
    // items.
    std::sort(rows.begin(), rows.end(),
              [](const ItemRow& a, const ItemRow& b) { return a.identifier < b.identifier; });
    return rows;
}

// Gives "[30 red, 55 none]" for two segments and "[]" for none. A text longer than the opening
// bracket means that a segment precedes, so a comma is due.
std::string segmentsText(const std::vector<Segment>& segments) {
    std::string text = "[";
    for (const auto& s : segments) {
        if (text.size() > 1) text += ", ";
        text += format("%g %@", s.end, s.color);
    }
    return text + "]";
}

}  // namespace

int listItems(bool json, std::ostream& out) {
    const auto rows = readItems();
    // JSON gets the values as they were read, without displayText. "value" is present in each
    // item, "segments" just for a graph.
    if (json) {
        JsonWriter writer;
        writer.beginObject().key("format").value(kJsonFormat).key("items").beginArray();
        for (const auto& row : rows) {
            writer.beginObject()
                .key("identifier")
                .value(row.identifier)
                .key("title")
                .value(row.title)
                .key("section")
                .value(row.section)
                .key("orderNr")
                .value(row.orderNr)
                .key("live")
                .value(row.live)
                .key("value")
                .value(row.value);
            if (row.segments) {
                writer.key("segments").beginArray();
                for (const auto& s : *row.segments)
                    writer.beginObject()
                        .key("end")
                        .value(s.end)
                        .key("color")
                        .value(s.color)
                        .endObject();
                writer.endArray();
            }
            writer.endObject();
        }
        writer.endArray().endObject();
        out << writer.str() << "\n";
        return 0;
    }
    // Starts at the length of the heading "IDENTIFIER" and grows to the longest identifier,
    // counted in bytes.
    std::size_t width = 10;
    for (const auto& row : rows)
        width = std::max(width, row.identifier.size());
    out << format("%-*s  %-11s %5s  %-4s  %-24s  %s\n", static_cast<int>(width), "IDENTIFIER",
                  "SECTION", "ORDER", "LIVE", "TITLE", "VALUE");
    for (const auto& row : rows) {
        // Line breaks are kept here so that the next step can turn them into spaces; a value of
        // several lines then stays on one table row.
        std::string value = displayText(
            row.segments ? segmentsText(*row.segments) : row.value.value_or(""), LineBreaks::Kept);
        std::replace(value.begin(), value.end(), '\n', ' ');
        out << format("%-*s  %-11s %5d  %-4s  %-24s  %s\n", static_cast<int>(width), row.identifier,
                      row.section, row.orderNr, row.live ? "yes" : "no", displayText(row.title),
                      value);
    }
    return 0;
}

}  // namespace tarnwick
