#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The layout version that every JSON output carries as "format": it grows when a field changes
// meaning or goes, not when one is added (docs/tarnwick.1, JSON OUTPUT).
inline constexpr int kJsonFormat = 1;

// A small streaming JSON writer; commas and nesting are handled for the caller.
class JsonWriter {
  public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(const std::optional<std::string>& text);
    JsonWriter& value(double number);
    JsonWriter& value(int number) { return value(static_cast<double>(number)); }
    JsonWriter& value(bool flag);
    // A whole number written exactly, however large (a double keeps 53 bits).
    JsonWriter& integer(std::int64_t number);
    JsonWriter& null();

    const std::string& str() const { return out_; }

  private:
    void separate();
    std::string out_;
    bool needComma_ = false;
};

}  // namespace tarnwick
