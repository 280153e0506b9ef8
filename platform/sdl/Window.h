#pragma once
// The game window: a resizable, high-DPI aware portrait window showing the engine's canvas
// scaled to fit, with mouse/touch input, the back key (Escape, Android back), audio and a
// steady frame loop (vsync when the display offers it, else paced to 60 frames a second; each
// frame steps the engine by the measured frame time, at most 1/15 s).
#include "engine/Engine.h"

namespace bv::platform {

struct WindowOptions {
    int width = 540;
    int height = 960;
    bool vsync = true;
};

// Opens the window, loads scene 0 when no scene is loaded yet, and runs the frame loop until the
// window closes or the engine asks to quit; returns the process exit code. Without a display it prints a
// clear message naming --headless and returns 2.
int RunWindow(Engine& engine, const WindowOptions& options);

}  // namespace bv::platform
