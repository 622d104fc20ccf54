#pragma once

// Reads code requirements, the compiled expressions a signature carries to say which code may
// stand in for it ("identifier "com.example.tool" and anchor apple generic and ..."), and prints
// them in the platform's requirement language. Every operand is checked against the blob: an
// expression that would read past it, nests too deeply or uses an operator whose operands
// cannot be told is refused with a reason; an unknown operator that says how to skip it is
// shown by its number.

#include <optional>
#include <string>

#include "process/code_signature.hpp"

namespace tarnwick {

inline constexpr std::uint32_t kRequirementsSlot = 2;
inline constexpr std::uint32_t kRequirementMagic = 0xFADE0C00;
inline constexpr std::uint32_t kRequirementSetMagic = 0xFADE0C01;

// One requirement blob as text, or none with the reason in `problem`.
std::optional<std::string> requirementText(BlobView requirement, std::string& problem);

// A requirement set, one line per requirement in the set's order: "designated => ...". An
// empty set is an empty text.
std::optional<std::string> requirementSetText(BlobView set, std::string& problem);

}  // namespace tarnwick
