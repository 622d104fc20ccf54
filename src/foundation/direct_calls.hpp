#pragma once

// The system calls by which Tarnwick reads the host, made with the processor's own instruction
// rather than through the C library. A library that an intruder preloads into every program
// (/etc/ld.so.preload, LD_PRELOAD) answers whatever C library function it defines, syscall(2)
// included: one that hides a process from readdir, a file from open or a mapping from read would
// hide it from Tarnwick too. What it cannot reach is the kernel's own answer to an instruction in
// Tarnwick's code. Each call returns as the C library's does: -1 with errno set on failure.

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace tarnwick::direct {

int open(const char* path, int flags);
int openat(int folder, const char* name, int flags);
ssize_t read(int fd, void* buffer, std::size_t size);
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset);
int close(int fd);
// By statx, whatever the processor's own stat layout; flags as fstatat's (AT_SYMLINK_NOFOLLOW,
// AT_EMPTY_PATH).
int fstatat(int folder, const char* path, struct ::stat* status, int flags);
int fstat(int fd, struct ::stat* status);
int stat(const char* path, struct ::stat* status);
int lstat(const char* path, struct ::stat* status);
ssize_t readlinkat(int folder, const char* path, char* buffer, std::size_t size);
ssize_t readlink(const char* path, char* buffer, std::size_t size);
int kill(pid_t pid, int signal);
ssize_t lgetxattr(const char* path, const char* name, void* value, std::size_t size);
int ioctl(int fd, unsigned long request, void* argument);
int socket(int domain, int type, int protocol);
ssize_t sendto(int fd, const void* buffer, std::size_t size, const sockaddr* to, socklen_t toSize);
ssize_t recv(int fd, void* buffer, std::size_t size);
// A folder opened for listing, never waiting (O_NONBLOCK), for FolderEntries.
int openFolder(const char* path);

// The entries of an open folder, listed by getdents64: what opendir and readdir give, with the
// same dirent records (".", ".." included), from the kernel itself.
class FolderEntries {
  public:
    // Takes the descriptor, which it closes; a negative one lists nothing.
    explicit FolderEntries(int fd);
    ~FolderEntries();
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The next entry, valid until the next call; nothing at the end or on an error.
    const dirent* next();

  private:
    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t filled_ = 0;
    std::size_t offset_ = 0;
};

}  // namespace tarnwick::direct
