#pragma once

// The platform's own calls, answered by the current device backend. Results, error numbers and
// records follow the platform's conventions, so the code above reads as it would on the device.
// They live in their own namespace: several share a name with a C library call (stat, uname,
// time, getpid), and a caller says darwin:: to mean the device's.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/device.hpp"

namespace tarnwick::darwin {

using kern_return_t = int;
using natural_t = std::uint32_t;
using integer_t = std::int32_t;
using mach_msg_type_number_t = natural_t;
using processor_info_array_t = integer_t*;
using vm_size_t = std::uint64_t;
using host_t = natural_t;

inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;
inline constexpr kern_return_t KERN_FAILURE = 5;
inline constexpr int PROCESSOR_CPU_LOAD_INFO = 2;
inline constexpr int CPU_STATE_MAX = 4;
inline constexpr int CPU_STATE_USER = 0;
inline constexpr int CPU_STATE_SYSTEM = 1;
inline constexpr int CPU_STATE_IDLE = 2;
inline constexpr int CPU_STATE_NICE = 3;
inline constexpr int HOST_VM_INFO = 2;
inline constexpr mach_msg_type_number_t HOST_VM_INFO_COUNT = 15;
inline constexpr int CTL_UNSPEC = 0;
inline constexpr int CTL_KERN = 1;
inline constexpr int CTL_HW = 6;
inline constexpr int HW_NCPU = 3;
inline constexpr int KERN_PROCARGS2 = 49;
// The name under which the kernel answers a process's CPU type ("sysctl.proc_cputype").
inline constexpr int PROC_CPUTYPE = 102;

using pid_t = std::int32_t;
using cpu_type_t = std::int32_t;
using task_t = natural_t;

// The code-signing operations system call and its operations.
inline constexpr int SYS_csops = 169;
inline constexpr unsigned CS_OPS_STATUS = 0;
inline constexpr unsigned CS_OPS_CDHASH = 5;
inline constexpr unsigned CS_OPS_ENTITLEMENTS_BLOB = 7;
inline constexpr unsigned CS_OPS_BLOB = 10;
inline constexpr unsigned CS_OPS_IDENTITY = 11;

// Mount flags of statfs.
inline constexpr std::uint32_t MNT_RDONLY = 0x00000001;
inline constexpr std::uint32_t MNT_NOSUID = 0x00000008;
inline constexpr std::uint32_t MNT_NODEV = 0x00000010;

// proc_pidinfo's BSD record.
inline constexpr int PROC_PIDTBSDINFO = 3;
inline constexpr std::uint32_t PROC_FLAG_TRACED = 0x2;
struct proc_bsdinfo {
    std::uint32_t pbi_flags;
    std::uint32_t pbi_ppid;
};
inline constexpr int PROC_PIDPATHINFO_MAXSIZE = 4096;

// Record sizes of the kernel variables that hold records.
inline constexpr std::size_t kTimevalSize = 16;
inline constexpr std::size_t kClockinfoSize = 20;
inline constexpr std::size_t kLoadavgSize = 24;
inline constexpr std::size_t kSwapUsageSize = 32;
inline constexpr std::size_t kTcpStatsSize = 368;
inline constexpr std::size_t kTcpSentBytesOffset = 136;
inline constexpr std::size_t kTcpReceivedBytesOffset = 216;

struct utsname {
    char sysname[256];
    char nodename[256];
    char release[256];
    char version[256];
    char machine[256];
};

struct statfs_record {
    std::uint32_t f_bsize;
    std::uint32_t f_flags;
    std::int32_t f_iosize;
    std::uint64_t f_blocks;
    std::uint64_t f_bfree;
    std::uint64_t f_bavail;
};

struct stat_record {
    FileType st_type;
};

// Copies as much of the value as fits; a short buffer gets the prefix and fails with ENOMEM.
// A null buffer asks for the size. Unknown names fail with ENOENT.
int sysctlbyname(const char* name, void* oldp, std::size_t* oldlenp, const void* newp,
                 std::size_t newlen);
int sysctl(const int* name, unsigned namelen, void* oldp, std::size_t* oldlenp, const void* newp,
           std::size_t newlen);

host_t mach_host_self();
host_t mach_task_self();
kern_return_t host_processor_info(host_t host, int flavor, natural_t* processorCount,
                                  processor_info_array_t* info, mach_msg_type_number_t* infoCount);
kern_return_t vm_deallocate(host_t task, processor_info_array_t address, vm_size_t size);
kern_return_t host_statistics(host_t host, int flavor, integer_t* info,
                              mach_msg_type_number_t* count);
kern_return_t host_page_size(host_t host, vm_size_t* size);
vm_size_t vm_page_size();
vm_size_t vm_kernel_page_size();

int statfs(const char* path, statfs_record* buffer);
int getloadavg(double loadavg[], int count);
int uname(struct utsname* name);
int stat(const char* path, stat_record* buffer);
int lstat(const char* path, stat_record* buffer);

// The code-signing operations of a process; 0 on success. A buffer shorter than the answer fails
// with ERANGE; an unknown process with ESRCH; a process or device without the data with EINVAL.
int csops(pid_t pid, unsigned ops, void* useraddr, std::size_t usersize);
int syscall(int number, pid_t pid, unsigned ops, void* useraddr, std::size_t usersize);

// libproc: every pid (the count when buffer is null; -1 with EPERM where the sandbox forbids
// listing), a process's record and executable path.
int proc_listallpids(pid_t* buffer, int buffersize);
int proc_pidinfo(pid_t pid, int flavor, std::uint64_t arg, void* buffer, int buffersize);
int proc_pidpath(pid_t pid, char* buffer, std::uint32_t buffersize);
pid_t getpid();

// dyld's list of the images loaded into the application, its executable first.
std::uint32_t _dyld_image_count();
const char* _dyld_get_image_name(std::uint32_t index);

// Creates a child that exits at once and reaps it: a positive number when the child was
// created, -1 with EPERM when fork is refused.
pid_t forkAndReap();
kern_return_t task_for_pid(task_t target, pid_t pid, task_t* task);
// F_ADDFILESIGS on the application's own executable with its genuine signature or a copy altered
// in one byte: 0 when the kernel accepted it; -1 with EPERM when it refused; -1 with ENOTSUP
// when the submission could not be made.
int addOwnFileSignatures(bool altered);

// NSProcessInfo and the documents folder of the user domain.
std::string operatingSystemVersionString();
std::uint64_t physicalMemory();
std::string documentsDirectory();

// The device's clock, whole seconds since 1970, and the difference of two such times.
std::int64_t time(std::int64_t* out);
double difftime(std::int64_t later, std::int64_t earlier);

}  // namespace tarnwick::darwin
