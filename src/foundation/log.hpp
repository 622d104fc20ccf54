#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/format.hpp"

namespace tarnwick {

// Where diagnostic lines go when asked for: the system log, a file, standard error, or memory.
// Without a sink they go nowhere.
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void write(std::string_view line) = 0;
    // Whether a line could not be written (a full disk, a closed stream).
    virtual bool failed() const { return false; }
};

class Log {
  public:
    static std::shared_ptr<LogSink> systemLog();
    static std::shared_ptr<LogSink> standardError();
    // Appends to the file; throws std::runtime_error when it cannot be opened.
    static std::shared_ptr<LogSink> file(const std::string& path);

    static void setSink(std::shared_ptr<LogSink> sink);
    static bool enabled();
    static bool failed();
    static void write(std::string_view line);
};

// Collects lines in memory; tests read them back.
class MemoryLog : public LogSink {
  public:
    void write(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// Writes one printf-style line with "%@" objects to the current log.
template <typename... Args>
void NSLog(std::string_view fmt, const Args&... args) {
    if (Log::enabled()) Log::write(format(fmt, args...));
}

}  // namespace tarnwick
