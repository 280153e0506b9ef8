/*
 * Draws engine frames into a surface in memory and hands them back as pixels or a PNG. The
 * constructor builds surface, renderer and NodeRenderer in that order; when a step before the last
 * fails, `renderer_` stays null and Render does nothing.
 */
#include "platform/sdl/OffscreenFrame.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/Log.h"
#include "platform/sdl/NodeRenderer.h"

namespace bv::platform {

OffscreenFrame::OffscreenFrame(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        Log::Error("Screenshot size must be between 1x1 and 8192x8192");
        return;
    }
    // This format has no alpha bits, so SDL_GetRGBA in At reports 255 for pixels inside.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (surface_)
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        Log::Error(std::string("Software renderer unavailable: ") + SDL_GetError());
        return;
    }
    nodes_ = std::make_unique<NodeRenderer>(renderer_, surface_);
}

// Undone in reverse: the NodeRenderer's textures belong to the renderer, which draws on the
// surface.
OffscreenFrame::~OffscreenFrame() {
    nodes_.reset();
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (surface_)
        SDL_FreeSurface(surface_);
}

void OffscreenFrame::Render(Engine& engine) {
    if (!renderer_)
        return;
    nodes_->Draw(engine);
    // A picture made once may wait for the fonts its texts need, then is drawn whole.
    if (nodes_->WaitForFonts())
        nodes_->Draw(engine);
    // Carries out drawing SDL still has queued, so At and SavePng see the whole frame.
    SDL_RenderPresent(renderer_);
}

OffscreenFrame::Pixel OffscreenFrame::At(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return {};
    // `pitch` counts bytes and may exceed width * 4.
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
    Uint32 value = *reinterpret_cast<const Uint32*>(row + x * 4);
    Pixel p;
    SDL_GetRGBA(value, surface_->format, &p.r, &p.g, &p.b, &p.a);
    return p;
}

bool OffscreenFrame::SavePng(const std::string& path) const {
    if (!surface_)
        return false;
    if (IMG_SavePNG(surface_, path.c_str()) != 0) {
        Log::Error("Screenshot could not be written: " + path + " (" + IMG_GetError() + ")");
        return false;
    }
    return true;
}

}  // namespace bv::platform
