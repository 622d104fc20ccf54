#pragma once

namespace tarnwick {

// The columns text output may take: the terminal's width when standard output is one, else
// COLUMNS when it holds a width, else 80.
int outputColumns();

}  // namespace tarnwick
