#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// The help's lines: every key of the key table with what it does, the screens' own keys too, on
// whatever screen the help opens.
std::vector<std::pair<std::string, std::string>> helpKeys(std::size_t tabs);

// Draws the help over the whole terminal: the program's name and version, the keys, and how to
// close it.
void paintHelp(const std::vector<std::pair<std::string, std::string>>& keys,
               const std::string& version);

}  // namespace tarnwick
