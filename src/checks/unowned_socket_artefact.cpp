#include "checks/unowned_socket_artefact.hpp"

#include <map>

#include "checks/not_examined.hpp"
#include "checks/offender_name.hpp"
#include "checks/own_process.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/darwin.hpp"
#include "platform/device.hpp"
#include "process/process_probe.hpp"
#include "process/provenance_text.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("UnownedSocketArtefact", &UnownedSocketArtefact::load);

// People's accounts begin here on Debian (UID_MIN): a listener a person runs from a tool they
// built is theirs to run; a raw socket needs a capability people do not have.
constexpr std::uint32_t kFirstPersonUser = 1000;

// A program no package vouches for: none lists it, or its file changed, vanished or never was
// on a disk (a sealed memory file and a program replaced by an upgrade excepted).
bool unowned(const Provenance& p) {
    using enum Provenance::Origin;
    switch (p.origin) {
        case NoPackage:
            return true;
        case Package:
            return p.check == Provenance::Check::Modified;
        case Deleted:
            return !p.replaced;
        case MemoryOnly:
            return !p.sealed;
        case NoPackageDatabase:
        case OtherRoot:
        case Unreadable:
            break;
    }
    return false;
}

std::string protocolName(const RawSocket& s) {
    switch (s.protocol) {
        case 1:
            return "ICMP";
        case 6:
            return "TCP";
        case 17:
            return "UDP";
        case 58:
            return "ICMPv6";
        case 255:
            return "every protocol";
        default:
            break;
    }
    return format("protocol %u", s.protocol);
}

}  // namespace

UnownedSocketArtefact::UnownedSocketArtefact()
    : FixedArtefact({"vexmoor.artefact.unownedsocket",
                     "Every listening and raw socket is held by a packaged program",
                     "Found socket held by a program no package installed", 627, kLinuxProfile}) {}

void UnownedSocketArtefact::load() {
    addArtefactToRegistry(std::make_shared<UnownedSocketArtefact>(), kAnomalyUsage);
}

bool UnownedSocketArtefact::getFact() {
    if (notApplicable()) return true;
    Device& device = currentDevice();
    const auto raw = device.rawSockets();
    const auto listening = device.listeningSockets();
    // What each socket is, by its number: one pass over every process's open files finds all.
    std::map<std::uint64_t, std::string> described;
    std::map<std::uint64_t, bool> isRaw;
    if (raw) {
        for (const auto& s : *raw) {
            described[s.inode] =
                format("Raw %s socket (%s) on %s", s.family, protocolName(s), s.address);
            isRaw[s.inode] = true;
        }
    }
    if (listening) {
        for (const auto& s : *listening)
            described.try_emplace(s.inode, format("%s socket listening on %s port %u", s.protocol,
                                                  s.address, static_cast<unsigned>(s.port)));
    }
    std::vector<std::string> unanswered;
    if (!raw) addUnanswered(unanswered, "the raw sockets", raw.why());
    if (!listening) addUnanswered(unanswered, "the listening sockets", listening.why());
    if (described.empty()) return verdictFromLines(std::move(unanswered));
    // Only the processes of programs no package vouches for are asked for their sockets (a
    // stock host has none); every process only when a raw socket needs a holder at all.
    const pid_t own = darwin::getpid();
    const auto ownTraces = currentDevice().processTraces(own);
    const bool seesAll = !ownTraces || ownTraces->user == 0;
    const bool everyHolder = seesAll && raw && !raw->empty();
    std::map<std::uint64_t, std::vector<std::int32_t>> holders;
    // Raw sockets first, then listeners, each kind in the order of the processes.
    std::vector<std::string> lines, listenerLines;
    for (const std::int32_t pid : runningProcessIds()) {
        if (isOwnProcess(pid)) continue;
        const auto provenance = currentDevice().provenance(pid);
        const bool stranger = provenance && unowned(*provenance);
        if (!stranger && !everyHolder) continue;
        for (const std::uint64_t inode : currentDevice().socketsOfProcess(pid)) {
            const auto it = described.find(inode);
            if (it == described.end()) continue;
            holders[inode].push_back(pid);
            if (!stranger) continue;
            const auto traces = currentDevice().processTraces(pid);
            if (!isRaw[inode] && traces && traces->user >= kFirstPersonUser) continue;
            (isRaw[inode] ? lines : listenerLines)
                .push_back(format("%s held by pid %d (%s, %s)", it->second, pid,
                                  displayNameOfPid(pid), signedByText(*provenance)));
        }
    }
    lines.insert(lines.end(), listenerLines.begin(), listenerLines.end());
    lines.insert(lines.end(), unanswered.begin(), unanswered.end());
    if (everyHolder) {
        // Only root sees every process's open files; an unheld raw socket is then a hidden one.
        for (const auto& s : *raw) {
            if (!holders.contains(s.inode))
                lines.push_back(described[s.inode] + " held by no process this host shows");
        }
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
