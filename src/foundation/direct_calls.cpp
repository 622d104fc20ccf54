/*
 * Makes Linux system calls with inline assembly on x86-64 and AArch64, and through the C library's
 * syscall on other processors. A wrapper widens its arguments to long, kernelCall passes them on,
 * and answered turns the raw result into a return value and errno. Path-only wrappers go through
 * the folder-relative ones with AT_FDCWD, and the stat family meets in fstatat. FolderEntries owns
 * a descriptor and hands out records from a buffer that it refills once the last batch is used up.
 */
#include "foundation/direct_calls.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace tarnwick::direct {
namespace {

// The kernel's answer to one call: the result, or minus the error number.
long kernelCall(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0,
                long f = 0) {
#if defined(__x86_64__)
    // The syscall instruction overwrites rcx and r11, so the kernel takes the fourth argument in
    // r10 instead of rcx, and both overwritten registers are listed as clobbered.
    register long r10 asm("r10") = d;
    register long r8 asm("r8") = e;
    register long r9 asm("r9") = f;
    long result;
    // The memory clobber tells the compiler that the kernel may read or write buffers known here
    // only as numbers; without it, stale values could be used after a read.
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8), "r"(r9)
                 : "rcx", "r11", "memory");
    return result;
#elif defined(__aarch64__)
    register long x8 asm("x8") = number;
    // x0 carries the first argument in and the result out, hence its read-write constraint below.
    register long x0 asm("x0") = a;
    register long x1 asm("x1") = b;
    register long x2 asm("x2") = c;
    register long x3 asm("x3") = d;
    register long x4 asm("x4") = e;
    register long x5 asm("x5") = f;
    asm volatile("svc 0"
                 : "+r"(x0)
                 : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4), "r"(x5)
                 : "memory");
    return x0;
#else
    // Elsewhere only the C library's entry is at hand; it is what a preloaded library can answer.
    const long result = ::syscall(number, a, b, c, d, e, f);
    // Folds errno back into the kernel's form so that answered handles both routes alike: -1 with
    // errno 2 becomes -2, which answered turns into -1 and errno 2 again.
    return result == -1 ? -errno : result;
#endif
}

long asLong(const void* pointer) {
    return reinterpret_cast<long>(pointer);
}

// The C library's convention: -1 and errno for an error.
long answered(long result) {
    // Errors are the last 4095 values, as the kernel returns them.
    if (result < 0 && result > -4096) {
        errno = static_cast<int>(-result);
        return -1;
    }
    // A success leaves errno as it was, so it means something only after -1.
    return result;
}

timespec timeOf(const struct statx_timestamp& t) {
    timespec converted{};
    converted.tv_sec = t.tv_sec;
    converted.tv_nsec = t.tv_nsec;
    return converted;
}

}  // namespace

int open(const char* path, int flags) {
    return direct::openat(AT_FDCWD, path, flags);
}

int openat(int folder, const char* name, int flags) {
    // The mode is 0, which the kernel consults only when the flags create a file.
    return static_cast<int>(answered(kernelCall(SYS_openat, folder, asLong(name), flags, 0)));
}

ssize_t read(int fd, void* buffer, std::size_t size) {
    return answered(kernelCall(SYS_read, fd, asLong(buffer), static_cast<long>(size)));
}

ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return answered(kernelCall(SYS_pread64, fd, asLong(buffer), static_cast<long>(size), offset));
}

int close(int fd) {
    return static_cast<int>(answered(kernelCall(SYS_close, fd)));
}

int fstatat(int folder, const char* path, struct ::stat* status, int flags) {
    struct statx found {};
    // On failure answered has already set errno, and *status is left untouched.
    if (answered(kernelCall(SYS_statx, folder, asLong(path), flags, STATX_BASIC_STATS,
                            asLong(&found))) != 0)
        return -1;
    *status = {};
    // statx reports device numbers as major and minor halves; makedev joins them into the single
    // value st_dev holds.
    status->st_dev = makedev(found.stx_dev_major, found.stx_dev_minor);
    status->st_ino = found.stx_ino;
    status->st_mode = found.stx_mode;
    status->st_nlink = found.stx_nlink;
    status->st_uid = found.stx_uid;
    status->st_gid = found.stx_gid;
    status->st_rdev = makedev(found.stx_rdev_major, found.stx_rdev_minor);
    status->st_size = static_cast<off_t>(found.stx_size);
    status->st_blksize = found.stx_blksize;
    status->st_blocks = static_cast<blkcnt_t>(found.stx_blocks);
    status->st_atim = timeOf(found.stx_atime);
    status->st_mtim = timeOf(found.stx_mtime);
    status->st_ctim = timeOf(found.stx_ctime);
    return 0;
}

int fstat(int fd, struct ::stat* status) {
    // The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself. The direct::
    // prefix is needed: struct ::stat is a global type, so argument-dependent lookup would also
    // find the C library's fstatat and make the call ambiguous.
    return direct::fstatat(fd, "", status, AT_EMPTY_PATH);
}

int stat(const char* path, struct ::stat* status) {
    return direct::fstatat(AT_FDCWD, path, status, 0);
}

int lstat(const char* path, struct ::stat* status) {
    return direct::fstatat(AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW);
}

ssize_t readlinkat(int folder, const char* path, char* buffer, std::size_t size) {
    // The result counts the bytes written; the kernel adds no terminating null and cuts a target
    // longer than the buffer.
    return answered(
        kernelCall(SYS_readlinkat, folder, asLong(path), asLong(buffer), static_cast<long>(size)));
}

ssize_t readlink(const char* path, char* buffer, std::size_t size) {
    return direct::readlinkat(AT_FDCWD, path, buffer, size);
}

int kill(pid_t pid, int signal) {
    return static_cast<int>(answered(kernelCall(SYS_kill, pid, signal)));
}

ssize_t lgetxattr(const char* path, const char* name, void* value, std::size_t size) {
    // A size of 0 asks for the value's length without copying it.
    return answered(kernelCall(SYS_lgetxattr, asLong(path), asLong(name), asLong(value),
                               static_cast<long>(size)));
}

int ioctl(int fd, unsigned long request, void* argument) {
    return static_cast<int>(
        answered(kernelCall(SYS_ioctl, fd, static_cast<long>(request), asLong(argument))));
}

int socket(int domain, int type, int protocol) {
    return static_cast<int>(answered(kernelCall(SYS_socket, domain, type, protocol)));
}

ssize_t sendto(int fd, const void* buffer, std::size_t size, const sockaddr* to, socklen_t toSize) {
    return answered(kernelCall(SYS_sendto, fd, asLong(buffer), static_cast<long>(size), 0,
                               asLong(to), static_cast<long>(toSize)));
}

ssize_t recv(int fd, void* buffer, std::size_t size) {
    // recvfrom with no flags and null address arguments does the work of recv.
    return answered(kernelCall(SYS_recvfrom, fd, asLong(buffer), static_cast<long>(size), 0, 0, 0));
}

int openFolder(const char* path) {
    return direct::open(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
}

namespace {
// getdents64 fills whole records; 32 KiB holds a few hundred names per call.
constexpr std::size_t kListingBuffer = 32768;
// The kernel's record is the C library's dirent on every 64-bit Linux: the name follows the
// 8-byte number and offset, the 2-byte length and the type.
static_assert(offsetof(dirent, d_name) == 19 && sizeof(dirent::d_ino) == 8);
}  // namespace

FolderEntries::FolderEntries(int fd) : fd_(fd) {}

FolderEntries::~FolderEntries() {
    if (fd_ >= 0) close(fd_);
}

const dirent* FolderEntries::next() {
    if (fd_ < 0) return nullptr;
    if (offset_ >= filled_) {
        // Allocated on the first call and reused for later batches, which is why an entry does not
        // outlive the next call.
        if (!buffer_) buffer_ = std::make_unique<char[]>(kListingBuffer);
        long n;
        do {
            n = answered(kernelCall(SYS_getdents64, fd_, asLong(buffer_.get()),
                                    static_cast<long>(kListingBuffer)));
        } while (n < 0 && errno == EINTR);
        // Zero is the end of the folder and a negative result an error with errno set; both look
        // the same to the caller.
        if (n <= 0) return nullptr;
        filled_ = static_cast<std::size_t>(n);
        offset_ = 0;
    }
    const auto* entry = reinterpret_cast<const dirent*>(buffer_.get() + offset_);
    // A record the kernel would never write ends the listing rather than the buffer.
    if (entry->d_reclen == 0 || offset_ + entry->d_reclen > filled_) {
        // Emptying the window drops the rest of this batch, so a further call would ask the kernel
        // again.
        filled_ = offset_ = 0;
        return nullptr;
    }
    // Records vary in length and are padded to 8 bytes: the name "ab" takes 19 + 3 = 22 bytes, so
    // the next record starts 24 further on.
    offset_ += entry->d_reclen;
    return entry;
}

}  // namespace tarnwick::direct
