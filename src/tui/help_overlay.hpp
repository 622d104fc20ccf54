#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kit/view_controller.hpp"

namespace tarnwick {

// The help's lines: every key the inspector answers with what it does, the current screen's own
// keys after the common ones.
std::vector<std::pair<std::string, std::string>> helpKeys(
    const std::vector<ScreenCommand>& screenCommands, std::size_t tabs);

// Draws the help over the whole terminal: the program's name and version, the keys, and how to
// close it.
void paintHelp(const std::vector<std::pair<std::string, std::string>>& keys,
               const std::string& version);

}  // namespace tarnwick
