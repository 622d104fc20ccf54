#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "foundation/value.hpp"

namespace tarnwick {

// One argument of a printf-style format. Objects for "%@" carry their description, or nothing
// for an absent object, which prints "(null)".
struct FormatArg {
    enum class Kind { Signed, Unsigned, Real, Object } kind = Kind::Object;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    std::optional<std::string> text;

    static FormatArg object(std::optional<std::string> description) {
        FormatArg a;
        a.text = std::move(description);
        return a;
    }
    static FormatArg number(std::int64_t n) {
        FormatArg a;
        a.kind = Kind::Signed;
        a.i = n;
        a.u = static_cast<std::uint64_t>(n);
        return a;
    }
    static FormatArg unsignedNumber(std::uint64_t n) {
        FormatArg a;
        a.kind = Kind::Unsigned;
        a.i = static_cast<std::int64_t>(n);
        a.u = n;
        return a;
    }
    static FormatArg real(double n) {
        FormatArg a;
        a.kind = Kind::Real;
        a.d = n;
        return a;
    }
};

template <typename T>
concept Describable = requires(const T& t) {
    { t.description() } -> std::convertible_to<std::string>;
};

inline FormatArg formatArg(const std::string& s) {
    return FormatArg::object(s);
}
inline FormatArg formatArg(std::string_view s) {
    return FormatArg::object(std::string(s));
}
inline FormatArg formatArg(const char* s) {
    return FormatArg::object(s ? std::optional<std::string>(s) : std::nullopt);
}
inline FormatArg formatArg(const std::optional<std::string>& s) {
    return FormatArg::object(s);
}
// A value in a log line or a text reads as it does everywhere else (foundation/value_text).
FormatArg formatArg(const Value& v);
inline FormatArg formatArg(const void* p) {
    return FormatArg::unsignedNumber(reinterpret_cast<std::uintptr_t>(p));
}
template <std::integral T>
FormatArg formatArg(T n) {
    if constexpr (std::is_signed_v<T>) {
        return FormatArg::number(n);
    } else {
        return FormatArg::unsignedNumber(n);
    }
}
template <std::floating_point T>
FormatArg formatArg(T n) {
    return FormatArg::real(static_cast<double>(n));
}
template <Describable T>
FormatArg formatArg(const T& object) {
    return FormatArg::object(std::string(object.description()));
}
template <typename T>
FormatArg formatArg(const std::shared_ptr<T>& object) {
    if (!object) return FormatArg::object(std::nullopt);
    return formatArg(*object);
}

// printf-style formatting with "%@" for objects. Missing arguments print as zero or "(null)".
std::string formatArgs(std::string_view format, const std::vector<FormatArg>& args);

template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
    return formatArgs(fmt, {formatArg(args)...});
}

// The class name of an object without its namespace, for descriptions.
std::string classNameOf(const std::type_info& type);
// The platform's default object description: class name and address.
std::string defaultDescription(std::string_view className, const void* address);

}  // namespace tarnwick
