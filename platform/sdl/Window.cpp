#include "platform/sdl/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "engine/Log.h"
#include "platform/sdl/GlProbe.h"
#include "platform/sdl/NodeRenderer.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/WindowInput.h"

namespace bv::platform {
namespace {

constexpr double FrameSeconds = 1.0 / 60;
constexpr double LongestStep = 1.0 / 15;

struct SdlSession {
    bool video = false;
    ~SdlSession() {
        if (video)
            SDL_Quit();
    }
};

void PrintNoDisplay(const char* why) {
    std::fprintf(stderr,
                 "brainvoy: no display to open a window on (%s).\n"
                 "Run without a window: brainvoy --headless --script FILE [--screenshot OUT.png]\n",
                 why);
}

constexpr int ProbeTimeoutMs = 4000;

struct RendererPlan {
    RendererMode mode = RendererMode::Auto;
    bool software = false;     // decided before any GL library is loaded
    std::string note;          // why, for the log line naming the renderer
    std::string probeFailure;  // the child gave no answer
};

std::string SoftwareRasteriserNote(const std::string& glRenderer) {
    return "the GL renderer \"" + glRenderer + "\" rasterises on the CPU";
}

RendererPlan PlanRenderer(const std::string& setting) {
    RendererPlan plan;
    if (auto mode = ParseRendererMode(setting)) {
        plan.mode = *mode;
    } else {
        Log::Error("Unknown window.renderer \"" + setting + "\": using auto");
    }
    if (plan.mode == RendererMode::Software) {
        plan.software = true;
        plan.note = "window.renderer is software";
    }
    if (plan.mode != RendererMode::Auto)
        return plan;
    std::optional<GlProbe::Answer> answer = GlProbe::InChildProcess(ProbeTimeoutMs, plan.probeFailure);
    if (!answer)
        return plan;
    if (!answer->accelerated) {
        plan.software = true;
        plan.note = "no accelerated renderer";
    } else if (GlProbe::IsSoftwareRasteriser(answer->glRenderer)) {
        plan.software = true;
        plan.note = SoftwareRasteriserNote(answer->glRenderer);
    }
    return plan;
}

// The accelerated renderer unless the plan says otherwise; in "auto" one that turns out to
// rasterise on the CPU is replaced by the software renderer (its GL libraries stay loaded).
SDL_Renderer* CreateRenderer(SDL_Window* window, RendererPlan& plan, bool vsync) {
    SDL_Renderer* renderer = nullptr;
    if (!plan.software) {
        renderer = SDL_CreateRenderer(window, -1,
                                      SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
        SDL_RendererInfo info{};
        if (renderer && SDL_GetRendererInfo(renderer, &info) == 0 &&
            std::strncmp(info.name, "opengl", 6) == 0) {
            std::string glRenderer = GlProbe::CurrentRenderer();
            if (plan.mode == RendererMode::Auto && GlProbe::IsSoftwareRasteriser(glRenderer)) {
                SDL_DestroyRenderer(renderer);
                renderer = nullptr;
                plan.note = SoftwareRasteriserNote(glRenderer);
            } else if (!glRenderer.empty()) {
                plan.note = "GL renderer \"" + glRenderer + "\"";
            }
        }
    }
    if (!renderer) {
        // Without this SDL presents the software frame through a GL texture, loading GL anyway.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

}  // namespace

int RunWindow(Engine& engine, const WindowOptions& options) {
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // a touch is handled once, as a touch
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    RendererPlan plan = PlanRenderer(options.renderer);  // before SDL_Init: the probe forks
    SdlSession session;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        PrintNoDisplay(SDL_GetError());
        return 2;
    }
    session.video = true;
    if (SDL_GetNumVideoDisplays() < 1) {
        PrintNoDisplay("no video display");
        return 2;
    }
    // SDL falls back to its invisible drivers when no display answers; only an explicit
    // SDL_VIDEODRIVER choice of one of them (for measurements under test) is taken as a display.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(requested && driver == requested)) {
        PrintNoDisplay("neither X11 nor Wayland answered");
        return 2;
    }
    if (!plan.probeFailure.empty())
        Log::Info("GL probe " + plan.probeFailure + ": the accelerated renderer is checked in place");

    SDL_Window* window = SDL_CreateWindow("Brainvoy", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::max(1, options.width), std::max(1, options.height),
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        PrintNoDisplay(SDL_GetError());
        return 2;
    }
    SDL_Renderer* sdlRenderer = CreateRenderer(window, plan, options.vsync);
    if (!sdlRenderer) {
        Log::Error(std::string("No renderer for the window: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        return 1;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdlRenderer, &info);
    // The software renderer reports vsync without waiting for it: pace those frames here.
    bool vsynced = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
    std::string line = std::string("Window renderer: ") + info.name;
    if (!plan.note.empty())
        line += " (" + plan.note + ")";
    Log::Info(line + (vsynced ? " (vsync)" : ""));

    int exitCode = 0;
    {
        SdlAudio audio;
        NodeRenderer renderer(sdlRenderer);
        WindowInput input(
            engine, renderer,
            [window] {
                int w = 1, h = 1;
                SDL_GetWindowSize(window, &w, &h);
                return Vec2{float(w), float(h)};
            },
            [sdlRenderer] {
                int w = 1, h = 1;
                SDL_GetRendererOutputSize(sdlRenderer, &w, &h);
                return Vec2{float(w), float(h)};
            });

        {
            // Known before the first scene wakes: screens read the device class from it.
            int outW = 0, outH = 0;
            SDL_GetRendererOutputSize(sdlRenderer, &outW, &outH);
            engine.SetScreenSize({float(outW), float(outH)});
        }
        if (engine.ActiveSceneIndex() < 0 && engine.SceneCount() > 0)
            engine.LoadScene(0);
        renderer.Draw(engine);  // lays out the first frame so early input maps correctly
        Uint64 last = SDL_GetPerformanceCounter();
        const double tick = 1.0 / SDL_GetPerformanceFrequency();
        bool running = true;
        while (running && !engine.QuitRequested()) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT)
                    running = false;
                else
                    input.Handle(e);
            }
            Uint64 now = SDL_GetPerformanceCounter();
            double dt = std::clamp((now - last) * tick, 0.0, LongestStep);
            last = now;
            int outW = 0, outH = 0;
            SDL_GetRendererOutputSize(sdlRenderer, &outW, &outH);
            engine.SetScreenSize({float(outW), float(outH)});
            engine.Step(dt);
            renderer.Draw(engine);
            SDL_RenderPresent(sdlRenderer);
            if (!vsynced) {
                double spent = (SDL_GetPerformanceCounter() - now) * tick;
                if (spent < FrameSeconds)
                    SDL_Delay(static_cast<Uint32>((FrameSeconds - spent) * 1000));
            }
        }
    }
    SDL_DestroyRenderer(sdlRenderer);
    SDL_DestroyWindow(window);
    return exitCode;
}

}  // namespace bv::platform
