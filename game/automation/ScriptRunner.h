#pragma once
// The automation driver: runs a script against the running game in virtual time (60 engine
// steps per second of game time), one command a line, printing each. `#` at the start of a
// word begins a comment. A failing command prints its line, what was expected and what was
// found, and ends the run with 1; a command given wrongly (unknown, wrong arguments, a number
// that is not finite or out of its range) ends it with 2. A command's error text that starts with
// "usage:" marks the second kind.
//
// Subsystems add commands with RegisterCommand and state-dump counters with RegisterCounter;
// the built-in commands are: seed, wait, tap, answer, expect (scene, text, visible, hidden,
// pref, no-pref, profile, log, no-log), device-clock, set (profile, pref), state, and restart
// (close the game and start it again on the same data folder).
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/JsonRecord.h"
#include "engine/Log.h"

namespace bv {
class Engine;
class Button;
}  // namespace bv

class ScriptRunner {
  public:
    // One script line split into words; Rest(n) is the text from word n to the end of the line.
    struct Line {
        std::string source;  // "file:line"
        std::string text;
        std::vector<std::string> words;
        std::vector<size_t> starts;  // where each word begins in `text`
        std::string Rest(size_t n) const;
    };
    // Returns false with `error` set ("expected X, found Y") when the command fails.
    using Command = std::function<bool(ScriptRunner& runner, const Line& line, std::string& error)>;

    static void RegisterCommand(const std::string& name, Command command);
    static void RegisterCounter(const std::string& name, std::function<bv::Json()> read);

    explicit ScriptRunner(bv::Engine& engine);
    ~ScriptRunner();

    // Splits one raw line into words, a comment (a word starting with '#') cut off.
    static Line ParseLine(std::string raw, std::string source);

    // Runs a script file; 0 when every line held, 2 when the file cannot be read or is not a file.
    int RunFile(const std::string& path);
    int Run(const std::string& text, const std::string& sourceName);

    bv::Engine& GetEngine() { return engine_; }
    // Advances game time by stepping the engine; real time follows at the current time scale.
    void Advance(double gameSeconds);
    void Step(int frames);
    // For a command that waits for the game to reach something (wait-scene, wait-visible, answer):
    // steps frame by frame until `reached` holds, for at most `gameSeconds`; whether it held. In
    // fast pace each frame starts once the downloads asked for so far have ended
    // (HttpClient::WaitIdle): virtual frames take no real time while pictures decode on workers in
    // real time, so a picture asked for in one frame reaches the game in the next on every run,
    // however slow its worker. In real pace the frame clock gives them their time, as on a phone.
    bool StepUntil(double gameSeconds, const std::function<bool()>& reached);
    // `pace real`: each frame takes at least 1/60 s of wall-clock time, for scripts that play with
    // other processes (a second game, a server); `pace fast` (the default) steps as fast as it can.
    void SetRealPace(bool real) { realPace_ = real; }
    const bv::LogCapture& Capture() const { return *capture_; }
    // The top-most active, interactable button named `name` by node or handler; null if none.
    bv::Button* FindButton(const std::string& name);
    bv::Json State();

  private:
    bool Execute(const Line& line, std::string& error);
    bv::Engine& engine_;
    std::unique_ptr<bv::LogCapture> capture_;
    bool realPace_ = false;
    std::chrono::steady_clock::time_point nextFrame_;
};
