#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace tarnwick {

// One property-list value. Booleans are a kind of their own and never compare equal to 0 or 1.
class Value {
  public:
    enum class Kind { String, Integer, Real, Boolean, Data, Date, Array, Dictionary };
    using Bytes = std::vector<std::uint8_t>;
    using Array = std::vector<Value>;
    // Keys keep their insertion order, which is the order the file gives them.
    using Dictionary = std::vector<std::pair<std::string, Value>>;
    struct Date {
        double secondsSince1970 = 0;
        bool operator==(const Date&) const = default;
    };

    Value() : storage_(std::string()) {}
    static Value string(std::string text) { return Value(std::move(text)); }
    static Value integer(std::int64_t number) { return Value(number); }
    static Value real(double number) { return Value(number); }
    static Value boolean(bool flag) { return Value(Flag{flag}); }
    static Value data(Bytes bytes) { return Value(std::move(bytes)); }
    static Value date(Date when) { return Value(when); }
    static Value array(Array items = {}) { return Value(std::move(items)); }
    static Value dictionary(Dictionary entries = {}) { return Value(std::move(entries)); }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }

    // Each accessor answers null when the value is of another kind.
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
    const double* asReal() const { return std::get_if<double>(&storage_); }
    const bool* asBoolean() const;
    const Bytes* asData() const { return std::get_if<Bytes>(&storage_); }
    const Date* asDate() const { return std::get_if<Date>(&storage_); }
    const Array* asArray() const { return std::get_if<Array>(&storage_); }
    Array* asArray() { return std::get_if<Array>(&storage_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }
    Dictionary* asDictionary() { return std::get_if<Dictionary>(&storage_); }

    // A number of either numeric kind as a double; null for anything else.
    bool numberValue(double& out) const;

    // Dictionary lookup; null when absent or when this is not a dictionary. Both walk the keys in
    // turn: they are for records of a few named keys. A dictionary of many keys from a file is
    // walked in order, looked up through a KeyIndex, or built by dictionaryOfFirstKeys.
    const Value* find(std::string_view key) const;
    // Sets or replaces a key of a dictionary value.
    void set(std::string key, Value value);

    bool operator==(const Value&) const = default;

  private:
    struct Flag {
        bool value;
        bool operator==(const Flag&) const = default;
    };
    using Storage =
        std::variant<std::string, std::int64_t, double, Flag, Bytes, Date, Array, Dictionary>;

    // Never a Value itself: copying a non-const Value must take the copy constructor.
    template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Value>) explicit Value(T&& v)
        : storage_(std::forward<T>(v)) {}

    Storage storage_;
};

// A dictionary's values by key, for many lookups in one dictionary; the first of a repeated key,
// as find() answers. Views into the dictionary, which must outlive it.
class KeyIndex {
  public:
    explicit KeyIndex(const Value::Dictionary& entries);
    const Value* find(std::string_view key) const;

  private:
    std::unordered_map<std::string_view, const Value*> values_;
};

// A dictionary of the entries, the first of each repeated key kept, in one pass.
Value dictionaryOfFirstKeys(Value::Dictionary entries);

// The list of texts a value holds; entries of other kinds are skipped.
std::vector<std::string> stringsOf(const Value* list);

}  // namespace tarnwick
