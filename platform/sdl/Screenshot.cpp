#include "platform/sdl/Screenshot.h"

#include "engine/Log.h"
#include "platform/sdl/OffscreenFrame.h"

namespace bv::platform {

bool SaveScreenshot(Engine& engine, const std::string& path, int width, int height) {
    OffscreenFrame frame(width, height);
    if (!frame.Valid())
        return false;
    frame.Render(engine);
    if (!frame.SavePng(path))
        return false;
    Log::Info("Screenshot saved: " + path);
    return true;
}

}  // namespace bv::platform
