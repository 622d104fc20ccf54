#pragma once

// The entries of a process's environment that name libraries for the loader (LD_PRELOAD=,
// LD_AUDIT=), read to the environment's end in bounded memory: an intruder's LD_PRELOAD moved to
// the end of a 20 MB environment, past any limit a whole reading would set, is found all the
// same. Only those entries are kept, each up to kMostLoaderEntry bytes.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::linux_text {

// The kernel lets no single environment string exceed 128 KiB (MAX_ARG_STRLEN); one a process
// rewrote in its memory is kept to this many bytes.
inline constexpr std::size_t kMostLoaderEntry = 1u << 20;

// An environment fed in pieces of any size, NUL-separated as /proc/PID/environ gives it.
class LoaderEntryScan {
  public:
    void feed(std::string_view bytes);
    // The loader's entries so far, NUL-separated, as linux_text::loaderVariables reads an
    // environment; an entry the environment did not end is included.
    std::string entries() const;

  private:
    void take(std::string_view part);
    void endEntry();

    std::string kept_;
    std::string current_;
    bool dropping_ = false;
};

}  // namespace tarnwick::linux_text

namespace tarnwick {

// The loader's entries of the environment file at a path (a /proc/PID/environ), streamed by the
// kernel's own calls; nothing where it cannot be opened.
std::string loaderEntriesOfEnvironment(const std::filesystem::path& environ);

}  // namespace tarnwick
