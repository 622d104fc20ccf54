/*
 * Turns the paths named in two property-list resources into facts, each of which asks stat whether
 * an entry is at its path. At load or later, registerListedFiles first checks that both resources
 * can be read, then walks the result of lists. Nothing is cached here: lists builds its answer
 * anew from the current profile and the bundle on every call.
 */
#include "core/file_exists_artefact.hpp"

#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "foundation/bundle.hpp"
#include "foundation/format.hpp"
#include "foundation/load_phase.hpp"
#include "foundation/log.hpp"
#include "platform/darwin.hpp"

namespace tarnwick {
namespace {

const LoadHook kLoad("FileExistsArtefact", &FileExistsArtefact::load);

// A resource read when first needed that turned out missing or broken: the files it names were
// compared with nothing, which is evidence, never a pass.
class UnreadResourceArtefact : public Artefact {
  public:
    UnreadResourceArtefact(std::string name, std::string problem)
        : name_(std::move(name)), problem_(std::move(problem)) {}
    Text uuid() override { return "vexmoor.artefact.resource." + name_; }
    Text titleFactPassed() override { return format("Resource \"%@\" read", name_); }
    Text titleFactFailed() override { return format("Resource \"%@\" not read", name_); }
    int orderNr() override { return 12; }
    bool getFact() override {
        setDetails(std::vector<std::string>{"not examined: " + problem_});
        return false;
    }

  private:
    std::string name_, problem_;
};

// The fallback text serves when the bundle reports no problem of its own for the resource.
void registerUnread(const std::string& name) {
    Artefact::addArtefactToRegistry(std::make_shared<UnreadResourceArtefact>(
        name, Bundle::main().problemWithResource(name, "plist").value_or("not read")));
}

// Order numbers follow the list: with firstOrder 100 the third path gets 102.
void registerFiles(const std::vector<std::string>& paths, bool exists, int firstOrder) {
    int order = firstOrder;
    for (const auto& path : paths) {
        Artefact::addArtefactToRegistry(
            std::make_shared<FileExistsArtefact>(path, exists, order++));
    }
}

}  // namespace

FileExistsArtefact::FileExistsArtefact(std::string fileName, bool exists, int orderNr)
    : fileName_(std::move(fileName)), exists_(exists), orderNr_(orderNr) {}

void FileExistsArtefact::load() {
    if (currentProfile().ownResources) {
        // registerListedFiles asks for the current profile again when it runs, so a profile set in
        // between decides which lists are read.
        ArtefactManager::registerWhenFirstAsked(&registerListedFiles);
    } else {
        registerListedFiles();
    }
}

void FileExistsArtefact::registerListedFiles() {
    const Profile& profile = currentProfile();
    // A list that cannot be read registers a fact that says so (parsed once: the bundle keeps it).
    for (const std::string* name : {&profile.fileList, &profile.jailBreakDefinitions}) {
        if (!Bundle::main().dictionaryForResource(*name, "plist")) registerUnread(*name);
    }
    for (const auto& list : lists()) {
        // An empty definition marks the file list's own two lists, numbered in sequence; files of
        // titled definitions share order 12.
        if (list.definition.empty()) {
            registerFiles(list.paths, list.exists, list.exists ? 100 : 200);
            continue;
        }
        for (const auto& path : list.paths) {
            NSLog("File: %@", path);
            addArtefactToRegistry(std::make_shared<FileExistsArtefact>(path, false, 12));
        }
    }
}

std::vector<FileFactList> FileExistsArtefact::lists() {
    const Profile& profile = currentProfile();
    std::vector<FileFactList> lists;
    if (const auto list = Bundle::main().dictionaryForResource(profile.fileList, "plist")) {
        lists.push_back({"", true, stringsOf(list->find("FileExists"))});
        lists.push_back({"", false, stringsOf(list->find("FileDoesNotExists"))});
    }
    const auto definitions =
        Bundle::main().dictionaryForResource(profile.jailBreakDefinitions, "plist");
    if (!definitions) return lists;
    for (const auto& [key, definition] : *definitions->asDictionary()) {
        const Value* title = definition.find("Title");
        FileFactList files{title && title->asString() ? *title->asString() : key, false, {}};
        // Both kinds of path become separate must-not-exist facts: two under Files and three under
        // AnyOf give five, and one existing AnyOf file fails its own fact.
        for (const char* list : {"Files", "AnyOf"}) {
            for (auto& path : stringsOf(definition.find(list)))
                files.paths.push_back(std::move(path));
        }
        lists.push_back(std::move(files));
    }
    return lists;
}

// Computed from the current fields, so setFileName or setExists changes it; the prefix gives a
// path that stands in both lists two distinct identifiers.
Text FileExistsArtefact::uuid() {
    // Asked of a thousand facts at every registration and evaluation: put together directly.
    return std::string("vexmoor.artefact.") + (exists_ ? "fileExists." : "fileDoesNotExists.") +
           fileName_;
}

Text FileExistsArtefact::titleFactPassed() {
    return format("File \"%@\" %@", fileName_, exists_ ? "exist" : "does not exist");
}

Text FileExistsArtefact::titleFactFailed() {
    return format("File \"%@\" %@", fileName_, exists_ ? "does not exist" : "exist");
}

// Any nonzero result of stat counts as absent, whatever its cause. With exists_ false, an absent
// file compares false with false and the fact holds; a present one compares true with false and it
// fails.
bool FileExistsArtefact::getFact() {
    if (Log::enabled()) NSLog("Get fact for %@", uuid());
    darwin::stat_record status{};
    const bool found = darwin::stat(fileName_.c_str(), &status) == 0;
    return found == exists_;
}

}  // namespace tarnwick
