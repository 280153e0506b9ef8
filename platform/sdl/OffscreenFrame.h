#pragma once
// A frame rendered without a display: an RGBA surface drawn by SDL's software renderer through
// a NodeRenderer. Used for screenshots, tests that read pixels back and the render benchmark.
// Needs no video initialisation. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

struct SDL_Surface;
struct SDL_Renderer;

namespace bv {
class Engine;
}

namespace bv::platform {

class NodeRenderer;

class OffscreenFrame {
  public:
    struct Pixel {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
    };

    OffscreenFrame(int width, int height);
    ~OffscreenFrame();
    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    bool Valid() const { return renderer_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Render(Engine& engine);
    Pixel At(int x, int y) const;  // output pixels; transparent black outside
    bool SavePng(const std::string& path) const;
    NodeRenderer& Renderer() { return *nodes_; }

  private:
    int width_, height_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<NodeRenderer> nodes_;
};

}  // namespace bv::platform
