#pragma once

#include <cstdint>
#include <string>

#include "core/artefact.hpp"

namespace tarnwick {

// Holds when a kernel security-policy enforcement setting has its expected value.
class SysctlArtefact : public Artefact {
  public:
    SysctlArtefact(std::string sysctl, std::int64_t expectedResult, int orderNr);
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
};

}  // namespace tarnwick
