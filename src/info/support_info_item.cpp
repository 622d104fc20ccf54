/*
 * Builds a fixed set of rows with constant texts and registers them, then adjusts a few of them
 * when they are displayed. The title is the key for this: details, graphic and height compare it
 * through isTitled, and the identifier is made from it too. Renaming a row in load therefore
 * changes its identity and can switch off its special treatment.
 */
#include "info/support_info_item.hpp"

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include "foundation/bundle.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("SupportInfoItem", &SupportInfoItem::load);

constexpr const char* kHomePage = "https://www.vexmoor.example/";
constexpr const char* kSupportPage = "https://www.vexmoor.example/support";

}  // namespace

SupportInfoItem::SupportInfoItem(Text title, Text details, Text segue) {
    setTitle(std::move(title));
    setDetails(std::move(details));
    setSegue(std::move(segue));
}

void SupportInfoItem::load() {
    const std::string buildDate = GetBuildDate();
    // The "version" text only fills the slot, since details builds the real one from the bundle
    // for that title.
    const std::pair<const char*, Text> rows[] = {
        {"Home Page", kHomePage}, {"Support", kSupportPage}, {"Developer", "Vexmoor GmbH"},
        {"App Name", "Tarnwick"}, {"Version", "version"},    {"Build Date", buildDate},
        {"Image", "image"},
    };
    for (const auto& [title, details] : rows) {
        // A page row uses its address as its segue as well; the other rows get none. The first
        // test guards the optional before it is read.
        const bool isPage = details && details->starts_with("https://");
        addInfoItemToRegistry(
            std::make_shared<SupportInfoItem>(title, details, isPage ? details : std::nullopt));
    }
}

std::string SupportInfoItem::GetBuildDate() {
    // Both macros expand when this source file is compiled, so a build that reuses its object file
    // keeps the earlier date.
    return buildDateFrom(__DATE__, __TIME__);
}

std::string SupportInfoItem::buildDateFrom(const std::string& date, const std::string& time) {
    std::tm when{};
    std::istringstream in(date + " " + time);
    // A new stream takes the global locale; the classic one makes the English month names parse
    // whatever the user's language is.
    in.imbue(std::locale::classic());
    in >> std::get_time(&when, "%b %d %Y %H:%M:%S");
    // Text that does not fit the pattern gives an empty string instead of a half-filled date.
    if (in.fail()) return {};
    char text[32];
    // "%x" in the C locale is the neutral short date: month/day/two-digit year.
    std::strftime(text, sizeof text, "%x", &when);
    return text;
}

bool SupportInfoItem::isTitled(std::string_view title) {
    // A row without a title matches no name, not even an empty one.
    const Text own = this->title();
    return own && *own == title;
}

Text SupportInfoItem::details() {
    if (!isTitled("Version")) return InfoItem::details();
    Bundle& bundle = Bundle::main();
    return format("%@ (%@)", bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"),
                  bundle.objectForInfoDictionaryKey(kCFBundleVersionKey));
}

Text SupportInfoItem::uuid() {
    return itemIdentifier("vexmoor.infoItem.support", title().value_or(""));
}

std::optional<ItemGraphic> SupportInfoItem::graphic() {
    if (!isTitled("Image")) return std::nullopt;
    return ItemGraphic::image("Vexmoor");
}

double SupportInfoItem::height() {
    return isTitled("Image") ? 200.0 : InfoItem::height();
}

}  // namespace tarnwick
