/*
 * Keeps a camera's viewport on the usable part of the screen. Update asks CurrentScreen each
 * frame, compares the area with the remembered one and writes to the camera only after a change.
 * The screen source is shared by all instances.
 */
#include "game/menus/SafeArea.h"

#include "engine/Engine.h"

namespace {

std::function<SafeArea::Screen()>& Source() {
    static std::function<SafeArea::Screen()> source;
    return source;
}

bool Same(const bv::Rect& a, const bv::Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

}  // namespace

void SafeArea::SetScreenSource(std::function<Screen()> source) {
    Source() = std::move(source);
}

SafeArea::Screen SafeArea::CurrentScreen() {
    if (Source())
        return Source()();
    // The real screen, all of it safe (the platform reports no cut-outs); the canvas without one.
    bv::Vec2 screen = bv::Engine::HasCurrent() ? bv::Engine::Current().ScreenSize() : bv::Vec2{};
    if (screen.x <= 0 || screen.y <= 0)
        screen = bv::Engine::HasCurrent() ? bv::Engine::Current().CanvasSize() : bv::Engine::ReferenceSize;
    return {screen, {0, 0, screen.x, screen.y}};
}

void SafeArea::Update() {
    Screen screen = CurrentScreen();
    safeArea = screen.safeArea;
    if (Same(safeArea, lastSafeArea))
        return;
    // Remembered before the camera is tested, so the camera must be set before the first Update to
    // receive the initial area.
    lastSafeArea = safeArea;
    if (!camera || screen.size.x <= 0 || screen.size.y <= 0)
        return;
    // On a 2400 x 1080 screen, an area starting at x 120 and 2160 wide gives x 0.05 and width 0.9.
    camera->Set({safeArea.x / screen.size.x, safeArea.y / screen.size.y, safeArea.w / screen.size.x,
                 safeArea.h / screen.size.y});
}
