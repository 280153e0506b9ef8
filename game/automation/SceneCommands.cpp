/*
 * Gives scripts direct control over scenes, game mode and named resources, and lets them wait
 * until a scene or node appears. Each command checks its word count first, then that the manager
 * or engine object it needs exists, and only then changes anything. The two waits share WaitUntil,
 * which steps game time through the runner; the other commands step none themselves.
 */
#include "game/automation/SceneCommands.h"

#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "game/automation/ScriptRunner.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"

namespace SceneCommands {
namespace {

// The "usage:" prefix matters: ScriptRunner::Run returns 2 for errors that begin with it and 1 for
// others. Returning false lets a command report and leave in one statement.
bool Usage(std::string& error, const std::string& usage) {
    error = "usage: " + usage;
    return false;
}

bool Open(ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
    if (line.words.size() != 2)
        return Usage(error, "open SCENE");
    const std::string& scene = line.words[1];
    // A negative index means the engine has no scene of that name. Checking here reports a
    // mistyped name as such, before LoadLevel is asked for it.
    if (runner.GetEngine().SceneIndex(scene) < 0) {
        error = "expected a scene, found \"" + scene + "\"";
        return false;
    }
    if (!LevelManager::instance) {
        error = "expected a LevelManager, found none";
        return false;
    }
    LevelManager::instance->LoadLevel(scene);
    return true;
}

bool Select(ScriptRunner&, const ScriptRunner::Line& line, std::string& error) {
    if (line.words.size() < 2 || line.words.size() > 3)
        return Usage(error, "select ClassicMode|RaceAgainstTime|ChallangeMode [CATEGORY]");
    // Has no value until one of the branches below sets it; an unknown word returns before it is
    // read.
    GameType mode;
    if (line.words[1] == "ClassicMode") {
        mode = GameType::ClassicMode;
    } else if (line.words[1] == "RaceAgainstTime") {
        mode = GameType::RaceAgainstTime;
    } else if (line.words[1] == "ChallangeMode") {
        mode = GameType::ChallangeMode;
    } else {
        error = "expected a game type, found \"" + line.words[1] + "\"";
        return false;
    }
    if (!GameManager::instance) {
        error = "expected a GameManager, found none";
        return false;
    }
    GameManager::instance->SetGameType(mode);
    // Leaving the category out clears the one chosen by an earlier select, so it cannot leak into
    // the next game.
    GameManager::instance->SelectedCategory = line.words.size() == 3 ? line.words[2] : std::string();
    return true;
}

// ScriptRunner::StepUntil for the seconds of words[2]; false with `found` in the error when
// `reached` never holds.
bool WaitUntil(ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error,
               const std::string& usage, const std::string& what, const std::function<bool()>& reached,
               const std::function<std::string()>& found) {
    if (line.words.size() != 3)
        return Usage(error, usage);
    // Stays -1 when stod throws, and so ends in the usage error below.
    double seconds = -1;
    try {
        seconds = std::stod(line.words[2]);
    } catch (...) {
    }
    // Written as a negation so that NaN is refused too: each comparison with NaN is false, and
    // seconds < 0 would let it through.
    if (!(seconds >= 0))
        return Usage(error, usage);
    if (runner.StepUntil(seconds, reached))
        return true;
    // found runs after the wait has failed, so the message describes the state at the end and not
    // at the start.
    error = "expected " + what + " within " + line.words[2] + " s, found " + found();
    return false;
}

bool WaitScene(ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
    bv::Engine& engine = runner.GetEngine();
    // WaitUntil checks the word count later, so a missing word must not be read here. The empty
    // name is not used then, because the usage error comes first.
    const std::string scene = line.words.size() > 1 ? line.words[1] : "";
    // The lambdas capture locals by reference, which is sound because WaitUntil is done with them
    // before it returns.
    return WaitUntil(
        runner, line, error, "wait-scene SCENE MAX_SECONDS", "scene \"" + scene + "\"",
        [&] { return engine.ActiveSceneName() == scene; },
        [&] { return "\"" + engine.ActiveSceneName() + "\""; });
}

bool WaitVisible(ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
    bv::Engine& engine = runner.GetEngine();
    const std::string name = line.words.size() > 1 ? line.words[1] : "";
    return WaitUntil(
        runner, line, error, "wait-visible NODE MAX_SECONDS", name + " visible",
        [&] {
            // Searched again on each check, since the node may be created or destroyed while time
            // is stepped.
            bv::Node* node = engine.Find(name);
            return node && node->ActiveInHierarchy();
        },
        [&] { return std::string(engine.Find(name) ? "it hidden" : "no node of that name"); });
}

bool Show(ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
    if (line.words.size() != 2)
        return Usage(error, "show RESOURCE");
    bv::Engine& engine = runner.GetEngine();
    // A null result is taken to mean that no resource has this name.
    if (!engine.Instantiate(line.words[1], engine.SceneRoot())) {
        error = "expected a named resource, found \"" + line.words[1] + "\"";
        return false;
    }
    return true;
}

}  // namespace

void Register() {
    ScriptRunner::RegisterCommand("open", Open);
    ScriptRunner::RegisterCommand("select", Select);
    ScriptRunner::RegisterCommand("wait-scene", WaitScene);
    ScriptRunner::RegisterCommand("wait-visible", WaitVisible);
    ScriptRunner::RegisterCommand("show", Show);
}

}  // namespace SceneCommands
