#pragma once

// A bundle's resource seal (_CodeSignature/CodeResources): the hash of every resource file, the
// target of every symbolic link and the code-directory hash of every piece of nested code, as
// they were when the bundle was signed, and the rules that say which files the seal covers.
// The second version of the tables (files2, rules2) is used when present, else the first.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/crypto_library.hpp"
#include "foundation/file_tree.hpp"
#include "foundation/value.hpp"

namespace tarnwick {

struct SealRule {
    std::string pattern;  // an extended regular expression over the path in the bundle
    bool omit = false;
    bool optional = false;
    bool nested = false;
    double weight = 1;
};

struct SealedItem {
    Value::Bytes sha1;    // "hash"
    Value::Bytes sha256;  // "hash2"
    std::optional<std::string> symlink;
    Value::Bytes codeDirectoryHash;  // nested code's "cdhash"
    bool optional = false;
};

struct ResourceSeal {
    std::vector<SealRule> rules;
    std::map<std::string, SealedItem> items;
};

// The seal a CodeResources property list describes, or nothing and why.
std::optional<ResourceSeal> readResourceSeal(const Value& plist, std::string& problem);

// Verifies nested code at a path of the tree: the upper-case hexadecimal hashes of its code
// directories (cut to 20 bytes), empty when it could not be read.
using NestedCodeCheck = std::function<std::vector<std::string>(const std::string& path)>;

// Checks the files under `root` (a folder of the tree, "" or ending in "/") against the seal, and
// names every problem: a resource changed, missing or added, a symbolic link retargeted or
// leading out of the bundle, nested code that is not the code sealed. `unsealed` are the paths
// under the root that the signature binds itself (the main executable, the information
// property list).
std::vector<std::string> resourceSealProblems(FileTree& tree, const std::string& root,
                                              const ResourceSeal& seal,
                                              const std::vector<std::string>& unsealed,
                                              const NestedCodeCheck& nested,
                                              const CryptoLibrary& crypto);

}  // namespace tarnwick
