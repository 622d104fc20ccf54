/*
 * Walks a value depth first and streams it to the writer as it goes, so an array or object stays
 * open while the same function writes its children.
 */
#include "render/value_json.hpp"

#include "foundation/value_text.hpp"

namespace tarnwick {

void writeValueJson(JsonWriter& json, const Value& value) {
    // Testing the kind first is what lets each case dereference its accessor's result without a
    // null check.
    switch (value.kind()) {
        case Value::Kind::String:
            json.value(std::string_view(*value.asString()));
            return;
        case Value::Kind::Boolean:
            json.value(*value.asBoolean());
            return;
        case Value::Kind::Integer:
            json.integer(*value.asInteger());
            return;
        case Value::Kind::Real:
            json.value(*value.asReal());
            return;
        // JSON has no type for bytes or dates, so both become strings.
        case Value::Kind::Data:
        case Value::Kind::Date:
            json.value(valueText(value));
            return;
        case Value::Kind::Array:
            json.beginArray();
            for (const Value& item : *value.asArray())
                writeValueJson(json, item);
            json.endArray();
            return;
        case Value::Kind::Dictionary:
            json.beginObject();
            for (const auto& [key, item] : *value.asDictionary()) {
                json.key(key);
                writeValueJson(json, item);
            }
            json.endObject();
            return;
    }
}

}  // namespace tarnwick
