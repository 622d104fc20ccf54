#pragma once

#include <csignal>

namespace tarnwick {

// Owns the terminal while the inspector runs: curses mode, keypad and mouse, and the promise to
// give the terminal back as it was, on a normal exit, on Ctrl-C or SIGTERM, and after a crash.
class TerminalSession {
  public:
    TerminalSession();
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Set by SIGINT and SIGTERM; the event loop leaves when it sees it.
    static bool terminationRequested();
};

}  // namespace tarnwick
