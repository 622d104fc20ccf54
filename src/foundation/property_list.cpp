#include "foundation/property_list.hpp"

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "foundation/binary_plist_check.hpp"
#include "foundation/bounded_file.hpp"
#include "foundation/xml_plist_check.hpp"
#include "foundation/xml_text.hpp"

namespace tarnwick {
namespace {

// The deepest nesting any reader accepts; deeper files are refused before libplist sees them.
constexpr int kMaxDepth = 256;

// libplist counts dates from the first instant of 2001.
constexpr double kReferenceDateOffset = 978307200.0;

// plist_free releases a node with everything beneath it, so a PlistHandle belongs on the root of a
// tree, never on a child that its parent still owns.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

// The form of a property list: XML carries some bytes of its texts as characters of their own
// (foundation/xml_text.hpp).
enum class Form { Xml, Binary };

// plist_get_string_val hands over an allocated copy, which has to be freed here once the text is
// taken. If it sets nothing, raw stays null and the result is empty.
std::string stringOf(plist_t node) {
    char* raw = nullptr;
    plist_get_string_val(node, &raw);
    std::string text = raw ? raw : "";
    free(raw);
    return text;
}

Value fromNode(plist_t node, int depth, Form form);

Value fromContainer(plist_t node, int depth, Form form) {
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        Value::Array items;
        items.reserve(plist_array_get_size(node));
        // The iterator walks the items in turn: libplist finds an item by index by counting from
        // the first one when it has built no index for the array, as for a binary file.
        plist_array_iter rawIter = nullptr;
        plist_array_new_iter(node, &rawIter);
        const std::unique_ptr<void, decltype(&free)> iter(rawIter, &free);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, iter.get(), &item);
            if (!item) break;
            items.push_back(fromNode(item, depth + 1, form));
        }
        return Value::array(std::move(items));
    }
    Value::Dictionary entries;
    // Reserved whole: growing by doubling would leave a third of a large tree's entries unused.
    entries.reserve(plist_dict_get_size(node));
    plist_dict_iter rawIter = nullptr;
    plist_dict_new_iter(node, &rawIter);
    // Freed however the walk ends, a refusal deeper down included.
    const std::unique_ptr<void, decltype(&free)> iter(rawIter, &free);
    for (;;) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter.get(), &rawKey, &item);
        const std::unique_ptr<char, decltype(&free)> key(rawKey, &free);
        if (!item) break;
        Value value = fromNode(item, depth + 1, form);
        const std::string_view name = key ? key.get() : "";
        entries.emplace_back(form == Form::Xml ? textFromXml(name) : std::string(name),
                             std::move(value));
    }
    return Value::dictionary(std::move(entries));
}

Value fromNode(plist_t node, int depth, Form form) {
    // A hostile file can nest deeply; refuse before the stack suffers.
    if (depth > kMaxDepth) throw PropertyListError("property list nests too deeply");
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
            return Value::string(form == Form::Xml ? textFromXml(stringOf(node)) : stringOf(node));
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
            return fromContainer(node, depth, form);
        case PLIST_UID: {
            uint64_t number = 0;
            plist_get_uid_val(node, &number);
            return Value::integer(static_cast<int64_t>(number));
        }
        default:
            throw PropertyListError("property list holds an unsupported value");
    }
}

plist_t toNode(const Value& value, Form form) {
    const auto text = [form](const std::string& t) {
        return form == Form::Xml ? xmlSafeText(t) : t;
    };
    switch (value.kind()) {
        case Value::Kind::String:
            return plist_new_string(text(*value.asString()).c_str());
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
                plist_array_append_item(node, toNode(item, form));
            return node;
        }
        case Value::Kind::Dictionary: {
            plist_t node = plist_new_dict();
            for (const auto& [key, item] : *value.asDictionary()) {
                plist_dict_set_item(node, text(key).c_str(), toNode(item, form));
            }
            return node;
        }
    }
    return plist_new_string("");
}

Form formOf(std::string_view bytes) {
    return plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size())) ? Form::Binary
                                                                              : Form::Xml;
}

// libplist's tree of the bytes, once the checks above allow it.
PlistHandle checkedTree(std::string_view bytes) {
    if (bytes.empty()) throw PropertyListError("empty property list");
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        throw PropertyListError("property list too large");
    }
    plist_t root = nullptr;
    const auto length = static_cast<uint32_t>(bytes.size());
    if (formOf(bytes) == Form::Binary) {
        if (auto problem = binaryPropertyListProblem(bytes, kMaxDepth)) {
            throw PropertyListError(*problem);
        }
        plist_from_bin(bytes.data(), length, &root);
    } else {
        // libplist aborts on a raw zero byte inside a text; XML never holds one.
        if (bytes.find('\0') != std::string_view::npos) {
            throw PropertyListError("the XML holds a zero byte");
        }
        if (auto problem = xmlPropertyListProblem(bytes, kMaxDepth))
            throw PropertyListError(*problem);
        plist_from_xml(bytes.data(), length, &root);
    }
    if (!root) throw PropertyListError("not a valid XML or binary property list");
    return PlistHandle(root);
}

// A binary file's value read from its bytes directly, without libplist's tree; nothing for XML,
// which libplist reads.
std::optional<Value> directValue(std::string_view bytes) {
    if (bytes.empty() || formOf(bytes) != Form::Binary) return std::nullopt;
    std::string problem;
    auto value = readBinaryPropertyList(bytes, kMaxDepth, problem);
    if (!value) throw PropertyListError(problem);
    return value;
}

// The checks bound what a file may cost; a machine short of memory may still refuse what they
// allow, and that is the file's failure, not the program's.
template <typename Parse>
Value withinMemory(Parse parse) {
    try {
        return parse();
    } catch (const std::bad_alloc&) {
        throw PropertyListError("not enough memory to read the property list");
    }
}

}  // namespace

Value parsePropertyList(std::string_view bytes) {
    return withinMemory([&] {
        if (auto value = directValue(bytes)) return std::move(*value);
        return fromNode(checkedTree(bytes).get(), 0, formOf(bytes));
    });
}

Value parsePropertyListThroughLibplist(std::string_view bytes) {
    return withinMemory([&] { return fromNode(checkedTree(bytes).get(), 0, formOf(bytes)); });
}

Value parseEmbeddedPropertyList(std::string_view bytes) {
    // Exactly 1 MiB is still accepted. The check comes first, so a larger list costs no parsing.
    if (bytes.size() > kMaxEmbeddedPropertyListBytes) {
        throw PropertyListError("the embedded property list is larger than " +
                                sizeLimitText(kMaxEmbeddedPropertyListBytes));
    }
    return parsePropertyList(bytes);
}

Value readPropertyListFile(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = readBoundedFile(path, kMaxPropertyListFileBytes);
    } catch (const FileReadError& e) {
        throw PropertyListError(path.string() + ": " + e.what());
    }
    try {
        return withinMemory([&] {
            if (auto value = directValue(bytes)) return std::move(*value);
            const PlistHandle tree = checkedTree(bytes);
            const Form form = formOf(bytes);
            // Once libplist holds the tree the file's bytes are not needed: up to 64 MiB less
            // while the tree is copied.
            std::string().swap(bytes);
            return fromNode(tree.get(), 0, form);
        });
    } catch (const PropertyListError& e) {
        throw PropertyListError(path.string() + ": " + e.what());
    }
}

std::optional<Value> dictionaryWithContentsOfFile(const std::filesystem::path& path) {
    try {
        Value value = readPropertyListFile(path);
        // A list that parses but has another type at its root falls through to the same empty
        // result as a failed read.
        if (value.asDictionary()) return value;
    } catch (const PropertyListError&) {
    }
    return std::nullopt;
}

std::string toXmlPropertyList(const Value& value) {
    PlistHandle root(toNode(value, Form::Xml));
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &out, &length);
    std::string text(out, length);
    plist_to_xml_free(out);
    return text;
}

std::string toBinaryPropertyList(const Value& value) {
    PlistHandle root(toNode(value, Form::Binary));
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &out, &length);
    std::string bytes(out, length);
    plist_to_bin_free(out);
    return bytes;
}

}  // namespace tarnwick
