/*
 * Gives the snapshot's readers checked access to a Value tree. A Reader pairs one value with its
 * path; child() and at() step down and extend that path, and the typed getters return the content
 * or throw SnapshotError with the path in front. The free functions build on these for optional
 * fields, ranged integers, named enumerations and lists, each deciding what an absent key means.
 */
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/value.hpp"
#include "platform/snapshot/snapshot_device.hpp"

namespace tarnwick::snapshot_reading {

// Reads typed fields out of the snapshot, naming the offending key in every error.
class Reader {
  public:
    // Keeps a reference to the value and a copy of the path, so the Value tree must outlive this
    // Reader and those made from it.
    Reader(const Value& value, std::string where) : value_(value), where_(std::move(where)) {}

    // Being noreturn, it lets a function with a result end in fail() without a return statement.
    [[noreturn]] void fail(const std::string& problem) const {
        throw SnapshotError(where_ + ": " + problem);
    }
    const Value& value() const { return value_; }
    const std::string& where() const { return where_; }

    const Value::Dictionary& dictionary() const {
        if (!value_.asDictionary()) fail("must be a dictionary");
        return *value_.asDictionary();
    }
    const Value::Array& array() const {
        if (!value_.asArray()) fail("must be a list");
        return *value_.asArray();
    }
    const std::string& text() const {
        if (!value_.asString()) fail("must be a text");
        return *value_.asString();
    }
    std::int64_t integer() const {
        if (!value_.asInteger()) fail("must be an integer");
        return *value_.asInteger();
    }
    // The property-list layer keeps 64 bits and cannot tell a negative integer from one of 2^63
    // or more; the recorder's library writes those as negative numbers. An unsigned field takes
    // the 64 bits as they are, so that a recording replays whatever it recorded.
    std::uint64_t unsignedInteger() const { return static_cast<std::uint64_t>(integer()); }
    // Compares in 64 bits before narrowing; 4294967296 would otherwise wrap to 0.
    std::uint32_t word() const {
        const std::int64_t n = integer();
        if (n < 0 || n > std::numeric_limits<std::uint32_t>::max()) {
            fail("must be an integer from 0 to 4294967295");
        }
        return static_cast<std::uint32_t>(n);
    }
    double number() const {
        double n = 0;
        if (!value_.numberValue(n)) fail("must be a number");
        return n;
    }
    bool boolean() const {
        if (!value_.asBoolean()) fail("must be a boolean");
        return *value_.asBoolean();
    }
    // Returns nullopt for a missing key and leaves it to the caller to fail or fall back. It does
    // not itself insist on a dictionary, so callers run dictionary() first to have a wrong type
    // reported.
    std::optional<Reader> child(std::string_view key) const {
        const Value* found = value_.find(key);
        if (!found) return std::nullopt;
        return Reader(*found, where_ + "." + std::string(key));
    }
    // The index must be below array().size(); only the list type is checked here. Entry 2 of "a.b"
    // is reported as "a.b[2]".
    Reader at(std::size_t index) const {
        return Reader(array()[index], where_ + "[" + std::to_string(index) + "]");
    }
    // The getter runs only on a key that is present, so a fallback may lie outside what the getter
    // accepts. Callers spell out T, since a plain 0 would make it int.
    template <typename T, typename Get>
    T field(std::string_view key, T fallback, Get get) const {
        const auto c = child(key);
        return c ? get(*c) : fallback;
    }

  private:
    const Value& value_;
    std::string where_;
};

inline std::int32_t int32Field(const Reader& r, std::string_view key) {
    return r.field<std::int32_t>(key, 0, [](const Reader& c) {
        const std::int64_t n = c.integer();
        if (n < std::numeric_limits<std::int32_t>::min() ||
            n > std::numeric_limits<std::int32_t>::max()) {
            c.fail("must fit in a signed 32-bit integer");
        }
        return static_cast<std::int32_t>(n);
    });
}

// A key present with empty text returns an empty string, not nullopt; another type fails.
inline std::optional<std::string> optionalText(const Reader& r, std::string_view key) {
    const auto c = r.child(key);
    if (!c) return std::nullopt;
    return c->text();
}

inline std::vector<std::string> texts(const Reader& r, std::string_view key) {
    std::vector<std::string> out;
    if (const auto list = r.child(key)) {
        for (std::size_t i = 0; i < list->array().size(); ++i)
            out.push_back(list->at(i).text());
    }
    return out;
}

// Refuses 0 and negative numbers, so a field where 0 means "none" must leave its key out.
inline std::int32_t pid(const Reader& r) {
    const std::int64_t n = r.integer();
    if (n < 1 || n > std::numeric_limits<std::int32_t>::max())
        r.fail("must be a process id from 1 to 2147483647");
    return static_cast<std::int32_t>(n);
}

// The names a snapshot gives an enumeration's values, the first one written for a value the
// table lacks.
template <typename E>
using Names = std::span<const std::pair<E, std::string_view>>;

template <typename E>
std::string nameList(Names<E> names) {
    std::string all;
    for (const auto& [value, name] : names)
        all += (all.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    return all;
}

// Accepts exact names only, and lists the choices on failure. A span parameter cannot deduce E
// from a plain array, so callers pass a Names<E> or spell E out.
template <typename E>
E named(const Reader& r, Names<E> names) {
    for (const auto& [value, name] : names) {
        if (r.text() == name) return value;
    }
    r.fail("must be one of " + nameList(names));
}

// The table must have at least one row, because the fallback reads its front. Its first row thus
// doubles as the name of unlisted values, so reordering the table changes what is written for
// them.
template <typename E>
std::string_view nameOf(E value, Names<E> names) {
    for (const auto& [v, name] : names) {
        if (v == value) return name;
    }
    return names.front().second;
}

// Calls read(entry) for each dictionary of the list under key; nothing when the key is absent.
template <typename T, typename Read>
std::optional<std::vector<T>> listOf(const Reader& root, std::string_view key, Read read) {
    const auto list = root.child(key);
    if (!list) return std::nullopt;
    std::vector<T> out;
    for (std::size_t i = 0; i < list->array().size(); ++i) {
        const Reader entry = list->at(i);
        // Checks the entry's type before read sees it, so read can go straight to child(). One bad
        // entry throws and the whole list is dropped.
        entry.dictionary();
        out.push_back(read(entry));
    }
    return out;
}

}  // namespace tarnwick::snapshot_reading
