// Engine frame cost and headless speed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"

namespace {

class Spinner : public bv::Behaviour {
  public:
    void Start() override {
        StartTask([](Spinner* self) -> bv::Task {
            for (;;) {
                co_await bv::Seconds(0.25);
                ++self->turns;
                co_await bv::NextFrame();
            }
        }(this));
    }
    int turns = 0;
};

// A screen: `nodes` nodes in rows of ten under panels, `tasks` behaviours with a running task,
// `tweens` looping tweens.
void BuildScreen(bv::Node& root, int nodes, int tasks, int tweens) {
    int made = 0;
    bv::Node* panel = nullptr;
    while (made < nodes) {
        if (made % 10 == 0)
            panel = root.CreateChild("Panel" + std::to_string(made));
        bv::Node* n = panel->CreateChild("Item" + std::to_string(made));
        n->Add<bv::Image>()->color = {0.2f, 0.4f, 0.8f, 1};
        if (made % 3 == 0)
            n->Add<bv::Text>()->text = "Label";
        if (made < tasks)
            n->Add<Spinner>();
        if (made < tweens)
            bv::Tweens::Scale(*n, 1.2f, 0.5).SetLoops(-1, bv::LoopType::Yoyo);
        ++made;
    }
}

void BM_EngineStep500Nodes20Tasks20Tweens(benchmark::State& state) {
    bv::Engine engine;
    engine.RegisterScene("Bench", [](bv::Node& root) { BuildScreen(root, 500, 20, 20); });
    engine.LoadScene("Bench");
    engine.Step(1.0 / 60);
    for (auto _ : state)
        engine.Step(1.0 / 60);
    state.counters["tasks"] = engine.GetScheduler().RunningCount();
    state.counters["tweens"] = engine.Tweens().ActiveCount();
}
BENCHMARK(BM_EngineStep500Nodes20Tasks20Tweens)->Unit(benchmark::kMicrosecond);

// Virtual time against wall time on an idle menu-sized screen (150 nodes, a few timers).
void BM_HeadlessSpeedIdleMenu(benchmark::State& state) {
    bv::Engine engine;
    engine.RegisterScene("Menu", [](bv::Node& root) { BuildScreen(root, 150, 4, 6); });
    engine.LoadScene("Menu");
    constexpr int kSteps = 60 * 60;  // one minute of game time
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i)
            engine.Step(1.0 / 60);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["virtual_per_real"] = 60.0 / wall;
    }
}
BENCHMARK(BM_HeadlessSpeedIdleMenu)->Unit(benchmark::kMillisecond)->Iterations(5);

// A secret as the process issues them: 32 hex digits drawn from the index.
std::string Secret(unsigned index) {
    char text[33];
    unsigned long long a = (index + 1) * 0x9E3779B97F4A7C15ull, b = a * 0xC2B2AE3D27D4EB4Full;
    std::snprintf(text, sizeof text, "%016llx%016llx", a, b);
    return text;
}

// One log line (about 150 bytes, holding one registered secret) with `range(0)` secrets
// registered for redaction, the set keeping the 4096 most recent. Budget: under 5 us of CPU a
// line, and no more with 100,000 registered than with 64 (the cost follows the line, not the set).
void BM_LogLineAmongRedactedSecrets(benchmark::State& state) {
    static unsigned registered = 0;  // the set is the process's: each size adds to the one before
    const auto secrets = static_cast<unsigned>(state.range(0));
    bv::Log::SetConsole(false);
    for (; registered < secrets; ++registered)
        bv::Log::Redact(Secret(registered));
    const std::string line = "Session of user 5f0c2a9e refreshed with token " + Secret(secrets - 1) +
                             " from 127.0.0.1:41234 after 2 attempts in 35 ms; next refresh in 3600 s";
    std::string seen;
    int sink = bv::Log::AddSink([&](bv::LogLevel, const std::string& text) { seen = text; });
    for (auto _ : state)
        bv::Log::Info(line);
    bv::Log::RemoveSink(sink);
    if (seen.find(Secret(secrets - 1)) != std::string::npos)
        state.SkipWithError("the secret reached the log");
    state.counters["secrets_registered"] = secrets;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_LogLineAmongRedactedSecrets)
    ->Arg(1)
    ->Arg(64)
    ->Arg(4096)
    ->Arg(100000)
    ->Unit(benchmark::kNanosecond);

}  // namespace
