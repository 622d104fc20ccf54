#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// A kernel text that the live screens read every second (/proc/stat, /proc/meminfo,
// /proc/loadavg): opened once and read from its start with pread, one system call per reading
// instead of open, fstat, read, read and close. Like the other kernel texts it must be a regular
// file no larger than the limit; anything else reads as nothing.
class KernelFile {
  public:
    KernelFile(std::filesystem::path path, std::size_t limit);
    ~KernelFile();
    KernelFile(const KernelFile&) = delete;
    KernelFile& operator=(const KernelFile&) = delete;

    // The whole text as it is now; it stays valid until the next reading.
    std::optional<std::string_view> read();

  private:
    bool open();
    void close();

    std::filesystem::path path_;
    std::size_t limit_;
    int fd_ = -1;
    std::string buffer_;
};

// Where a link points, in one readlink: /proc's links (exe, map_files, fd) are asked thousands of
// times an evaluation and report no size worth an lstat first. Nothing when the path is no link
// or its target is longer than any path the kernel gives.
std::optional<std::string> kernelLinkTarget(const std::filesystem::path& link);

}  // namespace tarnwick
