#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/value.hpp"
#include "kit/view_controller.hpp"

namespace tarnwick {

// One level of a nested property list: a row per value, labelled by its key when keys are
// given; a list or dictionary opens the next level as a new viewer.
class RecursiveDictTableViewController : public TableViewController {
  public:
    using Keys = std::optional<std::vector<std::string>>;

    const std::optional<Value::Array>& items() const { return items_; }
    // A list value's entries; anything else leaves no items.
    void setItems(const Value& list);
    void setItems(std::optional<Value::Array> items) { items_ = std::move(items); }
    const Keys& keys() const { return keys_; }
    void setKeys(Keys keys) { keys_ = std::move(keys); }

    const Value& itemAtIndexPath(IndexPath indexPath) const;
    std::optional<std::string> itemKeyAtIndexPath(IndexPath indexPath) const;
    std::optional<std::string> getDetailForElementAtIndexPath(IndexPath indexPath) const;
    std::string getTitleForElementAtIndexPath(IndexPath indexPath) const;

    int numberOfSections() override { return 1; }
    int numberOfRowsInSection(int) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) override;
    void didSelectRowAtIndexPath(IndexPath indexPath) override;
    void prepareForSegue(StoryboardSegue& segue, void* sender) override;

  private:
    std::optional<Value::Array> items_;
    Keys keys_;
};

}  // namespace tarnwick
