/*
 * Turns SDL events into calls on one PointerRouter and the back key. Handle picks the case by
 * event type, and positions go through ToCanvas before they reach the router. Mouse and finger
 * share that router, so a finger claims it through fingerDown_ and finger_, and holds the claim
 * until it lifts or the window loses focus.
 */
#include "platform/sdl/WindowInput.h"

#include <SDL.h>

#include <utility>

#include "engine/BackKey.h"
#include "platform/sdl/NodeRenderer.h"

namespace bv::platform {

WindowInput::WindowInput(Engine& engine, const NodeRenderer& renderer, std::function<Vec2()> windowSize,
                         std::function<Vec2()> outputSize)
    : renderer_(renderer),
      windowSize_(std::move(windowSize)),
      outputSize_(std::move(outputSize)),
      pointer_(engine) {}

Vec2 WindowInput::ToCanvas(Vec2 point) const {
    Vec2 window = windowSize_(), output = outputSize_();
    // A window without a size would mean dividing by zero, so the point is passed on unscaled.
    if (window.x <= 0 || window.y <= 0)
        return renderer_.OutputToCanvas(point);
    // With a 540 x 960 window and a 1080 x 1920 output, the point (270, 480) becomes output pixel
    // (540, 960).
    return renderer_.OutputToCanvas({point.x * output.x / window.x, point.y * output.y / window.y});
}

void WindowInput::Handle(const SDL_Event& e) {
    // SDL reports a finger as a fraction of the window, so 0.5 across a 540 wide window is point
    // 270; ToCanvas expects points.
    auto fingerPoint = [&] {
        Vec2 window = windowSize_();
        return ToCanvas({e.tfinger.x * window.x, e.tfinger.y * window.y});
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                pointer_.PointerDown(ToCanvas({float(e.button.x), float(e.button.y)}));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID)
                pointer_.PointerMove(ToCanvas({float(e.motion.x), float(e.motion.y)}));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                pointer_.PointerUp(ToCanvas({float(e.button.x), float(e.button.y)}));
            break;
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            // A flipped wheel reports opposite signs, and flip undoes that: one notch up gives y =
            // -120 whether preciseY arrives as 1 normally or as -1 flipped.
            float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
            // Wheel up shows what lies above: back towards the content's start.
            pointer_.Wheel(ToCanvas({float(mx), float(my)}),
                           {e.wheel.preciseX * flip * WheelStep, -e.wheel.preciseY * flip * WheelStep});
            break;
        }
        case SDL_FINGERDOWN:
            if (!fingerDown_) {
                fingerDown_ = true, finger_ = e.tfinger.fingerId;
                pointer_.PointerDown(fingerPoint());
            }
            break;
        case SDL_FINGERMOTION:
            if (fingerDown_ && e.tfinger.fingerId == finger_)
                pointer_.PointerMove(fingerPoint());
            break;
        case SDL_FINGERUP:
            // Lifting any other finger changes nothing. After this release a finger still resting
            // on the screen does not take over; the next SDL_FINGERDOWN does.
            if (fingerDown_ && e.tfinger.fingerId == finger_) {
                fingerDown_ = false;
                pointer_.PointerUp(fingerPoint());
            }
            break;
        case SDL_KEYDOWN:
            // Key repeats are skipped, so holding the key counts as one press.
            if (!e.key.repeat && (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE ||
                                  e.key.keysym.scancode == SDL_SCANCODE_AC_BACK))
                BackKey::Press();
            break;
        case SDL_WINDOWEVENT:
            // The release may go to another window, so the press is cancelled here. Clearing
            // fingerDown_ lets the next touch claim the pointer.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                pointer_.Cancel(), fingerDown_ = false;
            break;
        default:
            break;
    }
}

}  // namespace bv::platform
