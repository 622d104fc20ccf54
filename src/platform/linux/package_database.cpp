#include "platform/linux/package_database.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>
#include <system_error>

#include "foundation/bounded_file.hpp"
#include "platform/linux/integrity_parsers.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// A Debian host lists a few hundred thousand files in a few thousand packages (this machine: 140
// thousand in 8 MiB); the bounds leave room for the largest desktops and stop a database that
// is not what it claims from costing more.
constexpr std::size_t kListFileLimit = 16u << 20;
constexpr std::size_t kAllListsLimit = 256u << 20;
constexpr std::size_t kPackageLimit = 100000;
constexpr std::size_t kDigestFileLimit = 16u << 20;

// The index keeps 64 bits of each path; two of a few hundred thousand paths share them with a
// chance of about one in a hundred million, and a shared hash only adds a package whose digest
// is then asked for the path.
std::uint64_t pathHash(std::string_view path) {
    return std::hash<std::string_view>{}(path);
}

// Nothing is ever asked about documentation, headers, sources, images, translations or scripts:
// programs and libraries run, and those are what the index keeps. Most listed files (about two
// in three on this machine) are of the other kinds.
bool neverRuns(std::string_view path) {
    static constexpr std::string_view kKinds[] = {
        "gz",  "h",   "hpp",   "hh",  "c",    "cc",   "cpp",     "py",  "pyc",  "pyi",
        "pm",  "pl",  "pod",   "rb",  "js",   "ts",   "map",     "css", "html", "htm",
        "md",  "rst", "txt",   "xml", "json", "yaml", "yml",     "png", "svg",  "svgz",
        "xpm", "jpg", "gif",   "ico", "ttf",  "otf",  "mo",      "qm",  "el",   "elc",
        "vim", "tcl", "cmake", "pc",  "a",    "o",    "desktop", "page"};
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    const std::string_view kind = path.substr(dot + 1);
    return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds);
}

// "coreutils.list" is coreutils, "libc6:amd64.list" is libc6:amd64.
std::optional<std::string> packageOfListFile(const fs::path& file) {
    if (file.extension() != ".list") return std::nullopt;
    const std::string stem = file.stem().string();
    if (stem.empty() || stem.find('/') != std::string::npos) return std::nullopt;
    return stem;
}

}  // namespace

DebianPackageDatabase::DebianPackageDatabase(fs::path dpkgFolder)
    : info_(std::move(dpkgFolder) / "info") {}

bool DebianPackageDatabase::available() {
    // Asked for every path looked up: the folder is looked for once per run.
    if (!available_) {
        std::error_code error;
        available_ = fs::is_directory(info_, error);
    }
    return *available_;
}

void DebianPackageDatabase::buildIndex() {
    indexed_ = true;
    std::error_code error;
    std::size_t bytesRead = 0;
    for (fs::directory_iterator it(info_, error), end; !error && it != end; it.increment(error)) {
        const auto package = packageOfListFile(it->path());
        if (!package || packages_.size() >= kPackageLimit || bytesRead >= kAllListsLimit) continue;
        const auto text = readBoundedFileOrNothing(it->path(), kListFileLimit);
        if (!text) continue;
        bytesRead += text->size();
        const auto number = static_cast<std::uint32_t>(packages_.size());
        packages_.push_back(*package);
        for (const std::string_view path : linux_text::listedPaths(*text)) {
            if (!neverRuns(path)) index_.emplace_back(pathHash(path), number);
        }
    }
    std::sort(index_.begin(), index_.end());
}

std::vector<std::string> DebianPackageDatabase::packagesOf(const std::string& path) {
    if (!indexed_) buildIndex();
    std::vector<std::string> found;
    const std::uint64_t hash = pathHash(path);
    auto it = std::lower_bound(index_.begin(), index_.end(), std::make_pair(hash, 0u));
    for (; it != index_.end() && it->first == hash; ++it)
        found.push_back(packages_[it->second]);
    return found;
}

std::optional<std::string> DebianPackageDatabase::recordedDigest(const std::string& package,
                                                                 const std::string& path) {
    const auto key = std::make_pair(package, path);
    if (const auto known = digests_.find(key); known != digests_.end()) return known->second;
    const auto text = readBoundedFileOrNothing(info_ / (package + ".md5sums"), kDigestFileLimit);
    return digests_[key] = text ? linux_text::recordedDigest(*text, path) : std::nullopt;
}

void DebianPackageDatabase::forEachRecordedFile(
    const std::function<void(const RecordedFile&)>& visit, const NotRead& notRead) {
    // A diverted path holds the diverting package's file; the others' stands at the new name.
    const std::string diversionText =
        readBoundedFileOrNothing(info_.parent_path() / "diversions", kListFileLimit).value_or("");
    std::map<std::string, std::pair<std::string, std::string>, std::less<>> diverted;
    for (const auto& d : linux_text::diversions(diversionText))
        diverted[std::string(d.from)] = {std::string(d.to), std::string(d.package)};
    // In the order of the package names, so that every run names its findings alike.
    std::vector<fs::path> digestFiles;
    std::error_code error;
    for (fs::directory_iterator it(info_, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".md5sums") digestFiles.push_back(it->path());
    }
    std::sort(digestFiles.begin(), digestFiles.end());
    std::size_t bytesRead = 0;
    for (std::size_t i = 0; i < digestFiles.size(); ++i) {
        const fs::path& file = digestFiles[i];
        const std::string package = file.stem().string();
        if (i >= kPackageLimit || bytesRead >= kAllListsLimit) {
            notRead(package, file.string(),
                    i >= kPackageLimit
                        ? "past " + std::to_string(kPackageLimit) + " packages"
                        : "past " + sizeLimitText(kAllListsLimit) + " of digest lists read in all");
            continue;
        }
        auto [text, reason] = readHostFile(file, kDigestFileLimit);
        if (!text) {
            if (!reason.empty()) notRead(package, file.string(), reason);
            continue;
        }
        bytesRead += text->size();
        // The paths are views into the text: it outlives them.
        const std::string conffileText =
            readBoundedFileOrNothing(info_ / (package + ".conffiles"), kListFileLimit).value_or("");
        const auto conffiles = linux_text::conffilePaths(conffileText);
        // The architecture qualifier ("libc6:amd64") is not part of a diverting package's name.
        const std::string bareName = package.substr(0, package.find(':'));
        for (auto& [digest, path] : linux_text::recordedDigests(*text)) {
            if (std::find(conffiles.begin(), conffiles.end(), path) != conffiles.end()) continue;
            const auto diversion = diverted.find(path);
            if (diversion != diverted.end() && diversion->second.second != bareName)
                path = diversion->second.first;
            visit(RecordedFile{package, path, digest});
        }
    }
}

}  // namespace tarnwick
