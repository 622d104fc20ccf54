#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/artefact.hpp"
#include "core/profile.hpp"

namespace tarnwick {

// A kernel setting as an integer of the width the kernel stores it in; none when it cannot be
// read or is no integer.
std::optional<std::int64_t> integerSetting(const std::string& name);

// Holds when a kernel security-policy enforcement setting has its expected value (or, where the
// profile says so, is no weaker than it), and the host's boot-time files do not weaken it
// (boot_setting_rule.hpp).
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
