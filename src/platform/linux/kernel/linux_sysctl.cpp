/*
 * Answers the platform's kernel variables by name on Linux. A table maps each name to a function
 * that takes the device and returns the value's bytes, or nothing where this host gives no usable
 * answer. Small factories build the functions for plain numbers and strings, while hand-written
 * ones combine several readings into a record or choose between sources. Building the table reads
 * nothing from the host: the sources are asked when an entry's function is called.
 */
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "platform/linux/linux_device.hpp"
#include "platform/linux/processes/proc_parsers.hpp"
#include "platform/records.hpp"

// Each kernel variable of the platform mapped to its nearest honest Linux source. The table is
// documented for users in docs/linux-mapping.md; keep the two in step.

namespace tarnwick {
namespace {

using Maybe = std::optional<Bytes>;
using linux_text::firstInteger;
using linux_text::MeminfoField;

// Strips newlines, NULs and blanks in any mix, but only from the end: "Board X" followed by a NUL
// and a newline becomes "Board X". Text made of nothing else becomes empty, which the model
// lookups below treat as no answer.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Nothing in gives nothing out, so a failed parse can be passed straight in.
Maybe int32Of(std::optional<std::int64_t> value) {
    // A limit of 5000000000 is answered as 2147483647, while 4096 stays 4096.
    if (!value) return std::nullopt;
    // The platform keeps these in a signed 32-bit integer; larger Linux limits saturate.
    return integerValue(std::min<std::int64_t>(*value, INT_MAX), 4);
}

// The wide counterpart of int32Of, for sizes and frequencies that may pass 2 GiB or 2 GHz; values
// up to 2^63 - 1 keep their number.
Maybe int64Of(std::optional<std::uint64_t> value) {
    if (!value) return std::nullopt;
    return integerValue(static_cast<std::int64_t>(*value), 8);
}

// sysconf returns -1 both for an error and for a limit or option the system does not define, and
// both become nothing. Zero is kept as a real answer.
LinuxSysctlSource fromSysconf(int name) {
    return [name](LinuxDevice&) -> Maybe {
        const long value = sysconf(name);
        return value < 0 ? std::nullopt : int32Of(value);
    };
}

// These limits belong to a file system, so the one mounted at "/" answers for the host. The path
// is the running system's own root, whatever roots the device was given.
LinuxSysctlSource fromPathconf(int name) {
    return [name](LinuxDevice&) -> Maybe {
        const long value = pathconf("/", name);
        return value < 0 ? std::nullopt : int32Of(value);
    };
}

// The path is captured by value because the returned function lives on in the table after this
// call ends. A text that cannot be read and one without an integer both give nothing.
LinuxSysctlSource fromProcInteger(std::string relative) {
    return [relative](LinuxDevice& device) -> Maybe {
        const auto text = device.procText(relative);
        return text ? int32Of(firstInteger(*text)) : std::nullopt;
    };
}

using UnameField = const char* (*)(const struct utsname&);

// The pointer that field returns leads into u, which lasts only for this call, so the value has to
// be built before the function returns.
LinuxSysctlSource fromUname(UnameField field) {
    return [field](LinuxDevice&) -> Maybe {
        struct utsname u {};
        if (::uname(&u) != 0) return std::nullopt;
        return textValue(field(u));
    };
}

// This and the next three are plain functions so that they fit the UnameField pointer; each result
// is valid only as long as its argument.
const char* sysname(const struct utsname& u) {
    return u.sysname;
}
const char* release(const struct utsname& u) {
    return u.release;
}
const char* nodename(const struct utsname& u) {
    return u.nodename;
}
const char* machine(const struct utsname& u) {
    return u.machine;
}

// /sys describes the caches where the kernel exposes them; otherwise the C library asks the
// processor itself.
LinuxSysctlSource fromCache(int level, std::string type, int sysconfName) {
    // The size from /sys wins. The C library may report 0 as well as -1 for a cache it knows
    // nothing about, so only a positive size counts here, unlike in fromSysconf.
    return [level, type, sysconfName](LinuxDevice& device) -> Maybe {
        if (auto size = device.cacheSize(level, type)) return int64Of(size);
        const long size = sysconf(sysconfName);
        return size > 0 ? int64Of(static_cast<std::uint64_t>(size)) : std::nullopt;
    };
}

Maybe hostModel(LinuxDevice& device) {
    // The firmware's vendor and product names, or an ARM board's device-tree model.
    const auto vendor = device.sysText("class/dmi/id/sys_vendor");
    if (const auto product = device.sysText("class/dmi/id/product_name")) {
        std::string model = trimmed(*product);
        // A missing vendor is no failure: the product name then stands alone.
        const std::string maker = vendor ? trimmed(*vendor) : "";
        // The vendor goes in front only where the product name does not begin with it already:
        // "Acme" and "Book 5" give "Acme Book 5", while "Acme Book 5" stays as it is.
        if (!maker.empty() && !model.starts_with(maker)) model = maker + " " + model;
        if (!model.empty()) return textValue(model);
    }
    // Reached when the firmware gives no product name, or when both product and vendor are blank.
    if (const auto text = device.sysText("firmware/devicetree/base/model")) {
        const std::string model = trimmed(*text);
        if (!model.empty()) return textValue(model);
    }
    return std::nullopt;
}

Maybe processorBrand(LinuxDevice& device) {
    // For a whole read the kernel writes every processor's block, asking each for its clock: a
    // millisecond or more on a host of a hundred processors. Where the first block names the
    // model ("model name", x86) that is the answer; elsewhere the model may come last ("Hardware"
    // on ARM), and the whole text is read.
    constexpr std::size_t kFirstBlocks = 16u << 10;
    if (const auto head = device.procHead("cpuinfo", kFirstBlocks)) {
        if (auto name = linux_text::cpuinfoField(*head, "model name")) return textValue(*name);
    }
    if (const auto cpuinfo = device.procText("cpuinfo")) {
        if (auto name = linux_text::processorModel(*cpuinfo)) return textValue(*name);
    }
    // Last resort when cpuinfo names no model: the board's name stands in for the processor's.
    if (const auto text = device.sysText("firmware/devicetree/base/model")) {
        const std::string model = trimmed(*text);
        if (!model.empty()) return textValue(model);
    }
    return std::nullopt;
}

// /proc/stat gives the moment of boot in whole seconds, so the record's fraction is 0.
Maybe bootTime(LinuxDevice& device) {
    const auto text = device.procText("stat");
    const auto seconds = text ? linux_text::bootTime(*text) : std::nullopt;
    if (!seconds) return std::nullopt;
    return timevalRecord(*seconds, 0);
}

Maybe clockRate(LinuxDevice&) {
    const long hz = sysconf(_SC_CLK_TCK);
    // The rate is a divisor below, so zero must be turned away as well as the -1 of a failure.
    if (hz <= 0) return std::nullopt;
    const auto rate = static_cast<std::int32_t>(hz);
    // The second value is the length of a tick in microseconds: 100 ticks a second give 1000000 /
    // 100 = 10000.
    return clockinfoRecord(rate, 1000000 / rate, 0, rate, rate);
}

Maybe loadAverage(LinuxDevice& device) {
    const auto averages = device.loadAverages();
    if (!averages) return std::nullopt;
    return loadavgRecord(*averages, 2048);
}

Maybe swapUsage(LinuxDevice& device) {
    const auto total = device.meminfo()[MeminfoField::SwapTotal];
    const auto free = device.meminfo()[MeminfoField::SwapFree];
    // A total of 0 is a value, not a missing one: a host without swap still gets a record, with
    // zeros.
    if (!total || !free) return std::nullopt;
    // The numbers are unsigned, so the subtraction is capped: total 100 and free 40 give 60 used,
    // and a free above the total gives 0 instead of wrapping round to a huge number.
    return swapUsageRecord(*total, *free, *total - std::min(*total, *free),
                           static_cast<std::uint32_t>(device.pageSize()), false);
}

Maybe tcpStats(LinuxDevice& device) {
    const auto text = device.procText("net/netstat");
    if (!text) return std::nullopt;
    const auto sent = linux_text::netstatCounter(*text, "IpExt", "OutOctets");
    const auto received = linux_text::netstatCounter(*text, "IpExt", "InOctets");
    // Both counters are needed; a record with one of them set to zero would look like a real
    // reading.
    if (!sent || !received) return std::nullopt;
    return tcpStatsRecord(*sent, *received);
}

// The bytes are the kernel's own text, not a binary record. The IPv6 table is appended with its
// heading line, so a reader meets a second heading in the middle. Without net/tcp6 the IPv4 table
// is the whole answer; without net/tcp there is none.
Maybe tcpConnections(LinuxDevice& device) {
    auto text = device.procText("net/tcp");
    if (!text) return std::nullopt;
    if (const auto six = device.procText("net/tcp6")) *text += *six;
    return Bytes(text->begin(), text->end());
}

// MemTotal leaves out what the kernel reserved while booting, so the answer is somewhat below the
// memory installed. It serves both hw.physmem and hw.memsize.
Maybe memorySize(LinuxDevice& device) {
    return int64Of(device.meminfo()[MeminfoField::MemTotal]);
}

Maybe userMemory(LinuxDevice& device) {
    const auto total = device.meminfo()[MeminfoField::MemTotal];
    if (!total) return std::nullopt;
    std::uint64_t kernel = 0;
    // A field the kernel does not report counts as 0, so only a missing total leaves the question
    // unanswered.
    for (const auto field :
         {MeminfoField::Slab, MeminfoField::KernelStack, MeminfoField::PageTables})
        kernel += device.meminfo()[field].value_or(0);
    // With a total of 8000 and 300, 20 and 80 held by the kernel, 7600 is left. The cap keeps the
    // unsigned difference from wrapping.
    return int64Of(*total - std::min(*total, kernel));
}

Maybe timebaseFrequency(LinuxDevice&) {
    timespec resolution{};
    // Only a resolution between 1 and 999999999 nanoseconds passes, which keeps the division below
    // away from zero and its result at 1 or more.
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0 || resolution.tv_sec != 0 ||
        resolution.tv_nsec <= 0) {
        return std::nullopt;
    }
    // A resolution of 1 ns gives 1000000000, one of 4000000 ns gives 250.
    return int64Of(static_cast<std::uint64_t>(1000000000L / resolution.tv_nsec));
}

Maybe posixPath(LinuxDevice&) {
    // The first call, without a buffer, only asks for the length, which includes the closing NUL;
    // the second fills a string of that size.
    const std::size_t length = confstr(_CS_PATH, nullptr, 0);
    if (length == 0) return std::nullopt;
    std::string path(length, '\0');
    confstr(_CS_PATH, path.data(), length);
    // The closing NUL that confstr wrote is inside the string's length, and trimmed takes it off.
    return textValue(trimmed(path));
}

}  // namespace

// The map is built at the first call and shared by later ones; the language makes that first
// construction safe between threads. std::less<> allows a lookup by string_view without building a
// string.
const std::map<std::string, LinuxSysctlSource, std::less<>>& linuxSysctlTable() {
    // The helper chosen fixes the width of a number: fromSysconf, fromPathconf and fromProcInteger
    // answer in 32 bits, the memory and cache sizes in 64.
    static const std::map<std::string, LinuxSysctlSource, std::less<>> table = {
        {"kern.ostype", fromUname(sysname)},
        {"kern.osrelease", fromUname(release)},
        {"kern.version",
         [](LinuxDevice& d) -> Maybe {
             const auto text = d.procText("version");
             return text ? Maybe(textValue(trimmed(*text))) : std::nullopt;
         }},
        {"kern.maxproc", fromProcInteger("sys/kernel/threads-max")},
        {"kern.maxfiles", fromProcInteger("sys/fs/file-max")},
        {"kern.argmax", fromSysconf(_SC_ARG_MAX)},
        {"kern.hostname", fromUname(nodename)},
        {"kern.hostid",
         [](LinuxDevice&) { return int32Of(static_cast<std::int32_t>(gethostid())); }},
        {"kern.clockrate", clockRate},
        {"kern.posix1version", fromSysconf(_SC_VERSION)},
        {"kern.ngroups", fromSysconf(_SC_NGROUPS_MAX)},
        {"kern.job_control", fromSysconf(_SC_JOB_CONTROL)},
        {"kern.saved_ids", fromSysconf(_SC_SAVED_IDS)},
        {"kern.link_max", fromPathconf(_PC_LINK_MAX)},
        {"kern.max_canon", fromPathconf(_PC_MAX_CANON)},
        {"kern.max_input", fromPathconf(_PC_MAX_INPUT)},
        {"kern.name_max", fromPathconf(_PC_NAME_MAX)},
        {"kern.path_max", fromPathconf(_PC_PATH_MAX)},
        {"kern.pipe_buf", fromPathconf(_PC_PIPE_BUF)},
        {"kern.chown_restricted", fromPathconf(_PC_CHOWN_RESTRICTED)},
        {"kern.no_trunc", fromPathconf(_PC_NO_TRUNC)},
        {"kern.vdisable", fromPathconf(_PC_VDISABLE)},
        {"kern.boottime", bootTime},
        {"kern.bootargs",
         [](LinuxDevice& d) -> Maybe {
             const auto text = d.procText("cmdline");
             return text ? Maybe(textValue(trimmed(*text))) : std::nullopt;
         }},
        {"vm.loadavg", loadAverage},
        {"vm.swapusage", swapUsage},
        {"net.inet.ip.forwarding", fromProcInteger("sys/net/ipv4/ip_forward")},
        {"net.inet.ip.redirect", fromProcInteger("sys/net/ipv4/conf/all/send_redirects")},
        {"net.inet.ip.ttl", fromProcInteger("sys/net/ipv4/ip_default_ttl")},
        {"net.inet.tcp.stats", tcpStats},
        {"net.inet.tcp.pcblist", tcpConnections},
        {"hw.machine", fromUname(machine)},
        {"hw.model", hostModel},
        {"machdep.cpu.brand_string", processorBrand},
        {"hw.ncpu", fromSysconf(_SC_NPROCESSORS_ONLN)},
        {"hw.byteorder", [](LinuxDevice&) { return int32Of(1234); }},
        {"hw.physmem", memorySize},
        {"hw.usermem", userMemory},
        {"hw.memsize", memorySize},
        {"hw.pagesize", [](LinuxDevice& d) { return int64Of(d.pageSize()); }},
        {"hw.cachelinesize",
         [](LinuxDevice& d) -> Maybe {
             const auto text =
                 d.sysText("devices/system/cpu/cpu0/cache/index0/coherency_line_size");
             auto size = text ? firstInteger(*text) : std::nullopt;
             // A size of 0 from /sys counts as missing. After this line size holds a value in
             // either case, even if it is sysconf's -1 or 0, so the next test may dereference it.
             if (!size || *size <= 0) size = sysconf(_SC_LEVEL1_DCACHE_LINESIZE);
             if (*size <= 0) return std::nullopt;
             return int64Of(static_cast<std::uint64_t>(*size));
         }},
        {"hw.l1icachesize", fromCache(1, "Instruction", _SC_LEVEL1_ICACHE_SIZE)},
        {"hw.l1dcachesize", fromCache(1, "Data", _SC_LEVEL1_DCACHE_SIZE)},
        {"hw.l2cachesize", fromCache(2, "Unified", _SC_LEVEL2_CACHE_SIZE)},
        {"hw.tbfrequency", timebaseFrequency},
        {"user.cs_path", posixPath},
        {"user.bc_base_max", fromSysconf(_SC_BC_BASE_MAX)},
        {"user.bc_dim_max", fromSysconf(_SC_BC_DIM_MAX)},
        {"user.bc_scale_max", fromSysconf(_SC_BC_SCALE_MAX)},
        {"user.bc_string_max", fromSysconf(_SC_BC_STRING_MAX)},
        {"user.coll_weights_max", fromSysconf(_SC_COLL_WEIGHTS_MAX)},
        {"user.expr_nest_max", fromSysconf(_SC_EXPR_NEST_MAX)},
        {"user.line_max", fromSysconf(_SC_LINE_MAX)},
        {"user.re_dup_max", fromSysconf(_SC_RE_DUP_MAX)},
        {"user.posix2_version", fromSysconf(_SC_2_VERSION)},
        {"user.posix2_c_bind", fromSysconf(_SC_2_C_BIND)},
        {"user.posix2_c_dev", fromSysconf(_SC_2_C_DEV)},
        {"user.posix2_char_term", fromSysconf(_SC_2_CHAR_TERM)},
        {"user.posix2_fort_dev", fromSysconf(_SC_2_FORT_DEV)},
        {"user.posix2_fort_run", fromSysconf(_SC_2_FORT_RUN)},
        {"user.posix2_localedef", fromSysconf(_SC_2_LOCALEDEF)},
        {"user.posix2_sw_dev", fromSysconf(_SC_2_SW_DEV)},
        {"user.posix2_upe", fromSysconf(_SC_2_UPE)},
    };
    return table;
}

}  // namespace tarnwick
