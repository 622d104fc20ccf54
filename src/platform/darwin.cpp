/*
 * Offers Darwin's system calls in their C form and fills their answers from currentDevice().
 * Arguments are checked first, then the device is asked, and its optional answer becomes either a
 * filled buffer or a failure. The BSD-style calls mostly report failure as -1 with errno, the Mach
 * ones as a kern_return_t. Calls by variable name or path also note the question in the live
 * recorder, if there is one. Two pairs depend on each other: the image count fills the list that
 * image names are read from, and processor info must be released with vm_deallocate.
 */
#include "platform/darwin.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/asked_questions.hpp"
#include "platform/records.hpp"

namespace tarnwick::darwin {
namespace {

// Cuts the text to 255 bytes so that the terminating zero always fits.
void copyField(char (&field)[256], const std::string& text) {
    const std::size_t length = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

int fail(int error) {
    errno = error;
    return -1;
}

// Follows sysctl's convention for sizes: a null oldp asks only for the length needed, and
// otherwise *oldlenp is the room on entry and the bytes written on return. A 10-byte value with
// room for 4 copies the first 4, sets *oldlenp to 4 and fails with ENOMEM, so callers can have
// partial data after a failure.
int copyOut(const Bytes& value, void* oldp, std::size_t* oldlenp) {
    if (!oldlenp) return fail(EINVAL);
    if (!oldp) {
        *oldlenp = value.size();
        return 0;
    }
    const std::size_t room = *oldlenp;
    const std::size_t copied = std::min(room, value.size());
    if (copied) std::memcpy(oldp, value.data(), copied);
    *oldlenp = copied;
    return copied < value.size() ? fail(ENOMEM) : 0;
}

}  // namespace

int sysctlbyname(const char* name, void* oldp, std::size_t* oldlenp, const void* newp,
                 std::size_t newlen) {
    if (!name) return fail(EINVAL);
    // Tarnwick only reads; writing a kernel variable is refused as an unprivileged caller is.
    if (newp || newlen) return fail(EPERM);
    // Noted before the device answers, so that names it doesn't know are recorded too.
    if (auto* asked = questionsBeingRecorded()) asked->sysctlNames.insert(name);
    const auto value = currentDevice().sysctlValue(name);
    if (!value) return fail(ENOENT);
    return copyOut(*value, oldp, oldlenp);
}

namespace {

// KERN_PROCARGS2: the argument count, then the executable path with its terminating zero.
int processArguments(pid_t pid, void* oldp, std::size_t* oldlenp) {
    const auto path = currentDevice().executablePath(pid);
    if (!path) return fail(EINVAL);
    // The record starts zeroed, which supplies the path's terminator: "/bin/ls" makes 4 + 7 + 1 =
    // 12 bytes.
    Bytes record(4 + path->size() + 1, 0);
    putLittleEndian<std::int32_t>(record, 0, 1);
    std::copy(path->begin(), path->end(), record.begin() + 4);
    return copyOut(record, oldp, oldlenp);
}

int processCpuType(pid_t pid, void* oldp, std::size_t* oldlenp) {
    const auto type = currentDevice().cpuType(pid);
    if (!type) return fail(ESRCH);
    Bytes record(4, 0);
    putLittleEndian<cpu_type_t>(record, 0, *type);
    return copyOut(record, oldp, oldlenp);
}

}  // namespace

// Serves three numeric names and answers ENOENT for the rest. The processor count goes through
// sysctlbyname and is therefore recorded under its text name; the other two carry a pid as their
// third number and are not recorded.
int sysctl(const int* name, unsigned namelen, void* oldp, std::size_t* oldlenp, const void* newp,
           std::size_t newlen) {
    if (!name) return fail(EINVAL);
    if (newp || newlen) return fail(EPERM);
    if (namelen == 2 && name[0] == CTL_HW && name[1] == HW_NCPU) {
        return sysctlbyname("hw.ncpu", oldp, oldlenp, newp, newlen);
    }
    if (namelen == 3 && name[0] == CTL_KERN && name[1] == KERN_PROCARGS2) {
        return processArguments(name[2], oldp, oldlenp);
    }
    if (namelen == 3 && name[0] == CTL_UNSPEC && name[1] == PROC_CPUTYPE) {
        return processCpuType(name[2], oldp, oldlenp);
    }
    return fail(ENOENT);
}

// The operation is translated before the buffer is checked, so an unknown one gives EINVAL even
// with a null buffer.
int csops(pid_t pid, unsigned ops, void* useraddr, std::size_t usersize) {
    CodeSigningQuery query;
    switch (ops) {
        case CS_OPS_STATUS:
            query = CodeSigningQuery::Status;
            break;
        case CS_OPS_CDHASH:
            query = CodeSigningQuery::CdHash;
            break;
        case CS_OPS_ENTITLEMENTS_BLOB:
            query = CodeSigningQuery::Entitlements;
            break;
        case CS_OPS_BLOB:
            query = CodeSigningQuery::Blob;
            break;
        case CS_OPS_IDENTITY:
            query = CodeSigningQuery::Identity;
            break;
        default:
            return fail(EINVAL);
    }
    if (!useraddr) return fail(EFAULT);
    const auto answer = currentDevice().codeSigning(pid, query);
    if (!answer) return fail(EINVAL);
    // Unlike copyOut, a short buffer gets nothing: the answer is copied whole or the call fails
    // with ERANGE.
    if (answer->size() > usersize) return fail(ERANGE);
    if (!answer->empty()) std::memcpy(useraddr, answer->data(), answer->size());
    return 0;
}

int syscall(int number, pid_t pid, unsigned ops, void* useraddr, std::size_t usersize) {
    if (number != SYS_csops) return fail(ENOSYS);
    return csops(pid, ops, useraddr, usersize);
}

// The size is given in bytes but the result counts pids: with 4-byte pids, a 10-byte buffer takes
// 2. A null buffer asks for the number of processes. Each call asks the device again, so a later
// list may differ in length from an earlier count.
int proc_listallpids(pid_t* buffer, int buffersize) {
    const auto listed = currentDevice().processIds();
    if (!listed) return fail(EPERM);
    const auto& pids = *listed;
    if (!buffer) return static_cast<int>(pids.size());
    if (buffersize < 0) return fail(EINVAL);
    const std::size_t room = static_cast<std::size_t>(buffersize) / sizeof(pid_t);
    const std::size_t n = std::min(room, pids.size());
    if (n) std::memcpy(buffer, pids.data(), n * sizeof(pid_t));
    return static_cast<int>(n);
}

int proc_pidinfo(pid_t pid, int flavor, std::uint64_t, void* buffer, int buffersize) {
    if (flavor != PROC_PIDTBSDINFO || !buffer ||
        buffersize < static_cast<int>(sizeof(proc_bsdinfo))) {
        return fail(EINVAL);
    }
    const auto info = currentDevice().processInfo(pid);
    if (!info) return fail(ESRCH);
    // Only the flags and the parent pid are filled in; the other fields stay zero.
    proc_bsdinfo record{};
    record.pbi_flags = info->traced ? PROC_FLAG_TRACED : 0;
    record.pbi_ppid = static_cast<std::uint32_t>(info->parentPid);
    std::memcpy(buffer, &record, sizeof record);
    return static_cast<int>(sizeof record);
}

int proc_pidpath(pid_t pid, char* buffer, std::uint32_t buffersize) {
    if (!buffer || buffersize == 0) return fail(EINVAL);
    const auto path = currentDevice().executablePath(pid);
    if (!path) return fail(ESRCH);
    // Equality fails as well, because the terminating zero needs a byte: a 7-character path needs
    // a buffer of 8. The returned length leaves out the zero.
    if (path->size() >= buffersize) return fail(ENAMETOOLONG);
    std::memcpy(buffer, path->c_str(), path->size() + 1);
    return static_cast<int>(path->size());
}

pid_t getpid() {
    return currentDevice().ownPid();
}

namespace {
// Holds the names between calls, so that the pointers handed out by _dyld_get_image_name have an
// owner.
std::vector<std::string>& loadedImageNames() {
    static std::vector<std::string> names;
    return names;
}
}  // namespace

// Takes a new snapshot each time, which invalidates name pointers handed out earlier. Call it
// before asking for names: until then the list is empty and each index gives null.
std::uint32_t _dyld_image_count() {
    loadedImageNames() = currentDevice().loadedImages();
    return static_cast<std::uint32_t>(loadedImageNames().size());
}

const char* _dyld_get_image_name(std::uint32_t index) {
    const auto& names = loadedImageNames();
    return index < names.size() ? names[index].c_str() : nullptr;
}

pid_t forkAndReap() {
    // The child's pid is never used for anything but success; any positive number tells it.
    return currentDevice().forkAllowed() ? 1 : fail(EPERM);
}

kern_return_t task_for_pid(task_t, pid_t pid, task_t* task) {
    if (!task) return KERN_INVALID_ARGUMENT;
    // Only pid 0, the kernel, can succeed; for other pids the device isn't even asked.
    if (pid != 0 || !currentDevice().kernelTaskAvailable()) return KERN_FAILURE;
    *task = 3;
    return KERN_SUCCESS;
}

// Keeps three outcomes apart: no verdict is ENOTSUP, an accepted signature is 0, and a refused one
// is EPERM.
int addOwnFileSignatures(bool altered) {
    const auto verdict = currentDevice().submitOwnSignature(altered);
    if (!verdict) return fail(ENOTSUP);
    return *verdict == SignatureVerdict::Accepted ? 0 : fail(EPERM);
}

// The host and task ports are fixed numbers; the calls below that take a host ignore its value.
host_t mach_host_self() {
    return 1;
}
host_t mach_task_self() {
    return 2;
}

// The ticks lie flat, CPU_STATE_MAX per processor, so 8 values at 4 states each mean 2 processors.
// *infoCount counts integers, not bytes. The outputs are written only on success, and the caller
// then owns the array.
kern_return_t host_processor_info(host_t, int flavor, natural_t* processorCount,
                                  processor_info_array_t* info, mach_msg_type_number_t* infoCount) {
    if (flavor != PROCESSOR_CPU_LOAD_INFO || !processorCount || !info || !infoCount) {
        return KERN_INVALID_ARGUMENT;
    }
    const auto ticks = currentDevice().processorLoadTicks();
    if (!ticks || ticks->empty()) return KERN_FAILURE;
    auto* array = new (std::nothrow) integer_t[ticks->size()];
    if (!array) return KERN_FAILURE;
    std::memcpy(array, ticks->data(), ticks->size() * sizeof(integer_t));
    *info = array;
    *infoCount = static_cast<mach_msg_type_number_t>(ticks->size());
    *processorCount = static_cast<natural_t>(ticks->size() / CPU_STATE_MAX);
    return KERN_SUCCESS;
}

kern_return_t vm_deallocate(host_t, processor_info_array_t address, vm_size_t) {
    // Matches the new[] in host_processor_info, so pass only arrays that came from there, each
    // once. The size isn't needed.
    delete[] address;
    return KERN_SUCCESS;
}

// On entry *count is the caller's room in integers, and on success it is the number filled. The
// copy takes its length from words, which must therefore stay within HOST_VM_INFO_COUNT integers.
kern_return_t host_statistics(host_t, int flavor, integer_t* info, mach_msg_type_number_t* count) {
    if (flavor != HOST_VM_INFO || !info || !count || *count < HOST_VM_INFO_COUNT) {
        return KERN_INVALID_ARGUMENT;
    }
    const auto statistics = currentDevice().vmStatistics();
    if (!statistics) return KERN_FAILURE;
    std::memcpy(info, statistics->words.data(), sizeof statistics->words);
    *count = HOST_VM_INFO_COUNT;
    return KERN_SUCCESS;
}

kern_return_t host_page_size(host_t, vm_size_t* size) {
    if (!size) return KERN_INVALID_ARGUMENT;
    *size = currentDevice().pageSize();
    return KERN_SUCCESS;
}

vm_size_t vm_page_size() {
    return currentDevice().pageSize();
}
vm_size_t vm_kernel_page_size() {
    return currentDevice().kernelPageSize();
}

int statfs(const char* path, statfs_record* buffer) {
    if (!path || !buffer) return fail(EFAULT);
    if (auto* asked = questionsBeingRecorded()) asked->fileSystemPaths.insert(path);
    const auto stats = currentDevice().fileSystemStats(path);
    if (!stats) return fail(ENOENT);
    *buffer = {};
    // The three block counts below are passed on as the device gives them, and the block size also
    // serves as the transfer size.
    buffer->f_bsize = stats->blockSize;
    buffer->f_flags = stats->flags;
    buffer->f_iosize = static_cast<std::int32_t>(stats->blockSize);
    buffer->f_blocks = stats->blocks;
    buffer->f_bfree = stats->freeBlocks;
    buffer->f_bavail = stats->availableBlocks;
    return 0;
}

// Gives at most three averages and returns how many were written. Its failures return -1 without
// setting errno.
int getloadavg(double loadavg[], int count) {
    if (!loadavg || count <= 0) return -1;
    const auto averages = currentDevice().loadAverages();
    if (!averages) return -1;
    const int n = std::min(count, 3);
    for (int i = 0; i < n; ++i)
        loadavg[i] = (*averages)[static_cast<std::size_t>(i)];
    return n;
}

int uname(struct utsname* name) {
    if (!name) return fail(EFAULT);
    const auto fields = currentDevice().unameFields();
    if (!fields) return fail(EFAULT);
    copyField(name->sysname, fields->sysname);
    copyField(name->nodename, fields->nodename);
    copyField(name->release, fields->release);
    copyField(name->version, fields->version);
    copyField(name->machine, fields->machine);
    return 0;
}

// Both variants record the path in the same set, whether or not links are followed, and before the
// answer is known. Only st_type is written; the rest of the record keeps what the caller had
// there.
static int statWith(const char* path, stat_record* buffer, bool followLinks) {
    if (!path || !buffer) return fail(EFAULT);
    if (auto* asked = questionsBeingRecorded()) asked->paths.insert(path);
    const auto type = currentDevice().fileType(path, followLinks);
    if (!type) return fail(ENOENT);
    buffer->st_type = *type;
    return 0;
}

int stat(const char* path, stat_record* buffer) {
    return statWith(path, buffer, true);
}
int lstat(const char* path, stat_record* buffer) {
    return statWith(path, buffer, false);
}

std::string operatingSystemVersionString() {
    return currentDevice().operatingSystemVersionString();
}
std::uint64_t physicalMemory() {
    return currentDevice().physicalMemory();
}
std::string documentsDirectory() {
    return currentDevice().documentsDirectory();
}

std::int64_t time(std::int64_t* out) {
    // Whole seconds of a clock that always fits: anything outside the 64-bit range clamps.
    constexpr double kLimit = 9.2e18;
    const double clock = currentDevice().currentTime();
    // Converting a double outside the integer's range is undefined, so the clamp must come before
    // the cast. A clock that is NaN or infinite gives 0, and fractions are dropped: 12.9 becomes
    // 12.
    const auto now = std::isfinite(clock)
                         ? static_cast<std::int64_t>(std::clamp(clock, -kLimit, kLimit))
                         : std::int64_t{0};
    if (out) *out = now;
    return now;
}

double difftime(std::int64_t later, std::int64_t earlier) {
    // Each side is converted before subtracting, because the integer difference of two distant
    // times could overflow.
    return static_cast<double>(later) - static_cast<double>(earlier);
}

}  // namespace tarnwick::darwin
