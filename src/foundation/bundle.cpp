/*
 * Finds the program's resources in an ordered list of directories and parses property lists on
 * first use. A lookup by name and type yields a path, and the path is the key under which the
 * parsed dictionary, or the reason it failed, is kept. The information dictionary is held apart
 * from that cache. Replacing the directories discards everything read so far, so references handed
 * out earlier end there.
 */
#include "foundation/bundle.hpp"

#include <unistd.h>

#include <system_error>

#include "foundation/process_wide.hpp"
#include "foundation/property_list.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

// Empty when the link cannot be read; the constructor then skips the locations derived from the
// executable.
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
    // For a program in /usr/bin this is /usr/share/tarnwick/resources.
    const fs::path installed = exe.parent_path() / "share" / "tarnwick" / "resources";
    if (!exe.empty() && fs::is_directory(installed, error)) {
        directories_.push_back(installed);
        return;
    }
    // The order of the list is the order of search, so a resource beside the executable hides one
    // of the same name in the later directories.
    if (!exe.empty()) directories_.push_back(exe / "resources");
    directories_.emplace_back(TARNWICK_BUILD_RESOURCE_DIR);
    directories_.emplace_back(TARNWICK_SOURCE_RESOURCE_DIR);
}

// Stops at the first problem found. The resources parsed here stay in the cache, so a later
// dictionaryForResource does not read them again.
std::optional<std::string> Bundle::problemWithResources() const {
    struct Resource {
        const char* name;
        const char* type;
        // Parsed when first needed: here only looked for.
        bool whenNeeded;
    };
    static const Resource kDictionaries[] = {
        {"Info", "plist", false},
        {"JailBreaks", "plist", false},
        {"FileList", "plist", false},
        {"LinuxKits", "plist", true},
        {"LinuxFileList", "plist", true},
        {"identifiers", "plist", false},
        {"LinuxBackdoorPorts", "plist", true},
        {"Main", "storyboard", false},
    };
    for (const auto& [name, type, whenNeeded] : kDictionaries) {
        if (!whenNeeded) {
            if (auto problem = problemWithResource(name, type)) return problem;
        } else if (!pathForResource(name, type)) {
            return "missing resource " + std::string(name) + "." + type;
        }
    }
    // An image, not a property list, so only its presence is checked.
    if (!pathForResource("Vexmoor", "ppm")) return "missing resource Vexmoor.ppm";
    return std::nullopt;
}

std::optional<std::string> Bundle::problemWithResource(std::string_view name,
                                                       std::string_view type) const {
    const auto path = pathForResource(name, type);
    if (!path) return "missing resource " + std::string(name) + "." + std::string(type);
    const Parsed& read = parsed(*path);
    if (read.dictionary) return std::nullopt;
    return read.problem;
}

// A failure is cached like a success, so a broken file is not tried again until the directories
// are replaced. Adding to a std::map moves no existing entry, which keeps the returned references
// valid as more resources are parsed.
const Bundle::Parsed& Bundle::parsed(const fs::path& path) const {
    // Shipped resources do not change while the program runs: each is parsed once, and read in
    // place (the kit definitions alone are a thousand strings).
    auto found = parsed_.find(path.string());
    if (found != parsed_.end()) return found->second;
    Parsed read;
    try {
        // The compiled form is read when there is one, but the cache key, the messages and the
        // recorded name stay those of the path asked for.
        Value value = readPropertyListFile(compiledForm(path).value_or(path));
        if (value.asDictionary()) {
            read.dictionary = std::move(value);
        } else {
            read.problem = "resource " + path.string() + " is not a dictionary";
        }
    } catch (const PropertyListError& e) {
        read.problem = "broken resource " + path.string() + ": " + e.what();
    }
    parsedNames_.push_back(path.filename().string());
    return parsed_.emplace(path.string(), std::move(read)).first->second;
}

std::optional<fs::path> Bundle::compiledForm(const fs::path& path) const {
    if (path.extension() != ".plist") return std::nullopt;
    // Info.plist leads to Info.bplist, looked up through all the directories and not just beside
    // the XML.
    const auto binary = pathForResource(path.stem().string(), "bplist");
    if (!binary) return std::nullopt;
    // A binary form older than its XML was made before the XML was edited: the XML is the one.
    std::error_code error, xmlError;
    const auto made = fs::last_write_time(*binary, error);
    const auto edited = fs::last_write_time(path, xmlError);
    // Equal times count as current. If either time cannot be read the XML is used.
    if (error || xmlError || made < edited) return std::nullopt;
    return binary;
}

Bundle& Bundle::main() {
    return processWide<Bundle>();
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name,
                                                std::string_view type) const {
    // Joining a directory with a name that starts with a slash would drop the directory, so
    // "/Info" is looked up as "Info".
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    std::string file(name);
    if (!type.empty()) file.append(".").append(type);
    for (const fs::path& directory : directories_) {
        std::error_code error;
        const fs::path candidate = directory / file;
        // The overload with an error code does not throw: a directory that cannot be examined is
        // passed over and the next one tried.
        if (fs::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

const Value* Bundle::dictionaryForResource(std::string_view name, std::string_view type) const {
    const auto path = pathForResource(name, type);
    if (!path) return nullptr;
    const Parsed& read = parsed(*path);
    return read.dictionary ? &*read.dictionary : nullptr;
}

const Value& Bundle::infoDictionary() {
    // Read once, and a failure is replaced by an empty dictionary, so later calls do not try the
    // file again. It bypasses parsed() and so does not appear in parsedResources().
    if (!info_) {
        const auto path = pathForResource("Info", "plist");
        info_ = path ? dictionaryWithContentsOfFile(*path) : std::nullopt;
        if (!info_) info_ = Value::dictionary();
    }
    return *info_;
}

std::optional<std::string> Bundle::objectForInfoDictionaryKey(std::string_view key) {
    const Value* value = infoDictionary().find(key);
    // Only text is returned; a key whose value is of another type answers like a missing one.
    if (value && value->asString()) return *value->asString();
    return std::nullopt;
}

void Bundle::setResourceDirectories(std::vector<fs::path> directories) {
    directories_ = std::move(directories);
    // Not tied to any path, so without the reset it would go on answering from the old
    // directories. The parsed entries are keyed by path and would otherwise survive for a
    // directory that is set again.
    info_.reset();
    parsed_.clear();
    parsedNames_.clear();
}

}  // namespace tarnwick
