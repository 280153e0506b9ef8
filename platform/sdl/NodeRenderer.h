#pragma once
// Draws an engine's node tree with an SDL renderer: the scene root, then the persistent root,
// children in sibling order, inactive nodes skipped. The reference canvas is scaled to fit the
// output and centred; where it leaves the output uncovered (a landscape window) the engine's
// backdrop picture is drawn over the whole output, dimmed, else the letterbox colour shows. Each node draws
// its Image (picture or shape, tinted, filled) then its Text; CanvasGroup alphas multiply down the tree,
// scale and rotation apply about the pivot and carry over to children, scroll views clip their
// content. Layout::Apply runs on both roots before drawing.
//
// Picture textures are cached by Picture address and version, text textures by content
// (TextCache). With SDL's software renderer, whose own blending is slow, the target surface is
// drawn on directly: every upright image is a sprite baked at its shown size, tint, alpha and
// fill (SpriteRaster), cached by those and copied 1:1 (SpriteBlit); turned images and texts are
// rasterised from the pixels of the picture, mask or text (TriangleRaster); translucent
// rectangles of one colour (the dimmers behind dialogs) are blended with SDL's own arithmetic
// (BlendFill). With the hardware renderer SDL draws everything, shapes getting smooth edges from
// baked masks. Owns its caches, not the SDL renderer, which must outlive it. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/Picture.h"
#include "platform/NodeGeometry.h"
#include "platform/TriangleRaster.h"

struct SDL_Color;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace bv {
class Engine;
class Node;
class Image;
class Text;
}  // namespace bv

namespace bv::platform {

class FontLibrary;
class TextCache;

class NodeRenderer {
  public:
    // `target` is the surface a software renderer made by SDL_CreateSoftwareRenderer draws on;
    // a window's software renderer draws on the window surface, found without it.
    explicit NodeRenderer(SDL_Renderer* renderer, SDL_Surface* target = nullptr);
    ~NodeRenderer();
    NodeRenderer(const NodeRenderer&) = delete;
    NodeRenderer& operator=(const NodeRenderer&) = delete;

    static constexpr unsigned LetterboxColor = 0x0b0820;

    // Clears the output and draws the engine's current frame over the whole output.
    void Draw(Engine& engine);
    // Blocks until the fallback font files the last Draw asked for have arrived; true when one
    // arrived since that Draw began (a Draw then shows every character). For pictures made once,
    // never in a frame.
    bool WaitForFonts();

    // The last frame's mapping of canvas pixels to output pixels and back (for input).
    const Affine& CanvasToOutput() const { return canvasToOutput_; }
    Vec2 OutputToCanvas(Vec2 pixel) const;

    int TextRasterCount() const;
    size_t PictureTextureCount() const { return pictures_.size(); }
    size_t BakedTextureCount() const { return baked_.size(); }

  private:
    struct PictureTexture {
        std::weak_ptr<const Picture> picture;
        std::uint32_t version = 0;
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUsed = 0;
    };
    bool DrawNode(Node& node, const NodeFrame& frame);
    void DrawImage(const Image& image, const NodeFrame& frame);
    void DrawText(const Text& text, const NodeFrame& frame);
    struct BakedTexture {
        SDL_Texture* texture = nullptr;
        std::weak_ptr<const Picture> picture;  // dropped with it
        bool hasPicture = false;
        std::uint64_t lastUsed = 0;
        int width = 0, height = 0;
        bool opaque = false;
        // 0xAARRGGBB: kept when asked, and instead of the texture when drawing on a software target
        std::vector<std::uint32_t> pixels;
    };
    SDL_Texture* TextureOf(const PicturePtr& picture);
    // The cached sprite of `key`, made by `make` when missing (ARGB8888 pixels): a texture, or
    // its pixels alone on a software target; null when it cannot be made.
    BakedTexture* Baked(const std::string& key, const PicturePtr& picture, int w, int h,
                        const std::function<std::vector<std::uint32_t>()>& make, bool keepPixels = false);
    bool DrawUpright(const Image& image, const Rect& rect, const NodeFrame& frame, float alpha);
    void SetClip(const NodeFrame& frame);
    // The software target's pixels and this node's clip, SDL's queued drawing done first; false
    // when there is no target. UnlockTarget after drawing.
    bool LockTarget(BlendTarget& surface, PixelRect& clip);
    void UnlockTarget();
    // Blends a colour over an output rectangle on the software target; false when there is none.
    bool BlendOnTarget(int x, int y, int w, int h, const Color& color, float alpha);
    // Draws triangles on the software target (which must exist) inside the clip.
    void RasterOnTarget(const RasterVertex* vertices, const int* indices, int indexCount,
                        const Texels* texels, SDL_Color color);
    // Clears to the letterbox colour unless done already this frame.
    void ClearOnce();
    void EvictUnused();

    SDL_Renderer* renderer_;
    SDL_Surface* fixedTarget_;
    SDL_Surface* target_ = nullptr;  // this frame's software target, when it can be blended on
    std::unique_ptr<FontLibrary> fonts_;
    std::uint64_t drawArrivals_ = 0;  // the fallback files arrived when the last Draw began
    std::unique_ptr<TextCache> texts_;
    std::unordered_map<const Picture*, PictureTexture> pictures_;
    std::unordered_map<std::string, BakedTexture> baked_;
    bool software_ = false;
    bool pendingClear_ = false;
    int outputW_ = 0, outputH_ = 0;
    Affine canvasToOutput_;
    Vec2 outputCanvas_;    // the canvas size of the frame being drawn
    PicturePtr backdrop_;  // the engine's backdrop for this frame
    float scale_ = 1;
    bool clipOn_ = false;
    Rect clip_;
    std::uint64_t frame_ = 0;
};

}  // namespace bv::platform
