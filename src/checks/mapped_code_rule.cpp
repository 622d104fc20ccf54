#include "checks/mapped_code_rule.hpp"

#include <map>

#include "checks/offender_name.hpp"
#include "checks/own_process.hpp"
#include "checks/suspicious_place.hpp"
#include "foundation/format.hpp"
#include "platform/device.hpp"
#include "process/process_probe.hpp"

namespace tarnwick {
namespace {

// How many of a library's processes a details line names; the count names them all.
constexpr std::size_t kNamedMappers = 3;
constexpr std::string_view kDeviceFolder = "/dev/";

std::string mapperName(std::int32_t pid) {
    return format("pid %d (%s)", pid, displayNameOfPid(pid));
}

}  // namespace

std::vector<MappedLibrary> mappedLibraries() {
    std::vector<MappedLibrary> libraries;
    // Origin, check and path -> place in libraries: a changed copy that one namespace maps under
    // a packaged library's path is another library than the packaged one.
    std::map<std::string, std::size_t> indexOf;
    for (const std::int32_t pid : runningProcessIds()) {
        if (isOwnProcess(pid)) continue;
        const auto code = currentDevice().mappedCode(pid);
        if (!code) continue;
        for (const auto& p : *code) {
            const std::string key =
                format("%d %d %d %s", static_cast<int>(p.origin), static_cast<int>(p.check),
                       p.pathLeadsElsewhere ? 1 : 0, p.path);
            const auto [it, added] = indexOf.emplace(key, libraries.size());
            if (added) libraries.push_back({p, {}});
            libraries[it->second].pids.push_back(pid);
        }
    }
    return libraries;
}

std::string mappersText(const std::vector<std::int32_t>& pids) {
    if (pids.size() == 1) return "mapped by " + mapperName(pids.front());
    std::string text = format("mapped by %d processes: ", static_cast<int>(pids.size()));
    for (std::size_t i = 0; i < pids.size() && i < kNamedMappers; ++i)
        text += (i == 0 ? "" : ", ") + mapperName(pids[i]);
    if (pids.size() > kNamedMappers) text += ", ...";
    return text;
}

std::optional<StrangeMapping> strangeMapping(const MappedLibrary& library) {
    using enum Provenance::Origin;
    const Provenance& p = library.provenance;
    const std::string mappers = mappersText(library.pids);
    switch (p.origin) {
        case MemoryOnly:
            return StrangeMapping{format("Memory-only code %s%s, %s", p.path,
                                         p.sealed ? " (sealed against writing)" : "", mappers),
                                  !p.sealed};
        case Deleted: {
            const bool updated = p.replaced && !p.replacedBehindPackage;
            const std::string how = updated ? " (updated while it ran)"
                                    : p.replacedBehindPackage
                                        ? ", replaced on disk, not by package " + p.package
                                        : "";
            return StrangeMapping{
                format("Code deleted while mapped: %s%s, %s", p.path, how, mappers), !updated};
        }
        case OtherRoot:
            return std::nullopt;
        default:
            break;
    }
    if (p.path.starts_with(kDeviceFolder) && !suspiciousPlace(p.path))
        return StrangeMapping{format("Code in %s: %s, %s", kDeviceFolder, p.path, mappers), true};
    if (const auto place = suspiciousPlace(p.path))
        return StrangeMapping{format("Code %s: %s, %s", *place, p.path, mappers), true};
    if (p.origin != NoPackage) return std::nullopt;
    // Everything a packaged program runs has an owner: a library it maps that no package
    // installed (a changed copy put in /usr/local/lib before the packaged one) counts wherever
    // it lies. Unpackaged programs map their own unpackaged libraries by design.
    std::vector<std::int32_t> packaged;
    for (const std::int32_t pid : library.pids) {
        const auto program = currentDevice().provenance(pid);
        if (program && program->origin == Package) packaged.push_back(pid);
    }
    if (packaged.empty()) return std::nullopt;
    return StrangeMapping{
        format("Code that no package installed: %s, %s", p.path, mappersText(packaged)), true};
}

}  // namespace tarnwick
