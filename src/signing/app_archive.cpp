/*
 * Finds the applications directly under Payload/ and has reportBundle verify each into a list of
 * its own. The leading reports of that list belong to the main executable, so they are split off
 * and checked against the embedded profile. Both parts then go to the caller's list in their
 * original order. A failure to start, or an archive without an application, becomes a report too.
 */
#include "signing/app_archive.hpp"

#include <iterator>
#include <string_view>

#include "foundation/crypto_library.hpp"
#include "foundation/property_list.hpp"
#include "signing/bundle_signature.hpp"
#include "signing/provisioning_profile.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kPayload = "Payload/";

// Checks the bundle's provisioning profile against each report of its main executable.
void checkProfile(FileTree& archive, const std::string& bundle, std::time_t now,
                  std::vector<SignatureReport>& main, const CryptoLibrary& crypto) {
    const std::string path = bundle + "embedded.mobileprovision";
    // A bundle without a profile is no problem here: its reports stay as they are.
    if (!archive.find(path)) return;
    std::string problem;
    const auto bytes = readTreeFile(archive, path, kMaxEmbeddedPropertyListBytes, problem);
    // If the read fails, the profile is not parsed, so `problem` still holds the read's reason for
    // the loop below.
    const auto profile = bytes ? readProvisioningProfile(*bytes, crypto, problem) : std::nullopt;
    for (auto& report : main) {
        // A report without details already carries its own failure and has nowhere to add
        // findings.
        if (!report.details) continue;
        if (!profile) {
            addProblems(*report.details, {"embedded.mobileprovision " + problem});
            continue;
        }
        const Value* team = report.details->find("Team");
        addProblems(
            *report.details,
            provisioningProblems(*profile, team && team->asString() ? *team->asString() : "",
                                 report.details->find("Entitlements"), now));
        report.details->set("Provisioning Profile", provisioningDetails(*profile));
    }
}

}  // namespace

void reportArchive(FileTree& archive, const std::string& name, std::time_t now,
                   std::vector<SignatureReport>& reports) {
    const CryptoLibrary* crypto = CryptoLibrary::get();
    if (!archive.problem().empty() || !crypto) {
        reports.push_back(
            {name, "", std::nullopt, crypto ? archive.problem() : CryptoLibrary::problem()});
        return;
    }
    bool found = false;
    for (const auto& [path, entry] : archive.entries()) {
        // The search for a slash starts after "Payload/", so "Payload/A.app" matches while
        // "Payload/A.app/PlugIns/B.app" does not: inner bundles are left to the outer one's
        // verification.
        const bool application = path.starts_with(kPayload) && path.ends_with(".app") &&
                                 path.find('/', kPayload.size()) == std::string::npos &&
                                 entry.kind == TreeEntry::Kind::Folder;
        if (!application) continue;
        found = true;
        std::vector<SignatureReport> bundle;
        reportBundle(archive, path + "/", name + "/" + path, bundle);
        // The main executable's reports come first, named after the bundle itself.
        std::size_t mainReports = 0;
        while (mainReports < bundle.size() && bundle[mainReports].file == name + "/" + path)
            ++mainReports;
        std::vector<SignatureReport> main(std::make_move_iterator(bundle.begin()),
                                          std::make_move_iterator(bundle.begin() + mainReports));
        checkProfile(archive, path + "/", now, main, *crypto);
        std::move(main.begin(), main.end(), std::back_inserter(reports));
        // Starts at mainReports because the entries before it have been moved from.
        std::move(bundle.begin() + mainReports, bundle.end(), std::back_inserter(reports));
    }
    if (!found) reports.push_back({name, "", std::nullopt, "it holds no Payload/NAME.app"});
}

}  // namespace tarnwick
