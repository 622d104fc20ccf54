/*
 * Sends log lines to one process-wide sink, which is the system log, a stdio stream or another
 * LogSink. setSink replaces it, and write hands each line to it while holding sinkMutex, so lines
 * from several threads do not mix. The sink is shared, so a caller may keep its own reference.
 */
#include "foundation/log.hpp"

#include <syslog.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace tarnwick {
namespace {

class SystemLogSink : public LogSink {
  public:
    SystemLogSink() { openlog("tarnwick", LOG_PID, LOG_USER); }
    ~SystemLogSink() override { closelog(); }
    void write(std::string_view line) override {
        // The line is passed as an argument, so a '%' in it is not read as a directive, and with
        // its length, because a string_view need not end in a zero byte.
        syslog(LOG_NOTICE, "%.*s", static_cast<int>(line.size()), line.data());
    }
};

class StreamSink : public LogSink {
  public:
    StreamSink(std::FILE* stream, bool owned) : stream_(stream), owned_(owned) {}
    ~StreamSink() override {
        if (owned_) std::fclose(stream_);
    }
    void write(std::string_view line) override {
        std::fwrite(line.data(), 1, line.size(), stream_);
        std::fputc('\n', stream_);
        // Flushing each line brings a write error out at once; failed_ then stays set for the life
        // of the sink.
        if (std::fflush(stream_) != 0 || std::ferror(stream_)) failed_ = true;
    }
    bool failed() const override { return failed_; }

  private:
    std::FILE* stream_;
    bool owned_;
    bool failed_ = false;
};

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<LogSink>& currentSink() {
    static std::shared_ptr<LogSink> sink;
    return sink;
}

}  // namespace

std::shared_ptr<LogSink> Log::systemLog() {
    return std::make_shared<SystemLogSink>();
}

std::shared_ptr<LogSink> Log::standardError() {
    return std::make_shared<StreamSink>(stderr, false);
}

std::shared_ptr<LogSink> Log::file(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "a");
    if (!stream) throw std::runtime_error("cannot open log file " + path);
    return std::make_shared<StreamSink>(stream, true);
}

void Log::setSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinkMutex());
    currentSink() = std::move(sink);
}

bool Log::failed() {
    std::lock_guard lock(sinkMutex());
    return currentSink() && currentSink()->failed();
}

bool Log::enabled() {
    std::lock_guard lock(sinkMutex());
    return currentSink() != nullptr;
}

void Log::write(std::string_view line) {
    std::lock_guard lock(sinkMutex());
    // The sink is tested again here because it may have been removed since enabled() returned. A
    // sink's write must not call Log, as the mutex is not recursive.
    if (auto& sink = currentSink()) sink->write(line);
}

}  // namespace tarnwick
