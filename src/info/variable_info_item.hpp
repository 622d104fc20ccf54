/*
 * An information row tied to one named variable. The name is stored on the item and uuid() is
 * built from it on each call, so setVariable also changes the row's identifier.
 */
#pragma once

#include <cstdint>
#include <string>

#include "core/info_item.hpp"

namespace tarnwick {

// One of the virtual-memory system's page sizes, fixed at creation.
class VariableInfoItem : public InfoItem {
  public:
    VariableInfoItem(std::string variable, std::string title, std::uint64_t value);

    static void load();

    Text uuid() override { return itemIdentifier("vexmoor.infoItem.variable", variable_); }
    Text preferedSection() override { return "Support"; }
    const std::string& variable() const { return variable_; }
    void setVariable(std::string variable) { variable_ = std::move(variable); }

  private:
    std::string variable_;
};

}  // namespace tarnwick
