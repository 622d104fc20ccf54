#pragma once

// Verifies an app archive (an .ipa): each Payload/NAME.app inside it as a bundle, read in
// place, and the provisioning profile it embeds against the signature of its main executable.

#include <ctime>
#include <string>
#include <vector>

#include "foundation/file_tree.hpp"
#include "signing/signature_report.hpp"

namespace tarnwick {

void reportArchive(FileTree& archive, const std::string& name, std::time_t now,
                   std::vector<SignatureReport>& reports);

}  // namespace tarnwick
