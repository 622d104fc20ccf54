/*
 * Finds interpreters whose input and output are both network connections, by matching socket inode
 * numbers. getFact indexes the device's connected sockets by inode, then walks the running
 * processes, passing over the inspector's own and those whose program is not in the interpreter
 * list. The stream sockets of the rest are looked up in that index, and a process with both found
 * there gets a line for verdictFromLines.
 */
#include "checks/socket_shell_artefact.hpp"

#include <map>
#include <string_view>

#include "checks/not_examined.hpp"
#include "checks/own_process.hpp"
#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"
#include "process/code_signing_queries.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("SocketShellArtefact", &SocketShellArtefact::load);

constexpr std::string_view kDeletedSuffix = " (deleted)";

// Programs that run whatever commands they read: shells, script interpreters (any version:
// python3.11, perl5.36) and the relays that hand a connection to one.
constexpr std::string_view kInterpreters[] = {
    "sh",   "bash", "dash", "zsh",    "ksh",        "mksh",           "ksh93",  "csh",
    "tcsh", "fish", "ash",  "yash",   "rc",         "busybox",        "python", "perl",
    "ruby", "php",  "lua",  "luajit", "node",       "nodejs",         "tclsh",  "wish",
    "gawk", "nc",   "ncat", "netcat", "nc.openbsd", "nc.traditional", "socat",  "pwsh"};

// The program's own file name, not the name the process shows: a version suffix of digits and
// dots ("python3.11", "perl5.36.0") belongs to the family.
bool isInterpreter(std::string_view executable) {
    // Linux adds this suffix to the path of a running program whose file was removed. Left on,
    // "/tmp/bash (deleted)" would not match "bash".
    if (executable.ends_with(kDeletedSuffix)) executable.remove_suffix(kDeletedSuffix.size());
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
    std::string_view name = executable.substr(executable.rfind('/') + 1);
    for (const auto interpreter : kInterpreters) {
        if (!name.starts_with(interpreter)) continue;
        const std::string_view rest = name.substr(interpreter.size());
        // Nothing left over also counts, so "bash" matches itself. "python3.11" leaves "3.11" and
        // matches; "nodejs" leaves "js" after "node", fails there and matches at its own entry
        // later, which is why a failed rest must not end the loop.
        if (rest.find_first_not_of("0123456789.") == std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

SocketShellArtefact::SocketShellArtefact()
    : FixedArtefact({"vexmoor.artefact.socketshell", "No shell talks to the network",
                     "Found shell connected to the network", 623, kLinuxProfile}) {}

void SocketShellArtefact::load() {
    addArtefactToRegistry(std::make_shared<SocketShellArtefact>(), kAnomalyUsage);
}

bool SocketShellArtefact::getFact() {
    if (notApplicable()) return true;
    const auto connections = currentDevice().connectedSockets();
    if (!connections)
        return verdictFromLines(unansweredLines("the connected sockets", connections.why()));
    if (connections->empty()) return true;
    // The map points into connections, which must therefore outlive it unchanged. If two entries
    // share an inode, the later one stays.
    std::map<std::uint64_t, const ConnectedSocket*> byInode;
    for (const auto& c : *connections)
        byInode[c.inode] = &c;
    std::vector<std::string> lines;
    for (const std::int32_t pid : runningProcessIds()) {
        if (isOwnProcess(pid)) continue;
        const auto executable = executablePathOfPid(pid);
        if (!executable || !isInterpreter(*executable)) continue;
        const auto streams = currentDevice().streamSockets(pid);
        if (!streams) continue;
        const auto input = byInode.find((*streams)[0]);
        const auto output = byInode.find((*streams)[1]);
        // Both directions must be connections: a shell that only writes its output to one is
        // passed over. The two may be different sockets, and the line then shows the one used for
        // input.
        if (input == byInode.end() || output == byInode.end()) continue;
        const auto traces = currentDevice().processTraces(pid);
        const ConnectedSocket& c = *input->second;
        // A process whose traces cannot be had is still reported, with -1 as its user.
        lines.push_back(
            format("Shell on a socket: pid %d (%s, user %d) reads and writes %s %s "
                   "to %s",
                   pid, *executable, traces ? static_cast<int>(traces->user) : -1, c.protocol,
                   c.local, c.remote));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
