#pragma once
// The game's log: two levels, any number of sinks (console, file, capture for tests).
// Thread-safe: workers may log; sinks are called under the log's lock, in order.
// Secrets registered with Redact() are replaced by "***" before any sink sees a line.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bv {

enum class LogLevel { Info, Error };

class Log {
  public:
    using Sink = std::function<void(LogLevel, const std::string&)>;

    static void Info(std::string_view line);
    static void Error(std::string_view line);
    static void Write(LogLevel level, std::string_view line);

    // Returns an id for RemoveSink.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);

    // The console sink is on by default; headless runs and tests may turn it off.
    static void SetConsole(bool on);
    // Appends every line to a file (empty path: stop).
    static void SetFile(const std::string& path);

    // Never let this text reach a sink (tokens, keys). Texts shorter than 6 characters are ignored;
    // a text registered again is kept once. Register only secrets this process issued, verified or
    // holds: the set is bounded (the 4096 most recent), and a line costs the same however many
    // there are.
    static void Redact(const std::string& secret);
};

// Records every line written while it lives. Tests and the automation driver read it.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Contains(std::string_view text) const;
    std::vector<std::string> Lines() const;
    void Clear();

  private:
    struct Entry {
        LogLevel level;
        std::string line;
    };
    int sinkId_ = -1;
    std::vector<Entry> entries_;
};

}  // namespace bv
