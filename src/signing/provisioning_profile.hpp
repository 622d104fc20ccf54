#pragma once

// The provisioning profile an app archive embeds (embedded.mobileprovision): a property list
// inside a CMS signature, naming the team the application may be signed by, what it may be
// entitled to, until when, and on how many devices it may run.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/crypto_library.hpp"
#include "foundation/value.hpp"

namespace tarnwick {

struct ProvisioningProfile {
    std::string name;
    std::string teamIdentifier;
    std::string teamName;
    std::optional<std::time_t> expires;
    Value entitlements = Value::dictionary();
    std::size_t provisionedDevices = 0;
    bool allDevices = false;
    // Whether the CMS signature over the property list holds.
    bool signatureHolds = false;
};

// The profile in the file's bytes, or nothing and why.
std::optional<ProvisioningProfile> readProvisioningProfile(std::string_view bytes,
                                                           const CryptoLibrary& crypto,
                                                           std::string& problem);

// What the profile does not allow of a signature with that team and those entitlements, or
// that is wrong with the profile itself at `now`.
std::vector<std::string> provisioningProblems(const ProvisioningProfile& profile,
                                              const std::string& team, const Value* entitlements,
                                              std::time_t now);

// The profile as the codesign report shows it.
Value provisioningDetails(const ProvisioningProfile& profile);

}  // namespace tarnwick
