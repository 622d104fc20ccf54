#include "foundation/bundle.hpp"

#include <unistd.h>

#include <system_error>

#include "foundation/process_wide.hpp"
#include "foundation/property_list.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

fs::path executableDirectory() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

}  // namespace

Bundle::Bundle() {
    // An installed program uses its own resources only, never a build or source tree that
    // happens to be on the machine; a program run from the build tree uses the build's
    // generated resources and the source tree's.
    const fs::path exe = executableDirectory();
    std::error_code error;
    const fs::path installed = exe.parent_path() / "share" / "tarnwick" / "resources";
    if (!exe.empty() && fs::is_directory(installed, error)) {
        directories_.push_back(installed);
        return;
    }
    if (!exe.empty()) directories_.push_back(exe / "resources");
    directories_.emplace_back(TARNWICK_BUILD_RESOURCE_DIR);
    directories_.emplace_back(TARNWICK_SOURCE_RESOURCE_DIR);
}

std::optional<std::string> Bundle::problemWithResources() const {
    static const std::pair<const char*, const char*> kDictionaries[] = {
        {"Info", "plist"},
        {"JailBreaks", "plist"},
        {"FileList", "plist"},
        {"LinuxKits", "plist"},
        {"LinuxFileList", "plist"},
        {"identifiers", "plist"},
        {"LinuxBackdoorPorts", "plist"},
        {"Main", "storyboard"},
    };
    for (const auto& [name, type] : kDictionaries) {
        const std::string file = std::string(name) + "." + type;
        const auto path = pathForResource(name, type);
        if (!path) return "missing resource " + file;
        try {
            Value parsed = readPropertyListFile(*path);
            if (!parsed.asDictionary())
                return "resource " + path->string() + " is not a dictionary";
            // Kept: the program reads the same resources again as it starts.
            parsed_[path->string()] = std::move(parsed);
        } catch (const PropertyListError& e) {
            return "broken resource " + path->string() + ": " + e.what();
        }
    }
    if (!pathForResource("Vexmoor", "ppm")) return "missing resource Vexmoor.ppm";
    return std::nullopt;
}

Bundle& Bundle::main() {
    return processWide<Bundle>();
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name,
                                                std::string_view type) const {
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    std::string file(name);
    if (!type.empty()) file.append(".").append(type);
    for (const fs::path& directory : directories_) {
        std::error_code error;
        const fs::path candidate = directory / file;
        if (fs::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

const Value* Bundle::dictionaryForResource(std::string_view name, std::string_view type) const {
    const auto path = pathForResource(name, type);
    if (!path) return nullptr;
    // Shipped resources do not change while the program runs: each is parsed once, and read in
    // place (the kit definitions alone are a thousand strings).
    auto cached = parsed_.find(path->string());
    if (cached == parsed_.end())
        cached = parsed_.emplace(path->string(), dictionaryWithContentsOfFile(*path)).first;
    return cached->second ? &*cached->second : nullptr;
}

const Value& Bundle::infoDictionary() {
    if (!info_) {
        const auto path = pathForResource("Info", "plist");
        info_ = path ? dictionaryWithContentsOfFile(*path) : std::nullopt;
        if (!info_) info_ = Value::dictionary();
    }
    return *info_;
}

std::optional<std::string> Bundle::objectForInfoDictionaryKey(std::string_view key) {
    const Value* value = infoDictionary().find(key);
    if (value && value->asString()) return *value->asString();
    return std::nullopt;
}

void Bundle::setResourceDirectories(std::vector<fs::path> directories) {
    directories_ = std::move(directories);
    info_.reset();
    parsed_.clear();
}

}  // namespace tarnwick
