#include "signing/signature_report.hpp"

#include <algorithm>
#include <new>

#include "foundation/cpu_types.hpp"
#include "signing/file_signature.hpp"
#include "signing/verification_budget.hpp"

namespace tarnwick {
namespace {

// Whether a file a folder walk comes across is a Mach-O binary worth a report: other formats
// share the universal magic (a Java class file starts with it too), and a universal header none
// of whose entries leads to a Mach-O image is one of them.
bool isMachOBinary(const MachOFile& file) {
    return !file.universal || std::any_of(file.slices.begin(), file.slices.end(),
                                          [](const MachOSlice& slice) { return slice.image; });
}

}  // namespace

std::string SignatureReport::title() const {
    return architecture.empty() ? file : file + " (" + architecture + ")";
}

bool SignatureReport::verified() const {
    const Value* verdict = details ? details->find("Signature") : nullptr;
    return verdict && verdict->asString() && *verdict->asString() == "valid";
}

void reportMachO(MachOSource& source, const std::string& name, bool named,
                 std::vector<SignatureReport>& reports, const SliceProblems& moreProblems) {
    const VerificationPlace place(name);
    std::string problem;
    std::optional<MachOFile> macho;
    try {
        macho = readMachO(source, problem);
    } catch (const std::bad_alloc&) {
        problem = "not enough memory to read it";
    }
    // Others in a folder are skipped: no Mach-O magic, or a universal header that does not
    // check out; a file that shrank while it was read is reported all the same.
    const bool skipped = !macho ? problem != kMachOFileChanged : !isMachOBinary(*macho);
    if (!named && skipped) return;
    if (macho && skipped) {
        macho.reset();
        problem = "not a Mach-O file: its universal header leads to no Mach-O image";
    }
    if (!macho) {
        reports.push_back({name, "", std::nullopt, problem});
        return;
    }
    for (const auto& slice : macho->slices) {
        SignatureReport report{name, architectureName(slice.cpuType), std::nullopt, ""};
        if (slice.problem) {
            report.problem = *slice.problem;
        } else if (!slice.signature) {
            report.problem = "has no code signature";
        } else {
            // The image is read piece by piece to check its hashes, however large it is.
            const SliceContents contents{
                [&source, &slice](std::uint64_t offset, std::span<std::uint8_t> into) {
                    return source.readInto(slice.offset + offset, into);
                },
                slice.size};
            try {
                report.details = fileSignatureDetails(*slice.signature, slice.cpuType, contents);
                if (moreProblems) addProblems(*report.details, moreProblems(*slice.signature));
            } catch (const std::bad_alloc&) {
                report.problem = "not enough memory to read its signature";
            }
        }
        reports.push_back(std::move(report));
    }
}

void addProblems(Value& details, const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    Value::Array all;
    if (const Value* earlier = details.find("Problems"); earlier && earlier->asArray()) {
        for (const Value& problem : *earlier->asArray())
            all.push_back(problem);
    }
    for (const auto& problem : problems)
        all.push_back(Value::string(problem));
    details.set("Signature", all.front());
    details.set("Problems", Value::array(std::move(all)));
}

}  // namespace tarnwick
