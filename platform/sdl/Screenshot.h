#pragma once
// Screenshots without a display.
#include <string>

namespace bv {
class Engine;
}

namespace bv::platform {

// Renders the engine's current frame (scene + persistent nodes) with SDL's software renderer to a
// PNG at `path`, laid out for a screen of `width` x `height` pixels. False (with an error log)
// when the file cannot be written.
bool SaveScreenshot(Engine& engine, const std::string& path, int width = 540, int height = 960);

}  // namespace bv::platform
