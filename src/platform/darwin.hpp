#pragma once

// The platform's own calls, answered by the current device backend. Results, error numbers and
// records follow the platform's conventions, so the code above reads as it would on the device.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/device.hpp"

namespace tarnwick {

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
inline constexpr int CTL_HW = 6;
inline constexpr int HW_NCPU = 3;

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

// NSProcessInfo and the documents folder of the user domain.
std::string operatingSystemVersionString();
std::uint64_t physicalMemory();
std::string documentsDirectory();

// The device's clock, whole seconds since 1970, and the difference of two such times.
std::int64_t time(std::int64_t* out);
double difftime(std::int64_t later, std::int64_t earlier);

}  // namespace tarnwick
