#pragma once

#include <optional>
#include <span>

#include "core/info_item.hpp"

namespace tarnwick {

// An item family whose instances differ only by a type number fixed at creation: the title
// comes from the family's table, the identifier from the title, the colour from the family's
// colorForType.
template <typename Family>
class TypedInfoItem : public InfoItem {
  public:
    Text uuid() override { return itemIdentifier(Family::kIdentifierPrefix, title().value_or("")); }
    Text preferedSection() override { return "Support"; }
    std::optional<Color> color() override { return Family::colorForType(type_); }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }

  protected:
    TypedInfoItem(int type, std::span<const char* const> titles, bool dynamic) : type_(type) {
        if (type >= 0 && static_cast<std::size_t>(type) < titles.size()) setTitle(titles[type]);
        setDynamic(dynamic);
    }

    // Registers one instance per type, in order, made by the family's initialiser.
    template <typename Make>
    static void registerTypes(int count, Make make) {
        for (int type = 0; type < count; ++type)
            addInfoItemToRegistry(make(type));
    }

  private:
    int type_;
};

}  // namespace tarnwick
