#include "cli/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// The temporary file being written, removed by a signal that ends the program.
char gTemporary[4096] = {};
// Every signal that ends the program by default and can be caught.
constexpr int kLeavingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                   SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGABRT};

void removeTemporaryAndLeave(int signal) {
    if (gTemporary[0]) ::unlink(gTemporary);
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Why the target may not be written, or empty when it may.
std::string refusal(const fs::path& target, bool replace) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0) {
        if (errno == ENOENT) return "";
        return "cannot use " + target.string() + ": " + std::strerror(errno);
    }
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        return target.string() + " is not a regular file; it is not replaced";
    }
    if (!replace) return target.string() + " exists; give --force to replace it";
    return "";
}

std::string writeAll(int fd, std::string_view text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) return "no progress";
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return std::strerror(errno);
    return "";
}

}  // namespace

std::string writeFileAtomically(const fs::path& target, std::string_view text, bool replace) {
    if (std::string problem = refusal(target, replace); !problem.empty()) return problem;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().string();
    std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
    if (pattern.size() >= sizeof gTemporary) return "the file name is too long";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return "cannot write in " + folder.string() + ": " + std::strerror(errno);
    std::memcpy(gTemporary, pattern.c_str(), pattern.size() + 1);
    void (*previous[std::size(kLeavingSignals)])(int);
    for (std::size_t i = 0; i < std::size(kLeavingSignals); ++i) {
        previous[i] = std::signal(kLeavingSignals[i], removeTemporaryAndLeave);
        // A signal the user chose to ignore stays ignored.
        if (previous[i] == SIG_IGN) std::signal(kLeavingSignals[i], SIG_IGN);
    }
    // mkstemp makes the file private; the output is as readable as any file the user writes.
    ::fchmod(fd, 0644);
    std::string problem = writeAll(fd, text);
    if (::close(fd) != 0 && problem.empty()) problem = std::strerror(errno);
    if (!problem.empty()) {
        problem = "cannot write " + target.string() + ": " + problem;
    } else if (::rename(pattern.c_str(), target.c_str()) != 0) {
        problem = "cannot create " + target.string() + ": " + std::strerror(errno);
    }
    if (!problem.empty()) ::unlink(pattern.c_str());
    gTemporary[0] = '\0';
    for (std::size_t i = 0; i < std::size(kLeavingSignals); ++i)
        std::signal(kLeavingSignals[i], previous[i]);
    return problem;
}

}  // namespace tarnwick
