#include "platform/sdl/Screenshot.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "platform/sdl/OffscreenFrame.h"

namespace bv::platform {

bool SaveScreenshot(Engine& engine, const std::string& path, int width, int height) {
    OffscreenFrame frame(width, height);
    if (!frame.Valid())
        return false;
    // Laid out for the picture's screen, then back to the run's own.
    Vec2 screen = engine.ScreenSize();
    engine.SetScreenSize({float(width), float(height)});
    frame.Render(engine);
    engine.SetScreenSize(screen);
    if (!frame.SavePng(path))
        return false;
    Log::Info("Screenshot saved: " + path);
    return true;
}

}  // namespace bv::platform
