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

void registerUnread(const std::string& name) {
    Artefact::addArtefactToRegistry(std::make_shared<UnreadResourceArtefact>(
        name, Bundle::main().problemWithResource(name, "plist").value_or("not read")));
}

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
        ArtefactManager::registerWhenFirstAsked(&registerListedFiles);
    } else {
        registerListedFiles();
    }
}

void FileExistsArtefact::registerListedFiles() {
    const Profile& profile = currentProfile();
    Bundle& bundle = Bundle::main();
    if (const auto list = bundle.dictionaryForResource(profile.fileList, "plist")) {
        registerFiles(stringsOf(list->find("FileExists")), true, 100);
        registerFiles(stringsOf(list->find("FileDoesNotExists")), false, 200);
    } else {
        registerUnread(profile.fileList);
    }
    const auto definitions = bundle.dictionaryForResource(profile.jailBreakDefinitions, "plist");
    if (!definitions) return registerUnread(profile.jailBreakDefinitions);
    for (const auto& [key, definition] : *definitions->asDictionary()) {
        for (const char* list : {"Files", "AnyOf"}) {
            for (const auto& path : stringsOf(definition.find(list))) {
                NSLog("File: %@", path);
                addArtefactToRegistry(std::make_shared<FileExistsArtefact>(path, false, 12));
            }
        }
    }
}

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

bool FileExistsArtefact::getFact() {
    if (Log::enabled()) NSLog("Get fact for %@", uuid());
    darwin::stat_record status{};
    const bool found = darwin::stat(fileName_.c_str(), &status) == 0;
    return found == exists_;
}

}  // namespace tarnwick
