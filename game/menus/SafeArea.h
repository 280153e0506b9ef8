#pragma once
// Fits a camera's viewport to the screen's safe area (the part not under a notch or rounded
// corners). Every frame it reads the safe area; when it differs from the last one seen it
// remembers it and sets the camera's viewport to it in fractions of the screen. An unchanged
// safe area leaves the camera alone.
#include <functional>

#include "engine/Behaviour.h"
#include "engine/Component.h"
#include "engine/Math.h"

// The viewport of the camera that shows a canvas, in fractions of the screen (x, y, w, h).
class CameraViewport : public bv::Component {
  public:
    bv::Rect rect{0, 0, 1, 1};
    int changes = 0;  // how often the viewport was set

    void Set(const bv::Rect& viewport) { rect = viewport, ++changes; }
};

class SafeArea : public bv::Behaviour {
  public:
    struct Screen {
        bv::Vec2 size;
        bv::Rect safeArea;  // in screen pixels
    };
    // Where the screen and its safe area come from; by default the canvas, all of it safe.
    static void SetScreenSource(std::function<Screen()> source);
    static Screen CurrentScreen();

    CameraViewport* camera = nullptr;  // the camera it adjusts; must outlive this behaviour
    bv::Rect lastSafeArea{0, 0, 0, 0};
    bv::Rect safeArea{0, 0, 0, 0};

    void Update() override;
};
