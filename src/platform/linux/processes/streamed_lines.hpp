#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace tarnwick {

// Calls visit(line) for each line of a kernel text, read by the kernel's own calls in 64 KiB
// pieces: memory for one line at a time whatever the text's size (a memory map of 65,000 code
// mappings is 72 MB). A line longer than maxLine is passed over whole. False where the file
// cannot be opened or read or is no regular file.
bool eachLineOfFile(const std::filesystem::path& path, std::size_t maxLine,
                    const std::function<void(std::string_view)>& visit);

}  // namespace tarnwick
