#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/value.hpp"

namespace tarnwick {

class PropertyListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The largest property-list file Tarnwick reads (a snapshot of thousands of processes is a few
// MiB); reading and parsing cost time and memory in proportion to the file's size.
inline constexpr std::size_t kMaxPropertyListFileBytes = 64u << 20;

// The most entries one list or dictionary of a property list may hold, well above any that
// Tarnwick reads (a recording of the largest host lists tens of thousands of processes, accounts
// or sockets): each entry costs the parser and the tree built from it hundreds of bytes, so a
// file of a million entries is refused by name before it is built.
inline constexpr std::size_t kMaxPropertyListEntries = 200000;

// The most values a whole property list may hold, a dictionary's keys counted. For XML, libplist's
// tree and the one built from it cost some 150 bytes a value together (a list of 9 million
// booleans, 63 MB of XML, took 1.3 GiB), so this bound keeps a parse under about 600 MiB; a
// binary file, read directly, costs less than half. A recording of this host holds some 75
// values a process, so the bound is some 50,000 processes.
inline constexpr std::size_t kMaxPropertyListNodes = 4000000;

// Parses an XML or binary property list; throws PropertyListError when the bytes are not one,
// or when expanding them would cost far more than their size (see binary_plist_check.hpp).
Value parsePropertyList(std::string_view bytes);
// The same through libplist's own tree for either form: the reference that the direct reading of
// a binary file is held to (the fuzz target compares the two).
Value parsePropertyListThroughLibplist(std::string_view bytes);

// The largest property list carried inside another file (a binary's entitlements): the kernel
// hands out at most 256 KiB of them.
inline constexpr std::size_t kMaxEmbeddedPropertyListBytes = 1u << 20;
// The same for a property list carried inside another file, refused beyond the cap above.
Value parseEmbeddedPropertyList(std::string_view bytes);
// Reads and parses a file; throws PropertyListError naming the file on any failure.
Value readPropertyListFile(const std::filesystem::path& path);
// The dictionary in a file, or nothing when the file is missing, unreadable or not a dictionary.
std::optional<Value> dictionaryWithContentsOfFile(const std::filesystem::path& path);

// Texts and keys keep every byte in either form: in XML, the bytes XML 1.0 cannot hold are
// written as characters of their own (foundation/xml_text.hpp), so that every XML reader takes
// the file and reading it back gives the bytes again.
std::string toXmlPropertyList(const Value& value);
std::string toBinaryPropertyList(const Value& value);

}  // namespace tarnwick
