/*
 * Turns the rows of the FactCatalogue property list into CataloguedFact values and hands the same
 * list to every caller.
 */
#include "core/fact_catalogue.hpp"

#include <stdexcept>

#include "foundation/bundle.hpp"
#include "foundation/value.hpp"

namespace tarnwick {
namespace {

std::string textOf(const Value& row, std::string_view key) {
    const Value* value = row.find(key);
    return value && value->asString() ? *value->asString() : std::string();
}

// None for a missing key or a value that is no integer, so that an order of 0 stays distinct from
// no order.
std::optional<int> numberOf(const Value& row, std::string_view key) {
    const Value* value = row.find(key);
    const std::int64_t* number = value ? value->asInteger() : nullptr;
    return number ? std::optional<int>(static_cast<int>(*number)) : std::nullopt;
}

std::vector<CataloguedFact> readCatalogue() {
    const Value* catalogue = Bundle::main().dictionaryForResource("FactCatalogue", "plist");
    const Value* rows = catalogue ? catalogue->find("Facts") : nullptr;
    if (!rows || !rows->asArray())
        throw std::runtime_error("missing or broken resource FactCatalogue.plist");
    std::vector<CataloguedFact> facts;
    for (const auto& row : *rows->asArray()) {
        const auto order = numberOf(row, "Order");
        // One such row refuses the whole catalogue, while a missing text or last order only reads
        // as empty or none.
        if (textOf(row, "Identifier").empty() || !order)
            throw std::runtime_error("FactCatalogue.plist: a fact without identifier or order");
        facts.push_back({textOf(row, "Identifier"), stringsOf(row.find("Usage")), *order,
                         numberOf(row, "LastOrder"), stringsOf(row.find("Profiles")),
                         textOf(row, "Reads"), textOf(row, "LeavesOut")});
    }
    return facts;
}

}  // namespace

const std::vector<CataloguedFact>& factCatalogue() {
    // Set by the first call that succeeds: if reading throws, the variable stays uninitialised and
    // the next call reads again.
    static const std::vector<CataloguedFact> facts = readCatalogue();
    return facts;
}

}  // namespace tarnwick
