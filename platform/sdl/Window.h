#pragma once
// The game window: a resizable, high-DPI aware portrait window showing the engine's canvas
// scaled to fit, with mouse/touch input, the back key (Escape, Android back), audio and a
// steady frame loop (vsync when the display offers it, else paced to 60 frames a second; each
// frame steps the engine by the measured frame time, at most 1/15 s).
//
// The renderer follows `renderer` ("auto", "hardware", "software"; see GlProbe.h): "auto" asks a
// child process first whether the accelerated renderer's GL rasterises on the CPU, and then opens
// the window with SDL's software renderer and no GL loaded at all; should the accelerated renderer
// still turn out to be a software rasteriser, it is replaced in place. Either way one info line
// names the GL renderer. An unknown value is logged as an error and taken as "auto".
#include <string>

#include "engine/Engine.h"
#include "engine/Settings.h"

namespace bv::platform {

struct WindowOptions {
    int width = 540;
    int height = 960;
    bool vsync = true;
    std::string renderer = Settings::WindowRenderer.Get();
};

// Opens the window, loads scene 0 when no scene is loaded yet, and runs the frame loop until the
// window closes or the engine asks to quit; returns the process exit code. Without a display it prints a
// clear message naming --headless and returns 2.
int RunWindow(Engine& engine, const WindowOptions& options);

}  // namespace bv::platform
