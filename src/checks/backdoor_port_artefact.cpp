/*
 * Compares the host's listening sockets with the profile's list of backdoor ports and writes one
 * line for each match, naming the processes that hold the socket. getFact drives it: backdoorPorts
 * turns the list into a map by protocol and port, socketHolders maps socket inodes to pids, and
 * holdersText joins the two through the inode of the matched socket. The lines, with those about a
 * list or sockets that could not be read, go to verdictFromLines.
 */
#include "checks/backdoor_port_artefact.hpp"

#include <map>
#include <utility>
#include <vector>

#include "checks/not_examined.hpp"
#include "checks/offender_name.hpp"
#include "core/profile.hpp"
#include "foundation/bundle.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("BackdoorPortArtefact", &BackdoorPortArtefact::load);

using PortKey = std::pair<std::string, std::int64_t>;  // protocol, port

// The profile's list of backdoor ports: {"Ports": [{"Port", "Protocol", "Name"}]}. An entry
// that lacks a part is left out.
std::map<PortKey, std::string> backdoorPorts() {
    std::map<PortKey, std::string> ports;
    const auto& resource = currentProfile().backdoorPorts;
    if (resource.empty()) return ports;
    const auto list = Bundle::main().dictionaryForResource(resource, "plist");
    const Value* entries = list ? list->find("Ports") : nullptr;
    if (!entries || !entries->asArray()) return ports;
    for (const Value& entry : *entries->asArray()) {
        const Value* port = entry.find("Port");
        const Value* protocol = entry.find("Protocol");
        const Value* name = entry.find("Name");
        if (!port || !port->asInteger() || !protocol || !protocol->asString() || !name ||
            !name->asString())
            continue;
        // The protocol is part of the key, so tcp 4444 and udp 4444 are separate entries, and it
        // must be spelled exactly as the sockets give it. A later entry for the same pair replaces
        // the earlier name.
        ports[{*protocol->asString(), *port->asInteger()}] = *name->asString();
    }
    return ports;
}

// Which processes hold each socket: every process's descriptors are read once per evaluation,
// however many sockets are asked about.
using SocketHolders = std::map<std::uint64_t, std::vector<std::int32_t>>;

SocketHolders socketHolders() {
    SocketHolders holders;
    for (const std::int32_t pid : runningProcessIds()) {
        for (const std::uint64_t held : currentDevice().socketsOfProcess(pid)) {
            // A process holding one socket twice is named once.
            auto& pids = holders[held];
            // Looking at the last pid is enough, because all sockets of one process are handled
            // before the next process begins.
            if (pids.empty() || pids.back() != pid) pids.push_back(pid);
        }
    }
    return holders;
}

std::string holdersText(const SocketHolders& holders, std::uint64_t inode) {
    std::string text;
    // Two holders read as "held by pid 12 (a), pid 40 (b)": the empty text decides which prefix
    // comes next.
    if (const auto found = holders.find(inode); found != holders.end()) {
        for (const std::int32_t pid : found->second)
            text += (text.empty() ? "held by pid " : ", pid ") + std::to_string(pid) + " (" +
                    displayNameOfPid(pid) + ")";
    }
    return text.empty() ? "held by no process this host shows" : text;
}

}  // namespace

BackdoorPortArtefact::BackdoorPortArtefact()
    : FixedArtefact({"vexmoor.artefact.backdoorport", "No backdoor port open",
                     "Found open backdoor port", 605, kLinuxProfile}) {}

void BackdoorPortArtefact::load() {
    addArtefactToRegistry(std::make_shared<BackdoorPortArtefact>(), kAnomalyUsage);
}

bool BackdoorPortArtefact::getFact() {
    if (notApplicable()) return true;
    const auto sockets = currentDevice().listeningSockets();
    // Sockets that could not be listed are reported, unlike an empty list, which holds at once
    // without reading the profile's ports.
    if (!sockets) return verdictFromLines(unansweredLines("the listening sockets", sockets.why()));
    if (sockets->empty()) return true;
    std::vector<std::string> lines;
    const auto ports = backdoorPorts();
    // Read when first needed: a list that turned out missing or broken compared nothing.
    if (const auto& resource = currentProfile().backdoorPorts; !resource.empty()) {
        if (auto problem = Bundle::main().problemWithResource(resource, "plist"))
            lines.push_back("not examined: " + *problem);
    }
    std::optional<SocketHolders> holders;
    for (const auto& socket : *sockets) {
        const auto known = ports.find({socket.protocol, socket.port});
        if (known == ports.end()) continue;
        // Reading every process's descriptors waits for the first matching port, so a host without
        // a match never pays for it, and later matches use the same map.
        if (!holders) holders = socketHolders();
        lines.push_back(format("Backdoor port: %s %d (%s) open on %s, %s", socket.protocol,
                               static_cast<int>(socket.port), known->second, socket.address,
                               holdersText(*holders, socket.inode)));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
