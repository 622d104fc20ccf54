#include "render/value_text.hpp"

#include "foundation/format.hpp"

namespace tarnwick {

std::string valueText(const Value& value) {
    if (const auto* flag = value.asBoolean()) return *flag ? "True" : "False";
    if (const auto* list = value.asArray()) {
        std::string out;
        for (const auto& item : *list)
            out += (out.empty() ? "" : ", ") + valueText(item);
        return out;
    }
    if (const auto* dictionary = value.asDictionary()) {
        std::string out;
        for (const auto& [key, item] : *dictionary)
            out += (out.empty() ? "" : ", ") + key + "=" + valueText(item);
        return out;
    }
    return describeValue(value);
}

}  // namespace tarnwick
