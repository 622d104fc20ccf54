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

    // What is wrong with the shipped resources (one that is missing or does not parse), or none.
    std::optional<std::string> problemWithResources() const;

    void setResourceDirectories(std::vector<std::filesystem::path> directories);

  private:
    std::vector<std::filesystem::path> directories_;
    std::optional<Value> info_;
    mutable std::map<std::string, std::optional<Value>> parsed_;
};

inline constexpr std::string_view kCFBundleVersionKey = "CFBundleVersion";

}  // namespace tarnwick
