#pragma once
// The window's input: SDL's mouse, finger, wheel, key and focus events turned into the pointer
// (buttons, scroll views and the screens' touch listeners) and the back key. Window points are
// mapped to output pixels (high-DPI outputs have more pixels than points) and, through the
// renderer's last frame, to canvas pixels, so a tap lands on what that frame drew there. A touch
// is handled once, as a touch: SDL's synthetic mouse events of a finger are ignored, and only
// the first finger down drives the pointer. Main thread only.
#include <functional>

#include "engine/Math.h"
#include "platform/PointerRouter.h"

union SDL_Event;

namespace bv {
class Engine;
}

namespace bv::platform {

class NodeRenderer;

class WindowInput {
  public:
    static constexpr float WheelStep = 120;  // canvas pixels per wheel notch

    // `windowSize` and `outputSize` give the window's size in points and its renderer's output in
    // pixels, read at each event (the window may have been resized).
    WindowInput(Engine& engine, const NodeRenderer& renderer, std::function<Vec2()> windowSize,
                std::function<Vec2()> outputSize);

    void Handle(const SDL_Event& event);
    // Window points to canvas pixels, by the last drawn frame.
    Vec2 ToCanvas(Vec2 windowPoint) const;
    const PointerRouter& Pointer() const { return pointer_; }

  private:
    const NodeRenderer& renderer_;
    std::function<Vec2()> windowSize_, outputSize_;
    PointerRouter pointer_;
    long long finger_ = 0;
    bool fingerDown_ = false;
};

}  // namespace bv::platform
