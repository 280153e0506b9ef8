/*
 * Runs a text script against the game: each line is split into words, its first word is looked up
 * in a table of commands, and the command acts on the engine, the profile or the preferences. The
 * tables of commands and counters are shared by the process, so other modules can add to them
 * before a runner exists. Game time moves in fixed frames through Step, on which the waiting
 * commands are built. The first failing line ends the script, and the wording of its error decides
 * the exit code.
 */
#include "game/automation/ScriptRunner.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/PreferenceStore.h"
#include "engine/Random.h"
#include "engine/UiComponents.h"
#include "game/core/GameManager.h"

namespace {

// Game time per frame is fixed at 1/60 s, so "wait 0.5" is 30 frames at either pace.
constexpr double kStepsPerSecond = 60;
// Bounds of the time commands: a day of game time per wait, about 31 years per clock move.
constexpr double kMaxWaitSeconds = 86400;
constexpr double kMaxClockMoveSeconds = 1e9;

// A local static is built on first use, so commands can be registered at any point of start-up
// without depending on the order in which globals are built.
std::map<std::string, ScriptRunner::Command>& Commands() {
    static std::map<std::string, ScriptRunner::Command> commands;
    return commands;
}

std::map<std::string, std::function<bv::Json()>>& Counters() {
    static std::map<std::string, std::function<bv::Json()>> counters;
    return counters;
}

// Its text does not begin with "usage:", so Run returns 1 for it: the line was well formed but did
// not hold. Returning false lets it stand at the end of an || expression.
bool Mismatch(std::string& error, const std::string& expected, const std::string& found) {
    error = "expected \"" + expected + "\", found \"" + found + "\"";
    return false;
}

bool Usage(std::string& error, const std::string& usage) {
    error = "usage: " + usage;
    return false;
}

// A finite number written out in full ("nan", "inf" and overflowing texts are refused).
std::optional<double> ParseNumber(const std::string& text) {
    try {
        // stod accepts a number followed by other text: "12abc" gives 12 with used at 2, and the
        // length check then refuses it.
        size_t used = 0;
        double value = std::stod(text, &used);
        if (used == text.size() && std::isfinite(value))
            return value;
    } catch (...) {
    }
    return std::nullopt;
}

// A finite number within [low, high].
std::optional<double> ParseNumberIn(const std::string& text, double low, double high) {
    // Both bounds are allowed, so a wait of exactly 86400 passes.
    auto value = ParseNumber(text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

// Stricter than ParseNumber: from_chars takes no leading space and no plus sign, so "+5" is
// refused here but read as 5 there. Values beyond int are refused as well.
std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A JSON value as a script compares it: strings bare, everything else as JSON text.
std::string Plain(const bv::Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The key must exist, because the type is dereferenced unchecked; callers test HasKey first.
std::string PrefText(const bv::PreferenceStore& prefs, const std::string& key) {
    switch (*prefs.TypeOf(key)) {
        case bv::PrefType::Int:
            return std::to_string(prefs.GetInt(key));
        case bv::PrefType::Float: {
            char text[32];
            // Writes the shortest text that reads back as the same float, so a stored 0.1 compares
            // equal to "0.1" in a script and not to the longer digits of its double value.
            auto end = std::to_chars(text, text + sizeof text, prefs.GetFloat(key)).ptr;
            return std::string(text, end);
        }
        default:
            return prefs.GetString(key);
    }
}

bv::Text* TextOf(bv::Node* node) {
    if (!node)
        return nullptr;
    return node->GetInChildren<bv::Text>();
}

// Walks from the node up through its ancestors. One CanvasGroup with either switch off is enough
// to block the button, however the groups nearer to it are set.
bool Interactable(const bv::Node& node) {
    for (const bv::Node* n = &node; n; n = n->Parent())
        if (auto* group = n->Get<bv::CanvasGroup>();
            group && (!group->interactable || !group->blocksRaycasts))
            return false;
    return true;
}

// Lists a parent before its children and siblings in their order, which FindButton relies on to
// tell what lies on top. An inactive or dying node hides its whole subtree.
void CollectButtons(bv::Node& node, std::vector<bv::Button*>& out) {
    if (!node.ActiveSelf() || node.PendingDestroy())
        return;
    if (auto* button = node.Get<bv::Button>())
        out.push_back(button);
    for (auto& child : node.Children())
        CollectButtons(*child, out);
}

// Checks the present state once and steps no game time, so a script has to wait beforehand for
// anything that takes frames. In each form, the words after the fixed ones are the expected value.
bool Expect(ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
    auto& engine = runner.GetEngine();
    const auto& w = line.words;
    if (w.size() < 2)
        return Usage(error, "expect scene|text|visible|hidden|pref|no-pref|profile|log|no-log ...");
    const std::string& what = w[1];
    if (what == "scene") {
        if (w.size() != 3)
            return Usage(error, "expect scene NAME");
        // Mismatch runs only when the comparison fails; it fills in the error and supplies the
        // false result.
        return engine.ActiveSceneName() == w[2] || Mismatch(error, w[2], engine.ActiveSceneName());
    }
    if (what == "text") {
        // Three words are enough here, unlike for pref and profile: Rest(3) is then empty, and the
        // line expects an empty text.
        if (w.size() < 3)
            return Usage(error, "expect text NAME VALUE");
        bv::Text* text = TextOf(engine.Find(w[2]));
        if (!text)
            return Mismatch(error, line.Rest(3), "no text named " + w[2]);
        return text->text == line.Rest(3) || Mismatch(error, line.Rest(3), text->text);
    }
    if (what == "visible" || what == "hidden") {
        if (w.size() != 3)
            return Usage(error, "expect " + what + " NAME");
        bv::Node* node = engine.Find(w[2]);
        // A node that does not exist counts as hidden, so "expect hidden" also holds after a
        // dialog has been destroyed.
        bool visible = node && node->ActiveInHierarchy();
        if (visible == (what == "visible"))
            return true;
        return Mismatch(error, what, node ? (visible ? "visible" : "hidden") : "no node named " + w[2]);
    }
    auto& prefs = bv::PreferenceStore::Current();
    if (what == "pref") {
        if (w.size() < 4)
            return Usage(error, "expect pref KEY VALUE");
        if (!prefs.HasKey(w[2]))
            return Mismatch(error, line.Rest(3), "no key " + w[2]);
        std::string found = PrefText(prefs, w[2]);
        return found == line.Rest(3) || Mismatch(error, line.Rest(3), found);
    }
    if (what == "no-pref") {
        if (w.size() != 3)
            return Usage(error, "expect no-pref KEY");
        // PrefText is reached only when the key exists, as it requires.
        return !prefs.HasKey(w[2]) || Mismatch(error, "no key " + w[2], PrefText(prefs, w[2]));
    }
    if (what == "profile") {
        if (w.size() < 4)
            return Usage(error, "expect profile FIELD VALUE");
        if (!GameManager::instance)
            return Mismatch(error, line.Rest(3), "no GameManager");
        // Compared through the JSON form, so FIELD is the JSON name. Numbers compare as their JSON
        // text, and an empty field as "null".
        bv::Json profile = bv::ToJson(GameManager::instance->Player);
        if (!profile.contains(w[2]))
            return Mismatch(error, line.Rest(3), "no profile field " + w[2]);
        std::string found = Plain(profile[w[2]]);
        return found == line.Rest(3) || Mismatch(error, line.Rest(3), found);
    }
    if (what == "log" || what == "no-log") {
        if (w.size() < 3)
            return Usage(error, "expect " + what + " TEXT");
        bool found = runner.Capture().Contains(line.Rest(2));
        if (found == (what == "log"))
            return true;
        return Mismatch(error,
                        (what == "log" ? "a log line containing " : "no log line containing ") + line.Rest(2),
                        found ? "one" : "none");
    }
    return Usage(error, "expect scene|text|visible|hidden|pref|no-pref|profile|log|no-log ...");
}

bool Set(ScriptRunner&, const ScriptRunner::Line& line, std::string& error) {
    const auto& w = line.words;
    if (w.size() < 4 || (w[1] != "profile" && w[1] != "pref"))
        return Usage(error, "set profile|pref KEY VALUE");
    std::string value = line.Rest(3);
    auto& prefs = bv::PreferenceStore::Current();
    if (w[1] == "pref") {
        // An existing key keeps its type, and a new key takes the narrowest one that fits: "5"
        // becomes an int, "5.5" a float and "abc" a string. Giving "5.5" to an existing int key is
        // refused, while "7" for a float key is stored as 7.0.
        auto type = prefs.TypeOf(w[2]);
        auto asInt = ParseInt(value);
        auto asNumber = ParseNumber(value);
        if ((type == bv::PrefType::Int || !type) && asInt) {
            prefs.SetInt(w[2], *asInt);
        } else if ((type == bv::PrefType::Float || (!type && asNumber)) && asNumber) {
            // Converting a double beyond float range is undefined in C++, so 1e39, for one, is
            // refused before the cast.
            if (std::fabs(*asNumber) > std::numeric_limits<float>::max())
                return Usage(error, "set pref KEY VALUE (a float preference takes a number of float range)");
            prefs.SetFloat(w[2], static_cast<float>(*asNumber));
        } else if (type && type != bv::PrefType::String) {
            return Mismatch(error, "a number for " + w[2], value);
        } else {
            prefs.SetString(w[2], value);
        }
        prefs.Flush();
        return true;
    }
    if (!GameManager::instance)
        return Mismatch(error, "a GameManager", "none");
    auto& player = GameManager::instance->Player;
    // Edits a JSON copy, so the live profile stays as it was when the field is unknown or the
    // value does not convert back.
    bv::Json profile = bv::ToJson(player);
    if (!profile.contains(w[2]))
        return Mismatch(error, "a profile field", w[2]);
    // The bare word null empties a field of any kind, which means a text field cannot be given the
    // text "null" this way.
    if (value == "null") {
        profile[w[2]] = nullptr;
    } else if (profile[w[2]].is_number()) {
        auto number = ParseInt(value);
        if (!number)
            return Mismatch(error, "a whole number", value);
        profile[w[2]] = *number;
    } else {
        profile[w[2]] = value;
    }
    std::string readError;
    auto changed = bv::FromJson<Player>(profile, readError);
    if (!changed)
        return Mismatch(error, "a valid profile", readError);
    // Assigned in place and then saved, so the running game and the stored profile agree.
    player = *changed;
    GameManager::instance->SavePlayer();
    return true;
}

void RegisterBuiltIns() {
    // Filled once per process. Since RegisterCommand comes through here first, a game command
    // stored under the same name replaces the built-in, and a runner created later does not bring
    // the built-in back.
    static bool done = false;
    if (done)
        return;
    done = true;
    auto& c = Commands();
    c.emplace("seed", [](ScriptRunner&, const ScriptRunner::Line& line, std::string& error) {
        const std::string& text = line.words.size() == 2 ? line.words[1] : "";
        std::uint64_t seed = 0;
        // An unsigned from_chars takes no minus sign, so "-1" is refused, and a value past 64 bits
        // fails with a range error. A wrong word count leaves the text empty, which is refused
        // too.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return Usage(error, "seed N (a whole number from 0 to 18446744073709551615)");
        bv::Random::Seed(seed);
        return true;
    });
    c.emplace("pace", [](ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
        if (line.words.size() != 2 || (line.words[1] != "real" && line.words[1] != "fast"))
            return Usage(error, "pace real|fast");
        runner.SetRealPace(line.words[1] == "real");
        return true;
    });
    c.emplace("wait", [](ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
        auto seconds =
            line.words.size() == 2 ? ParseNumberIn(line.words[1], 0, kMaxWaitSeconds) : std::nullopt;
        if (!seconds)
            return Usage(error, "wait SECONDS (a number from 0 to 86400)");
        runner.Advance(*seconds);
        return true;
    });
    c.emplace("tap", [](ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
        if (line.words.size() != 2)
            return Usage(error, "tap NAME");
        bv::Button* button = runner.FindButton(line.words[1]);
        if (!button)
            return Mismatch(error, "an active, interactable button " + line.words[1], "none");
        button->Click();
        return true;
    });
    // Keeps "answer" a known command in a process where the quiz has not registered its own.
    c.emplace("answer", [](ScriptRunner&, const ScriptRunner::Line&, std::string& error) {
        error = "no question on screen";
        return false;
    });
    c.emplace("expect", Expect);
    c.emplace("set", Set);
    c.emplace("device-clock", [](ScriptRunner&, const ScriptRunner::Line& line, std::string& error) {
        auto seconds = line.words.size() == 2
                           ? ParseNumberIn(line.words[1], -kMaxClockMoveSeconds, kMaxClockMoveSeconds)
                           : std::nullopt;
        if (!seconds)
            return Usage(error, "device-clock +SECONDS|-SECONDS (a number of at most 1000000000 either way)");
        bv::DeviceClock::Advance(*seconds);
        return true;
    });
    // Closes the game and starts it again on the same data folder.
    c.emplace("restart", [](ScriptRunner& runner, const ScriptRunner::Line&, std::string&) {
        // The order matters. Changes are flushed and the path is taken while the old store is
        // still open, the game's objects are destroyed before the store is replaced under them,
        // and scene 0 loads last so that start-up reads the reopened data.
        auto& prefs = bv::PreferenceStore::Current();
        prefs.Flush();
        auto path = prefs.Path();
        runner.GetEngine().DestroyAll();
        bv::PreferenceStore::Open(path);
        runner.GetEngine().LoadScene(0);
        return true;
    });
    c.emplace("state", [](ScriptRunner& runner, const ScriptRunner::Line&, std::string&) {
        std::printf("%s\n", runner.State().dump(2).c_str());
        // Flushed at once so that the dump keeps its place among the error lines written to
        // stderr.
        std::fflush(stdout);
        return true;
    });
}

}  // namespace

// Cuts from the original text instead of joining words, so spacing inside a value survives. For
// "expect text Title Hello  World " Rest(3) gives "Hello  World": the double space stays and the
// trailing one goes. An index past the last word gives an empty string.
std::string ScriptRunner::Line::Rest(size_t n) const {
    if (n >= words.size())
        return {};
    std::string rest = text.substr(starts[n]);
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
        rest.pop_back();
    return rest;
}

void ScriptRunner::RegisterCommand(const std::string& name, Command command) {
    // Must come before the assignment: the built-ins go in with emplace, and the game's command
    // then overwrites one of the same name.
    RegisterBuiltIns();
    Commands()[name] = std::move(command);
}

void ScriptRunner::RegisterCounter(const std::string& name, std::function<bv::Json()> read) {
    // The function is kept for the life of the process and called at each state dump, so it must
    // cope with its manager being gone.
    Counters()[name] = std::move(read);
}

ScriptRunner::ScriptRunner(bv::Engine& engine)
    : engine_(engine), capture_(std::make_unique<bv::LogCapture>()) {
    RegisterBuiltIns();
}

ScriptRunner::~ScriptRunner() = default;

// Stops early once the game asks to quit, so callers cannot count on the full number of frames.
void ScriptRunner::Step(int frames) {
    for (int i = 0; i < frames && !engine_.QuitRequested(); ++i) {
        if (realPace_) {
            // Another process (a second game, a server) lives in wall-clock time.
            auto now = std::chrono::steady_clock::now();
            if (nextFrame_ > now)
                std::this_thread::sleep_until(nextFrame_);
            // Based on the later of now and the due time, so a slow frame is not made up for by a
            // burst: after a stall of 100 ms the next frame is due about 16.7 ms from now.
            nextFrame_ = std::max(now, nextFrame_) +
                         std::chrono::microseconds(static_cast<int64_t>(1e6 / kStepsPerSecond));
        }
        // The game is told 1/60 s however long the frame really took, which keeps game time the
        // same at both paces.
        engine_.Step(1.0 / kStepsPerSecond);
    }
}

// Tests the condition before each frame and once more after the last: 6 s means 360 frames and up
// to 361 tests, and 0 s means one test without a frame. At the fast pace, running downloads are
// waited for between frames, so a slow network does not use up the game time allowed.
bool ScriptRunner::StepUntil(double gameSeconds, const std::function<bool()>& reached) {
    const long frames = std::lround(gameSeconds * kStepsPerSecond);
    for (long frame = 0; frame < frames; ++frame) {
        if (reached())
            return true;
        // A transfer that never ends is cut by HttpClient's own time limits; this bound only keeps
        // a stuck worker from holding the script forever.
        if (!realPace_)
            bv::HttpClient::WaitIdle(std::chrono::seconds(40));
        // One frame at a time, so the wait ends at the first frame boundary where the condition
        // holds.
        Step(1);
    }
    return reached();
}

void ScriptRunner::Advance(double gameSeconds) {
    // Rounds to the nearest frame: 0.01 s is 0.6 of a frame and steps one, while 0.005 s steps
    // none. The longest wait, 86400 s, is 5184000 frames and fits an int.
    Step(static_cast<int>(std::llround(gameSeconds * kStepsPerSecond)));
}

bv::Button* ScriptRunner::FindButton(const std::string& name) {
    std::vector<bv::Button*> buttons;
    CollectButtons(engine_.SceneRoot(), buttons);
    // Collected after the scene's buttons, so the reverse search below meets persistent ones
    // first.
    CollectButtons(engine_.PersistentRoot(), buttons);
    // Later in drawing order is nearer the top: a dialog's button before the screen's below it.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        bv::Button* b = *it;
        // Skipped rather than reported, so a blocked button does not hide a usable one of the same
        // name further down.
        if (!b->interactable || !Interactable(*b->GetNode()))
            continue;
        // A script may use the node's name or either form of the button's handler; the topmost
        // button matching one of them wins.
        if (b->GetNode()->Name() == name || b->handler == name || b->HandlerName() == name)
            return b;
    }
    return nullptr;
}

bv::Json ScriptRunner::State() {
    bv::Json state = bv::Json::object();
    state["scene"] = engine_.ActiveSceneName();
    // Reads as null while there is no GameManager, for example before start-up has created it.
    state["profile"] = GameManager::instance ? bv::ToJson(GameManager::instance->Player) : bv::Json();
    // Goes through text, which gives this dump its own copy, independent of the store.
    state["prefs"] = bv::Json::parse(bv::PreferenceStore::Current().ToJson().dump());
    bv::Json counters = bv::Json::object();
    counters["frame"] = engine_.GetScheduler().Frame();
    counters["gameTime"] = engine_.GetScheduler().Time();
    counters["deviceClock"] = bv::DeviceClock::NowSeconds();
    counters["tasks"] = engine_.GetScheduler().RunningCount();
    counters["tweens"] = engine_.Tweens().ActiveCount();
    // Registered counters come last, so one that used a name such as "frame" would replace the
    // value set above.
    for (auto& [name, read] : Counters())
        counters[name] = read();
    state["counters"] = counters;
    return state;
}

// The line must have at least one word, which Run ensures by skipping empty ones. An unknown
// command is worded as a usage error so that it counts as bad input.
bool ScriptRunner::Execute(const Line& line, std::string& error) {
    auto it = Commands().find(line.words[0]);
    if (it == Commands().end()) {
        error = "usage: unknown command " + line.words[0];
        return false;
    }
    return it->second(*this, line, error);
}

ScriptRunner::Line ScriptRunner::ParseLine(std::string raw, std::string source) {
    Line line;
    line.source = std::move(source);
    // A comment starts with a word beginning with '#'.
    for (size_t i = 0; i < raw.size(); ++i) {
        // A # inside a word is kept: in "tap a#1 # note" the cut falls at the second #, leaving
        // the words "tap" and "a#1". Cutting before the split also keeps the comment out of Rest.
        if (raw[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(raw[i - 1])))) {
            raw.resize(i);
            break;
        }
    }
    for (size_t i = 0; i < raw.size();) {
        // Whitespace includes the carriage return, so scripts with Windows line endings split the
        // same way.
        while (i < raw.size() && std::isspace(static_cast<unsigned char>(raw[i])))
            ++i;
        if (i >= raw.size())
            break;
        size_t start = i;
        while (i < raw.size() && !std::isspace(static_cast<unsigned char>(raw[i])))
            ++i;
        // words and starts grow together, and each start is an offset into the text stored below;
        // Rest depends on both.
        line.starts.push_back(start);
        line.words.push_back(raw.substr(start, i - start));
    }
    line.text = std::move(raw);
    return line;
}

// Returns 0 when the lines that ran succeeded, and otherwise 1 or 2 from the first failure, after
// which no further line runs.
int ScriptRunner::Run(const std::string& text, const std::string& sourceName) {
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Counted before empty lines are skipped, so the number in an error message matches the
        // line in the script.
        ++number;
        Line line = ParseLine(raw, sourceName + ":" + std::to_string(number));
        if (line.words.empty())
            continue;
        // Echoed and flushed before the command runs, so the output shows which line was under way
        // if the process stops inside it.
        std::printf("> %s\n", line.Rest(0).c_str());
        std::fflush(stdout);
        std::string error;
        if (!Execute(line, error)) {
            std::fprintf(stderr, "%s: %s\n  %s\n", line.source.c_str(), line.Rest(0).c_str(), error.c_str());
            // A command given wrongly is bad input (2); an expectation that did not hold is 1.
            return error.rfind("usage:", 0) == 0 ? 2 : 1;
        }
        // A game that quits ends the script as a success, and the remaining lines do not run.
        if (engine_.QuitRequested())
            break;
    }
    return 0;
}

int ScriptRunner::RunFile(const std::string& path) {
    std::error_code ec;
    // The error_code form does not throw, so a missing path, a directory and an unreadable path
    // all end in this message. Both failures return 2, the same as a badly written command.
    if (!std::filesystem::is_regular_file(path, ec)) {
        std::fprintf(stderr, "Cannot read script %s: not a file\n", path.c_str());
        return 2;
    }
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "Cannot read script %s\n", path.c_str());
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Run(text.str(), path);
}
