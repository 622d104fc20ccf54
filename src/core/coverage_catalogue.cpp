/*
 * Reads a profile's coverage catalogue into technique rows and answers which techniques name a
 * given fact. CoverageCatalogue::current() reads and keeps one catalogue per resource name; the
 * constructor splits the fact entries into exact identifiers and prefixes, both leading to row
 * numbers, and techniquesOf() looks in both.
 */
#include "core/coverage_catalogue.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/profile.hpp"
#include "foundation/bundle.hpp"
#include "foundation/value.hpp"

namespace tarnwick {
namespace {

std::string textOf(const Value& row, std::string_view key) {
    const Value* value = row.find(key);
    return value && value->asString() ? *value->asString() : std::string();
}

std::vector<CoveredTechnique> readCatalogue(const std::string& resource) {
    const Value* catalogue = Bundle::main().dictionaryForResource(resource, "plist");
    const Value* rows = catalogue ? catalogue->find("Techniques") : nullptr;
    if (!rows || !rows->asArray())
        throw std::runtime_error("missing or broken resource " + resource + ".plist");
    std::vector<CoveredTechnique> techniques;
    for (const auto& row : *rows->asArray()) {
        techniques.push_back({textOf(row, "Id"), textOf(row, "Name"), textOf(row, "State"),
                              stringsOf(row.find("Facts")), textOf(row, "Evidence"),
                              textOf(row, "LeftOut")});
    }
    return techniques;
}

}  // namespace

const CoverageCatalogue* CoverageCatalogue::current() {
    // One catalogue per profile for the program's life: the resource does not change.
    static std::map<std::string, CoverageCatalogue> catalogues;
    const Profile& profile = currentProfile();
    if (profile.coverageCatalogue.empty()) return nullptr;
    auto it = catalogues.find(profile.coverageCatalogue);
    // The resource is read before anything is inserted, so an exception leaves no entry behind and
    // the next call tries again. Pointers handed out earlier stay valid, as a std::map does not
    // move its elements when others are added.
    if (it == catalogues.end()) {
        it = catalogues
                 .emplace(profile.coverageCatalogue,
                          CoverageCatalogue(readCatalogue(profile.coverageCatalogue)))
                 .first;
    }
    return &it->second;
}

CoverageCatalogue::CoverageCatalogue(std::vector<CoveredTechnique> techniques)
    : techniques_(std::move(techniques)) {
    for (std::size_t row = 0; row < techniques_.size(); ++row) {
        for (const auto& entry : techniques_[row].facts) {
            // "net.*" is kept as the prefix "net."; a lone "*" becomes the empty prefix, which
            // every identifier begins with.
            if (entry.ends_with('*'))
                prefixes_.emplace_back(entry.substr(0, entry.size() - 1), row);
            else
                exact_[entry].push_back(row);
        }
    }
}

std::vector<std::string> CoverageCatalogue::techniquesOf(std::string_view factIdentifier) const {
    std::vector<std::size_t> rows;
    if (const auto it = exact_.find(factIdentifier); it != exact_.end()) rows = it->second;
    for (const auto& [prefix, row] : prefixes_) {
        if (factIdentifier.starts_with(prefix)) rows.push_back(row);
    }
    // A row can match by an exact entry and by a prefix, or by two prefixes: the matches 4, 1, 4
    // become 1, 4, so each row counts once and the catalogue's order is kept.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const std::size_t row : rows)
        ids.push_back(techniques_[row].id);
    return ids;
}

}  // namespace tarnwick
