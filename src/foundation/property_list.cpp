#include "foundation/property_list.hpp"

#include <plist/plist.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

namespace tarnwick {
namespace {

// libplist counts dates from the first instant of 2001.
constexpr double kReferenceDateOffset = 978307200.0;

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

std::string stringOf(plist_t node) {
    char* raw = nullptr;
    plist_get_string_val(node, &raw);
    std::string text = raw ? raw : "";
    free(raw);
    return text;
}

Value fromNode(plist_t node, int depth);

Value fromContainer(plist_t node, int depth) {
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        Value::Array items;
        const uint32_t count = plist_array_get_size(node);
        items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            items.push_back(fromNode(plist_array_get_item(node, i), depth + 1));
        }
        return Value::array(std::move(items));
    }
    Value::Dictionary entries;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &key, &item);
        if (!item) {
            free(key);
            break;
        }
        Value value = fromNode(item, depth + 1);
        entries.emplace_back(key ? key : "", std::move(value));
        free(key);
    }
    free(iter);
    return Value::dictionary(std::move(entries));
}

Value fromNode(plist_t node, int depth) {
    // A hostile file can nest deeply; refuse before the stack suffers.
    if (depth > 256) throw PropertyListError("property list nests too deeply");
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return Value::boolean(flag != 0);
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
            return Value::integer(static_cast<int64_t>(number));
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            return Value::real(number);
        }
        case PLIST_STRING:
            return Value::string(stringOf(node));
        case PLIST_DATA: {
            char* raw = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &raw, &length);
            Value::Bytes bytes(raw, raw + (raw ? length : 0));
            free(raw);
            return Value::data(std::move(bytes));
        }
        case PLIST_DATE: {
            int32_t sec = 0;
            int32_t usec = 0;
            plist_get_date_val(node, &sec, &usec);
            return Value::date({sec + usec / 1e6 + kReferenceDateOffset});
        }
        case PLIST_ARRAY:
        case PLIST_DICT:
            return fromContainer(node, depth);
        case PLIST_UID: {
            uint64_t number = 0;
            plist_get_uid_val(node, &number);
            return Value::integer(static_cast<int64_t>(number));
        }
        default:
            throw PropertyListError("property list holds an unsupported value");
    }
}

plist_t toNode(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::String:
            return plist_new_string(value.asString()->c_str());
        case Value::Kind::Integer:
            return plist_new_uint(static_cast<uint64_t>(*value.asInteger()));
        case Value::Kind::Real:
            return plist_new_real(*value.asReal());
        case Value::Kind::Boolean:
            return plist_new_bool(*value.asBoolean() ? 1 : 0);
        case Value::Kind::Data: {
            const auto& bytes = *value.asData();
            return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        case Value::Kind::Date: {
            const double since2001 = value.asDate()->secondsSince1970 - kReferenceDateOffset;
            const double whole = std::floor(since2001);
            return plist_new_date(static_cast<int32_t>(whole),
                                  static_cast<int32_t>((since2001 - whole) * 1e6));
        }
        case Value::Kind::Array: {
            plist_t node = plist_new_array();
            for (const Value& item : *value.asArray())
                plist_array_append_item(node, toNode(item));
            return node;
        }
        case Value::Kind::Dictionary: {
            plist_t node = plist_new_dict();
            for (const auto& [key, item] : *value.asDictionary()) {
                plist_dict_set_item(node, key.c_str(), toNode(item));
            }
            return node;
        }
    }
    return plist_new_string("");
}

std::uint64_t bigEndian(std::string_view bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}

// libplist aborts the process on a binary text or key with a zero byte inside, so those are
// refused before it sees them. Everything else about the file is left to libplist to judge.
bool binaryTextsAreClean(std::string_view bytes) {
    constexpr std::size_t kTrailer = 32;
    if (bytes.size() < 8 + kTrailer) return true;
    const std::size_t trailer = bytes.size() - kTrailer;
    const std::size_t offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const std::uint64_t objects = bigEndian(bytes, trailer + 8, 8);
    const std::uint64_t table = bigEndian(bytes, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || table > trailer ||
        objects > (trailer - table) / offsetSize) {
        return true;
    }
    for (std::uint64_t i = 0; i < objects; ++i) {
        const std::uint64_t at = bigEndian(bytes, table + i * offsetSize, offsetSize);
        if (at >= trailer) continue;
        const auto marker = static_cast<unsigned char>(bytes[at]);
        const int kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6) continue;
        std::uint64_t length = marker & 0x0F;
        std::uint64_t start = at + 1;
        if (length == 0x0F) {
            if (start >= trailer) continue;
            const std::size_t width = std::size_t{1}
                                      << (static_cast<unsigned char>(bytes[start]) & 0x03);
            if (start + 1 + width > trailer) continue;
            length = bigEndian(bytes, start + 1, width);
            start += 1 + width;
        }
        const std::uint64_t size = kind == 0x6 ? length * 2 : length;
        if (length > trailer || size > trailer - start) continue;
        const std::string_view text = bytes.substr(start, size);
        if (kind == 0x5 && text.find('\0') != std::string_view::npos) return false;
        for (std::size_t k = 0; kind == 0x6 && k + 1 < text.size(); k += 2) {
            if (text[k] == '\0' && text[k + 1] == '\0') return false;
        }
    }
    return true;
}

}  // namespace

Value parsePropertyList(std::string_view bytes) {
    if (bytes.empty()) throw PropertyListError("empty property list");
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        throw PropertyListError("property list too large");
    }
    plist_t root = nullptr;
    const auto length = static_cast<uint32_t>(bytes.size());
    if (plist_is_binary(bytes.data(), length)) {
        if (!binaryTextsAreClean(bytes)) throw PropertyListError("a text holds a zero byte");
        plist_from_bin(bytes.data(), length, &root);
    } else {
        plist_from_xml(bytes.data(), length, &root);
    }
    if (!root) throw PropertyListError("not a valid XML or binary property list");
    PlistHandle owner(root);
    return fromNode(root, 0);
}

Value readPropertyListFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PropertyListError(path.string() + ": cannot open file");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return parsePropertyList(bytes);
    } catch (const PropertyListError& e) {
        throw PropertyListError(path.string() + ": " + e.what());
    }
}

std::optional<Value> dictionaryWithContentsOfFile(const std::filesystem::path& path) {
    try {
        Value value = readPropertyListFile(path);
        if (value.asDictionary()) return value;
    } catch (const PropertyListError&) {
    }
    return std::nullopt;
}

std::string toXmlPropertyList(const Value& value) {
    PlistHandle root(toNode(value));
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &out, &length);
    std::string text(out, length);
    plist_to_xml_free(out);
    return text;
}

std::string toBinaryPropertyList(const Value& value) {
    PlistHandle root(toNode(value));
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &out, &length);
    std::string bytes(out, length);
    plist_to_bin_free(out);
    return bytes;
}

}  // namespace tarnwick
