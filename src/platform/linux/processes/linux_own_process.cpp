// Whether the live host put code into Tarnwick's own process that Tarnwick did not link: the
// memory map read at start against the links of the files it maps.

#include <fcntl.h>

#include "foundation/direct_calls.hpp"
#include "foundation/elf_links.hpp"
#include "foundation/runtime_library.hpp"
#include "platform/linux/linux_device.hpp"
#include "platform/linux/processes/own_process_links.hpp"
#include "platform/linux/processes/proc_parsers.hpp"

namespace tarnwick {
namespace {

// The links of the file at a path, read by the kernel's own calls: nothing where it cannot be
// opened or is no ELF file.
std::optional<ElfLinks> linksOfFile(const std::string& path) {
    const int fd = direct::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const auto links = readElfLinks([fd](std::uint64_t offset, void* buffer, std::size_t size) {
        return direct::pread(fd, buffer, size, static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(size);
    });
    direct::close(fd);
    return links;
}

}  // namespace

std::vector<std::string> LinuxDevice::unlinkedImages() {
    if (!startMaps_ || !startProgram_) return {};
    const auto program = linksOfFile(*startProgram_);
    // A program whose links cannot be read explains nothing: every library would be named.
    if (!program) return {};
    std::vector<linux_text::MappedImage> mapped;
    for (auto& path : linux_text::mappedExecutables(*startMaps_)) {
        if (path == *startProgram_) continue;
        auto links = linksOfFile(path);
        mapped.push_back({std::move(path), std::move(links)});
    }
    return linux_text::unlinkedImages(*program, mapped, runtimeLibraryNames());
}

}  // namespace tarnwick
