#pragma once

#include <string>
#include <vector>

#include "core/artefact.hpp"
#include "core/profile.hpp"

namespace tarnwick {

// A check whose identifier, titles and order number never change.
class FixedArtefact : public Artefact {
  public:
    struct Texts {
        const char* uuid;
        const char* passed;
        const char* failed;
        int orderNr;
        std::string_view profile = {};  // the one profile the fact belongs to; none: every one
    };
    explicit FixedArtefact(Texts texts) : texts_(texts) {}

    Text uuid() override { return texts_.uuid; }
    Text titleFactPassed() override { return texts_.passed; }
    Text titleFactFailed() override { return texts_.failed; }
    int orderNr() override { return texts_.orderNr; }
    ProfileNames profiles() const override {
        return texts_.profile.empty() ? ProfileNames{} : ProfileNames{texts_.profile};
    }

  protected:
    // A check that lists offending items: lines found replace the details and fail the fact;
    // none leave the details of an earlier failure in place and pass it.
    bool verdictFromLines(std::vector<std::string> lines) {
        if (lines.empty()) return true;
        setDetails(std::move(lines));
        return false;
    }

  private:
    Texts texts_;
};

}  // namespace tarnwick
