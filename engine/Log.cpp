/*
 * Masks registered secrets in each log line, then passes it to the console, the file and the
 * sinks, in that order. One process-wide state holds the outputs and the secrets, and its mutex
 * also guards the entries of every LogCapture, which fill through a sink. A secret is masked only
 * in lines written after it was registered.
 */
#include "engine/Log.h"

#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace bv {
namespace {

constexpr size_t kPrefix = 6;         // secrets shorter than this are not registered
constexpr size_t kMaxSecrets = 4096;  // the oldest goes when a newer one would pass this

// The registered secrets, each once (the same secret is registered again at every use), found
// by their first kPrefix bytes, so the cost of redacting a line grows with the line, not with
// the number of secrets.
struct Secrets {
    std::unordered_map<std::string, std::vector<std::string>> byPrefix;
    std::unordered_set<std::string> all;
    std::deque<std::string> order;  // oldest first

    // Keeps the three containers in step. A repeat returns early and keeps its first place in the
    // order, so age counts from the first registration.
    void Add(const std::string& secret) {
        if (!all.insert(secret).second)
            return;
        order.push_back(secret);
        byPrefix[secret.substr(0, kPrefix)].push_back(secret);
        if (order.size() > kMaxSecrets) {
            std::string oldest = std::move(order.front());
            order.pop_front();
            std::string prefix = oldest.substr(0, kPrefix);
            auto& bucket = byPrefix[prefix];
            std::erase(bucket, oldest);
            // Dropping empty buckets keeps the map from growing with the prefixes of evicted
            // secrets.
            if (bucket.empty())
                byPrefix.erase(prefix);
            all.erase(oldest);
        }
    }
};

struct LogState {
    // Recursive because Write calls sinks while holding it, and a sink that logs locks it again on
    // the same thread.
    std::recursive_mutex mutex;
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
    bool console = true;
    std::ofstream file;
    Secrets secrets;
};

LogState& State() {
    static LogState state;
    return state;
}

// Scans left to right and takes the longest secret at each position. With "abcdef" and "abcdefgh"
// registered, "x abcdefgh y" matches both at 2, skips 8 bytes and gives "x *** y"; the shorter
// match would leave "gh" readable.
std::string Redacted(const std::string& line, const Secrets& secrets) {
    if (secrets.all.empty() || line.size() < kPrefix)
        return line;
    std::string out;
    out.reserve(line.size());
    size_t at = 0;
    while (at < line.size()) {
        const std::string* match = nullptr;
        // A shorter remainder cannot hold a secret, since Redact refuses those under kPrefix
        // bytes.
        if (line.size() - at >= kPrefix) {
            auto bucket = secrets.byPrefix.find(line.substr(at, kPrefix));
            if (bucket != secrets.byPrefix.end())
                for (const auto& secret : bucket->second)
                    if (line.compare(at, secret.size(), secret) == 0 &&
                        (!match || secret.size() > match->size()))
                        match = &secret;
        }
        if (match) {
            out += "***";
            at += match->size();
        } else {
            out.push_back(line[at++]);
        }
    }
    return out;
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
    // Done before any output, so no destination receives the raw text.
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
    // Sinks run in id order under the lock, so a slow one holds up logging on other threads.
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

// Appends to what the file already holds; an empty path only closes the current one.
void Log::SetFile(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file.is_open())
        s.file.close();
    if (!path.empty())
        s.file.open(path, std::ios::app);
}

void Log::Redact(const std::string& secret) {
    if (secret.size() < kPrefix)
        return;
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.secrets.Add(secret);
}

// The sink keeps this object's address until the destructor removes it.
LogCapture::LogCapture() {
    sinkId_ = Log::AddSink([this](LogLevel level, const std::string& line) {
        entries_.push_back({level, line});
    });
}

// RemoveSink waits for the mutex, so a Write on another thread finishes with entries_ before they
// are destroyed.
LogCapture::~LogCapture() {
    Log::RemoveSink(sinkId_);
}

bool LogCapture::Contains(std::string_view text) const {
    // The sink appends while Write holds this same mutex, so the entries cannot change during the
    // search.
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
