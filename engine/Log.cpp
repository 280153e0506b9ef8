#include "engine/Log.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace bv {
namespace {

struct LogState {
    std::recursive_mutex mutex;
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
    bool console = true;
    std::ofstream file;
    std::vector<std::string> secrets;
    std::set<std::string> known;  // the same secret is registered again at every use
};

LogState& State() {
    static LogState state;
    return state;
}

std::string Redacted(std::string line, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        for (size_t at = line.find(secret); at != std::string::npos; at = line.find(secret, at + 3)) {
            line.replace(at, secret.size(), "***");
        }
    }
    return line;
}

}  // namespace

void Log::Info(std::string_view line) {
    Write(LogLevel::Info, line);
}
void Log::Error(std::string_view line) {
    Write(LogLevel::Error, line);
}

void Log::Write(LogLevel level, std::string_view text) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::string line = Redacted(std::string(text), s.secrets);
    if (s.console) {
        std::FILE* out = level == LogLevel::Error ? stderr : stdout;
        std::fprintf(out, "%s%s\n", level == LogLevel::Error ? "[error] " : "", line.c_str());
        std::fflush(out);
    }
    if (s.file.is_open()) {
        s.file << (level == LogLevel::Error ? "[error] " : "") << line << '\n';
        s.file.flush();
    }
    for (auto& [id, sink] : s.sinks)
        sink(level, line);
}

int Log::AddSink(Sink sink) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

void Log::RemoveSink(int id) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.sinks.erase(id);
}

void Log::SetConsole(bool on) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.console = on;
}

void Log::SetFile(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file.is_open())
        s.file.close();
    if (!path.empty())
        s.file.open(path, std::ios::app);
}

void Log::Redact(const std::string& secret) {
    if (secret.size() < 6)
        return;
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.known.insert(secret).second)
        s.secrets.push_back(secret);
}

LogCapture::LogCapture() {
    sinkId_ = Log::AddSink([this](LogLevel level, const std::string& line) {
        entries_.push_back({level, line});
    });
}

LogCapture::~LogCapture() {
    Log::RemoveSink(sinkId_);
}

bool LogCapture::Contains(std::string_view text) const {
    std::lock_guard lock(State().mutex);
    for (const auto& e : entries_)
        if (e.line.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard lock(State().mutex);
    std::vector<std::string> lines;
    for (const auto& e : entries_)
        lines.push_back(e.line);
    return lines;
}

void LogCapture::Clear() {
    std::lock_guard lock(State().mutex);
    entries_.clear();
}

}  // namespace bv
