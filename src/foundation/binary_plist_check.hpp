#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/value.hpp"

namespace tarnwick {

// What a binary property list would cost libplist to expand, checked before libplist sees it:
// every offset and reference inside the file, an offset table that declares no more objects
// than the bytes hold and names each about once, no reference cycles, no text with a zero byte
// (libplist aborts on one), nesting within maxDepth, and an expanded tree (objects shared by
// reference count once per use) within limits proportional to the file's size and within
// kMaxPropertyListNodes. The check's own time and memory are linear in the file: an object named
// many times is checked once.
// Answers why the file is refused, or none.
std::optional<std::string> binaryPropertyListProblem(std::string_view bytes, int maxDepth);

// The value of a binary property list, checked as above and then built directly from the bytes
// as libplist would build it (libplist's own tree costs twice the values it holds, and both were
// alive at once); nothing, with why in problem, where the check or libplist would refuse it.
std::optional<Value> readBinaryPropertyList(std::string_view bytes, int maxDepth,
                                            std::string& problem);

}  // namespace tarnwick
