/*
 * Copies a live screen into plain structs that renderers can read without touching the views.
 * screenContent() walks the visible sections and calls rowContent() for each row, which gets the
 * cell from the screen and reads its labels and accessory. An accessory with no form of its own is
 * flattened by viewContent(), which recurses through the subviews.
 */
#include "render/screen_content.hpp"

#include "kit/row_filter.hpp"

namespace tarnwick {

ViewContent viewContent(const View& view) {
    ViewContent content;
    content.frame = view.frame();
    content.color = view.backgroundColor();
    content.cornerRadius = view.cornerRadius();
    content.alpha = view.alpha();
    if (const auto* image = dynamic_cast<const ImageView*>(&view)) {
        content.image = image->image();
        content.imageRect = image->aspectFitRect();
    }
    for (const auto& subview : view.subviews())
        content.subviews.push_back(viewContent(*subview));
    return content;
}

RowContent rowContent(TableViewController& screen, IndexPath indexPath) {
    const auto cell = screen.cellForRowAtIndexPath(indexPath);
    // Runs before anything is read, so that whatever layout sets is in place when the accessory is
    // copied.
    cell->layoutSubviews();
    RowContent row;
    row.height = screen.heightForRowAtIndexPath(indexPath);
    row.title = cell->textLabel()->text();
    row.value = cell->detailTextLabel()->text();
    row.titleLines = cell->textLabel()->numberOfLines();
    row.valueLines = cell->detailTextLabel()->numberOfLines();
    row.disclosure = cell->accessoryType() == UITableViewCellAccessoryDisclosureIndicator;
    row.verdict = cell->verdict();
    if (const auto info = cell->infoView()) row.marker = info->backgroundColor();
    if (const auto& accessory = cell->accessoryView()) {
        // The last branch takes any view, so the dot and the series must be recognised before it.
        // A dot's colour replaces one taken from the info view.
        if (dynamic_cast<const ColorDot*>(accessory.get())) {
            row.marker = accessory->backgroundColor();
        } else if (const auto* series = dynamic_cast<const SeriesView*>(accessory.get())) {
            row.series = SeriesContent{series->points(), series->minimum(), series->maximum()};
        } else {
            row.graph = viewContent(*accessory);
        }
    }
    return row;
}

ScreenContent screenContent(TableViewController& screen) {
    ScreenContent content;
    content.title = screen.title();
    content.notes = screen.titleNotes();
    // Section and row numbers are the screen's own, as its callbacks expect, not positions in the
    // output.
    for (const auto& visible : visibleSections(screen)) {
        SectionContent section;
        section.header = screen.titleForHeaderInSection(visible.section);
        for (const int r : visible.rows)
            section.rows.push_back(rowContent(screen, {visible.section, r}));
        content.sections.push_back(std::move(section));
    }
    return content;
}

}  // namespace tarnwick
