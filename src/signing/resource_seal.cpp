/*
 * Turns the property list that seals a bundle's resources into rules and items, then checks the
 * files under a root folder against them. readResourceSeal builds the seal or refuses it;
 * resourceSealProblems then runs a SealChecker in three passes, over nested code, over the files
 * present and over the sealed files that are missing. The first pass fills a set of nested code
 * paths that the second needs, so their order matters. The passes share one list of problems,
 * which starts with the rules RuleMatcher could not use.
 */
#include "signing/resource_seal.hpp"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

#include "foundation/format.hpp"
#include "signing/verification_budget.hpp"

namespace tarnwick {
namespace {

// Real seals carry a dozen rules of a few dozen characters; the bounds keep the matching work
// of a hostile one small.
constexpr std::size_t kMaxRules = 256;
constexpr std::size_t kMaxPatternLength = 1024;
// What the compiled rules may take; a dozen real rules need a few hundred kilobytes.
constexpr std::int64_t kMatcherMemory = 16 << 20;
// A bundle changed wholesale would name every file: the first few say where, the rest are counted.
constexpr std::size_t kProblemsNamed = 20;
constexpr std::size_t kPieceSize = 256 * 1024;
constexpr const char* kSealFolder = "_CodeSignature/";

bool flag(const Value& rule, std::string_view key) {
    const Value* value = rule.find(key);
    return value && value->asBoolean() && *value->asBoolean();
}

// A bare true gives the pattern with the defaults of SealRule. A bare false, or a value that is
// neither a boolean nor a dictionary, gives no rule, and readResourceSeal then leaves the pattern
// out without failing.
std::optional<SealRule> ruleOf(const std::string& pattern, const Value& value) {
    SealRule rule{pattern};
    if (value.asBoolean()) return *value.asBoolean() ? std::optional(rule) : std::nullopt;
    if (!value.asDictionary()) return std::nullopt;
    rule.omit = flag(value, "omit");
    rule.optional = flag(value, "optional");
    rule.nested = flag(value, "nested");
    if (const Value* weight = value.find("weight")) weight->numberValue(rule.weight);
    return rule;
}

Value::Bytes bytesAt(const Value& item, std::string_view key) {
    const Value* value = item.find(key);
    return value && value->asData() ? *value->asData() : Value::Bytes();
}

// In the first version a bare data value is a SHA-1 hash; an entry of the second has to be a
// dictionary.
std::optional<SealedItem> itemOf(const Value& value, bool secondVersion) {
    SealedItem item;
    if (!secondVersion && value.asData()) {
        item.sha1 = *value.asData();
        return item;
    }
    if (!value.asDictionary()) return std::nullopt;
    item.sha1 = bytesAt(value, "hash");
    item.sha256 = bytesAt(value, "hash2");
    item.codeDirectoryHash = bytesAt(value, "cdhash");
    item.optional = flag(value, "optional");
    if (const Value* link = value.find("symlink"); link && link->asString())
        item.symlink = *link->asString();
    if (item.sha1.empty() && item.sha256.empty() && item.codeDirectoryHash.empty() &&
        !item.symlink) {
        return std::nullopt;
    }
    return item;
}

// The rules, compiled once into one set that each path is matched against once. RE2 runs in
// time linear in the path and in bounded memory, and refuses what would not (back-references,
// huge repetitions): a rule it refuses matches nothing and is named as a problem.
class RuleMatcher {
  public:
    // The set is unanchored, so a pattern may match anywhere in a path unless it carries its own
    // anchors.
    explicit RuleMatcher(const std::vector<SealRule>& rules)
        : rules_(rules), set_(options(), RE2::UNANCHORED) {
        for (std::size_t i = 0; i < rules.size(); ++i) {
            std::string error;
            const int added = set_.Add(rules[i].pattern, &error);
            if (added < 0) {
                problems_.push_back(
                    format("the seal's rule \"%@\" cannot be used: %@", rules[i].pattern, error));
            } else {
                // Add numbers only the patterns it accepts, from 0 up. If the second of three
                // rules is refused, ruleOf_ becomes {0, 2}, and match 1 leads to rule 2.
                ruleOf_.push_back(i);
            }
        }
        usable_ = !ruleOf_.empty() && set_.Compile();
        if (!ruleOf_.empty() && !usable_)
            problems_.push_back("the seal's rules need more memory than they may have");
    }

    // What kept a rule from being used.
    const std::vector<std::string>& problems() const { return problems_; }
    // Whether matching some path needed more memory than the rules may have.
    bool outOfMemory() const { return outOfMemory_; }

    // The weightiest rule the path matches (the first of equal weight), or none.
    const SealRule* ruleFor(const std::string& path) const {
        if (!usable_) return nullptr;
        std::vector<int> matched;
        RE2::Set::ErrorInfo error{};
        if (!set_.Match(path, &matched, &error)) {
            // Match returns false both when nothing matches and when it fails; the error kind
            // tells them apart. The flag stays set, so checkPresent reports it once for all paths.
            outOfMemory_ = outOfMemory_ || error.kind == RE2::Set::kOutOfMemory;
            return nullptr;
        }
        // RE2 promises no order. Sorted, the indices follow the rules, and the strict comparison
        // below keeps the first of equals: weights 1, 20, 20 give the second rule.
        std::sort(matched.begin(), matched.end());
        const SealRule* best = nullptr;
        for (const int index : matched) {
            const SealRule& rule = rules_[ruleOf_[static_cast<std::size_t>(index)]];
            if (!best || rule.weight > best->weight) best = &rule;
        }
        return best;
    }

  private:
    static RE2::Options options() {
        RE2::Options options;
        // Byte for byte, any byte matching ".", as the extended expressions of the C library
        // match a path in the C locale.
        options.set_encoding(RE2::Options::EncodingLatin1);
        options.set_dot_nl(true);
        options.set_log_errors(false);
        options.set_max_mem(kMatcherMemory);
        return options;
    }

    // Not a copy, and ruleFor returns pointers into it: the rules must outlive the matcher and
    // stay unchanged.
    const std::vector<SealRule>& rules_;
    RE2::Set set_;
    std::vector<std::size_t> ruleOf_;  // the rule each pattern of the set came from
    bool usable_ = false;
    mutable bool outOfMemory_ = false;
    std::vector<std::string> problems_;
};

std::string upperHex(const Value::Bytes& bytes, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < std::min(bytes.size(), limit); ++i)
        text += format("%02X", bytes[i]);
    return text;
}

// Whether the file's bytes hash to the sealed value; none when they cannot be read.
std::optional<bool> contentMatches(FileTree& tree, const std::string& path,
                                   const Value::Bytes& expected, const EVP_MD* digest,
                                   const CryptoLibrary& crypto, std::string& problem) {
    const auto source = tree.open(path, problem);
    EVP_MD_CTX* context = crypto.EVP_MD_CTX_new();
    if (!source || !context || !crypto.EVP_DigestInit_ex(context, digest, nullptr)) {
        crypto.EVP_MD_CTX_free(context);
        return std::nullopt;
    }
    std::vector<std::uint8_t> piece(kPieceSize);
    bool read = true;
    // A file of 600 KiB is read as 256, 256 and 88 KiB. An empty file skips the loop and is hashed
    // as no bytes.
    for (std::uint64_t done = 0; read && done < source->size();) {
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, source->size() - done));
        const std::span<std::uint8_t> into(piece.data(), length);
        read = source->readInto(done, into) &&
               crypto.EVP_DigestUpdate(context, into.data(), into.size());
        done += length;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    read = read && crypto.EVP_DigestFinal_ex(context, out.data(), &length);
    crypto.EVP_MD_CTX_free(context);
    if (!read) return std::nullopt;
    // The length is compared first, so a sealed value longer than the digest neither matches nor
    // is compared past the end of out.
    return length == expected.size() && std::equal(expected.begin(), expected.end(), out.begin());
}

// Whether a link's target, read from the folder the link lies in, stays under the root.
bool staysInside(const std::string& link, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    // Worked out from the text alone, without touching files: link "a/b" with target "../c" gives
    // "c" and stays inside, while "../../c" gives "../c" and does not.
    const std::filesystem::path folder = std::filesystem::path(link).parent_path();
    const std::string resolved = (folder / target).lexically_normal().generic_string();
    return !resolved.empty() && resolved != ".." && !resolved.starts_with("../");
}

class SealChecker {
  public:
    SealChecker(FileTree& tree, const std::string& root, const ResourceSeal& seal,
                const CryptoLibrary& crypto)
        : tree_(tree), root_(root), seal_(seal), crypto_(crypto), matcher_(seal.rules) {
        problems_ = matcher_.problems();
    }

    void checkNested(const NestedCodeCheck& nested, std::set<std::string>& skipped);
    void checkPresent(const std::vector<std::string>& unsealed,
                      const std::set<std::string>& skipped);
    void checkMissing();
    // Moves the list out, so it is to be called once, after the passes. Of 25 problems, 20 are
    // named and the last line counts 5 more.
    std::vector<std::string> problems() {
        if (problems_.size() > kProblemsNamed) {
            const std::size_t more = problems_.size() - kProblemsNamed;
            problems_.resize(kProblemsNamed);
            problems_.push_back(format("%zu more problems with the sealed resources", more));
        }
        return std::move(problems_);
    }

  private:
    void checkItem(const std::string& path, const TreeEntry& entry, const SealedItem& item);

    FileTree& tree_;
    const std::string& root_;
    const ResourceSeal& seal_;
    const CryptoLibrary& crypto_;
    RuleMatcher matcher_;
    std::vector<std::string> problems_;
};

// Nested code is sealed by the hash of its code directory, not of its bytes. The callback's hashes
// are compared as text, so they must be upper-case hexadecimal of 20 bytes, and one match is
// enough.
void SealChecker::checkNested(const NestedCodeCheck& nested, std::set<std::string>& skipped) {
    for (const auto& [path, item] : seal_.items) {
        if (item.codeDirectoryHash.empty()) continue;
        const TreeEntry* entry = tree_.find(root_ + path);
        if (!entry) continue;  // named as missing with the others
        // Entered before the hash is compared, so changed nested code gives one problem rather
        // than one for each file within it.
        skipped.insert(path);
        if (entry->kind == TreeEntry::Kind::Link) continue;  // checked as a link
        const std::vector<std::string> hashes = nested(root_ + path);
        const std::string sealed = upperHex(item.codeDirectoryHash, 20);
        if (std::find(hashes.begin(), hashes.end(), sealed) == hashes.end())
            problems_.push_back("nested code " + path + " is not the code that was sealed");
    }
}

// Whether the path is nested code or lies inside it: each folder it lies in is looked up, so
// the cost does not grow with the number of pieces of nested code.
bool insideNestedCode(const std::string& path, const std::set<std::string>& nested) {
    if (nested.contains(path)) return true;
    // "Lib/A/x" is looked up itself, then "Lib", then "Lib/A". Cutting at slashes keeps "Lib/AB"
    // from counting as inside "Lib/A".
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (nested.contains(path.substr(0, slash))) return true;
    }
    return false;
}

void SealChecker::checkPresent(const std::vector<std::string>& unsealed,
                               const std::set<std::string>& skipped) {
    // Entries are sorted by path, so those under the root form one run, from lower_bound to the
    // first that lacks the prefix. The root is joined to paths without a separator, so it has to
    // end in a slash or be empty.
    for (auto it = tree_.entries().lower_bound(root_); it != tree_.entries().end(); ++it) {
        const auto& [full, entry] = *it;
        if (!full.starts_with(root_)) break;
        const std::string path = full.substr(root_.size());
        if (path.empty() || entry.kind == TreeEntry::Kind::Folder || path.starts_with(kSealFolder))
            continue;
        if (std::find(unsealed.begin(), unsealed.end(), path) != unsealed.end()) continue;
        const bool nestedCode = insideNestedCode(path, skipped);
        // Stands before the skip for nested code, so links inside it are tested too, against this
        // bundle's root.
        if (entry.kind == TreeEntry::Kind::Link && !staysInside(path, entry.linkTarget))
            problems_.push_back("symbolic link " + path + " leads out of the bundle");
        // Files of nested code are left to checkNested; links go on, to be compared if the seal
        // lists them.
        if (nestedCode && entry.kind != TreeEntry::Kind::Link) continue;
        const SealRule* rule = matcher_.ruleFor(path);
        if (!rule || rule->omit) continue;
        const auto sealed = seal_.items.find(path);
        if (sealed == seal_.items.end()) {
            if (!nestedCode) problems_.push_back("resource " + path + " was added after signing");
        } else {
            checkItem(full, entry, sealed->second);
        }
    }
    if (matcher_.outOfMemory())
        problems_.push_back(
            "the seal's rules needed more memory than they may have for some files");
}

void SealChecker::checkItem(const std::string& full, const TreeEntry& entry,
                            const SealedItem& item) {
    const std::string path = full.substr(root_.size());
    // A link on either side ends here: a file where a link was sealed, or the reverse, is a
    // mismatch, and no content is hashed for either.
    if (item.symlink || entry.kind == TreeEntry::Kind::Link) {
        if (entry.kind != TreeEntry::Kind::Link || !item.symlink ||
            entry.linkTarget != *item.symlink) {
            problems_.push_back(
                format("symbolic link %@ leads to \"%@\", sealed as \"%@\"", path,
                       entry.kind == TreeEntry::Kind::Link ? entry.linkTarget : "(not a link)",
                       item.symlink.value_or("(not a link)")));
        }
        return;
    }
    if (!item.codeDirectoryHash.empty()) return;  // nested code, checked as such
    const VerificationPlace place(full);
    // Asked before a byte is read; a file the budget does not cover is reported, not passed over.
    if (!spendVerification(entry.size)) {
        problems_.push_back("resource " + path + " " + budgetReachedProblem());
        return;
    }
    // SHA-256 is preferred; SHA-1 serves only when the entry has no other. itemOf refuses entries
    // with nothing to compare, and links and nested code have returned above, so one of the two is
    // set.
    const bool second = !item.sha256.empty();
    std::string problem;
    const auto matches =
        contentMatches(tree_, full, second ? item.sha256 : item.sha1,
                       second ? crypto_.EVP_sha256() : crypto_.EVP_sha1(), crypto_, problem);
    if (!matches) {
        // A file swapped for a link says so; any other failure is that it cannot be read.
        problems_.push_back("resource " + path + " " +
                            (problem == kReplacedByLink ? problem : "cannot be read"));
    } else if (!*matches) {
        problems_.push_back("resource " + path + " was changed after signing");
    }
}

// The item's own optional mark decides. Nested code that checkNested found absent is named here as
// well.
void SealChecker::checkMissing() {
    for (const auto& [path, item] : seal_.items) {
        if (!item.optional && !tree_.find(root_ + path))
            problems_.push_back("resource " + path + " is missing");
    }
}

}  // namespace

std::optional<ResourceSeal> readResourceSeal(const Value& plist, std::string& problem) {
    // One key picks both tables, so the versions are never mixed: with "files2" but no "rules2"
    // the seal is refused, even if "rules" is there.
    const bool secondVersion = plist.find("files2") != nullptr;
    const Value* files = plist.find(secondVersion ? "files2" : "files");
    const Value* rules = plist.find(secondVersion ? "rules2" : "rules");
    if (!files || !files->asDictionary() || !rules || !rules->asDictionary()) {
        problem = "the resource seal holds no table of files and rules";
        return std::nullopt;
    }
    if (rules->asDictionary()->size() > kMaxRules) {
        problem = format("the resource seal holds more than %zu rules", kMaxRules);
        return std::nullopt;
    }
    ResourceSeal seal;
    for (const auto& [pattern, value] : *rules->asDictionary()) {
        if (pattern.size() > kMaxPatternLength) {
            problem = format("a rule of the resource seal is longer than %zu characters",
                             kMaxPatternLength);
            return std::nullopt;
        }
        if (auto rule = ruleOf(pattern, value)) seal.rules.push_back(std::move(*rule));
    }
    for (const auto& [path, value] : *files->asDictionary()) {
        auto item = itemOf(value, secondVersion);
        // One unreadable entry refuses the whole seal; left out, its file could be reported as
        // added. The path is tested here because the checks join it to the root as it is.
        if (!item || !isConfinedPath(path)) {
            problem = "the resource seal's entry for " + path + " cannot be read";
            return std::nullopt;
        }
        seal.items.emplace(path, std::move(*item));
    }
    return seal;
}

// The paths in unsealed are relative to the root and consulted by checkPresent alone: a sealed
// item named there still has to exist unless it is optional. An empty result means no problem was
// found.
std::vector<std::string> resourceSealProblems(FileTree& tree, const std::string& root,
                                              const ResourceSeal& seal,
                                              const std::vector<std::string>& unsealed,
                                              const NestedCodeCheck& nested,
                                              const CryptoLibrary& crypto) {
    SealChecker checker(tree, root, seal, crypto);
    std::set<std::string> skipped;
    checker.checkNested(nested, skipped);
    checker.checkPresent(unsealed, skipped);
    checker.checkMissing();
    return checker.problems();
}

}  // namespace tarnwick
