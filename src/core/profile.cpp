#include "core/profile.hpp"

#include <utility>

namespace tarnwick {
namespace {

std::map<std::string, std::string> phoneProducts() {
    const std::pair<std::vector<const char*>, const char*> groups[] = {
        {{"i386", "x86_64"}, "iPhone Simulator"},
        {{"iPhone1,1", "iPhone1,2", "iPod1,1"}, "S5L8900"},
        {{"iPhone2,1"}, "S5L8920"},
        {{"iPod2,1"}, "S5L8720"},
        {{"iPod3,1"}, "S5L8922"},
        {{"iPhone3,1", "iPhone3,2", "iPhone3,3", "iPod4,1", "iPad1,1"}, "S5L8930 (A4)"},
        {{"AppleTV2,1"}, "S5L8930 (A5)"},
        {{"iPhone4,1", "iPad2,1", "iPad2,2", "iPad2,3"}, "S5L8940 (A5)"},
        {{"iPod5,1", "iPad2,4", "iPad2,5", "iPad2,6", "iPad2,7", "AppleTV3,1"},
         "S5L8942 (A5 Rev A)"},
        {{"AppleTV3,2"}, "S5L8947 (A5 Rev B)"},
        {{"iPad3,1", "iPad3,2", "iPad3,3"}, "S5L8945 (A5X)"},
        {{"iPhone5,1", "iPhone5,2", "iPhone5,3", "iPhone5,4"}, "S5L8950 (A6)"},
        {{"iPad3,4", "iPad3,5", "iPad3,6"}, "S5L8955 (A6X)"},
        {{"iPhone6,1", "iPhone6,2", "iPad4,4", "iPad4,5", "iPad4,6", "iPad4,7", "iPad4,8",
          "iPad4,9"},
         "S5L8960 (A7)"},
        {{"iPad4,1", "iPad4,2", "iPad4,3"}, "S5L8965 (A7 Variant)"},
        {{"iPhone7,1", "iPhone7,2", "iPod7,1", "iPad5,1", "iPad5,2", "AppleTV5,3"}, "T7000 (A8)"},
        {{"iPad5,3", "iPad5,4"}, "T7001 (A8X)"},
        {{"iPhone8,1", "iPhone8,2", "iPhone8,4"}, "S8000 (A9 Samsung) or S8003 (A9 TSMC)"},
        {{"iPad6,3", "iPad6,4", "iPad6,7", "iPad6,8"}, "S8001 (A9X)"},
        {{"watch1,1", "watch1,2"}, "S7002 (S1)"},
    };
    std::map<std::string, std::string> table;
    for (const auto& [products, name] : groups) {
        for (const char* product : products)
            table.emplace(product, name);
    }
    return table;
}

const Profile* gCurrent = nullptr;

}  // namespace

const Profile& Profile::phone() {
    static const Profile profile = [] {
        Profile p;
        p.name = kPhoneProfile;
        p.jailBreakDefinitions = "JailBreaks";
        p.fileList = "FileList";
        p.identifiers = "identifiers";
        p.processorsByBoard = {
            {"N71AP", "S8000 (A9 Samsung)"},
            {"N71mAP", "S8003 (A9 TSMC)"},
            {"N69AP", "S8000 (A9 Samsung)"},
            {"N69uAP", "S8003 (A9 TSMC)"},
        };
        p.processorsByProduct = phoneProducts();
        // The mandatory-access-control policy's enforcement switches: a jailbroken kernel turns
        // them off to let unsigned code and sandbox escapes through.
        for (const char* policy : {"device", "pipe", "posixsem", "posixshm", "proc", "socket",
                                   "system", "sysvmsg", "sysvsem", "sysvshm", "vm", "vnode"}) {
            p.settings.push_back({std::string("security.mac.") + policy + "_enforce"});
        }
        // The arguments a jailbroken or development boot uses to switch the phone's protections
        // off: code-signing enforcement, the mobile file integrity daemon's checks, and the
        // debug policy that lets a debugger into the kernel.
        p.bootArguments = {"cs_enforcement_disable", "amfi_get_out_of_my_way",
                           "PE_i_can_has_debugger"};
        p.systemLibraryFolders = {"/usr/lib/", "/System/Library/"};
        p.applicationsFolder = "/Applications";
        return p;
    }();
    return profile;
}

const Profile& Profile::linuxHost() {
    static const Profile profile = [] {
        Profile p;
        p.name = kLinuxProfile;
        p.ownResources = true;
        p.jailBreakDefinitions = "LinuxKits";
        p.fileList = "LinuxFileList";
        p.identifiers = "identifiers";
        // Hardening switches that the hardening auditors (Lynis, kernel-hardening-checker) check
        // and that an intruder weakens to exploit the kernel or to read other processes' secrets;
        // each fails only when weaker than what the kernel or Debian ships (docs/linux-mapping.md).
        using enum Setting::Rule;
        p.settings = {
            {"kernel.randomize_va_space", 2, AtLeast},         // full address randomisation
            {"kernel.dmesg_restrict", 1, AtLeast},             // kernel log for the privileged only
            {"kernel.unprivileged_bpf_disabled", 1, AtLeast},  // no BPF programs from users
            {"kernel.perf_event_paranoid", 2, AtLeast},        // no kernel profiling by users
            {"vm.mmap_min_addr", 4096, AtLeast},               // no mapping at address 0
            {"vm.unprivileged_userfaultfd", 0, AtMost},        // no page-fault races for users
            {"fs.suid_dumpable", 0, AtMost},          // no core dumps of set-user-id programs
            {"fs.protected_hardlinks", 1, AtLeast},   // no hard links to others' files
            {"net.ipv4.tcp_syncookies", 1, AtLeast},  // SYN floods exhaust nothing
            {"net.ipv4.icmp_echo_ignore_broadcasts", 1, AtLeast},  // no smurf amplification
            {"net.ipv4.conf.all.accept_source_route", 0, AtMost},  // no sender-chosen routes
            {"net.ipv6.conf.all.accept_source_route", 0, AtMost},
        };
        // Each of these, present at all, breaks the kernel's integrity: another program as the
        // first process (a root shell at boot), and the address randomisation and the
        // supervisor-mode execution protection switched off.
        p.bootArguments = {"init", "nokaslr", "nosmep"};
        // Linux always boots with arguments; "empty" reads as "none that weakens integrity".
        p.weakeningBootArguments = std::vector<std::string>{"init",
                                                            "nokaslr",
                                                            "nosmep",
                                                            "nosmap",
                                                            "nopti",
                                                            "single",
                                                            "emergency",
                                                            "rd.break",
                                                            "selinux=0",
                                                            "apparmor=0",
                                                            "security=none",
                                                            "lockdown=none",
                                                            "mitigations=off",
                                                            "module.sig_enforce=0"};
        p.systemLibraryFolders = {"/lib/",     "/lib64/",     "/lib32/",     "/libx32/",
                                  "/usr/lib/", "/usr/lib64/", "/usr/lib32/", "/usr/libx32/"};
        p.applicationsFolder = "/usr/bin";
        p.scratchFolders = {"/tmp/", "/var/tmp/", "/dev/shm/"};
        p.backdoorPorts = "LinuxBackdoorPorts";
        p.coverageCatalogue = "LinuxCoverage";
        // Version managers and installers of languages and editors, each installing into its
        // own hidden folder of the user's home.
        p.homeToolFolders = {".pyenv", ".rbenv",  ".nvm",           ".cargo",         ".rustup",
                             ".local", ".deno",   ".bun",           ".volta",         ".sdkman",
                             ".asdf",  ".dotnet", ".vscode-server", ".cursor-server", ".go"};
        p.notApplicable = {
            {"vexmoor.artefact.fork",
             "Does not apply on Linux: there is no application sandbox; every program may fork"},
            {"vexmoor.artefact.datafs.nosuid.nodev",
             "Does not apply on Linux: the users' file system allows set-user-id programs and "
             "devices by default"},
            {"vexmoor.artefact.rootfs.ro",
             "Does not apply on Linux: the root file system is writable by design"},
            {"vexmoor.artefact.taskForPidZero",
             "Does not apply on Linux: there is no kernel task to obtain"},
            {"vexmoor.artefact.csflags",
             "Does not apply on Linux: programs carry no code-signing status flags"},
        };
        const std::string processes = "Not examined: other users' processes (";
        p.notExaminedUnprivileged = {
            {"vexmoor.artefact.ldidsigned", processes + "the programs they run): needs root"},
            {"vexmoor.artefact.nonappledaemon", processes + "the programs they run): needs root"},
            {"vexmoor.artefact.rootaccount",
             "Not examined: /etc/shadow, /etc/sudoers and root's authorized_keys: needs root"},
            {"vexmoor.artefact.persistence",
             "Not examined: the crontabs of /var/spool/cron and other start-up files only root "
             "reads: needs root"},
            {"vexmoor.artefact.injected", processes + "their environments): needs root"},
            {"vexmoor.artefact.backdoorport",
             processes + "which of them holds a socket): needs root"},
            {"vexmoor.artefact.scratchprogram", processes + "the programs they run): needs root"},
            {"vexmoor.artefact.disguisedthread", processes + "the programs they run): needs root"},
            {"vexmoor.artefact.strangelibrary", processes + "their memory maps): needs root"},
            {"vexmoor.artefact.posingprocess", processes + "the programs they run): needs root"},
            {"vexmoor.artefact.packetcapture",
             processes + "which of them holds a packet socket): needs root"},
            {"vexmoor.artefact.socketshell", processes + "their open sockets): needs root"},
        };
        return p;
    }();
    return profile;
}

bool Profile::Setting::accepts(std::int64_t value) const {
    switch (rule) {
        case Rule::AtLeast:
            return value >= expected;
        case Rule::AtMost:
            return value <= expected;
        case Rule::Equal:
            break;
    }
    return value == expected;
}

const Profile* Profile::named(const std::string& name) {
    if (name == phone().name) return &phone();
    if (name == linuxHost().name) return &linuxHost();
    return nullptr;
}

const Profile& currentProfile() {
    return gCurrent ? *gCurrent : Profile::phone();
}

void setCurrentProfile(const Profile& profile) {
    gCurrent = &profile;
}

}  // namespace tarnwick
