#pragma once

// Verifies an application bundle, a folder on disk or one inside an archive: its main
// executable (named by the information property list) with the property list and the resource
// seal bound to its signature, every sealed resource file by file, and its nested code
// (frameworks, plug-ins, helpers) in turn, down to a bounded depth.

#include <optional>
#include <string>
#include <vector>

#include "foundation/file_tree.hpp"
#include "signing/signature_report.hpp"

namespace tarnwick {

// Nested code inside nested code: real bundles go three or four levels deep.
inline constexpr int kMaxBundleDepth = 8;

// Where a bundle keeps its parts, relative to the tree's root.
struct BundleLayout {
    std::string contents;     // the folder the seal describes: "Contents/", "Versions/A/" or ""
    std::string infoPlist;    // the information property list
    std::string executables;  // the folder of the main executable
};

// The layout of the bundle at `folder` ("" or ending in "/"): a macOS application (Contents/),
// a versioned framework (Versions/Current/), or a flat one (an iOS application, a framework).
std::optional<BundleLayout> bundleLayout(const FileTree& tree, const std::string& folder);

// The path of the main executable the information property list names, or none with the reason.
std::optional<std::string> bundleExecutable(FileTree& tree, const BundleLayout& layout,
                                            std::string& problem);

// Appends a report for each slice of the bundle's main executable, then for its nested code;
// `name` is how reports name the bundle. Every report of the main executable carries the
// bundle's own problems.
void reportBundle(FileTree& tree, const std::string& folder, const std::string& name,
                  std::vector<SignatureReport>& reports);

}  // namespace tarnwick
