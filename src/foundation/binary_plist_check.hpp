#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace tarnwick
