#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/device.hpp"
#include "platform/linux/access/access_collectors.hpp"
#include "platform/linux/host_context.hpp"
#include "platform/linux/kernel/kernel_collectors.hpp"
#include "platform/linux/kernel/kernel_file.hpp"
#include "platform/linux/network/network_collectors.hpp"
#include "platform/linux/network/socket_views.hpp"
#include "platform/linux/packages/package_collectors.hpp"
#include "platform/linux/processes/proc_parsers.hpp"
#include "platform/linux/processes/running_code_parsers.hpp"
#include "platform/linux/startup/startup_collectors.hpp"

namespace tarnwick {

// The live host's caches: the service may write below /var/cache.
inline constexpr const char* kCacheFolder = "/var/cache/tarnwick";

// The live Linux host. Every answer comes from what Linux really offers; a query with no honest
// Linux counterpart answers nothing.
class LinuxDevice : public Device {
  public:
    explicit LinuxDevice(LinuxRoots roots = {});

    std::optional<Bytes> sysctlValue(std::string_view name) override;
    std::optional<std::vector<std::uint32_t>> processorLoadTicks() override;
    std::optional<VmStatistics> vmStatistics() override;
    std::uint64_t pageSize() override { return pageSize_; }
    std::uint64_t kernelPageSize() override { return pageSize_; }
    std::optional<FileSystemStats> fileSystemStats(const std::string& path) override;
    std::optional<std::array<double, 3>> loadAverages() override;
    std::optional<UnameFields> unameFields() override;
    std::optional<FileType> fileType(const std::string& path, bool followLinks) override;
    std::optional<std::string> linkTarget(const std::string& path) override;
    std::string operatingSystemVersionString() override;
    std::uint64_t physicalMemory() override;
    std::string documentsDirectory() override;
    double currentTime() override;

    std::optional<std::vector<std::int32_t>> processIds() override;
    std::optional<ProcessInfo> processInfo(std::int32_t pid) override;
    std::optional<std::string> executablePath(std::int32_t pid) override;
    std::optional<std::int32_t> cpuType(std::int32_t pid) override;
    // Linux keeps no code signatures: only the identity answers, with the executable's file name
    // (or the kernel's name of the process where its executable cannot be read); kernel threads
    // run no program and have none.
    std::optional<Bytes> codeSigning(std::int32_t pid, CodeSigningQuery query) override;
    // Provenance from dpkg's database and the running file's MD5 (docs/linux-mapping.md).
    std::optional<Provenance> provenance(std::int32_t pid) override;
    std::optional<std::string> packageOfPath(const std::string& path) override;
    std::vector<std::string> loaderVariables(std::int32_t pid) override;
    std::vector<std::string> preloadedLibraries() override;
    bool processAnswers(std::int32_t pid) override;
    std::vector<std::int32_t> answeringIds(std::int32_t last) override;
    std::optional<std::int64_t> taskCount() override;
    std::int32_t largestPid() override;
    std::vector<std::uint64_t> socketsOfProcess(std::int32_t pid) override;
    std::vector<std::string> accountsOnlyInShadow() override {
        return collectAccountsOnlyInShadow(host_);
    }
    std::vector<GroupMember> membersOnlyInGroups() override {
        return collectMembersOnlyInGroups(host_);
    }
    // /proc/net's tables against the netlink socket dump (network/linux_socket_views.cpp).
    std::vector<HiddenSocket> socketsInOneView() override;
    // /proc/PID/task/TID/children of each of its threads.
    std::vector<std::int32_t> childProcessIds(std::int32_t pid) override;
    // A run of listings a few ms long (docs/linux-mapping.md).
    std::vector<RestlessProgram> restlessPrograms() override;
    std::optional<ProcessTraces> processTraces(std::int32_t pid) override;
    // The code mapped into a process, the names it shows and its standard streams
    // (linux_running_code.cpp); /proc/PID/status and cmdline for its traces.
    std::optional<std::vector<Provenance>> mappedCode(std::int32_t pid) override;
    std::vector<NamedProgram> namedPrograms(std::int32_t pid) override;
    std::optional<StreamSockets> streamSockets(std::int32_t pid) override;

    // The host's traces, each collected by one function over the host's context (the collectors'
    // headers, by concern, say where each looks; docs/linux-mapping.md says why).
    Answer<KernelIntegrity> kernelIntegrity() override { return collectKernelIntegrity(host_); }
    Answer<std::vector<ListeningSocket>> listeningSockets() override {
        return collectListeningSockets(host_);
    }
    Answer<std::vector<Account>> accounts() override { return collectAccounts(host_); }
    Answer<std::vector<SetIdProgram>> setIdPrograms() override {
        return collectSetIdPrograms(host_);
    }
    Answer<std::vector<PersistenceEntry>> persistenceEntries() override {
        return collectPersistenceEntries(host_);
    }
    Answer<AccessConfiguration> accessConfiguration() override {
        return collectAccessConfiguration(host_);
    }
    Answer<std::vector<DeviceFolderStray>> deviceFolderStrays() override {
        return collectDeviceFolderStrays(host_);
    }
    Answer<std::vector<BootSetting>> bootSettings() override { return collectBootSettings(host_); }
    Answer<std::vector<TrustedCertificate>> trustedCertificates() override {
        return collectTrustedCertificates(host_);
    }
    Answer<std::vector<LoaderFolder>> loaderFolders() override {
        return collectLoaderFolders(host_);
    }
    Answer<std::vector<RawSocket>> rawSockets() override { return collectRawSockets(host_); }
    Answer<PackagedCodeIntegrity> packagedCodeIntegrity() override {
        return collectPackagedCode(host_);
    }
    Answer<std::vector<Mount>> mounts() override { return collectMounts(host_); }
    Answer<std::vector<PacketSocket>> packetSockets() override {
        return collectPacketSockets(host_);
    }
    Answer<std::vector<NetworkInterface>> networkInterfaces() override {
        return collectNetworkInterfaces(host_);
    }
    Answer<std::vector<ConnectedSocket>> connectedSockets() override {
        return collectConnectedSockets(host_);
    }

    std::int32_t ownPid() override;
    std::vector<std::string> loadedImages() override;
    // From the memory map read when the device was made, at the program's start (before it
    // opens a library of its own), and the mapped files' ELF headers (linux_own_process.cpp).
    std::vector<std::string> unlinkedImages() override;
    bool forkAllowed() override;
    bool kernelTaskAvailable() override { return false; }
    std::optional<SignatureVerdict> submitOwnSignature(bool) override { return std::nullopt; }
    bool answersChange() const override { return true; }
    std::optional<std::string> partialReading() const override;
    void setDigesting(bool digesting) override { host_.setDigesting(digesting); }
    void evaluationStarted() override;
    void evaluationEnded() override;

    // The text of a file below one of the roots, or nothing when it cannot be read.
    std::optional<std::string> procText(const std::string& relative) const;
    // The start of a kernel text below /proc, in one read of at most `bytes`: the kernel hands
    // over whole records, so the first of a long text arrives without the rest being made.
    std::optional<std::string> procHead(const std::string& relative, std::size_t bytes) const;
    std::optional<std::string> sysText(const std::string& relative) const;
    std::optional<std::string> etcText(const std::string& relative) const;
    // /proc/meminfo, read at most once per refresh: every memory row of one redraw shares it.
    const linux_text::Meminfo& meminfo();
    // The level-1 or level-2 cache of the first processor with the given type ("Data",
    // "Instruction", "Unified").
    std::optional<std::uint64_t> cacheSize(int level, std::string_view type) const;

  private:
    // What one evaluation learnt of each process, between evaluationStarted and evaluationEnded:
    // the facts ask the same questions of every process, and within an evaluation each is read
    // once. Outside one, every question reads the process anew.
    struct ProcessAnswers {
        std::optional<std::optional<linux_text::ProcessStatus>> status;
        std::optional<std::optional<std::string>> executablePath;
        std::optional<std::optional<struct ::stat>> runningFile;
        std::optional<bool> kernelThread;
        std::optional<bool> ownRoot;
        std::optional<std::optional<Provenance>> provenance;
        std::optional<std::optional<std::vector<Provenance>>> mappedCode;
        // The memory map's files, until mappedCode is made of them.
        std::optional<std::optional<std::vector<linux_text::MappedFile>>> mappings;
        std::optional<std::vector<std::string>> loaderVariables;
        std::optional<std::vector<NamedProgram>> namedPrograms;
        std::optional<std::optional<ProcessTraces>> traces;
        std::optional<std::vector<std::uint64_t>> sockets;
    };
    template <typename Answer, typename Read>
    Answer remembered(std::int32_t pid, std::optional<Answer> ProcessAnswers::*answer, Read read) {
        if (!host_.evaluating()) return read();
        auto& known = answers_[pid].*answer;
        if (!known) known = read();
        return *known;
    }
    // The same for what the evaluation learns of a file, a path or a name, shared by every
    // process that asks: kept in `known` under `key`.
    template <typename Map, typename Read>
    typename Map::mapped_type rememberedIn(Map& known, const typename Map::key_type& key,
                                           Read read) {
        if (!host_.evaluating()) return read();
        if (const auto found = known.find(key); found != known.end()) return found->second;
        auto value = read();
        return known.emplace(key, std::move(value)).first->second;
    }
    std::optional<linux_text::ProcessStatus> readProcessStatus(std::int32_t pid) const;
    // The pids of /proc's folders, ascending, as one reading of the folder finds them.
    std::optional<std::vector<std::int32_t>> readProcessListing() const;
    // /proc/PID/status, parsed.
    std::optional<linux_text::ProcessStatus> processStatus(std::int32_t pid);
    std::optional<std::string> readExecutablePath(std::int32_t pid) const;
    // What stat says of the file a process runs (through /proc/PID/exe).
    // Nothing where the program lies on a served mount (servedMounts() taken beforehand).
    std::optional<struct ::stat> readRunningFileStatus(
        std::int32_t pid, const std::optional<std::string>& program,
        const std::vector<std::string>& served) const;
    std::optional<struct ::stat> runningFileStatus(std::int32_t pid);
    // Every answer of one process that its /proc folder alone gives, read touching nothing
    // that the evaluation shares (hostRootStatus is taken before): the evaluation's processes
    // are read this way on every processor, once the list of them is known.
    ProcessAnswers readProcessFiles(std::int32_t pid, const std::vector<std::string>& served) const;
    void readEveryProcess(const std::vector<std::int32_t>& pids);
    // The sockets a process holds (its /proc/PID/fd links), read touching nothing shared. The
    // first fact that asks of one process during an evaluation has every process's read, on
    // every processor: the facts that ask go through them all.
    std::vector<std::uint64_t> readSockets(std::int32_t pid) const;
    void readEverySocket();
    std::optional<std::vector<linux_text::MappedFile>> readMappings(std::int32_t pid) const;
    // The memory map's files, taken out of what the evaluation read: only the mapped code is
    // made of them, and it is remembered.
    std::optional<std::vector<linux_text::MappedFile>> takeMappings(std::int32_t pid);
    std::vector<std::string> readLoaderVariables(std::int32_t pid, bool kernelThread) const;
    // What stat says of a path of the host, once an evaluation: hundreds of processes map the
    // same libraries.
    std::optional<struct ::stat> hostPathStatus(const std::string& path);
    // The packaged program a process name stands for (candidatesOf's first regular file that a
    // package lists), with its identity and whether it starts as a script; once an evaluation
    // for each name, since thousands of processes may share one.
    struct NamedFile {
        std::string path;
        std::string package;
        dev_t device;
        ino_t inode;
        bool script;
    };
    std::optional<NamedFile> readNamedFile(const std::string& name);
    std::optional<NamedFile> namedFile(const std::string& name);
    // What stat says of the host's root, taken once an evaluation (st_ino 0: unknown).
    const struct ::stat& hostRootStatus();
    bool readOwnRoot(std::int32_t pid, const std::vector<std::string>& served) const;
    std::optional<Provenance> readProvenance(std::int32_t pid);
    std::optional<std::vector<Provenance>> readMappedCode(std::int32_t pid);
    std::vector<NamedProgram> readNamedPrograms(std::int32_t pid);
    // program: the process's executable path, by which an interpreter is known.
    std::optional<ProcessTraces> readProcessTraces(
        std::int32_t pid, const std::optional<linux_text::ProcessStatus>& status, bool kernelThread,
        const std::optional<std::string>& program) const;

    bool isKernelThread(std::int32_t pid);
    // kthreadd (pid 2) and the threads it starts, which run no program. The kernel's helpers
    // that it starts in user space (modprobe, a core_pattern pipe's program) are its children
    // too, but they run a program and are processes like any other.
    static bool kernelThreadOf(std::int32_t pid,
                               const std::optional<linux_text::ProcessStatus>& status,
                               bool runsProgram);
    std::string homeDirectory() const;
    std::string findDocumentsDirectory();
    std::optional<FileSystemStats> readFileSystemStats(const std::string& path);
    std::optional<Bytes> kernelSetting(std::string_view name);
    // Whether the process sees the same root file system (not a container's): the host's root,
    // or a folder of it where the process shares the host's mounts (a chroot).
    bool seesOwnRoot(std::int32_t pid);
    bool sharesMounts(std::int32_t pid) const;
    // The folder a chrooted process has as its root, as this host names it; empty for the host's
    // root.
    std::string chrootFolderOf(std::int32_t pid);
    // Whether a memory file (opened through /proc/PID/exe or map_files) is sealed against
    // writing.
    bool sealedAgainstWriting(const std::filesystem::path& file);
    // Whether a deleted program or library, opened from running (/proc/PID/exe, map_files),
    // whose path a packaged file holds again was replaced by something other than its package
    // (Provenance::replacedBehindPackage).
    bool replacedBehindPackage(const std::filesystem::path& running, const Provenance& deleted);
    // Looks the path up in the package database and digests the file opened from running, the
    // running file itself (/proc/PID/exe) or a mapped library.
    void checkAgainstPackages(const std::filesystem::path& running, Provenance& provenance);
    // The provenance of a code file that stands at its path (neither deleted nor in memory),
    // checked against the packages once an evaluation for each path and identity: status is
    // what stat says of the file that running opens.
    Provenance packagedFileProvenance(const std::filesystem::path& running,
                                      const struct ::stat& status, Provenance provenance);
    // ownRoot: the process sees the host's root file system (seesOwnRoot, asked once a process).
    Provenance mappedFileProvenance(std::int32_t pid, const linux_text::MappedFile& file,
                                    bool ownRoot);
    // Every numbered socket of /proc/net's TCP and UDP tables.
    linux_text::SocketView tabledSockets();
    // A file a process runs or maps (through /proc/PID/exe or map_files), opened for reading
    // without blocking, or -1: also when it lies on a served mount, where even opening it may
    // hang. openExecutable opens the program a process runs.
    int openRunningFile(const std::filesystem::path& file) const;
    int openExecutable(std::int32_t pid) const;

    // Declared first: every other member may read the roots.
    HostContext host_;
    std::uint64_t pageSize_;
    // The application's own memory map and program as they were when the device was made.
    std::optional<std::string> startMaps_;
    std::optional<std::string> startProgram_;
    // The texts every refresh reads, kept open.
    KernelFile statFile_;
    KernelFile meminfoFile_;
    KernelFile loadavgFile_;
    linux_text::Meminfo meminfo_;
    double meminfoReadAt_ = 0;
    std::optional<std::string> documents_;
    std::string fileSystemPath_;
    std::optional<FileSystemStats> fileSystem_;
    double fileSystemReadAt_ = 0;
    // Each code file's provenance, known by its path and what stat says of it (device, inode,
    // size, modification time): a library that hundreds of processes map, or a program that
    // thousands run, is looked at once an evaluation.
    std::map<std::string, Provenance> codeFiles_;
    // What this evaluation learnt of the host's paths and of the programs names stand for.
    std::unordered_map<std::string, std::optional<struct ::stat>> hostPaths_;
    std::unordered_map<std::string, std::optional<NamedFile>> namedFiles_;
    std::unordered_map<std::int32_t, ProcessAnswers> answers_;
    std::optional<struct ::stat> ownRootStatus_;
    // Whether this evaluation's processes were read on every processor yet.
    bool everyProcessRead_ = false;
    bool everySocketRead_ = false;
};

using LinuxSysctlSource = std::function<std::optional<Bytes>(LinuxDevice&)>;
// The table that maps each kernel variable to its nearest Linux source.
const std::map<std::string, LinuxSysctlSource, std::less<>>& linuxSysctlTable();

}  // namespace tarnwick
