/*
 * Drives the application's screens from the command line: it picks a tab, selects each requested
 * row in turn, and prints the screen it ends on. Each name is looked up on whatever screen is on
 * top by then, so the order of options.open is the path through the screens. A row that opens an
 * address, or a fact that opens nothing, ends the run early with status 0, before the options for
 * the final screen are looked at.
 */
#include "cli/show_command.hpp"

#include <algorithm>
#include <cctype>

#include "foundation/display_text.hpp"
#include "render/screen_content.hpp"
#include "render/screen_renderers.hpp"
#include "ui/abstract_detail_table_view_controller.hpp"
#include "ui/abstract_table_view_controller.hpp"
#include "ui/process_list_table_view_controller.hpp"

namespace tarnwick {
namespace {

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for the
// negative values a plain char can hold.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A row title is the wanted text, or that text followed by a parenthesis ("launchd" finds the
// process row "launchd (1)").
bool titled(const std::optional<std::string>& title, const std::string& wanted) {
    // The space and parenthesis are part of the prefix, so "launch" does not find "launchd (1)".
    return title && (*title == wanted || title->starts_with(wanted + " ("));
}

// A fact's row by its identifier or by either of its titles: which one it shows follows the
// device, and a command line that names a fact should not.
bool namesFact(const FactRow& fact, const std::string& wanted) {
    return fact.identifier == wanted || fact.title == wanted ||
           fact.artefact->titleFactFailed() == wanted || fact.artefact->titleFactPassed() == wanted;
}

// The first row whose title or item (or fact) identifier is the given text.
std::optional<IndexPath> findRow(TableViewController& screen, const std::string& wanted) {
    // Facts are looked up in section 0 alone, and a miss ends the search here: the match by
    // section header below is not tried for them.
    if (auto* facts = dynamic_cast<AbstractDetailTableViewController*>(&screen)) {
        for (int r = 0; r < screen.numberOfRowsInSection(0); ++r) {
            if (namesFact(facts->factAtRow(r), wanted)) return IndexPath{0, r};
        }
        return std::nullopt;
    }
    auto* sections = dynamic_cast<AbstractTableViewController*>(&screen);
    for (int s = 0; s < screen.numberOfSections(); ++s) {
        for (int r = 0; r < screen.numberOfRowsInSection(s); ++r) {
            if (sections) {
                const auto item = sections->itemAtIndexPath({s, r});
                // Items match on their exact title or uuid; the looser match with a parenthesis is
                // for screens that are neither facts nor items.
                if (item && (item->title() == wanted || item->uuid() == wanted))
                    return IndexPath{s, r};
            } else if (titled(screen.cellForRowAtIndexPath({s, r})->textLabel()->text(), wanted)) {
                return IndexPath{s, r};
            }
        }
    }
    // A section by its header ("CPU" for the processor's section): its first row.
    for (int s = 0; s < screen.numberOfSections(); ++s) {
        // Reached only when no row matched, so a row wins over a header with the same text.
        // Headers ignore case, unlike rows, and an empty section is passed over because it has no
        // first row to return.
        const auto header = screen.titleForHeaderInSection(s);
        if (header && !header->empty() && lowered(*header) == lowered(wanted) &&
            screen.numberOfRowsInSection(s) > 0)
            return IndexPath{s, 0};
    }
    return std::nullopt;
}

}  // namespace

int showScreen(Application& app, const Options& options, std::ostream& out, std::ostream& err) {
    auto& tabs = *app.rootViewController();
    for (std::size_t i = 0; i < tabs.viewControllers().size(); ++i) {
        const auto& title = tabs.viewControllers()[i]->viewControllers().front()->title();
        // Only the tab's title is lowered, so options.screen has to arrive in lower case. When no
        // title matches, the selected tab stays as it was.
        if (title && lowered(*title) == options.screen) tabs.setSelectedIndex(i);
    }
    NavigationController& nav = tabs.selectedNavigationController();
    nav.topWillAppear();

    std::optional<std::string> openedAddress;
    // Keeps the address instead of launching anything, which is how the loop below learns that a
    // selection led to one.
    app.setURLOpener([&](const std::string& url) {
        openedAddress = url;
        return true;
    });
    for (const auto& wanted : options.open) {
        // Read again for each name, since the previous selection may have put another screen on
        // top.
        auto* screen = dynamic_cast<TableViewController*>(nav.topViewController().get());
        const auto path = screen ? findRow(*screen, wanted) : std::nullopt;
        if (!path) {
            err << "tarnwick: no row " << echoed(wanted) << " on the "
                << nav.topViewController()->title().value_or("current") << " screen\n";
            return 2;
        }
        // Held so that the checks after the selection can tell whether a new screen was opened.
        const auto before = nav.topViewController();
        openedAddress.reset();
        screen->tableView()->selectRowAtIndexPath(*path);
        screen->didSelectRowAtIndexPath(*path);
        if (openedAddress) {
            out << wanted << " opens " << *openedAddress << "\n";
            return 0;
        }
        // A fact without evidence (one that holds, or does not apply) has no details to open: it
        // is an answer, not a mistake on the command line.
        auto* facts = dynamic_cast<AbstractDetailTableViewController*>(screen);
        // Tested after the address, because a selection that opened one may also leave the same
        // screen on top.
        if (nav.topViewController() == before && facts) {
            const FactRow& fact = facts->factAtRow(path->row);
            out << displayText(fact.title) << (fact.fact ? " ✓" : " ✗") << "\n"
                << (fact.notApplicable ? "  Does not apply: " + displayText(*fact.notApplicable)
                                       : std::string("  No details to show."))
                << "\n";
            return 0;
        }
        if (nav.topViewController() == before) {
            err << "tarnwick: the row " << echoed(wanted) << " opens no screen\n";
            return 2;
        }
    }
    auto* screen = dynamic_cast<TableViewController*>(nav.topViewController().get());
    if (!screen) return 1;
    const std::string shown = screen->title().value_or("current");
    if (options.failedOnly) {
        auto* facts = dynamic_cast<AbstractDetailTableViewController*>(screen);
        if (!facts) {
            err << "tarnwick: --failed-only goes with a screen of facts, not the " << shown
                << " screen\n";
            return 2;
        }
        facts->setFailedOnly(true);
    }
    if (options.sort) {
        auto* processes = dynamic_cast<ProcessListTableViewController*>(screen);
        if (!processes) {
            err << "tarnwick: --sort goes with the Processes screen, not the " << shown
                << " screen\n";
            return 2;
        }
        // Any value other than "name" or "signer" sorts by process id.
        processes->setOrder(*options.sort == "name"     ? ProcessOrder::Name
                            : *options.sort == "signer" ? ProcessOrder::Signer
                                                        : ProcessOrder::Pid);
    }
    // The filter, like the order and the failed-only choice, has to be set before screenContent
    // reads the rows. It is set even when empty.
    screen->setFilterText(options.filter);
    const ScreenContent content = screenContent(*screen);
    out << (options.json ? renderJson(content) : renderText(content));
    nav.topWillDisappear();
    return 0;
}

}  // namespace tarnwick
