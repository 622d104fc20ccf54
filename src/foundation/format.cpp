/*
 * Expands printf-style formats whose arguments arrive as a list of FormatArg instead of C varargs.
 * formatArgs copies plain text and rebuilds each directive piece by piece, dropping its length
 * modifiers. The value then goes through to_chars when the directive is simple and through
 * snprintf otherwise, with a length that matches the C++ type really passed. One ArgCursor serves
 * the whole format, so every '*' and every conversion that needs a value must take exactly one
 * argument, from left to right.
 */
#include "foundation/format.hpp"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "foundation/value_text.hpp"

namespace tarnwick {
namespace {

class ArgCursor {
  public:
    explicit ArgCursor(const std::vector<FormatArg>& args) : args_(args) {}
    // Past the end of the list this keeps returning a signed 0 without text, which numeric
    // conversions print as zero and "%@" and "%s" as "(null)".
    const FormatArg& next() {
        static const FormatArg kMissing = FormatArg::number(0);
        return index_ < args_.size() ? args_[index_++] : kMissing;
    }

  private:
    const std::vector<FormatArg>& args_;
    std::size_t index_ = 0;
};

// i serves signed and unsigned arguments alike, because FormatArg fills both i and u for an
// integer; an object leaves them at 0.
std::int64_t signedOf(const FormatArg& a) {
    return a.kind == FormatArg::Kind::Real ? static_cast<std::int64_t>(a.d) : a.i;
}

std::uint64_t unsignedOf(const FormatArg& a) {
    return a.kind == FormatArg::Kind::Real ? static_cast<std::uint64_t>(a.d) : a.u;
}

double realOf(const FormatArg& a) {
    switch (a.kind) {
        case FormatArg::Kind::Real:
            // A sign on "nan" means nothing to a reader.
            return std::isnan(a.d) ? std::fabs(a.d) : a.d;
        case FormatArg::Kind::Signed:
            return static_cast<double>(a.i);
        case FormatArg::Kind::Unsigned:
            return static_cast<double>(a.u);
        case FormatArg::Kind::Object:
            break;
    }
    return 0;
}

// The directive must hold one conversion that fits T, since snprintf cannot check it. Results of
// up to 127 characters fit the stack buffer. For a longer one, the first call still returns the
// full length without the terminator, so the second gets one byte more, which resize then removes.
template <typename T>
std::string printOne(const std::string& directive, T value) {
    char small[128];
    const int needed = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (needed < 0) return {};
    if (static_cast<std::size_t>(needed) < sizeof small) return std::string(small, needed);
    std::string big(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(big.data(), big.size(), directive.c_str(), value);
    big.resize(static_cast<std::size_t>(needed));
    return big;
}

bool isFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}
bool isLength(char c) {
    return c == 'h' || c == 'l' || c == 'q' || c == 'z' || c == 'j' || c == 't' || c == 'L';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Copies a width or precision into the directive, taking it from the arguments for '*'.
void takeNumber(std::string_view f, std::size_t& p, std::string& directive, ArgCursor& args) {
    // The argument's value is written out as digits, so "%*d" with 5 and 42 becomes "%5d" and
    // snprintf needs no extra int argument.
    if (p < f.size() && f[p] == '*') {
        directive += std::to_string(static_cast<int>(signedOf(args.next())));
        ++p;
        return;
    }
    while (p < f.size() && isDigit(f[p]))
        directive += f[p++];
}

// The precision of a directive that says no more than "%.N" (or "%" alone): live values are
// formatted so every second, and to_chars writes them exactly as printf would, without it.
// Zero padding means nothing without a width, so "%0.1f" qualifies; anything else does not.
std::optional<int> plainPrecision(std::string_view directive, int fallback) {
    // "%0.1" loses "%" and "0", then ".", and gives 1; "%" alone gives the fallback; "%8.1" stops
    // at the 8 and gives nothing.
    directive.remove_prefix(1);
    if (directive.starts_with('0')) directive.remove_prefix(1);
    if (directive.empty()) return fallback;
    if (directive.front() != '.') return std::nullopt;
    directive.remove_prefix(1);
    int precision = 0;
    for (const char c : directive) {
        // The test comes before the multiplication, so two digits pass and a third after 10 or
        // more does not: 99 is the largest result, which is what the buffer in appendPlain relies
        // on.
        if (!isDigit(c) || precision > 9) return std::nullopt;
        precision = precision * 10 + (c - '0');
    }
    return precision;
}

// to_chars writes no terminating zero, so the end of the text is written.ptr. Integers ignore the
// precision.
template <typename T>
void appendPlain(std::string& out, T value, int precision) {
    char text[512];  // room for any double with up to 99 decimals
    std::to_chars_result written{};
    if constexpr (std::is_floating_point_v<T>) {
        written =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    } else {
        written = std::to_chars(text, text + sizeof text, value);
    }
    out.append(text, written.ptr);
}

}  // namespace

std::string formatArgs(std::string_view f, const std::vector<FormatArg>& list) {
    ArgCursor args(list);
    std::string out;
    out.reserve(f.size() + 16);
    std::size_t p = 0;
    while (p < f.size()) {
        if (f[p] != '%') {
            out += f[p++];
            continue;
        }
        std::string directive = "%";
        ++p;
        while (p < f.size() && isFlag(f[p]))
            directive += f[p++];
        takeNumber(f, p, directive, args);
        if (p < f.size() && f[p] == '.') {
            directive += f[p++];
            takeNumber(f, p, directive, args);
        }
        bool wide = false;
        while (p < f.size() && isLength(f[p])) {
            const char length = f[p++];
            // Every length from 'l' up to pointer size is treated as 64 bits and later printed
            // with "ll". 'h' and 'L' leave the value an int or a double, so neither may reach the
            // directive given to snprintf.
            wide = wide || (length != 'h' && length != 'L');
        }
        // A format that ends inside a directive, such as "50%", prints nothing for that directive.
        if (p >= f.size()) break;
        const char conversion = f[p++];
        switch (conversion) {
            case '%':
                out += '%';
                break;
            case '@': {
                // Flags, width and precision have no effect on "%@". The text is copied whole,
                // zero bytes included, unlike "%s".
                const auto& text = args.next().text;
                out += text ? *text : "(null)";
                break;
            }
            case 's': {
                const auto& text = args.next().text;
                const char* characters = text ? text->c_str() : "(null)";
                // Without flags, width or precision, %s is the text up to its first zero byte.
                if (directive.size() == 1) {
                    out += characters;
                } else {
                    out += printOne(directive + 's', characters);
                }
                break;
            }
            case 'd':
            case 'i':
                // Without a long length the value is cut to int, as printf would read it:
                // 4294967296 prints as 0 with "%d" and in full with "%ld". The casts must stay
                // different for that reason.
                if (directive.size() == 1) {
                    const std::int64_t value = signedOf(args.next());
                    if (wide) {
                        appendPlain(out, static_cast<long long>(value), 0);
                    } else {
                        appendPlain(out, static_cast<int>(value), 0);
                    }
                } else if (wide) {
                    out += printOne(directive + "ll" + conversion,
                                    static_cast<long long>(signedOf(args.next())));
                } else {
                    out +=
                        printOne(directive + conversion, static_cast<int>(signedOf(args.next())));
                }
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                if (wide) {
                    out += printOne(directive + "ll" + conversion,
                                    static_cast<unsigned long long>(unsignedOf(args.next())));
                } else {
                    out += printOne(directive + conversion,
                                    static_cast<unsigned>(unsignedOf(args.next())));
                }
                break;
            case 'p':
                out += printOne(directive + 'p',
                                reinterpret_cast<const void*>(unsignedOf(args.next())));
                break;
            case 'c':
                out += static_cast<char>(unsignedOf(args.next()));
                break;
            case 'f':
                // 6 is printf's own default precision. No argument is taken before the
                // fallthrough, so the snprintf path below still finds the one meant for this
                // directive.
                if (const auto precision = plainPrecision(directive, 6)) {
                    appendPlain(out, realOf(args.next()), *precision);
                    break;
                }
                [[fallthrough]];
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                out += printOne(directive + conversion, realOf(args.next()));
                break;
            // An unknown conversion is shown as written, apart from its length modifiers, and
            // takes no argument, so later directives keep theirs.
            default:
                out += directive;
                out += conversion;
        }
    }
    return out;
}

FormatArg formatArg(const Value& v) {
    return FormatArg::object(valueText(v));
}

std::string defaultDescription(std::string_view className, const void* address) {
    return format("<%@: %p>", std::string(className), address);
}

std::string classNameOf(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed string, or null on failure. It is copied into name before
    // being freed, and freeing null does nothing. On failure the mangled name is used. The text
    // after the last "::" is kept, so "tarnwick::FolderTree" becomes "FolderTree".
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace tarnwick
