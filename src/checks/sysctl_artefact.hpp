#pragma once

#include <cstdint>
#include <string>

#include "core/artefact.hpp"
#include "core/profile.hpp"

namespace tarnwick {

// Holds when a kernel security-policy enforcement setting has its expected value (or, where the
// profile says so, is no weaker than it).
class SysctlArtefact : public Artefact {
  public:
    SysctlArtefact(std::string sysctl, std::int64_t expectedResult, int orderNr);
    SysctlArtefact(Profile::Setting setting, int orderNr);
    static void load();

    Text uuid() override;
    Text titleFactPassed() override;
    Text titleFactFailed() override;
    int orderNr() override { return orderNr_; }
    bool getFact() override;

    const std::string& sysctl() const { return sysctl_; }
    std::int64_t expectedResult() const { return expectedResult_; }

  private:
    std::string sysctl_;
    std::int64_t expectedResult_;
    int orderNr_;
    Profile::Setting::Rule rule_ = Profile::Setting::Rule::Equal;
};

}  // namespace tarnwick
