#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// What a security fact guards against and what to do when it fails, from the FactAdvice
// resource, which is read when advice is first asked for.
struct FactAdvice {
    std::string why;
    std::string whatToDo;
};

// The fact's own entry, else its family's: the longest key ending in "." that begins the
// identifier (every file fact, every kernel switch). None where the resource has neither.
std::optional<FactAdvice> factAdvice(std::string_view identifier);

}  // namespace tarnwick
