#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/answer.hpp"
#include "platform/running_code.hpp"

namespace tarnwick {

using Bytes = std::vector<std::uint8_t>;

// The 15 words of the host's virtual-memory statistics, in the kernel's order.
struct VmStatistics {
    std::array<std::uint32_t, 15> words{};
    std::uint32_t& free_count() { return words[0]; }
    std::uint32_t& active_count() { return words[1]; }
    std::uint32_t& inactive_count() { return words[2]; }
    std::uint32_t& wire_count() { return words[3]; }
};

struct FileSystemStats {
    std::uint32_t blockSize = 0;
    std::uint64_t blocks = 0;
    std::uint64_t freeBlocks = 0;
    std::uint64_t availableBlocks = 0;
    // The mount's flags in the platform's MNT_* bits (darwin.hpp).
    std::uint32_t flags = 0;
};

struct UnameFields {
    std::string sysname, nodename, release, version, machine;
};

enum class FileType { Regular, Directory, SymbolicLink, Other };

// What the kernel tells an ordinary application about a running process.
struct ProcessInfo {
    std::int32_t parentPid = 0;
    // A debugger (a tracer) is attached to it.
    bool traced = false;
    // The process the id belongs to: the id itself, or another where the id is one of that
    // process's threads (0: the device does not say).
    std::int32_t threadGroup = 0;
    // How many threads it runs (0: the device does not say).
    std::int32_t threads = 0;
};

// Where the program a process runs came from, on a device that answers code-signing questions
// by provenance: the package that installed the file and whether the file still matches the
// digest the package recorded.
struct Provenance {
    enum class Origin {
        Package,            // a package lists the file
        NoPackage,          // no package lists it
        NoPackageDatabase,  // the device has no package database to ask
        Deleted,            // the file was deleted after the program started
        MemoryOnly,         // the program runs from a memory file that never was on disk
        OtherRoot,          // the process sees another root file system (a container)
        Unreadable,         // the executable cannot be read (another user's process)
    };
    enum class Check { Verified, Modified, NotVerified };
    Origin origin = Origin::Unreadable;
    // The executable's path as the kernel names it; for a memory file its name ("memfd:x").
    std::string path;
    // Package: the package that lists the file. Deleted: the package that lists what stands at
    // the path now, if anything does.
    std::string package;
    // Deleted: a file stands at the path again (the program was replaced while it ran).
    bool replaced = false;
    // Deleted and replaced: the file left its path after its package last wrote its lists (an
    // install or upgrade writes them once the files are in place), and the running file is not
    // what the package recorded: no install or upgrade explains the change.
    bool replacedBehindPackage = false;
    // The path now leads to another file than the one that runs (a mount of another namespace,
    // a rename): what runs was read through the process's own handle on it.
    bool pathLeadsElsewhere = false;
    // The folder of this host that the process has as its root (it was chrooted there and shares
    // this host's mounts, so its paths as shown here are this host's); empty for the host's root.
    std::string chrootFolder;
    // MemoryOnly: the memory file is sealed against writing, so its bytes can no longer change.
    bool sealed = false;
    // Package: whether the file's MD5 matches what the package recorded, and both digests.
    Check check = Check::NotVerified;
    std::string expectedDigest;
    std::string foundDigest;
    // The found digest was taken from an earlier run's cache (the file's identity unchanged).
    bool digestFromCache = false;
    // NotVerified although packaged: why the file was not digested ("digest budget of 8192 MiB
    // spent", "on a user-space file system (FUSE), not read").
    std::string notVerifiedReason;
};

// How an evidence line marks a digest taken from an earlier run's cache: a note on the line,
// not part of what it found (a baseline's line matches with or without it).
inline constexpr std::string_view kCachedDigestNote = " (cached digest)";

// How far the kernel guards its own code.
struct KernelIntegrity {
    // The kernel's taint bits (/proc/sys/kernel/tainted).
    std::optional<std::uint64_t> taint;
    // Loaded modules with their taint marks ("OE"), as the module list shows them.
    std::vector<std::pair<std::string, std::string>> markedModules;
    // Only signed modules load; the lockdown mode ("none", "integrity", "confidentiality");
    // whether the firmware booted with Secure Boot on. Each absent where the kernel has none.
    std::optional<bool> moduleSignaturesEnforced;
    std::optional<std::string> lockdown;
    std::optional<bool> secureBoot;
};

// What an intruder leaves on a host beside its programs, as the host's own files and tables
// tell it: an open door, an account, a privileged program, a start-up entry, a disguise.
struct ListeningSocket {
    std::string protocol;  // "TCP" or "UDP"
    std::string address;   // the local address it accepts on ("0.0.0.0", "::1")
    std::uint16_t port = 0;
    // The kernel's number for the socket, by which the processes holding it are found.
    std::uint64_t inode = 0;
};

// A socket that one of the kernel's two accounts of its sockets shows and the other does not,
// in two readings of each: its table ("tcp", "udp6"), local port and number, which account
// shows it (the tables of /proc/net, or the socket dump) and the processes holding it. Or, with
// notExamined set, a protocol whose two accounts could not be compared, and why.
struct HiddenSocket {
    std::string protocol;
    std::uint16_t port = 0;
    std::uint64_t inode = 0;
    bool inTables = false;
    std::vector<std::int32_t> holders;
    std::string notExamined;
};

// A program that keeps changing its pid: seen under several pids within a short sampling of the
// process listing, each of them gone before the sampling ended, each started by another of them
// or left to pid 1 by its parent, so that no one pid stays to be read.
struct RestlessProgram {
    std::string program;
    // Every pid seen running it, in the order seen, and how long the sampling took.
    std::vector<std::int32_t> pids;
    double seconds = 0;
};

// A member that a group of /etc/group lists and the account list does not name.
struct GroupMember {
    std::string group;
    std::string member;
};

struct Account {
    enum class Password {
        Set,     // a password must be given
        Empty,   // none: anyone may log in or switch to the account without one
        Locked,  // no password opens it
        Unknown  // the password file cannot be read
    };
    std::string name;
    std::uint32_t user = 0;
    Password password = Password::Unknown;
    // The program it logs in to ("/bin/bash"; an empty field means /bin/sh), its home folder,
    // and the groups it belongs to (its primary group first), by name.
    std::string shell;
    std::string home;
    std::vector<std::string> groups;
};

// A line of the host's authentication configuration that can let someone in, as read: which
// kind, where, and what it names. The facts judge it.
struct AccessRule {
    enum class Kind {
        PamPermit,       // pam_permit ends an auth stack on success: anyone gets in
        PamModule,       // an auth module, or the program pam_exec runs in an auth stack
        SudoNoPassword,  // sudoers gives NOPASSWD: ALL to subject ("%group", a user, "ALL")
        AuthorizedKeys,  // subject's authorized_keys holds keys
        EmptyPasswords,  // sshd is told to accept empty passwords
        NotExamined,     // file was not read whole; text says why
        KeysCommand,     // sshd takes keys from what a program prints (AuthorizedKeysCommand)
        UnaskedGrant,    // polkit, doas or PAM grants subject a privilege without a password
    };
    Kind kind = Kind::PamModule;
    std::string file;
    std::int32_t line = 0;
    std::string text;
    // PamModule: the module's or program's path; SudoNoPassword and UnaskedGrant: who ("ALL",
    // an account, "%group"); AuthorizedKeys: the account; KeysCommand: the program's path.
    std::string subject;
    // AuthorizedKeys: the file is immutable or append-only, so its keys cannot be removed.
    bool immutable = false;
};

struct AccessConfiguration {
    // The first user id of people's accounts (UID_MIN of /etc/login.defs): those below are the
    // system's.
    std::uint32_t firstUserId = 1000;
    std::vector<AccessRule> rules;
};

struct SetIdProgram {
    std::string path;
    std::uint32_t owner = 0;
    bool setUser = false;
    bool setGroup = false;
    // The file capabilities it gains when run, as getcap writes them ("cap_setuid+ep"); empty
    // for none.
    std::string capabilities;
    // Why the folder at the path was not walked ("on a user-space file system"); empty for a
    // program.
    std::string notExamined;
};

// A file in /dev that the kernel and udev do not make: a regular file, or a hidden folder; or
// the folder where the walk stopped at its limit (NotExamined), which is evidence in itself.
struct DeviceFolderStray {
    std::string path;
    enum class Kind { File, Executable, HiddenFolder, NotExamined } kind = Kind::File;
};

// A kernel setting that a boot-time file sets (sysctl.d and its kin), in the order the host
// applies them; or a file or folder not read whole (notExamined), which is evidence in itself.
struct BootSetting {
    std::string file;
    std::int32_t line = 0;
    // With dots between its parts (sysctl's form), perhaps a glob ("net.ipv4.conf.*.x").
    std::string name;
    std::string value;
    std::string notExamined;
};

// A folder that the dynamic loader's configuration (ld.so.conf and what it includes) adds to
// the loader's search path; or a file not read whole (notExamined), evidence in itself.
struct LoaderFolder {
    std::string file;
    std::int32_t line = 0;
    std::string folder;
    std::string notExamined;
};

// A raw IP socket (/proc/net/raw, raw6): it reads and writes whole IP packets of its protocol,
// which only a program with CAP_NET_RAW may open.
struct RawSocket {
    std::string family;          // "IPv4" or "IPv6"
    std::uint32_t protocol = 0;  // the IP protocol number: 1 ICMP, 58 ICMPv6, 255 any
    std::string address;         // the local address it is bound to
    std::uint32_t user = 0;
    std::uint64_t inode = 0;
};

// A certificate of the system's trust store: the name it is trusted by and the file that
// holds it (links followed); or a file or folder not read (notExamined), evidence in itself.
struct TrustedCertificate {
    std::string path;
    std::string target;
    std::string notExamined;
};

// One command that the host starts by itself: a cron entry, a unit's Exec line, a line of a
// start-up script, a udev rule's program, a module it loads at boot.
struct PersistenceEntry {
    std::string file;
    std::int32_t line = 0;
    std::string command;
    // The programs it starts by absolute path, and those of them that are on no disk.
    std::vector<std::string> programs;
    std::vector<std::string> missingPrograms;
    // The kernel modules it loads that the running kernel does not have.
    std::vector<std::string> missingModules;
    // Why the file (or folder) was not read, which is evidence in itself ("larger than 1 MiB",
    // "not a regular file", "on a user-space file system"); empty for a command.
    std::string notExamined;
    // The entry is code run where it stands (a Python start-up hook: a .pth file's import line,
    // sitecustomize.py), not a command that starts a program.
    bool inlineCode = false;
    // The package that installed the file that holds it, where the file no longer has the digest
    // the package recorded (a line added to a packaged unit or cron file); empty otherwise.
    std::string changedFromPackage;
};

// How the programs and libraries that packages installed compare on disk with the digests their
// packages recorded (configuration files left out: admins change them).
struct PackagedCodeIntegrity {
    struct Finding {
        std::string path;
        std::string package;
        // Changed: both digests; not verified: why.
        std::string detail;
    };
    // Files compared, and how many of them by a digest kept from an earlier run.
    std::int64_t checked = 0;
    std::int64_t fromCache = 0;
    std::vector<Finding> changed;
    std::vector<Finding> missing;
    // The first of the files not compared; notVerifiedCount counts all of them.
    std::vector<Finding> notVerified;
    std::int64_t notVerifiedCount = 0;
    // Files whose digest an earlier run's cache gave, which a sampled reading contradicted: the
    // cache was rewritten (the detail names both digests).
    std::vector<Finding> cacheContradicted;
};

// Who a process runs as, who traces it and the names it shows.
struct ProcessTraces {
    // The kernel's name for it, and the first word of its command line (empty for a kernel
    // thread).
    std::string name;
    std::string commandName;
    std::uint32_t user = 0;
    // The process tracing it (0: none).
    std::int32_t tracer = 0;
    // The script an interpreter runs (its first argument after the interpreter's options, made
    // absolute from the process's working folder); empty for none.
    std::string script;
};

// The code-signing data the kernel keeps per process, one query each.
enum class CodeSigningQuery { Status, Identity, CdHash, Entitlements, Blob };

// The most of a process's signature the signature query reads.
inline constexpr std::size_t kMaxSignatureBytes = 1u << 20;

enum class SignatureVerdict { Accepted, Refused };

// What a device answers. Each backend (the live host, a snapshot file) implements this; the
// Darwin-shaped calls in darwin.hpp turn the answers into the platform's records and results.
// Every query answers nothing where the device has no answer, and the call then fails; a host
// trace (the accounts, the sockets, the mounts, ...) answers instead the Reason it has none, which
// the facts name as not examined.
class Device {
  public:
    virtual ~Device() = default;

    // The raw bytes of a kernel variable, laid out as the platform lays it out.
    virtual std::optional<Bytes> sysctlValue(std::string_view name) = 0;
    // Per processor four tick counters in the order user, system, idle, nice.
    virtual std::optional<std::vector<std::uint32_t>> processorLoadTicks() = 0;
    virtual std::optional<VmStatistics> vmStatistics() = 0;
    virtual std::uint64_t pageSize() = 0;
    virtual std::uint64_t kernelPageSize() = 0;
    virtual std::optional<FileSystemStats> fileSystemStats(const std::string& path) = 0;
    virtual std::optional<std::array<double, 3>> loadAverages() = 0;
    virtual std::optional<UnameFields> unameFields() = 0;
    // The type of the entry at a path; followLinks as stat does, otherwise as lstat.
    virtual std::optional<FileType> fileType(const std::string& path, bool followLinks) = 0;
    // What a symbolic link at the path points to.
    virtual std::optional<std::string> linkTarget(const std::string& path) = 0;
    virtual std::string operatingSystemVersionString() = 0;
    virtual std::uint64_t physicalMemory() = 0;
    virtual std::string documentsDirectory() = 0;
    // The device's clock in seconds since 1970.
    virtual double currentTime() = 0;

    // Every running process id, ascending; nothing when the device does not let an application
    // list its processes (the phone's sandbox), which then finds them by probing.
    virtual std::optional<std::vector<std::int32_t>> processIds() = 0;
    virtual std::optional<ProcessInfo> processInfo(std::int32_t pid) = 0;
    virtual std::optional<std::string> executablePath(std::int32_t pid) = 0;
    // The platform's CPU type number of the process's executable.
    virtual std::optional<std::int32_t> cpuType(std::int32_t pid) = 0;
    // Where the process's program came from; nothing where the device does not answer
    // code-signing questions by provenance (a phone).
    virtual std::optional<Provenance> provenance(std::int32_t pid) = 0;
    // The package that installed the file at a path; nothing where no package did or the device
    // has no package database. A recording notes each path asked (asked_questions), so that it
    // keeps the answers the facts need.
    std::optional<std::string> packageOfFile(const std::string& path);
    virtual std::optional<std::string> packageOfPath(const std::string& path) = 0;
    // The libraries that the loader's variables in a process's environment inject, one entry per
    // library as "LD_PRELOAD=/path" or "LD_AUDIT=/path", where the environment can be read.
    virtual std::vector<std::string> loaderVariables(std::int32_t pid) = 0;
    // The libraries the loader preloads into every program (/etc/ld.so.preload).
    virtual std::vector<std::string> preloadedLibraries() = 0;
    // Whether a process (or thread) of that id exists when asked on its own, listed or not.
    virtual bool processAnswers(std::int32_t pid) = 0;
    // The ids from 1 to last that answer so, in order: each asked as processAnswers asks it (a
    // recording asks only the ids it holds).
    virtual std::vector<std::int32_t> answeringIds(std::int32_t last);
    // How many threads (tasks) the kernel runs in all, kernel threads included.
    virtual std::optional<std::int64_t> taskCount() = 0;
    // The largest process id the device hands out.
    virtual std::int32_t largestPid() = 0;
    // How far the kernel guards its own code; a reason where it reports none of it (a phone).
    virtual Answer<KernelIntegrity> kernelIntegrity() = 0;
    // The sockets waiting for connections (TCP) or datagrams (UDP); the socket numbers a process
    // holds open.
    virtual Answer<std::vector<ListeningSocket>> listeningSockets() = 0;
    virtual std::vector<std::uint64_t> socketsOfProcess(std::int32_t pid) = 0;
    // The child processes that the process's threads name as theirs (/proc/PID/task/TID/children),
    // a second account of the processes beside the listing; empty where the device does not say.
    virtual std::vector<std::int32_t> childProcessIds(std::int32_t pid) = 0;
    // The programs that keep changing their pid; empty where the device does not say.
    virtual std::vector<RestlessProgram> restlessPrograms() = 0;
    // The sockets only one of the kernel's two accounts shows; empty where it has one account.
    virtual std::vector<HiddenSocket> socketsInOneView() = 0;
    virtual Answer<std::vector<Account>> accounts() = 0;
    // The accounts whose passwords the shadow file keeps that the account list does not name;
    // empty where the shadow file cannot be read.
    virtual std::vector<std::string> accountsOnlyInShadow() = 0;
    // The same for the groups' member lists; empty where accounts may come from a directory.
    virtual std::vector<GroupMember> membersOnlyInGroups() = 0;
    // The set-user-id and set-group-id programs, and those with file capabilities, of the
    // folders where programs are kept and of the folders everyone may write to.
    virtual Answer<std::vector<SetIdProgram>> setIdPrograms() = 0;
    // The commands the host starts by itself (cron, services, start-up scripts, udev, modules).
    virtual Answer<std::vector<PersistenceEntry>> persistenceEntries() = 0;
    // The lines of the authentication configuration that can let someone in (PAM, sudoers,
    // authorized_keys, sshd).
    virtual Answer<AccessConfiguration> accessConfiguration() = 0;
    // The files of /dev that no device driver made.
    virtual Answer<std::vector<DeviceFolderStray>> deviceFolderStrays() = 0;
    // The kernel settings the host applies as it boots.
    virtual Answer<std::vector<BootSetting>> bootSettings() = 0;
    // The certificates the system trusts and those waiting to be added; a reason where the device
    // has no package database to say which a package installed.
    virtual Answer<std::vector<TrustedCertificate>> trustedCertificates() = 0;
    // The folders ld.so.conf adds to the loader's search path.
    virtual Answer<std::vector<LoaderFolder>> loaderFolders() = 0;
    // The raw IP sockets; their holders through socketsOfProcess.
    virtual Answer<std::vector<RawSocket>> rawSockets() = 0;
    // Every packaged program and library on disk against its package's digest; a reason where
    // the device has no package database.
    virtual Answer<PackagedCodeIntegrity> packagedCodeIntegrity() = 0;
    virtual std::optional<ProcessTraces> processTraces(std::int32_t pid) = 0;
    // The files a process maps as code beside its own program (libraries, plugins, memory
    // files), each once, with the same provenance as a program; nothing where the device does not
    // say (a phone, another user's process without root).
    virtual std::optional<std::vector<Provenance>> mappedCode(std::int32_t pid) = 0;
    // The packaged programs that the process's names name (none where a name names none).
    virtual std::vector<NamedProgram> namedPrograms(std::int32_t pid) = 0;
    // The sockets behind its standard streams; nothing where its open files cannot be read.
    virtual std::optional<StreamSockets> streamSockets(std::int32_t pid) = 0;
    virtual Answer<std::vector<Mount>> mounts() = 0;
    virtual Answer<std::vector<PacketSocket>> packetSockets() = 0;
    virtual Answer<std::vector<NetworkInterface>> networkInterfaces() = 0;
    virtual Answer<std::vector<ConnectedSocket>> connectedSockets() = 0;
    // What a code-signing query writes, laid out as the kernel lays it out: the 32-bit status
    // flags in the device's order, the 20 hash bytes, or a blob with its big-endian 8-byte header.
    virtual std::optional<Bytes> codeSigning(std::int32_t pid, CodeSigningQuery query) = 0;

    // The application's own process: its id and the images loaded into it, executable first.
    virtual std::int32_t ownPid() = 0;
    virtual std::vector<std::string> loadedImages() = 0;
    // The files mapped as code into the application's own process at its start that no link of
    // its program explains (neither its program nor a library it links or opens by name needs
    // them): what a preload list or an intruder put there. Empty where the device does not say.
    virtual std::vector<std::string> unlinkedImages() = 0;
    // Whether the application may create a child process.
    virtual bool forkAllowed() = 0;
    // Whether an ordinary application obtains the kernel's own task.
    virtual bool kernelTaskAvailable() = 0;
    // The kernel's answer when the application submits its own executable's signature, genuine
    // or altered in one byte; nothing when the submission cannot be made.
    virtual std::optional<SignatureVerdict> submitOwnSignature(bool altered) = 0;

    // What processInfo says of a process, for the facts that ask one thing of it: the process
    // that started (or adopted) it, the process it is a thread of, how many threads it runs
    // (0: not said); nothing where the device does not say.
    std::optional<std::int32_t> parentOf(std::int32_t pid);
    std::optional<std::int32_t> threadGroupOf(std::int32_t pid);
    std::int32_t threadCountOf(std::int32_t pid);

    // Whether the device's answers change while the program runs (a live host): a verdict then
    // holds only as long as the evaluation it came from. A recording's answers never change.
    virtual bool answersChange() const { return false; }
    // Why the facts cannot read everything they ask about on this device, or nothing where they
    // can: the live host run without root reads neither other users' processes nor the files
    // only root may read. Such a run is partial, and says so.
    virtual std::optional<std::string> partialReading() const { return std::nullopt; }
    // Whether an evaluation may read files at length to digest them. Where it may not, it
    // compares only what an earlier evaluation digested and names the rest as not verified: the
    // inspector's own evaluations, which a frame waits for, leave the reading to one in the
    // background. A device with no digests to take has nothing to do.
    virtual void setDigesting(bool) {}

    // One evaluation of the facts starts: until it ends, every answer about a process may be
    // kept and given again, as the processes were when first asked.
    virtual void evaluationStarted() {}
    // One evaluation of the facts ended: the live host forgets what it learnt of the processes,
    // keeps what it digested for later runs and gives the next evaluation a fresh digest budget.
    // A recording has nothing to do.
    virtual void evaluationEnded() {}
};

Device& currentDevice();
void setCurrentDevice(std::shared_ptr<Device> device);
bool hasCurrentDevice();

}  // namespace tarnwick
