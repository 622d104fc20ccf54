#include "checks/packet_capture_artefact.hpp"

#include <map>

#include "checks/not_examined.hpp"
#include "checks/offender_name.hpp"
#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"
#include "platform/device.hpp"
#include "process/process_probe.hpp"
#include "process/provenance_text.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("PacketCaptureArtefact", &PacketCaptureArtefact::load);

// ETH_P_ALL: every frame of every protocol.
constexpr std::uint32_t kEveryProtocol = 3;

struct Capture {
    std::vector<std::string> lines, mentions;
    bool packagedHolder = false;
};

std::string socketText(const PacketSocket& s) {
    const std::string protocol = s.protocol == kEveryProtocol
                                     ? std::string("every protocol")
                                     : format("protocol 0x%04x", static_cast<int>(s.protocol));
    const std::string where = s.interfaceIndex == 0
                                  ? std::string("every interface")
                                  : format("interface %d", static_cast<int>(s.interfaceIndex));
    return format("Packet socket (%s, %s, user %d)", protocol, where, static_cast<int>(s.user));
}

using Holders = std::map<std::uint64_t, std::vector<std::int32_t>>;

// The processes holding each packet socket, from one pass over every process's open files.
Holders holdersOf(const std::vector<PacketSocket>& sockets) {
    Holders holders;
    for (const auto& socket : sockets)
        holders[socket.inode];
    if (holders.empty()) return holders;
    for (const std::int32_t pid : runningProcessIds()) {
        for (const std::uint64_t inode : currentDevice().socketsOfProcess(pid)) {
            if (const auto it = holders.find(inode); it != holders.end()) it->second.push_back(pid);
        }
    }
    return holders;
}

// A packaged program, unchanged, is what the administrator installed to capture (tcpdump,
// dumpcap) or to speak to the link itself (a DHCP client): named, not counted, unless it is an
// interpreter running a script no package installed.
bool packagedProgram(const std::optional<Provenance>& p) {
    return p && p->origin == Provenance::Origin::Package && p->check != Provenance::Check::Modified;
}

void judgeSocket(const PacketSocket& socket, const std::vector<std::int32_t>& holders,
                 std::uint32_t ownUser, Capture& capture) {
    if (holders.empty()) {
        // Only root sees every process's open files; another user's socket may be held by one
        // this user cannot see.
        const bool seesAll = ownUser == 0 || ownUser == socket.user;
        (seesAll ? capture.lines : capture.mentions)
            .push_back(socketText(socket) + (seesAll ? " held by no process this host shows"
                                                     : " held by a process this user cannot see"));
        return;
    }
    for (const std::int32_t pid : holders) {
        const auto provenance = currentDevice().provenance(pid);
        // A packaged interpreter is only as known as the script it runs.
        const auto traces = currentDevice().processTraces(pid);
        const std::string script = traces ? traces->script : std::string();
        const auto scriptPackage =
            script.empty() ? std::nullopt : currentDevice().packageOfFile(script);
        const bool packaged = packagedProgram(provenance) && (script.empty() || scriptPackage);
        capture.packagedHolder = capture.packagedHolder || packaged;
        const std::string scriptText =
            script.empty() ? std::string()
                           : format(", script %s, %s", script,
                                    scriptPackage ? "package " + *scriptPackage : "no package");
        (packaged ? capture.mentions : capture.lines)
            .push_back(format(
                "%s held by pid %d (%s, %s%s)", socketText(socket), pid, displayNameOfPid(pid),
                provenance ? signedByText(*provenance) : "provenance unknown", scriptText));
    }
}

}  // namespace

PacketCaptureArtefact::PacketCaptureArtefact()
    : FixedArtefact({"vexmoor.artefact.packetcapture", "No unknown packet capture",
                     "Found packet capture by an unknown program", 622, kLinuxProfile}) {}

void PacketCaptureArtefact::load() {
    addArtefactToRegistry(std::make_shared<PacketCaptureArtefact>(), kAnomalyUsage);
}

bool PacketCaptureArtefact::getFact() {
    if (notApplicable()) return true;
    const auto own = currentDevice().processTraces(darwin::getpid());
    const std::uint32_t ownUser = own ? own->user : 0;
    Capture capture;
    if (const auto sockets = currentDevice().packetSockets()) {
        const Holders holders = holdersOf(*sockets);
        for (const auto& socket : *sockets)
            judgeSocket(socket, holders.at(socket.inode), ownUser, capture);
    } else {
        addUnanswered(capture.lines, "the packet sockets", sockets.why());
    }
    const auto interfaces = currentDevice().networkInterfaces();
    if (!interfaces) addUnanswered(capture.lines, "the network interfaces", interfaces.why());
    for (const auto& interface : interfaces ? *interfaces : std::vector<NetworkInterface>{}) {
        // A bridge or bond makes its ports promiscuous to forward others' frames.
        if (!interface.promiscuous || interface.enslaved) continue;
        const std::string line = format("Interface %s is promiscuous", interface.name);
        if (capture.packagedHolder)
            capture.mentions.push_back(line + ", as a packaged program captures");
        else
            capture.lines.push_back(line + ", and no packaged program holds a packet socket");
    }
    // What the rule leaves uncounted is named beside a failure, never a failure by itself.
    if (!capture.lines.empty())
        capture.lines.insert(capture.lines.end(), capture.mentions.begin(), capture.mentions.end());
    return verdictFromLines(std::move(capture.lines));
}

}  // namespace tarnwick
