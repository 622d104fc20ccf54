// The live host's trust store: the certificates OpenSSL's folder and the bundle are built from
// (/etc/ssl/certs, whose names update-ca-certificates links to their files), and those an
// administrator added for the next update (/usr/local/share/ca-certificates).

#include <algorithm>

#include "platform/linux/linux_device.hpp"
#include "platform/linux/startup_files.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

namespace {

// The file a chain of links leads to, each link read once (a store's names are one or two links
// from their file; realpath would look at every folder on the way), or empty past 40 links.
fs::path linkedFile(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return path.lexically_normal();
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return {};
}

}  // namespace

std::optional<std::vector<TrustedCertificate>> LinuxDevice::trustedCertificates() {
    // Without dpkg's database nothing says which certificates a package installed.
    if (!packageDatabase().available()) return std::nullopt;
    std::vector<TrustedCertificate> certificates;
    StartupFiles files(servedMounts(), [&](const std::string& shownAs, std::string reason) {
        certificates.push_back({shownAs, {}, std::move(reason)});
    });
    // Each file once however many names lead to it (the hash links beside each NAME.pem); the
    // links were checked not to lead onto a served mount before this follows them.
    const auto add = [&](const std::string&, const fs::path& onDisk, const std::string& shownAs) {
        const fs::path target = linkedFile(onDisk);
        std::string named = target.empty() ? shownAs : target.string();
        // Shown by the host's own names, not the test root's.
        if (roots_.files != "/" && named.starts_with(roots_.files.string()))
            named = "/" + fs::path(named).lexically_relative(roots_.files).string();
        certificates.push_back({shownAs, std::move(named), {}});
    };
    // update-ca-certificates takes the .crt files of this folder and of its folders.
    const auto local = [&](const std::string&, const fs::path& onDisk, const std::string& shownAs) {
        if (shownAs.ends_with(".crt")) add({}, onDisk, shownAs);
    };
    files.eachFile(onHost("/usr/local/share/ca-certificates"), "/usr/local/share/ca-certificates",
                   local,
                   [&](const std::string&, const fs::path& onDisk, const std::string& shownAs) {
                       files.eachFile(onDisk, shownAs, local);
                   });
    // After the added files, so that a store name linking to one of them is known by the file.
    files.eachFile(configPath("/etc/ssl/certs"), "/etc/ssl/certs", add);
    std::sort(
        certificates.begin(), certificates.end(),
        [](const TrustedCertificate& a, const TrustedCertificate& b) { return a.path < b.path; });
    return certificates;
}

}  // namespace tarnwick
