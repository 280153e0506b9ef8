#pragma once
// The game's fonts and a text cache on a software renderer of its own: texts measured and drawn
// as a window draws them, without one. Valid() is false when SDL or the fonts are missing.
#include <SDL.h>

#include <memory>

#include "platform/sdl/FontLibrary.h"
#include "platform/sdl/TextCache.h"

namespace bv::platform {

class SoftwareTextCache {
  public:
    explicit SoftwareTextCache(bool keepPixels = false) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGB888);
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        fonts_ = std::make_unique<FontLibrary>();
        if (renderer_ && fonts_->Available())
            cache_ = std::make_unique<TextCache>(renderer_, *fonts_, keepPixels);
    }
    ~SoftwareTextCache() {
        cache_.reset();
        fonts_.reset();
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (surface_)
            SDL_FreeSurface(surface_);
    }
    SoftwareTextCache(const SoftwareTextCache&) = delete;
    SoftwareTextCache& operator=(const SoftwareTextCache&) = delete;

    bool Valid() const { return cache_ != nullptr; }
    TextCache& Cache() { return *cache_; }
    FontLibrary& Fonts() { return *fonts_; }
    SDL_Renderer* Renderer() { return renderer_; }

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<FontLibrary> fonts_;
    std::unique_ptr<TextCache> cache_;
};

}  // namespace bv::platform
