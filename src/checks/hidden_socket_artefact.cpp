/*
 * Turns the sockets that only one of the kernel's two views shows into report lines. The load hook
 * is given load, which registers a shared instance. When asked, getFact fetches the entries from
 * the current device, words each with the processes that hold it, and hands the lines to
 * verdictFromLines. No state is kept between calls.
 */
#include "checks/hidden_socket_artefact.hpp"

#include "checks/not_examined.hpp"
#include "core/profile.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "platform/device.hpp"
#include "process/code_signing_queries.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("HiddenSocketArtefact", &HiddenSocketArtefact::load);

std::string holdersText(const std::vector<std::int32_t>& holders) {
    if (holders.empty()) return "held by no process this host shows";
    std::string text = "held by";
    for (std::size_t i = 0; i < holders.size(); ++i) {
        // A holder whose executable path can't be had is still named by its pid. Holders 812 and 9
        // read "held by pid 812 (...), pid 9 (...)".
        const auto path = executablePathOfPid(holders[i]);
        text += format("%s pid %d (%s)", i == 0 ? "" : ",", holders[i],
                       path ? *path : std::string("executable unreadable"));
    }
    return text;
}

}  // namespace

HiddenSocketArtefact::HiddenSocketArtefact()
    : FixedArtefact({"vexmoor.artefact.hiddensocket", "No socket hidden from the kernel's tables",
                     "Found socket hidden from the kernel's tables", 627, kLinuxProfile}) {}

void HiddenSocketArtefact::load() {
    addArtefactToRegistry(std::make_shared<HiddenSocketArtefact>(), kJailbreakUsage);
}

bool HiddenSocketArtefact::getFact() {
    std::vector<std::string> lines;
    for (const auto& socket : currentDevice().socketsInOneView()) {
        // A non-empty notExamined marks a reading that was not made. Its line joins the same list,
        // so the gap reaches the verdict instead of passing for agreement.
        if (!socket.notExamined.empty()) {
            lines.push_back(notExaminedLine(socket.notExamined, "/proc/net/" + socket.protocol));
            continue;
        }
        const std::string table = "/proc/net/" + socket.protocol;
        lines.push_back(format("Hidden socket: %s port %d (socket %s) is %s, %s", socket.protocol,
                               static_cast<int>(socket.port), std::to_string(socket.inode),
                               socket.inTables
                                   ? "in " + table + " but not in the kernel's socket dump"
                                   : "in the kernel's socket dump but not in " + table,
                               holdersText(socket.holders)));
    }
    return verdictFromLines(std::move(lines));
}

}  // namespace tarnwick
