/*
 * Shows one level of a property list and opens a nested list or dictionary in another screen of
 * the same class. Items and optional keys run in parallel, with the row number as the index into
 * both. A selected value travels by address through the segue to prepareForSegue, which copies its
 * entries, so the next screen owns what it shows.
 */
#include "ui/recursive_dict_table_view_controller.hpp"

#include "foundation/value_text.hpp"

namespace tarnwick {
namespace {

const ViewControllerClasses::Registrar kRegistrar("RecursiveDictTableViewController", [] {
    return std::make_shared<RecursiveDictTableViewController>();
});

bool opensDeeper(const Value& value) {
    return value.asArray() || value.asDictionary();
}

}  // namespace

void RecursiveDictTableViewController::setItems(const Value& list) {
    if (const auto* array = list.asArray()) {
        items_.emplace(array->cbegin(), array->cend());
    } else {
        items_.reset();
    }
}

int RecursiveDictTableViewController::numberOfRowsInSection(int) {
    return items_ ? static_cast<int>(items_->size()) : 0;
}

const Value& RecursiveDictTableViewController::itemAtIndexPath(IndexPath indexPath) const {
    // Needs items to be set. Without them numberOfRowsInSection gives 0, so the table has no row
    // to ask for; with them, at() throws for a row out of range.
    return items_->at(static_cast<std::size_t>(indexPath.row));
}

std::optional<std::string> RecursiveDictTableViewController::itemKeyAtIndexPath(
    IndexPath indexPath) const {
    const auto row = static_cast<std::size_t>(indexPath.row);
    // Missing keys, or fewer keys than items, are no error: the row has no key and its title falls
    // back to the value.
    if (!keys_ || row >= keys_->size()) return std::nullopt;
    return (*keys_)[row];
}

std::optional<std::string> RecursiveDictTableViewController::getDetailForElementAtIndexPath(
    IndexPath indexPath) const {
    return scalarText(itemAtIndexPath(indexPath));
}

std::string RecursiveDictTableViewController::getTitleForElementAtIndexPath(
    IndexPath indexPath) const {
    if (auto key = itemKeyAtIndexPath(indexPath)) return *key;
    if (auto detail = getDetailForElementAtIndexPath(indexPath)) return *detail;
    // Reached by a row with neither a key nor scalar text, whichever kind of container it holds.
    return "Array";
}

std::shared_ptr<TableViewCell> RecursiveDictTableViewController::cellForRowAtIndexPath(
    IndexPath indexPath) {
    auto cell = tableView()->dequeueReusableCellWithIdentifier("RecursiveDictTableCell", indexPath);
    Label& title = *cell->textLabel();
    Label& detail = *cell->detailTextLabel();
    title.setText(getTitleForElementAtIndexPath(indexPath));
    detail.setText(getDetailForElementAtIndexPath(indexPath));
    for (Label* label : {&title, &detail}) {
        label->setLineBreakMode(0);
        label->setNumberOfLines(2);
    }
    // A keyless scalar is its own title, so 42 would appear twice; the detail gives way.
    if (title.text() == detail.text()) detail.setText(std::nullopt);
    cell->setAccessoryType(opensDeeper(itemAtIndexPath(indexPath))
                               ? UITableViewCellAccessoryDisclosureIndicator
                               : UITableViewCellAccessoryNone);
    return cell;
}

void RecursiveDictTableViewController::didSelectRowAtIndexPath(IndexPath indexPath) {
    const Value& value = itemAtIndexPath(indexPath);
    // The sender parameter is a non-const pointer, hence the cast; prepareForSegue reads the value
    // as const again. It points into items_, which must stay unchanged until then.
    if (opensDeeper(value)) performSegueWithIdentifier("showDetails", const_cast<Value*>(&value));
    tableView()->deselectRowAtIndexPath(indexPath, true);
}

void RecursiveDictTableViewController::prepareForSegue(StoryboardSegue& segue, void* sender) {
    if (segue.identifier != "showDetails" || !sender) return;
    auto* next = dynamic_cast<RecursiveDictTableViewController*>(segue.destination.get());
    if (!next) return;
    const Value& value = *static_cast<const Value*>(sender);
    if (const auto* dictionary = value.asDictionary()) {
        // Keys and values in one traversal, so entry i of one belongs to entry i of the other.
        Value::Array values;
        std::vector<std::string> keys;
        for (const auto& [key, entry] : *dictionary) {
            keys.push_back(key);
            values.push_back(entry);
        }
        next->setItems(std::move(values));
        next->setKeys(std::move(keys));
    } else {
        next->setItems(value);
        // List entries have no names, so keys set earlier must not label them.
        next->setKeys(std::nullopt);
    }
    // Reads the selection to name the next screen after the opened row, which is why
    // didSelectRowAtIndexPath deselects only after performing the segue.
    if (const auto selected = tableView()->indexPathForSelectedRow())
        next->setTitle(getTitleForElementAtIndexPath(*selected));
}

}  // namespace tarnwick
