#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value.hpp"

namespace tarnwick {

// The application's shipped resources: found beside the installed program, in the build tree,
// or in the source tree.
class Bundle {
  public:
    Bundle();
    static Bundle& main();

    std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                         std::string_view type) const;
    // A resource read as a dictionary; none when it is missing, unreadable or not a dictionary.
    // It stays valid until the resource directories change.
    const Value* dictionaryForResource(std::string_view name, std::string_view type) const;
    // The information dictionary (Info.plist); empty when it cannot be read.
    const Value& infoDictionary();
    std::optional<std::string> objectForInfoDictionaryKey(std::string_view key);

    // What is wrong with the shipped resources, or none: one that is missing, or of the design's
    // own, one that does not parse. The Linux host's own resources (its kit catalogue, its file
    // list, its ports) are parsed when a fact first needs them, never before the first frame:
    // problemWithResource says then what is wrong with one.
    std::optional<std::string> problemWithResources() const;
    std::optional<std::string> problemWithResource(std::string_view name,
                                                   std::string_view type) const;
    // The resources parsed so far, by file name, in the order they were: what start-up read.
    const std::vector<std::string>& parsedResources() const { return parsedNames_; }

    void setResourceDirectories(std::vector<std::filesystem::path> directories);

  private:
    std::vector<std::filesystem::path> directories_;
    std::optional<Value> info_;
    // Each resource parsed, by path: its dictionary, or what is wrong with it.
    struct Parsed {
        std::optional<Value> dictionary;
        std::string problem;
    };
    const Parsed& parsed(const std::filesystem::path& path) const;
    // The binary form made of a property list at build time (NAME.bplist), where there is one
    // no older than the XML.
    std::optional<std::filesystem::path> compiledForm(const std::filesystem::path& path) const;
    mutable std::map<std::string, Parsed> parsed_;
    mutable std::vector<std::string> parsedNames_;
};

inline constexpr std::string_view kCFBundleVersionKey = "CFBundleVersion";

}  // namespace tarnwick
