#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.hpp"
#include "platform/linux/packages/file_digests.hpp"
#include "platform/linux/packages/package_database.hpp"
#include "platform/linux/served_path_check.hpp"

namespace tarnwick {

// Where the live host's files are; tests point these at a fixture tree.
struct LinuxRoots {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    std::filesystem::path etc = "/etc";
    // Where the file facts and the package database (var/lib/dpkg) look: the host's root.
    std::filesystem::path files = "/";
    // Where digests (DigestCache) and what was read of the package database (PackageRecord) are
    // kept between runs; none: every run digests and reads anew.
    std::optional<std::filesystem::path> cacheFolder = std::nullopt;
    // Whether the packaged-code check may read files to digest them; the interactive inspector
    // compares only what the cache or this run already digested.
    bool digestPackagedCode = true;
};

// The texts of /proc/net/tcp, tcp6, udp and udp6 that can be read, each with its protocol
// ("TCP", "UDP"); nothing when none can.
struct SocketTable {
    std::string protocol;
    std::string text;
};
using SocketTables = std::optional<std::vector<SocketTable>>;

// What one evaluation learnt of the host's traces that several facts (or several traces) read:
// each is read once while the evaluation lasts, and forgotten when it ends.
struct TraceMemo {
    std::optional<Answer<std::vector<Account>>> accounts;
    // Read once an evaluation: the kernel walks its whole table of connections for each read,
    // milliseconds on a large host.
    std::optional<SocketTables> socketTables;
    std::optional<Answer<PackagedCodeIntegrity>> packagedCode;
    // Once per refresh, inside an evaluation or not: each of the switches asks.
    std::vector<BootSetting> bootSettings;
    double bootSettingsReadAt = 0;
};

// Why a trace that dpkg's database, or /proc/net's socket tables, answer has no answer.
Reason noPackageDatabase();
Reason noSocketTable();

// Whether a reading taken at readAt serves this refresh still: every row of one redraw shares
// one reading; a later refresh reads anew.
bool readThisRefresh(double readAt);

// The folders of this host that usrmerge made links into /usr ("bin", "lib"), looked up once:
// every path asked about would otherwise cost six more system calls.
const std::vector<std::string_view>& mergedFolders();
// The names under which dpkg may list a path: itself, and on a merged /usr its other name.
std::vector<std::string> dpkgNamesOf(const std::string& path);

// What every collector of a Linux trace shares: where the host's files are, the guard against
// mounts a server answers for, the package database, the digests, and the evaluation's memo.
class HostContext {
  public:
    explicit HostContext(LinuxRoots roots);

    const LinuxRoots& roots() const { return roots_; }
    void setDigesting(bool digesting) { roots_.digestPackagedCode = digesting; }
    // A path of the host below the root the file facts look at.
    std::filesystem::path onHost(std::string_view path) const;
    // The same, with /etc below the root the account and configuration files are read from.
    std::filesystem::path configPath(std::string_view path) const;

    // A kernel text below /proc, or nothing when it cannot be read.
    std::optional<std::string> procText(const std::string& relative) const;

    // The mount points of file systems a process or server answers for, as mounted now (read at
    // most once per refresh).
    const std::vector<std::string>& servedMounts() const;
    // Whether a path of the host lies on one of them, or leads onto one through its links: such a
    // path is not even looked up, since a server that stops answering holds the lookup without
    // end (ServedPathCheck; what it learns lasts as long as the mount table read).
    bool onServedMount(std::string_view hostPath, bool followLast = true) const;

    PackageDatabase& packageDatabase();
    // The package that installed the file at a path; nothing where none did or there is no
    // database.
    std::optional<std::string> packageOf(const std::string& path);
    FileDigests& digests() { return digests_; }

    bool evaluating() const { return evaluating_; }
    TraceMemo& memo() { return memo_; }
    void evaluationStarted() { evaluating_ = true; }
    // Forgets the memo, keeps what was digested for later runs and gives the next evaluation a
    // fresh digest budget.
    void evaluationEnded();
    // An answer kept in the memo for the rest of the evaluation; outside one, read anew.
    template <typename Kept, typename Read>
    Kept remembered(std::optional<Kept> TraceMemo::*slot, Read read) {
        if (!evaluating_) return read();
        auto& known = memo_.*slot;
        if (!known) known = read();
        return *known;
    }
    // The same for an answer a collector reads by reference (the socket tables).
    template <typename Kept, typename Read>
    const Kept& rememberedHere(std::optional<Kept> TraceMemo::*slot, Read read) {
        auto& known = memo_.*slot;
        if (!known || !evaluating_) known = read();
        return *known;
    }

  private:
    LinuxRoots roots_;
    mutable std::vector<std::string> servedMounts_;
    mutable std::optional<ServedPathCheck> servedPaths_;
    mutable double servedMountsReadAt_ = 0;
    std::unique_ptr<PackageDatabase> packages_;
    FileDigests digests_;
    TraceMemo memo_;
    bool evaluating_ = false;
};

}  // namespace tarnwick
