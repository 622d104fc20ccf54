#pragma once

#include <string>
#include <vector>

#include "core/artefact.hpp"

namespace tarnwick {

// One list the file facts come from: the file list's paths that must exist or must not, or the
// files of one jailbreak definition (a known kit on Linux), which must not exist.
struct FileFactList {
    std::string definition;  // the definition's title; empty for the file list's own lists
    bool exists;
    std::vector<std::string> paths;
};

// Holds when an entry exists at the path (exists true) or when none does (exists false).
class FileExistsArtefact : public Artefact {
  public:
    FileExistsArtefact(std::string fileName, bool exists, int orderNr);

    // Registers the facts of the file list and of the jailbreak definitions' files; where the
    // profile's resources are its own, when the registry is first asked for facts.
    static void load();
    // The current profile's lists: the file list's two, then each definition's, in its order.
    static std::vector<FileFactList> lists();

    Text uuid() override;
    Text titleFactPassed() override;
    Text titleFactFailed() override;
    int orderNr() override { return orderNr_; }
    bool getFact() override;

    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string fileName) { fileName_ = std::move(fileName); }
    bool exists() const { return exists_; }
    void setExists(bool exists) { exists_ = exists; }
    void setOrderNr(int orderNr) { orderNr_ = orderNr; }

  private:
    static void registerListedFiles();

    std::string fileName_;
    bool exists_;
    int orderNr_;
};

}  // namespace tarnwick
