/*
 * Registers two rows that show the page sizes of the system and of its kernel. Each value is read
 * once in load and formatted in the constructor, so the stored text is not refreshed afterwards.
 */
#include "info/variable_info_item.hpp"

#include "core/formatters.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {
const LoadHook kLoad("VariableInfoItem", &VariableInfoItem::load);
}  // namespace

VariableInfoItem::VariableInfoItem(std::string variable, std::string title, std::uint64_t value)
    : variable_(std::move(variable)) {
    setTitle(std::move(title));
    setDetails(readable_bytes(static_cast<double>(value)));
}

void VariableInfoItem::load() {
    addInfoItemToRegistry(
        std::make_shared<VariableInfoItem>("vm_page_size", "Page Size", darwin::vm_page_size()));
    addInfoItemToRegistry(std::make_shared<VariableInfoItem>(
        "vm_kernel_page_size", "Kernel Page Size", darwin::vm_kernel_page_size()));
}

}  // namespace tarnwick
