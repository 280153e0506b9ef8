// Rendering budgets: a frame of the busiest screen at 540 x 960 with the software renderer
// (budget: under 4 ms) and with the display's hardware renderer (under 1 ms of CPU), when a
// display exists. `bv_bench_render --gallery OUT.png` saves the theme gallery instead;
// `bv_bench_render --frames N [SCRIPT]` draws N frames of the gallery, or of the screen that an
// automation script (bench/screens/*.bv) plays to from a fresh data folder, after a first one and
// prints the time a frame; under callgrind it gives a steady count of instructions a frame:
//   valgrind --tool=callgrind --toggle-collect='*ProfiledFrames*' bv_bench_render --frames 50 [SCRIPT]
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "ThemeGallery.h"
#include "engine/Device.h"
#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/PreferenceStore.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "game/Game.h"
#include "game/automation/ScriptRunner.h"
#include "platform/sdl/NodeRenderer.h"
#include "platform/sdl/OffscreenFrame.h"
#include "platform/sdl/Screenshot.h"

namespace {

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The theme gallery stands in for the busiest screen; every scene the game registers is drawn too.
void SoftwareGallery(benchmark::State& state) {
    bv::Engine engine;
    BuildThemeGallery(engine.SceneRoot());
    engine.Step(1.0 / 60);
    bv::platform::OffscreenFrame frame(540, 960);
    frame.Render(engine);  // rasterises texts and uploads pictures once
    for (auto _ : state)
        frame.Render(engine);
    state.counters["budget_ms"] = 4;
}
BENCHMARK(SoftwareGallery)->Unit(benchmark::kMillisecond);

void SoftwareScene(benchmark::State& state) {
    bv::Engine engine;
    Game::Register(engine);
    int index = static_cast<int>(state.range(0));
    if (index >= engine.SceneCount()) {
        state.SkipWithError("no such scene");
        return;
    }
    engine.LoadScene(index);
    for (int i = 0; i < 120; ++i)
        engine.Step(1.0 / 60);
    state.SetLabel(engine.ActiveSceneName());
    bv::platform::OffscreenFrame frame(540, 960);
    frame.Render(engine);
    for (auto _ : state)
        frame.Render(engine);
    state.counters["budget_ms"] = 4;
}
BENCHMARK(SoftwareScene)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// CPU time of drawing and presenting one frame with the display's accelerated renderer (no vsync).
void HardwareGallery(benchmark::State& state) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 ||
        std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0 ||
        std::strcmp(SDL_GetCurrentVideoDriver(), "dummy") == 0) {
        state.SkipWithError("no display: the hardware renderer could not be measured here");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 540, 960, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) {
        state.SkipWithError("no accelerated renderer");
        if (window)
            SDL_DestroyWindow(window);
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + "/" + info.name);
    {
        bv::Engine engine;
        BuildThemeGallery(engine.SceneRoot());
        engine.Step(1.0 / 60);
        bv::platform::NodeRenderer nodes(renderer);
        nodes.Draw(engine);
        SDL_RenderPresent(renderer);
        double own = 0, all = 0;
        for (auto _ : state) {
            double thread = CpuSeconds(CLOCK_THREAD_CPUTIME_ID),
                   process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            nodes.Draw(engine);
            SDL_RenderPresent(renderer);
            own += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread;
            all += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process;
        }
        // The game's thread is what the budget is for; a driver that rasterises on the CPU
        // (Mesa's llvmpipe under Xvfb) shows its own threads in the process figure.
        state.counters["cpu_ms"] = own * 1000 / state.iterations();
        state.counters["cpu_ms_all_threads"] = all * 1000 / state.iterations();
        state.counters["budget_cpu_ms"] = 1;
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(HardwareGallery)->Unit(benchmark::kMillisecond);

// Kept out of line so callgrind can collect this function alone.
[[gnu::noinline]] void ProfiledFrames(bv::platform::OffscreenFrame& frame, bv::Engine& engine, int count) {
    for (int i = 0; i < count; ++i)
        frame.Render(engine);
}

// Times `count` frames of what the engine shows now.
int TimeFrames(bv::Engine& engine, int count, const char* name) {
    bv::platform::OffscreenFrame frame(540, 960);
    if (!frame.Valid())
        return 1;
    frame.Render(engine);  // rasterises texts and bakes sprites once
    auto start = std::chrono::steady_clock::now();
    ProfiledFrames(frame, engine, count);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %.3f ms a frame over %d frames at 540x960 (budget: under 4 ms)\n", name, ms / count,
                count);
    return 0;
}

// Plays `script` headless as docs/screens/make-screens does (seed 1, en_US, a fresh data folder,
// no time server, set up before the engine as brainvoy does), then times `count` frames.
int PlayAndTime(const char* script, int count) {
    std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("bv-bench-render-" + std::to_string(getpid()));
    std::filesystem::remove_all(data);
    bv::Paths::SetDataDir(data);
    bv::Random::Seed(1);
    bv::Device::SetLocale("en_US");
    bv::Device::SetUniqueIdentifier("5c3a9e17d2b84f60");
    std::string error;
    if (!bv::Settings::Load({}, {"time.servers=time.invalid"}, error)) {  // no network
        std::fprintf(stderr, "bv_bench_render: %s\n", error.c_str());
        return 1;
    }
    bv::PreferenceStore::Open(data / "prefs.json");
    bv::DeviceClock::StartVirtual(bv::DeviceClock::SystemLocalSeconds());
    bv::Log::SetConsole(false);
    int result = 1;
    {
        bv::Engine engine;
        Game::Register(engine);
        ScriptRunner runner(engine);
        engine.LoadScene(0);
        // The runner echoes each step; only the figure is wanted here.
        std::fflush(stdout);
        int savedOut = dup(STDOUT_FILENO), devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0)
            dup2(devNull, STDOUT_FILENO);
        int played = runner.RunFile(script);
        std::fflush(stdout);
        if (savedOut >= 0)
            dup2(savedOut, STDOUT_FILENO), close(savedOut);
        if (devNull >= 0)
            close(devNull);
        if (played == 0)
            result = TimeFrames(engine, count, std::filesystem::path(script).stem().c_str());
        else
            std::fprintf(stderr, "bv_bench_render: the script %s failed\n", script);
    }
    std::filesystem::remove_all(data);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--frames") {
        int count = std::max(1, std::atoi(argv[2]));
        if (argc == 4)
            return PlayAndTime(argv[3], count);
        bv::Engine engine;
        BuildThemeGallery(engine.SceneRoot());
        engine.Step(1.0 / 60);
        return TimeFrames(engine, count, "theme gallery");
    }
    if (argc == 3 && std::string(argv[1]) == "--gallery") {
        bv::Engine engine;
        BuildThemeGallery(engine.SceneRoot());
        engine.Step(1.0 / 60);
        return bv::platform::SaveScreenshot(engine, argv[2], 540, 960) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
