#pragma once
// Texts laid out and rasterised for one renderer, cached by everything that changes the pixels
// (string, pixel size, box for wrapping and fitting, colour, outline, bold, alignment), so the
// same content is rasterised once. Alpha is not part of the key: fading a text reuses its
// texture. Entries unused for EvictAfterFrames frames are dropped (timers make new strings
// every second). Each character is drawn by the font that has it (FontLibrary's fallback), so a
// line may mix scripts and colour emoji; a text drawn before a fallback file it needs had arrived
// is drawn again once it has. Main thread only; lives no longer than its renderer.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/UiComponents.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace bv::platform {

class FontLibrary;

class TextCache {
  public:
    static constexpr std::uint64_t EvictAfterFrames = 300;

    struct Rendered {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;  // output pixels
        int pixelSize = 0;          // after best fit
        std::uint64_t lastUsed = 0;
        std::vector<std::uint32_t> pixels;  // R, G, B, A bytes, when the cache keeps them
        // Drawn while a fallback file it needs was still being read: drawn again once the
        // library's Arrivals passes `arrivals`.
        bool provisional = false;
        std::uint64_t arrivals = 0;
    };

    // `keepPixels` keeps each text's pixels beside its texture, for drawing it without SDL.
    TextCache(SDL_Renderer* renderer, FontLibrary& fonts, bool keepPixels = false)
        : renderer_(renderer), fonts_(fonts), keepPixels_(keepPixels) {}
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // `scale` is output pixels per canvas pixel; the box is the text's rectangle in output pixels.
    // null when there is nothing to draw (empty text, no font).
    const Rendered* Get(const Text& text, float scale, float boxWidth, float boxHeight);
    void EndFrame();
    int RasterCount() const { return rasterCount_; }
    size_t Size() const { return entries_.size(); }

  private:
    SDL_Renderer* renderer_;
    FontLibrary& fonts_;
    bool keepPixels_;
    std::unordered_map<std::string, Rendered> entries_;
    std::uint64_t frame_ = 0;
    int rasterCount_ = 0;
};

}  // namespace bv::platform
