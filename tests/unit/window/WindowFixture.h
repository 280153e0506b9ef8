#pragma once
// The game in a window of a chosen size, as the window shows it: frames drawn by the window's
// renderer (SDL's software renderer on an offscreen frame of the window's size) and input given
// as SDL events to the window's own input handling, in window points.
#include <SDL.h>

#include <memory>

#include "platform/sdl/NodeRenderer.h"
#include "platform/sdl/OffscreenFrame.h"
#include "platform/sdl/WindowInput.h"
#include "tests/unit/game/SignInFixture.h"

class WindowFixture : public SignInFixture {
  protected:
    // Opens a window of `width` x `height` points (one output pixel per point).
    void OpenWindow(int width, int height) {
        frame = std::make_unique<bv::platform::OffscreenFrame>(width, height);
        ASSERT_TRUE(frame->Valid());
        size = {float(width), float(height)};
        input = std::make_unique<bv::platform::WindowInput>(
            *engine, frame->Renderer(), [this] { return size; }, [this] { return size; });
        Draw();
    }
    // One frame of the game, then its drawing (which input is mapped by).
    void Frame() {
        Frames(1);
        Draw();
    }
    void Draw() { frame->Render(*engine); }
    void FramesDrawn(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }

    void MouseButton(Uint32 type, bv::Vec2 at) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.which = 0;
        e.button.x = int(at.x), e.button.y = int(at.y);
        input->Handle(e);
    }
    void MouseMove(bv::Vec2 at) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = 0;
        e.motion.x = int(at.x), e.motion.y = int(at.y);
        input->Handle(e);
    }
    // A press and release at one point, a frame between them.
    void Click(bv::Vec2 at) {
        MouseButton(SDL_MOUSEBUTTONDOWN, at);
        Frame();
        MouseButton(SDL_MOUSEBUTTONUP, at);
        Frame();
    }
    // A drag from `from` by `by` window points in `steps` moves, one frame each.
    void Drag(bv::Vec2 from, bv::Vec2 by, int steps = 10) {
        MouseButton(SDL_MOUSEBUTTONDOWN, from);
        for (int i = 1; i <= steps; ++i) {
            Frame();
            MouseMove({from.x + by.x * i / steps, from.y + by.y * i / steps});
        }
        MouseButton(SDL_MOUSEBUTTONUP, {from.x + by.x, from.y + by.y});
        Frame();
    }

    std::unique_ptr<bv::platform::OffscreenFrame> frame;
    std::unique_ptr<bv::platform::WindowInput> input;
    bv::Vec2 size;
};
