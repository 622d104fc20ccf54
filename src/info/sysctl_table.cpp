/*
 * Holds the kernel variables to show and turns them into the dictionary that SysctlInfoItem::load
 * walks through. The rows are plain compile-time data; table converts them on its first call and
 * hands out the same dictionary from then on. Adding a variable takes one more row, whose type
 * number must be one that readValue understands, and type 2 also needs an entry and a decoder in
 * readRecord.
 */
#include "info/sysctl_info_item.hpp"

namespace tarnwick {
namespace {

// An empty title makes the item show the variable's name. The type selects how the value is read
// and formatted: 0 is a signed 32-bit number, 1 a text, 2 a record, 3 and 5 sizes in bytes, 4 and
// 6 frequencies, and 7 an unsigned 64-bit number.
struct Row {
    const char* name;
    const char* title;
    int type;
};

// Declaration order; labels exactly as the rows show them.
constexpr Row kRows[] = {
    {"kern.ostype", "Kernel Type", 1},
    {"kern.osrelease", "Kernel Release", 1},
    {"kern.osrevision", "Kernel Revision", 0},
    {"kern.version", "Kernel Version", 1},
    {"kern.maxvnodes", "Kernel Maximum VNodes", 0},
    {"kern.maxproc", "Max Kernel Processes", 0},
    {"kern.maxfiles", "Max Kernel Files", 0},
    {"kern.argmax", "Max Kernel Arguments", 0},
    {"kern.securelevel", "Current Kernel Securitylevel", 0},
    {"kern.hostname", "Hostname", 1},
    {"kern.hostid", "HostID", 0},
    {"kern.clockrate", "Clockrate", 2},
    {"kern.posix1version", "Posix Version", 0},
    {"kern.ngroups", "", 0},
    {"kern.job_control", "", 0},
    {"kern.saved_ids", "", 0},
    {"kern.link_max", "", 0},
    {"kern.max_canon", "", 0},
    {"kern.max_input", "", 0},
    {"kern.name_max", "", 0},
    {"kern.path_max", "", 0},
    {"kern.pipe_buf", "", 0},
    {"kern.chown_restricted", "", 0},
    {"kern.no_trunc", "", 0},
    {"kern.vdisable", "", 0},
    {"kern.boottime", "Uptime", 2},
    {"vm.loadavg", "Load", 2},
    {"vm.swapusage", "Swap", 2},
    {"net.inet.ip.forwarding", "IP Forwarding", 0},
    {"net.inet.ip.redirect", "IP Redirect", 0},
    {"net.inet.ip.ttl", "Current TTL", 0},
    {"net.inet.icmp.maskrepl", "", 0},
    {"net.inet.udp.checksum", "", 0},
    {"net.inet.tcp.stats", "TCP Stats", 2},
    {"hw.machine", "Device Name", 1},
    {"hw.model", "Device Model", 1},
    {"hw.ncpu", "Number of Cores", 0},
    {"hw.byteorder", "Byteorder", 0},
    {"hw.physmem", "Pysical Memory", 3},
    {"hw.usermem", "User Memory", 3},
    {"hw.memsize", "Memory Size", 3},
    {"hw.pagesize", "Pagesize", 3},
    {"hw.cachelinesize", "Cacheline", 7},
    {"hw.l1icachesize", "L1 Instruction Cachesize", 5},
    {"hw.l1dcachesize", "L1 Data Cachesize", 5},
    {"hw.l2cachesize", "L2 Cachesize", 5},
    {"hw.tbfrequency", "TB Frequency", 4},
    {"user.cs_path", "", 1},
    {"user.bc_base_max", "", 0},
    {"user.bc_dim_max", "", 0},
    {"user.bc_scale_max", "", 0},
    {"user.bc_string_max", "", 0},
    {"user.coll_weights_max", "", 0},
    {"user.expr_nest_max", "", 0},
    {"user.line_max", "", 0},
    {"user.re_dup_max", "", 0},
    {"user.posix2_version", "", 0},
    {"user.posix2_c_bind", "", 0},
    {"user.posix2_c_dev", "", 0},
    {"user.posix2_char_term", "", 0},
    {"user.posix2_fort_dev", "", 0},
    {"user.posix2_fort_run", "", 0},
    {"user.posix2_localedef", "", 0},
    {"user.posix2_sw_dev", "", 0},
    {"user.posix2_upe", "", 0},
};

}  // namespace

const Value& SysctlInfoItem::table() {
    // A local static is built the first time it is needed, exactly once even with several threads,
    // so callers in other source files do not depend on the order of static initialisation. The
    // returned reference stays valid while the program runs.
    static const Value map = [] {
        Value::Dictionary entries;
        for (const Row& row : kRows) {
            // The title is stored even when empty, because load reads it without checking that it
            // exists.
            Value entry = Value::dictionary(
                {{"title", Value::string(row.title)}, {"type", Value::integer(row.type)}});
            // The key is left out for the other variables rather than set to false, since load
            // would take a false entry for dynamic too. The string_view compares characters, where
            // two plain pointers would compare addresses.
            if (std::string_view(row.name) == "kern.boottime")
                entry.set("dynamic", Value::boolean(true));
            entries.emplace_back(row.name, std::move(entry));
        }
        return Value::dictionary(std::move(entries));
    }();
    return map;
}

}  // namespace tarnwick
