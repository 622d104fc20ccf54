/*
 * Verifies a bundle by collecting what its seal, property list and nested code show, then
 * attaching the result to the reports of its main executable. The two verify methods call each
 * other: the seal check receives a callback into verifyCode, which returns to verifyBundle when
 * the code is a folder, one level deeper. The seal is checked before the executable is read,
 * because the callback given to reportMachO adds the seal's problems to what it returns. Code
 * directory hashes travel back up to the seal check that asked for them, while nested reports wait
 * until those of the main executable are appended.
 */
#include "signing/bundle_signature.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>

#include "foundation/crypto_library.hpp"
#include "foundation/format.hpp"
#include "foundation/property_list.hpp"
#include "signing/code_hashes.hpp"
#include "signing/resource_seal.hpp"

namespace tarnwick {
namespace {

// Special slots count from 1; specialSlotHash refuses slot 0.
constexpr std::uint32_t kInfoPlistSlot = 1;
constexpr std::uint32_t kResourcesSlot = 3;
// A resource seal lists every file of the bundle: tens of thousands in the largest applications.
constexpr std::uint64_t kMaxSealBytes = 32u << 20;
// Applies separately to unsealed root entries, where the rest is counted, and to symbolic links,
// where the list ends in "...".
constexpr std::size_t kLinksListed = 100;

// A folder or a link at the path does not count, even if the link leads to a file.
bool isFile(const FileTree& tree, const std::string& path) {
    const TreeEntry* entry = tree.find(path);
    return entry && entry->kind == TreeEntry::Kind::File;
}

// The problems with a file the signature binds through a special slot, in every directory.
std::vector<std::string> boundFileProblems(BlobView superBlob, std::uint32_t slot,
                                           const std::optional<std::string>& bytes,
                                           const std::string& what, const CryptoLibrary& crypto) {
    std::vector<std::string> problems;
    // A signature can hold several code directories that fail in the same way, so each message is
    // kept once.
    const auto note = [&](std::string problem) {
        if (std::find(problems.begin(), problems.end(), problem) == problems.end())
            problems.push_back(std::move(problem));
    };
    for (const BlobView directory : codeDirectories(superBlob)) {
        const auto slotHash = specialSlotHash(directory, slot, crypto);
        // With no slot, or one that is all zeros, the directory binds nothing. That is a problem
        // only if the file exists.
        if (!slotHash || slotHash->empty) {
            if (bytes) note("the " + what + " is not bound to the signature");
            continue;
        }
        if (!bytes) {
            note("the signed " + what + " is missing");
            continue;
        }
        std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
        unsigned int length = 0;
        // A slot may hold a shortened digest, so only its own length is compared: a 20-byte slot
        // is checked against the first 20 bytes of a 32-byte digest. The length test comes first
        // to keep the comparison within the bytes the digest wrote.
        if (!crypto.EVP_Digest(bytes->data(), bytes->size(), out.data(), &length, slotHash->digest,
                               nullptr) ||
            length < slotHash->expected.size() ||
            !std::equal(slotHash->expected.begin(), slotHash->expected.end(), out.begin())) {
            note("the " + what + " was changed after signing");
        }
    }
    return problems;
}

// The code-directory hashes the reports of one piece of code found.
std::vector<std::string> directoryHashes(const std::vector<SignatureReport>& reports) {
    std::vector<std::string> hashes;
    for (const auto& report : reports) {
        const Value* directories =
            report.details ? report.details->find("Code Directories") : nullptr;
        // Code that could not be read or has no directories contributes no hash, so the result may
        // be empty.
        if (!directories || !directories->asArray()) continue;
        for (const Value& directory : *directories->asArray()) {
            if (const Value* hash = directory.find("Hash"); hash && hash->asString())
                hashes.push_back(*hash->asString());
        }
    }
    return hashes;
}

// A macOS bundle keeps everything in Contents/: whatever lies beside it at the root (a file, a
// folder, a link) is sealed by nothing. Past the listing limit the rest is counted.
std::vector<std::string> unsealedRootContent(const FileTree& tree, const std::string& folder) {
    std::vector<std::string> problems;
    std::size_t more = 0;
    // Entries are ordered by path, so those under the folder form one run that starts at
    // lower_bound and ends at the first path without the prefix.
    for (auto it = tree.entries().lower_bound(folder);
         it != tree.entries().end() && it->first.starts_with(folder); ++it) {
        const std::string name = it->first.substr(folder.size());
        // Only direct children count. "notes.txt" is reported, while "extra/a.txt" is skipped
        // because the entry for "extra" stands for everything in it.
        if (name.empty() || name == "Contents" || name.find('/') != std::string::npos) continue;
        if (problems.size() < kLinksListed) {
            problems.push_back("unsealed content in the bundle root: " + name);
        } else {
            // With 103 stray entries, 100 are named and the last line says "3 more entries".
            ++more;
        }
    }
    if (more > 0)
        problems.push_back(format("unsealed content in the bundle root: %zu more entries", more));
    return problems;
}

// One verifier serves a whole walk, from the outer bundle down, so that all levels share the
// record of verified code. It keeps references only: the tree and the library must outlive it.
class BundleVerifier {
  public:
    BundleVerifier(FileTree& tree, const CryptoLibrary& crypto) : tree_(tree), crypto_(crypto) {}

    // Reports the bundle at `folder` and its nested code; the main executable's directory hashes.
    std::vector<std::string> verifyBundle(const std::string& folder, const std::string& name,
                                          int depth, std::vector<SignatureReport>& reports);

  private:
    std::vector<std::string> verifyCode(const std::string& path, const std::string& name, int depth,
                                        std::vector<SignatureReport>& reports);
    Value links(const std::string& folder) const;

    FileTree& tree_;
    const CryptoLibrary& crypto_;
    // Code already verified, by path: a seal may name code that a nested seal names again, and
    // each is read once however the seals repeat it.
    std::map<std::string, std::vector<std::string>> verified_;
};

// Lists the links anywhere below the folder, nested code included, as "path -> target" with the
// path relative to the folder. Targets are shown as stored and not followed.
Value BundleVerifier::links(const std::string& folder) const {
    Value::Array listed;
    for (auto it = tree_.entries().lower_bound(folder);
         it != tree_.entries().end() && it->first.starts_with(folder); ++it) {
        if (it->second.kind != TreeEntry::Kind::Link) continue;
        // Tested after the kind, so "..." appears only when there is a 101st link; exactly 100 are
        // listed without it.
        if (listed.size() == kLinksListed) {
            listed.push_back(Value::string("..."));
            break;
        }
        listed.push_back(
            Value::string(it->first.substr(folder.size()) + " -> " + it->second.linkTarget));
    }
    return Value::array(std::move(listed));
}

// Without a layout or an executable there is nothing to attach findings to, so one report gives
// the reason and no hashes are returned. From there on, problems are gathered and the verification
// goes on, so that one bad part does not hide another.
std::vector<std::string> BundleVerifier::verifyBundle(const std::string& folder,
                                                      const std::string& name, int depth,
                                                      std::vector<SignatureReport>& reports) {
    const auto layout = bundleLayout(tree_, folder);
    if (!layout) {
        reports.push_back({name, "", std::nullopt, "not a bundle: it holds no Info.plist"});
        return {};
    }
    std::string problem;
    const auto executable = bundleExecutable(tree_, *layout, problem);
    if (!executable) {
        reports.push_back({name, "", std::nullopt, problem});
        return {};
    }
    const std::string sealPath = layout->contents + "_CodeSignature/CodeResources";
    const auto sealBytes = isFile(tree_, sealPath)
                               ? readTreeFile(tree_, sealPath, kMaxSealBytes, problem)
                               : std::nullopt;
    const auto infoBytes =
        readTreeFile(tree_, layout->infoPlist, kMaxEmbeddedPropertyListBytes, problem);

    std::vector<std::string> sealProblems;
    std::vector<SignatureReport> nested;
    if (!sealBytes) {
        // An absent seal and an unreadable one both leave sealBytes empty; whether the file exists
        // decides which of the two is reported.
        sealProblems.push_back(isFile(tree_, sealPath)
                                   ? "the resource seal " + problem
                                   : "the resources are not sealed: there is no " + sealPath);
    } else {
        std::optional<ResourceSeal> seal;
        // Parsing throws while readResourceSeal returns none with a reason. Both end with an empty
        // `seal` and the reason in `problem`, so the test below covers either.
        try {
            seal = readResourceSeal(parsePropertyList(*sealBytes), problem);
        } catch (const PropertyListError& e) {
            problem = std::string("the resource seal cannot be read: ") + e.what();
        }
        if (!seal) {
            sealProblems.push_back(problem);
        } else {
            // Nested code is named by its place in the bundle: with the folder "A.app/" and the
            // name "X", the path "A.app/Frameworks/F.framework" is reported as
            // "X/Frameworks/F.framework". Its reports go to `nested`, so they cannot slip in
            // before those of the main executable.
            const auto checkNested = [&](const std::string& path) {
                return verifyCode(path, name + "/" + path.substr(folder.size()), depth + 1, nested);
            };
            // Cutting the prefix is valid because each layout from bundleLayout places both the
            // executable and the property list under its contents folder.
            sealProblems = resourceSealProblems(tree_, layout->contents, *seal,
                                                {executable->substr(layout->contents.size()),
                                                 layout->infoPlist.substr(layout->contents.size())},
                                                checkNested, crypto_);
        }
    }
    // Only this layout has a root outside the sealed folder. In a flat bundle the two are the same
    // folder, so its root files are a matter for the seal.
    if (layout->contents == folder + "Contents/") {
        const auto root = unsealedRootContent(tree_, folder);
        sealProblems.insert(sealProblems.end(), root.begin(), root.end());
    }
    // Works on one super blob at a time: the slot checks depend on its directories, while the
    // seal's problems are the same for each and are copied in. sealProblems is captured by
    // reference and must be complete before reportMachO runs.
    const auto bound = [&](BlobView superBlob) {
        auto problems = boundFileProblems(superBlob, kInfoPlistSlot, infoBytes,
                                          "information property list", crypto_);
        const auto resources =
            boundFileProblems(superBlob, kResourcesSlot, sealBytes, "resource seal", crypto_);
        problems.insert(problems.end(), resources.begin(), resources.end());
        problems.insert(problems.end(), sealProblems.begin(), sealProblems.end());
        return problems;
    };
    auto source = tree_.open(*executable, problem);
    std::vector<SignatureReport> main;
    if (!source) {
        main.push_back({name, "", std::nullopt, "its main executable " + problem});
    } else {
        reportMachO(*source, name, true, main, bound);
    }
    for (auto& report : main) {
        if (!report.details) continue;
        report.details->set("Executable", Value::string(executable->substr(folder.size())));
        // Shows only the first problem as a summary; the full list reaches the report through
        // `bound`.
        report.details->set("Resources",
                            Value::string(sealProblems.empty() ? "valid" : sealProblems.front()));
        report.details->set("Symbolic Links", links(folder));
    }
    // Must come before the moves below, which empty the reports it reads.
    const auto hashes = directoryHashes(main);
    std::move(main.begin(), main.end(), std::back_inserter(reports));
    std::move(nested.begin(), nested.end(), std::back_inserter(reports));
    return hashes;
}

// Verifies one piece of nested code: a folder as a bundle, whatever else can be opened as a Mach-O
// file. The returned hashes are empty if it could not be verified.
std::vector<std::string> BundleVerifier::verifyCode(const std::string& path,
                                                    const std::string& name, int depth,
                                                    std::vector<SignatureReport>& reports) {
    // The outer bundle is level 0, so levels 1 to 8 are verified and level 9 is only reported. The
    // refusal is not recorded in verified_, so the same code can still be verified when named from
    // a shallower level.
    if (depth > kMaxBundleDepth) {
        reports.push_back(
            {name, "", std::nullopt,
             format("nested more than %d levels deep: not verified", kMaxBundleDepth)});
        return {};
    }
    // A second mention gets the hashes from the first and adds no further report.
    if (const auto done = verified_.find(path); done != verified_.end()) return done->second;
    const TreeEntry* entry = tree_.find(path);
    if (entry && entry->kind == TreeEntry::Kind::Folder) {
        // The slash is needed because the bundle functions append names straight to the folder and
        // match entries by it as a prefix.
        return verified_[path] = verifyBundle(path + "/", name, depth, reports);
    }
    std::string problem;
    auto source = tree_.open(path, problem);
    if (!source) {
        reports.push_back({name, "", std::nullopt, problem});
        return {};
    }
    std::vector<SignatureReport> own;
    // No callback is passed: a single file has no property list or resource seal beside it to
    // bind.
    reportMachO(*source, name, true, own);
    verified_[path] = directoryHashes(own);
    std::move(own.begin(), own.end(), std::back_inserter(reports));
    return verified_[path];
}

}  // namespace

// Tries the layouts from the most specific to the flat one, and the first whose Info.plist is a
// real file wins.
std::optional<BundleLayout> bundleLayout(const FileTree& tree, const std::string& folder) {
    if (isFile(tree, folder + "Contents/Info.plist")) {
        return BundleLayout{folder + "Contents/", folder + "Contents/Info.plist",
                            folder + "Contents/MacOS/"};
    }
    // A versioned framework: its current version is a link to a folder beside it, never
    // followed further.
    if (const TreeEntry* current = tree.find(folder + "Versions/Current");
        current && current->kind == TreeEntry::Kind::Link && isConfinedPath(current->linkTarget) &&
        current->linkTarget.find('/') == std::string::npos) {
        // For "F.framework/" with a link to "A" this gives "F.framework/Versions/A/", which serves
        // as both the contents and the executables folder.
        const std::string version = folder + "Versions/" + current->linkTarget + "/";
        if (isFile(tree, version + "Resources/Info.plist"))
            return BundleLayout{version, version + "Resources/Info.plist", version};
    }
    if (isFile(tree, folder + "Info.plist"))
        return BundleLayout{folder, folder + "Info.plist", folder};
    return std::nullopt;
}

// Each return without a path sets `problem` first, so the caller can report it as it stands.
std::optional<std::string> bundleExecutable(FileTree& tree, const BundleLayout& layout,
                                            std::string& problem) {
    std::string unreadable;
    const auto bytes =
        readTreeFile(tree, layout.infoPlist, kMaxEmbeddedPropertyListBytes, unreadable);
    if (!bytes) {
        problem = "its Info.plist " + unreadable;
        return std::nullopt;
    }
    std::optional<Value> info;
    try {
        info = parseEmbeddedPropertyList(*bytes);
    } catch (const PropertyListError& e) {
        problem = std::string("its Info.plist cannot be read: ") + e.what();
        return std::nullopt;
    }
    const Value* executable = info->find("CFBundleExecutable");
    if (!executable || !executable->asString()) {
        problem = "its Info.plist names no CFBundleExecutable";
        return std::nullopt;
    }
    const std::string& name = *executable->asString();
    // The name is about to be joined to a folder, so it must be a single path component; otherwise
    // the result could lie elsewhere in the tree or outside it.
    if (!isConfinedPath(name) || name.find('/') != std::string::npos) {
        problem = "its Info.plist names an executable outside the bundle: " + name;
        return std::nullopt;
    }
    if (!isFile(tree, layout.executables + name)) {
        problem = "its main executable " + layout.executables + name + " is missing";
        return std::nullopt;
    }
    return layout.executables + name;
}

// Needs both the crypto library and a readable tree. If either is lacking, one report says why and
// nothing is verified. Each call starts with an empty record of verified code.
void reportBundle(FileTree& tree, const std::string& folder, const std::string& name,
                  std::vector<SignatureReport>& reports) {
    const CryptoLibrary* crypto = CryptoLibrary::get();
    if (!crypto) {
        reports.push_back({name, "", std::nullopt, CryptoLibrary::problem()});
        return;
    }
    if (!tree.problem().empty()) {
        reports.push_back({name, "", std::nullopt, tree.problem()});
        return;
    }
    BundleVerifier(tree, *crypto).verifyBundle(folder, name, 0, reports);
}

}  // namespace tarnwick
