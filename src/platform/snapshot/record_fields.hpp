#pragma once

// A record of the device as a snapshot holds it, described once: each field's key, kind and
// member. Reading, writing and the documentation of its keys all come from that description.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value.hpp"
#include "platform/snapshot/snapshot_reader.hpp"

namespace tarnwick::snapshot_records {

using snapshot_reading::Names;
using snapshot_reading::Reader;

// Required: absent is refused. Optional: absent reads as the record's default, and it is always
// written. Sparse: as optional, but written only where it differs from the default.
enum class Need { Required, Optional, Sparse };

template <typename R>
struct Field {
    std::string_view key;
    Need need;
    std::string kind;  // as the documentation names it
    std::string_view meaning;
    std::function<void(const Reader&, R&)> read;
    std::function<Value(const R&)> write;
    std::function<bool(const R&)> isDefault;
};

template <typename R>
struct Description {
    std::vector<Field<R>> fields;
    // A rule across fields, applied once the record is read; it fails through the reader.
    std::function<void(const Reader&, R&)> check = nullptr;
    // The rule as the documentation tells it.
    std::string_view rule = {};
};

namespace detail {

// Comparable: a value equal to the default is left out of a sparse field; otherwise an empty one.
template <typename R, typename T, bool Comparable = true>
Field<R> field(std::string_view key, T R::*member, Need need, std::string kind,
               std::string_view meaning, std::function<T(const Reader&)> read,
               std::function<Value(const T&)> write) {
    return {key,
            need,
            std::move(kind),
            meaning,
            [member, read](const Reader& r, R& record) { record.*member = read(r); },
            [member, write](const R& record) { return write(record.*member); },
            [member](const R& record) {
                if constexpr (Comparable)
                    return record.*member == R{}.*member;
                else
                    return (record.*member).empty();
            }};
}

inline Value unsignedValue(std::uint64_t n) {
    return Value::integer(static_cast<std::int64_t>(n));
}

}  // namespace detail

template <typename R>
Field<R> text(std::string_view key, std::string R::*member, Need need, std::string_view meaning) {
    return detail::field<R, std::string>(
        key, member, need, "text", meaning, [](const Reader& r) { return r.text(); },
        [](const std::string& t) { return Value::string(t); });
}

// A text that must be one of a few ("TCP" or "UDP").
template <typename R>
Field<R> textOf(std::string_view key, std::string R::*member, Need need,
                std::vector<std::string_view> allowed, std::string_view meaning) {
    std::string all;
    for (std::size_t i = 0; i < allowed.size(); ++i)
        all += std::string(i == 0                    ? ""
                           : i + 1 == allowed.size() ? " or "
                                                     : ", ") +
               "\"" + std::string(allowed[i]) + "\"";
    return detail::field<R, std::string>(
        key, member, need, all, meaning,
        [allowed, all](const Reader& r) {
            for (const auto& a : allowed) {
                if (r.text() == a) return r.text();
            }
            r.fail("must be " + all);
        },
        [](const std::string& t) { return Value::string(t); });
}

template <typename R, typename E>
Field<R> choice(std::string_view key, E R::*member, Need need, snapshot_reading::Names<E> names,
                std::string_view meaning) {
    return detail::field<R, E>(
        key, member, need, "one of " + snapshot_reading::nameList(names), meaning,
        [names](const Reader& r) { return snapshot_reading::named(r, names); },
        [names](const E& e) {
            return Value::string(std::string(snapshot_reading::nameOf(e, names)));
        });
}

template <typename R>
Field<R> word(std::string_view key, std::uint32_t R::*member, Need need, std::string_view meaning) {
    return detail::field<R, std::uint32_t>(
        key, member, need, "integer, 0 to 4294967295", meaning,
        [](const Reader& r) { return r.word(); },
        [](const std::uint32_t& n) { return Value::integer(n); });
}

template <typename R>
Field<R> int32(std::string_view key, std::int32_t R::*member, Need need, std::string_view meaning) {
    return detail::field<R, std::int32_t>(
        key, member, need, "integer", meaning,
        [](const Reader& r) {
            const std::int64_t n = r.integer();
            if (n < std::numeric_limits<std::int32_t>::min() ||
                n > std::numeric_limits<std::int32_t>::max())
                r.fail("must fit in a signed 32-bit integer");
            return static_cast<std::int32_t>(n);
        },
        [](const std::int32_t& n) { return Value::integer(n); });
}

// A port, from lowest (1 for a socket that listens, 0 where none is bound) to 65535.
template <typename R>
Field<R> port(std::string_view key, std::uint16_t R::*member, Need need, int lowest,
              std::string_view meaning) {
    const std::string range = std::to_string(lowest) + " to 65535";
    return detail::field<R, std::uint16_t>(
        key, member, need, "port, " + range, meaning,
        [lowest, range](const Reader& r) {
            if (r.integer() < lowest || r.integer() > 65535) r.fail("must be a port from " + range);
            return static_cast<std::uint16_t>(r.integer());
        },
        [](const std::uint16_t& n) { return Value::integer(n); });
}

// The kernel's number of a socket, by which the processes holding it are found: from 1, or any
// 64 bits where the recording gives it as it was.
template <typename R>
Field<R> socketNumber(std::string_view key, std::uint64_t R::*member, Need need, bool fromOne,
                      std::string_view meaning) {
    return detail::field<R, std::uint64_t>(
        key, member, need, fromOne ? "integer, from 1" : "integer", meaning,
        [fromOne](const Reader& r) {
            if (fromOne && r.integer() < 1) r.fail("must be a socket number from 1");
            return r.unsignedInteger();
        },
        detail::unsignedValue);
}

template <typename R>
Field<R> flag(std::string_view key, bool R::*member, Need need, std::string_view meaning) {
    return detail::field<R, bool>(
        key, member, need, "boolean", meaning, [](const Reader& r) { return r.boolean(); },
        [](const bool& b) { return Value::boolean(b); });
}

template <typename R>
Field<R> texts(std::string_view key, std::vector<std::string> R::*member, Need need,
               std::string_view meaning) {
    return detail::field<R, std::vector<std::string>>(
        key, member, need, "list of texts", meaning,
        [](const Reader& r) {
            std::vector<std::string> out;
            for (std::size_t i = 0; i < r.array().size(); ++i)
                out.push_back(r.at(i).text());
            return out;
        },
        [](const std::vector<std::string>& list) {
            Value::Array out;
            for (const auto& t : list)
                out.push_back(Value::string(t));
            return Value::array(std::move(out));
        });
}

// A signed count, from 0.
template <typename R>
Field<R> count(std::string_view key, std::int64_t R::*member, Need need, std::string_view meaning) {
    return detail::field<R, std::int64_t>(
        key, member, need, "integer, from 0", meaning,
        [](const Reader& r) {
            if (r.integer() < 0) r.fail("must not be negative");
            return r.integer();
        },
        [](const std::int64_t& n) { return Value::integer(n); });
}

// A length of time in seconds, from 0.
template <typename R>
Field<R> seconds(std::string_view key, double R::*member, Need need, std::string_view meaning) {
    return detail::field<R, double>(
        key, member, need, "number of seconds, from 0", meaning,
        [](const Reader& r) {
            if (r.number() < 0) r.fail("must not be negative");
            return r.number();
        },
        [](const double& n) { return Value::real(n); });
}

// A process id, from 1.
template <typename R>
Field<R> processId(std::string_view key, std::int32_t R::*member, Need need,
                   std::string_view meaning) {
    return detail::field<R, std::int32_t>(
        key, member, need, "process id", meaning,
        [](const Reader& r) { return snapshot_reading::pid(r); },
        [](const std::int32_t& p) { return Value::integer(p); });
}

// Process ids, each from 1.
template <typename R>
Field<R> pids(std::string_view key, std::vector<std::int32_t> R::*member, Need need,
              std::string_view meaning) {
    return detail::field<R, std::vector<std::int32_t>>(
        key, member, need, "list of process ids", meaning,
        [](const Reader& r) {
            std::vector<std::int32_t> out;
            for (std::size_t i = 0; i < r.array().size(); ++i)
                out.push_back(snapshot_reading::pid(r.at(i)));
            return out;
        },
        [](const std::vector<std::int32_t>& list) {
            Value::Array out;
            for (const std::int32_t p : list)
                out.push_back(Value::integer(p));
            return Value::array(std::move(out));
        });
}

// A value the device may not have at all: absent reads as none, none is not written.
template <typename R>
Field<R> maybeFlag(std::string_view key, std::optional<bool> R::*member, std::string_view meaning) {
    return detail::field<R, std::optional<bool>>(
        key, member, Need::Sparse, "boolean", meaning,
        [](const Reader& r) { return std::optional<bool>(r.boolean()); },
        [](const std::optional<bool>& b) { return Value::boolean(*b); });
}

template <typename R>
Field<R> maybeText(std::string_view key, std::optional<std::string> R::*member,
                   std::string_view meaning) {
    return detail::field<R, std::optional<std::string>>(
        key, member, Need::Sparse, "text", meaning,
        [](const Reader& r) { return std::optional<std::string>(r.text()); },
        [](const std::optional<std::string>& t) { return Value::string(*t); });
}

template <typename R>
Field<R> maybeUnsigned(std::string_view key, std::optional<std::uint64_t> R::*member,
                       std::string_view meaning) {
    return detail::field<R, std::optional<std::uint64_t>>(
        key, member, Need::Sparse, "integer", meaning,
        [](const Reader& r) { return std::optional<std::uint64_t>(r.unsignedInteger()); },
        [](const std::optional<std::uint64_t>& n) { return detail::unsignedValue(*n); });
}

// Names with a text each, in the order given; a name given twice keeps its first text.
template <typename R>
Field<R> textsByName(std::string_view key,
                     std::vector<std::pair<std::string, std::string>> R::*member, Need need,
                     std::string_view meaning) {
    return detail::field<R, std::vector<std::pair<std::string, std::string>>>(
        key, member, need, "dictionary of texts", meaning,
        [](const Reader& r) {
            std::vector<std::pair<std::string, std::string>> out;
            for (const auto& [name, text] : r.dictionary())
                out.emplace_back(name, Reader(text, r.where() + "." + name).text());
            return out;
        },
        [](const std::vector<std::pair<std::string, std::string>>& list) {
            Value::Dictionary out;
            for (const auto& [name, text] : list)
                out.emplace_back(name, Value::string(text));
            return dictionaryOfFirstKeys(std::move(out));
        });
}

template <typename R>
R readRecord(const Description<R>& description, const Reader& r);
template <typename R>
Value recordsValue(const Description<R>& description, const std::vector<R>& records);
template <typename R>
std::string fieldsText(const Description<R>& description);

// A list of records of another description, kept in one of this record's members.
template <typename R, typename S>
Field<R> records(std::string_view key, std::vector<S> R::*member, Need need,
                 const Description<S>& each, std::string_view meaning) {
    return detail::field<R, std::vector<S>, false>(
        key, member, need, "list of dictionaries, each with " + fieldsText(each), meaning,
        [&each](const Reader& r) {
            std::vector<S> out;
            for (std::size_t i = 0; i < r.array().size(); ++i)
                out.push_back(readRecord(each, r.at(i)));
            return out;
        },
        [&each](const std::vector<S>& list) { return recordsValue(each, list); });
}

template <typename R>
R readRecord(const Description<R>& description, const Reader& r) {
    r.dictionary();
    R record{};
    for (const auto& f : description.fields) {
        const auto c = r.child(f.key);
        if (c) {
            f.read(*c, record);
        } else if (f.need == Need::Required) {
            r.fail("must give its " + std::string(f.key));
        }
    }
    if (description.check) description.check(r, record);
    return record;
}

template <typename R>
Value recordValue(const Description<R>& description, const R& record) {
    Value entry = Value::dictionary();
    for (const auto& f : description.fields) {
        if (f.need == Need::Sparse && f.isDefault(record)) continue;
        entry.set(std::string(f.key), f.write(record));
    }
    return entry;
}

// A list of records under key: nothing when absent.
template <typename R>
std::optional<std::vector<R>> readRecords(const Description<R>& description, const Reader& root,
                                          std::string_view key) {
    return snapshot_reading::listOf<R>(
        root, key, [&](const Reader& entry) { return readRecord(description, entry); });
}

template <typename R>
Value recordsValue(const Description<R>& description, const std::vector<R>& records) {
    Value::Array list;
    for (const auto& record : records)
        list.push_back(recordValue(description, record));
    return Value::array(std::move(list));
}

// The keys of a record as the snapshot format's documentation lists them.
template <typename R>
std::string fieldsText(const Description<R>& description) {
    std::string out;
    for (const auto& f : description.fields) {
        if (!out.empty()) out += "; ";
        // Appended piece by piece: GCC 12 warns falsely of an overlap (-Wrestrict) where a text
        // is put in front of a temporary one.
        out.append("`").append(f.key).append("` (");
        if (f.need == Need::Required) out += "required, ";
        out.append(f.kind).append(")");
        if (!f.meaning.empty()) out.append(": ").append(f.meaning);
    }
    if (!description.rule.empty()) out.append("; ").append(description.rule);
    return out;
}

}  // namespace tarnwick::snapshot_records
