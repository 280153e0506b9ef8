// brainvoy: the game. With --headless it runs without a window; with --script it plays an
// automation script in virtual time and exits 0 when every expectation held.
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/Options.h"
#include "engine/BackKey.h"
#include "engine/Device.h"
#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/OpenUrl.h"
#include "engine/Paths.h"
#include "engine/PreferenceStore.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Settings.h"
#include "game/Game.h"
#include "game/automation/ScriptRunner.h"
#include "platform/sdl/Screenshot.h"
#include "platform/sdl/Window.h"
#include "services/hub/ServiceHub.h"

namespace {

bool SetUp(const Options& o) {
    if (!o.dataDir.empty())
        bv::Paths::SetDataDir(o.dataDir);
    if (!o.resources.empty())
        bv::Resources::SetRoot(o.resources);
    if (o.seed)
        bv::Random::Seed(*o.seed);
    if (!o.locale.empty() && !bv::Device::SetLocale(o.locale)) {
        std::fprintf(stderr, "brainvoy: not a locale: %s\n", o.locale.c_str());
        return false;
    }
    if (!o.deviceId.empty() && !bv::Device::SetUniqueIdentifier(o.deviceId)) {
        std::fprintf(stderr, "brainvoy: a device identifier needs at least 6 characters: %s\n",
                     o.deviceId.c_str());
        return false;
    }
    std::vector<std::filesystem::path> files(o.settingsFiles.begin(), o.settingsFiles.end());
    std::string error;
    if (!bv::Settings::Load(files, o.assignments, error)) {
        std::fprintf(stderr, "brainvoy: %s\n", error.c_str());
        return false;
    }
    bv::Paths::RemoveWriteLeftovers(bv::Paths::DataDir());
    bv::PreferenceStore::Open(bv::Paths::DataDir() / "prefs.json");
    return true;
}

// Script commands that need the window layer: `screenshot OUT.png` renders the current frame
// without a display; `back` presses the back key.
void RegisterWindowCommands() {
    ScriptRunner::RegisterCommand(
        "screenshot", [](ScriptRunner& runner, const ScriptRunner::Line& line, std::string& error) {
            if (line.words.size() < 2) {
                error = "screenshot needs a file name";
                return false;
            }
            bv::Vec2 screen = runner.GetEngine().ScreenSize();
            bool sized = screen.x > 0 && screen.y > 0;
            if (!bv::platform::SaveScreenshot(runner.GetEngine(), line.Rest(1), sized ? int(screen.x) : 540,
                                              sized ? int(screen.y) : 960)) {
                error = "could not write the screenshot " + line.Rest(1);
                return false;
            }
            return true;
        });
    ScriptRunner::RegisterCommand("back", [](ScriptRunner&, const ScriptRunner::Line&, std::string& error) {
        if (!bv::BackKey::Press()) {
            error = "expected a back handler, found none";
            return false;
        }
        return true;
    });
}

int RunHeadless(bv::Engine& engine, const Options& o) {
    // The screen a headless run lays its canvas out for and takes its screenshots at.
    engine.SetScreenSize({float(o.width), float(o.height)});
    // Headless, the device clock runs with the engine's time from where it was told to start.
    bv::DeviceClock::StartVirtual(o.deviceTime ? *o.deviceTime : bv::DeviceClock::SystemLocalSeconds());
    if (!o.script.empty()) {
        ScriptRunner runner(engine);  // before the first scene, so its log is seen too
        engine.LoadScene(0);
        int result = runner.RunFile(o.script);
        if (!o.screenshot.empty() && !bv::platform::SaveScreenshot(engine, o.screenshot, o.width, o.height))
            return result == 0 ? 1 : result;
        return result;
    }
    engine.LoadScene(0);
    // No script: the game runs at its own pace until it quits.
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    while (!engine.QuitRequested()) {
        engine.Step(1.0 / 60);
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "brainvoy: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (options.help) {
        std::printf("%s", kUsage);
        return 0;
    }
    if (!SetUp(options))
        return 2;

    int result = 0;
    {
        bv::Engine engine;
        Game::Register(engine);
        RegisterWindowCommands();
        bv::SetUrlLaunching(!options.headless);
        result = options.headless ? RunHeadless(engine, options)
                                  : bv::platform::RunWindow(engine, {options.width, options.height, true});
        // The game's objects go first (they hold the services), then the services' and downloads'
        // worker threads, before anything they could report to is torn down.
        engine.DestroyAll();
        bv::services::ServiceHub::Close();
        bv::HttpClient::Shutdown();
        bv::MainThreadQueue::Instance().Clear();
    }
    bv::PreferenceStore::Current().Flush();
    return result;
}
