/*
 * Draws the engine's visible nodes as sprites, shapes and text, scaled and centred on the output.
 * Draw sets the canvas transform and, for a software renderer, looks for a surface whose pixels
 * can be written directly; DrawNode then hands a node's parts to DrawImage and DrawText. In
 * software, images try DrawUpright first and otherwise become a triangle mesh, while TextureOf and
 * Baked cache what is costly to make. The clear is put off until something is drawn, so a drawing
 * path must call ClearOnce first or cover the whole output. EvictUnused closes the frame and drops
 * stale cache entries.
 */
#include "platform/sdl/NodeRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "platform/BlendFill.h"
#include "platform/ShapeMesh.h"
#include "platform/SpriteBlit.h"
#include "platform/SpriteRaster.h"
#include "platform/TriangleRaster.h"
#include "platform/sdl/FontLibrary.h"
#include "platform/sdl/TextCache.h"

namespace bv::platform {
namespace {

// Counted in calls of Draw, not in time. Baked sprites go sooner: they are stored per size, colour
// and alpha, so an animation leaves many behind that are not asked for again.
constexpr std::uint64_t EvictPicturesAfterFrames = 600;
constexpr std::uint64_t EvictBakedAfterFrames = 120;
// In pixels: 16,777,216 of them, or 64 MiB at four bytes each. Being long long, it is compared
// with a product that cannot overflow int.
constexpr long long LargestBake = 4096LL * 4096;

// Clamps to 0..1 and rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, and anything from
// 1 up becomes 255.
Uint8 Byte(float v) {
    return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
}

// Scratch space for one draw call, kept to avoid allocating every frame.
std::vector<SDL_Vertex>& Vertices() {
    static std::vector<SDL_Vertex> v;
    return v;
}
std::vector<RasterVertex>& RasterVertices() {
    static std::vector<RasterVertex> v;
    return v;
}

}  // namespace

NodeRenderer::NodeRenderer(SDL_Renderer* renderer, SDL_Surface* target)
    : renderer_(renderer), fixedTarget_(target), fonts_(std::make_unique<FontLibrary>()) {
    // software_ has to be settled before the TextCache is made, as it is passed in by value here.
    // If SDL gives no info, the member keeps its initial value.
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0)
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // In software turned texts are drawn from their pixels.
    texts_ = std::make_unique<TextCache>(renderer, *fonts_, software_);
}

// The texts go first, since their cache was given fonts_ to work with. The SDL renderer must still
// exist at this point: destroying it frees its textures, and they would then be destroyed twice.
NodeRenderer::~NodeRenderer() {
    texts_.reset();
    for (auto& [key, entry] : pictures_)
        SDL_DestroyTexture(entry.texture);
    for (auto& [key, entry] : baked_)
        SDL_DestroyTexture(entry.texture);
}

// True means the last Draw may lack characters and should be repeated. The count is compared with
// the one taken as that Draw began: 2 then and 3 now gives true, even if no file was still being
// read when this was called.
bool NodeRenderer::WaitForFonts() {
    // A file may also have come in while the Draw went on, after its first texts were drawn
    // without it: those are drawn again too.
    fonts_->WaitForFallbacks();
    return fonts_->Arrivals() != drawArrivals_;
}

int NodeRenderer::TextRasterCount() const {
    return texts_->RasterCount();
}

// Uses the transform of the latest Draw, so a position in the black bars comes out beyond the
// canvas edges. A transform that cannot be inverted leaves the pixel as it was.
Vec2 NodeRenderer::OutputToCanvas(Vec2 pixel) const {
    return canvasToOutput_.Invertible() ? canvasToOutput_.Inverse().Apply(pixel) : pixel;
}

void NodeRenderer::Draw(Engine& engine) {
    drawArrivals_ = fonts_->Arrivals();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    Vec2 canvas = engine.CanvasSize();
    outputCanvas_ = canvas;
    // The smaller ratio fits the whole canvas and the spare space is split evenly. With an output
    // of 1000 x 600 and a canvas of 400 x 300 the ratios are 2.5 and 2, so scale_ is 2 and the 800
    // pixel wide picture starts at x = 100. A zero size on either side gives scale 1 instead of a
    // division by zero.
    scale_ = (w > 0 && h > 0 && canvas.x > 0 && canvas.y > 0) ? std::min(w / canvas.x, h / canvas.y) : 1;
    canvasToOutput_ = Affine::Translate({(w - canvas.x * scale_) / 2, (h - canvas.y * scale_) / 2}) *
                      Affine::Scale({scale_, scale_});

    SDL_RenderSetClipRect(renderer_, nullptr);
    clipOn_ = false;
    outputW_ = w, outputH_ = h;
    target_ = nullptr;
    // Looked up again for every frame because SDL replaces the window surface when the window is
    // resized. Direct writing treats the surface as rows of 32-bit pixels with red, green and blue
    // in fixed places, hence the tests of size, pitch and format. If one fails, target_ stays null
    // and the frame is drawn through SDL calls.
    if (software_) {
        SDL_Window* window = fixedTarget_ ? nullptr : SDL_RenderGetWindow(renderer_);
        SDL_Surface* surface = fixedTarget_ ? fixedTarget_ : window ? SDL_GetWindowSurface(window) : nullptr;
        if (surface && surface->w == w && surface->h == h && surface->pitch % 4 == 0 &&
            (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
             surface->format->format == SDL_PIXELFORMAT_ARGB8888))
            target_ = surface;
    }
    // Nothing is cleared yet: the first drawing call does it through ClearOnce, or makes it
    // needless by covering the output.
    pendingClear_ = true;
    backdrop_ = engine.Backdrop();
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);  // untextured shapes blend

    Layout::Apply(engine.SceneRoot());
    Layout::Apply(engine.PersistentRoot());
    VisitDrawn(engine, canvasToOutput_,
               [this](Node& node, const NodeFrame& frame) { return DrawNode(node, frame); });

    // Catches a frame in which no node drew anything, which would otherwise keep the previous
    // picture.
    ClearOnce();
    SDL_RenderSetClipRect(renderer_, nullptr);
    clipOn_ = false;
    texts_->EndFrame();
    EvictUnused();
}

// Does the clear that Draw put off, at most once per frame. It may be called in the middle of the
// visit, so it leaves the clip and the blend mode as the node being drawn expects them.
void NodeRenderer::ClearOnce() {
    if (!pendingClear_)
        return;
    pendingClear_ = false;
    bool clipped = clipOn_;
    // The backdrop copy below obeys the clip rectangle, so with a node's clip still set it would
    // fill just that part of the output.
    if (clipped)
        SDL_RenderSetClipRect(renderer_, nullptr);
    Color bars = Color::Rgb(LetterboxColor);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, Byte(bars.r), Byte(bars.g), Byte(bars.b), 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Where the canvas leaves the output uncovered the backdrop shows, dimmed so the canvas stands
    // out from it.
    Vec2 canvasEnd = canvasToOutput_.Apply({outputCanvas_.x, outputCanvas_.y});
    Vec2 canvasStart = canvasToOutput_.Apply({0, 0});
    // Half a pixel of tolerance keeps rounding in the transform from counting as a bar: a canvas
    // that ends at 1079.8 of 1080 covers the output.
    bool uncovered = canvasStart.x > 0.5f || canvasStart.y > 0.5f || canvasEnd.x < outputW_ - 0.5f ||
                     canvasEnd.y < outputH_ - 0.5f;
    if (backdrop_ && uncovered) {
        if (SDL_Texture* texture = TextureOf(backdrop_)) {
            // 150 of 255 leaves about 59% of the brightness. The tint belongs to the cached
            // texture, which DrawImage may use for the same picture, so it is set back after the
            // copy.
            SDL_SetTextureColorMod(texture, 150, 150, 150);
            SDL_RenderCopy(renderer_, texture, nullptr, nullptr);
            SDL_SetTextureColorMod(texture, 255, 255, 255);
        }
    }
    // clipOn_ and clip_ were not changed above, so restoring the rectangle is enough to keep
    // SetClip's record true.
    if (clipped) {
        SDL_Rect r{static_cast<int>(std::floor(clip_.x)), static_cast<int>(std::floor(clip_.y)),
                   static_cast<int>(std::ceil(clip_.w)), static_cast<int>(std::ceil(clip_.h))};
        SDL_RenderSetClipRect(renderer_, &r);
    }
}

bool NodeRenderer::DrawNode(Node& node, const NodeFrame& frame) {
    if (frame.alpha <= 0)
        return false;  // an invisible group hides its whole subtree
    // Nothing can show through an empty clip, so the node is dropped in the same way as an
    // invisible one.
    if (frame.clipped && (frame.clip.w <= 0 || frame.clip.h <= 0))
        return false;
    const Image* image = node.Get<Image>();
    const Text* text = node.Get<Text>();
    // Nodes that draw nothing themselves, such as plain groups, cost no clip change. The image
    // comes before the text, so a node with both has its text on top.
    if (image || text)
        SetClip(frame);
    if (image)
        DrawImage(*image, frame);
    if (text)
        DrawText(*text, frame);
    return true;
}

// Keeps clipOn_ and clip_ equal to what SDL was last told, so neighbouring nodes with the same
// clip cause no further call. clip_ means something just while clipOn_ is true, which is why that
// is tested first.
void NodeRenderer::SetClip(const NodeFrame& frame) {
    if (!frame.clipped) {
        if (clipOn_)
            SDL_RenderSetClipRect(renderer_, nullptr);
        clipOn_ = false;
        return;
    }
    if (clipOn_ && clip_.x == frame.clip.x && clip_.y == frame.clip.y && clip_.w == frame.clip.w &&
        clip_.h == frame.clip.h)
        return;
    SDL_Rect r{static_cast<int>(std::floor(frame.clip.x)), static_cast<int>(std::floor(frame.clip.y)),
               static_cast<int>(std::ceil(frame.clip.w)), static_cast<int>(std::ceil(frame.clip.h))};
    SDL_RenderSetClipRect(renderer_, &r);
    clipOn_ = true;
    clip_ = frame.clip;
}

// Opens target_ for direct writing and gives its pixels and the area that may be drawn. After true
// the caller must call UnlockTarget; after false neither output may be used.
bool NodeRenderer::LockTarget(BlendTarget& surface, PixelRect& clip) {
    if (!target_)
        return false;
    SDL_RenderFlush(renderer_);  // what SDL was asked to draw before lies beneath
    if (SDL_MUSTLOCK(target_) && SDL_LockSurface(target_) != 0)
        return false;
    // The row length is given in pixels, not bytes: a pitch of 6400 is 1600 pixels. Draw accepted
    // the surface only if its pitch divides by four.
    surface = {static_cast<std::uint32_t*>(target_->pixels), target_->pitch / 4, target_->w, target_->h,
               target_->format->format == SDL_PIXELFORMAT_ARGB8888};
    // The last two numbers are end positions, not a width and a height, so the column x1 and the
    // row y1 lie just outside.
    clip = {0, 0, target_->w, target_->h};
    if (clipOn_) {
        // The same rectangle SetClip gives SDL.
        int x = static_cast<int>(std::floor(clip_.x)), y = static_cast<int>(std::floor(clip_.y));
        clip = {x, y, x + static_cast<int>(std::ceil(clip_.w)), y + static_cast<int>(std::ceil(clip_.h))};
    }
    return true;
}

void NodeRenderer::UnlockTarget() {
    if (SDL_MUSTLOCK(target_))
        SDL_UnlockSurface(target_);
}

// False means that there was no surface to write on and the caller must draw another way. A
// rectangle that lies wholly outside the clip still gives true, as there is nothing left to do.
bool NodeRenderer::BlendOnTarget(int x, int y, int w, int h, const Color& color, float alpha) {
    BlendTarget surface;
    PixelRect clip;
    if (!LockTarget(surface, clip))
        return false;
    // The overlap of the rectangle and the clip: x = -5 and w = 20 against a clip of 0..10 leaves
    // 0..10, a width of 10.
    int x0 = std::max(x, clip.x0), y0 = std::max(y, clip.y0);
    int x1 = std::min(x + w, clip.x1), y1 = std::min(y + h, clip.y1);
    if (x0 < x1 && y0 < y1)
        BlendFill(surface, x0, y0, x1 - x0, y1 - y0, Byte(color.r), Byte(color.g), Byte(color.b),
                  Byte(alpha));
    UnlockTarget();
    return true;
}

// Draws triangles whose points are already in output pixels. texels is null for a shape of plain
// colour.
void NodeRenderer::RasterOnTarget(const RasterVertex* vertices, const int* indices, int indexCount,
                                  const Texels* texels, SDL_Color color) {
    BlendTarget surface;
    PixelRect clip;
    if (!LockTarget(surface, clip))
        return;
    DrawTriangles(surface, clip, vertices, indices, indexCount, texels, color.r, color.g, color.b, color.a);
    UnlockTarget();
}

// Gives the picture's texture, uploading it on first use and again when its version changes. The
// cache keeps the texture, so callers must not destroy it or hold on to it beyond the frame.
SDL_Texture* NodeRenderer::TextureOf(const PicturePtr& picture) {
    // SDL_UpdateTexture reads width x height x 4 bytes, so a shorter buffer is refused: 100 x 50
    // needs 20,000 bytes. size_t comes first in the product to keep it from overflowing int.
    if (!picture || picture->Empty() || picture->rgba.size() < size_t(picture->width) * picture->height * 4)
        return nullptr;
    auto it = pictures_.find(picture.get());
    if (it != pictures_.end()) {
        // The same address may hold a new picture once the old one was freed.
        if (it->second.picture.lock() == picture && it->second.version == picture->version) {
            it->second.lastUsed = frame_;
            return it->second.texture;
        }
        SDL_DestroyTexture(it->second.texture);
        pictures_.erase(it);
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                             picture->width, picture->height);
    if (!texture)
        return nullptr;
    SDL_UpdateTexture(texture, nullptr, picture->rgba.data(), picture->width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    // The entry refers to the picture without keeping it alive; EvictUnused drops the texture once
    // the picture is gone.
    pictures_[picture.get()] = {picture, picture->version, texture, frame_};
    return texture;
}

// Returns the cached w x h image for the key, calling make just when there is none. The key must
// therefore hold everything that changes the pixels, size included. An entry has pixels when there
// is a target to write on and a texture when there is not. The cache owns the result.
NodeRenderer::BakedTexture* NodeRenderer::Baked(const std::string& key, const PicturePtr& picture, int w,
                                                int h,
                                                const std::function<std::vector<std::uint32_t>()>& make,
                                                bool keepPixels) {
    const bool direct = target_ != nullptr;
    if (auto it = baked_.find(key); it != baked_.end()) {
        // Made for the other way of drawing (the target came or went): made again.
        if (direct ? !it->second.pixels.empty() : it->second.texture != nullptr) {
            it->second.lastUsed = frame_;
            return &it->second;
        }
        SDL_DestroyTexture(it->second.texture);
        baked_.erase(it);
    }
    std::vector<std::uint32_t> pixels = make();
    // A failed or wrongly sized build is not stored, so the next call with this key tries again.
    if (pixels.empty() || pixels.size() != size_t(w) * h)
        return nullptr;
    // A fully opaque sprite is copied without blending, several times faster in software.
    bool opaque = std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) == 255; });
    SDL_Texture* texture = nullptr;
    if (!direct) {
        texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!texture)
            return nullptr;
        SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
        SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
    BakedTexture& entry = baked_[key];
    entry = {texture, picture, picture != nullptr, frame_, w, h, opaque, {}};
    // The texture has its own copy by now, so the pixels are kept only where they will be read
    // later.
    if (direct || keepPixels)
        entry.pixels = std::move(pixels);
    return &entry;
}

// The quick way for images that are neither turned nor mirrored. True means the image is dealt
// with, even if it was too small to show; false sends DrawImage on to the triangle mesh.
bool NodeRenderer::DrawUpright(const Image& image, const Rect& rect, const NodeFrame& frame, float alpha) {
    const Affine& m = frame.world;
    if (!m.AxisAligned() || m.a <= 0 || m.d <= 0)
        return false;
    Vec2 p0 = m.Apply({rect.x, rect.y}), p1 = m.Apply({rect.x + rect.w, rect.y + rect.h});
    // Both edges are rounded and the width is their difference, so neighbours meet without a gap
    // or an overlap. An image from 10.4 to 20.6 covers 10 to 21, 11 pixels, and one that begins at
    // 20.6 starts at 21.
    int x0 = static_cast<int>(std::lround(p0.x)), y0 = static_cast<int>(std::lround(p0.y));
    int w = static_cast<int>(std::lround(p1.x)) - x0, h = static_cast<int>(std::lround(p1.y)) - y0;
    if (w <= 0 || h <= 0)
        return true;
    if (static_cast<long long>(w) * h > LargestBake)
        return false;
    Color c = image.color;
    bool solid = !image.picture && image.shape == Image::Shape::Rect;
    // Straight fills merely shorten the rectangle. The other fill kinds qualify just when full,
    // since a part of them is not a rectangle.
    if (solid && (image.fill == Image::Fill::None || image.fill == Image::Fill::Horizontal ||
                  image.fill == Image::Fill::Vertical || image.fillAmount >= 1)) {
        // A rectangle of one colour is a plain fill (blended when translucent), the cheapest draw.
        float amount = std::clamp(image.fillAmount, 0.f, 1.f);
        SDL_Rect r{x0, y0, w, h};
        if (image.fill == Image::Fill::Horizontal && amount < 1) {
            r.w = static_cast<int>(std::lround(w * amount));
            // Origin 1 is the right edge here, any other value the left one.
            if (image.fillOrigin == 1)
                r.x = x0 + w - r.w;
        } else if (image.fill == Image::Fill::Vertical && amount < 1) {
            r.h = static_cast<int>(std::lround(h * amount));
            // For vertical fills origin 1 is the top; otherwise the bar grows from the bottom. A
            // height of 40 filled to 0.25 gives 10 rows starting at y0 + 30.
            if (image.fillOrigin != 1)
                r.y = y0 + h - r.h;
        }
        ClearOnce();
        bool opaque = Byte(alpha) == 255;
        if (!opaque && BlendOnTarget(r.x, r.y, r.w, r.h, c, alpha))
            return true;
        // A fully opaque colour replaces what is beneath, so blending is switched off for this
        // fill. It has to come back on afterwards, because Draw sets it once for the whole frame.
        if (opaque)
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, Byte(c.r), Byte(c.g), Byte(c.b), Byte(alpha));
        SDL_RenderFillRect(renderer_, &r);
        if (opaque)
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        return true;
    }
    const Picture* picture = image.picture && !image.picture->Empty() ? image.picture.get() : nullptr;
    char key[256];
    // The position is left out, so a sprite that moves reuses its image. The address alone does
    // not identify the pixels, hence the version beside it. The fill amount counts in thousandths,
    // 0.5 being 500, so smaller changes do not cause a new build. The leading "s" keeps sprites
    // apart from the masks, which share the cache.
    std::snprintf(key, sizeof key, "s|%p|%u|%d|%d|%d|%d|%d|%d|%d|%d|%02x%02x%02x%02x",
                  static_cast<const void*>(picture), picture ? picture->version : 0, int(image.shape),
                  static_cast<int>(image.cornerRadius * m.a + 0.5f), w, h, int(image.fill),
                  static_cast<int>(std::clamp(image.fillAmount, 0.f, 1.f) * 1000), image.fillOrigin,
                  image.fillClockwise ? 1 : 0, Byte(c.r), Byte(c.g), Byte(c.b), Byte(alpha));
    BakedTexture* baked = Baked(key, image.picture, w, h, [&] {
        return SpriteRaster::Build(image, picture, w, h, m.a, frame.alpha).argb;
    });
    if (!baked)
        return false;
    // The first thing drawn usually is an opaque background over everything: no clear needed.
    if (!(pendingClear_ && baked->opaque && !frame.clipped && x0 <= 0 && y0 <= 0 && x0 + w >= outputW_ &&
          y0 + h >= outputH_))
        ClearOnce();
    // An opaque sprite over the whole output stands in for the clear. Left pending, the clear
    // would run at a later ClearOnce and wipe out what was drawn.
    pendingClear_ = false;
    BlendTarget surface;
    PixelRect clip;
    if (!baked->pixels.empty() && LockTarget(surface, clip)) {
        BlitSprite(surface, clip, x0, y0, baked->pixels.data(), w, h, baked->opaque);
        UnlockTarget();
        return true;
    }
    if (!baked->texture)
        return false;
    SDL_Rect dst{x0, y0, w, h};
    SDL_RenderCopy(renderer_, baked->texture, nullptr, &dst);
    return true;
}

void NodeRenderer::DrawImage(const Image& image, const NodeFrame& frame) {
    float alpha = image.color.a * frame.alpha;
    if (alpha <= 0)
        return;
    Rect rect = frame.rect;
    // Shrinks the longer side to the picture's shape and centres it. A square picture in a 200 x
    // 100 rectangle becomes 100 x 100, moved right by 50. The height test avoids a division by
    // zero.
    if (image.picture && !image.picture->Empty() && image.preserveAspect && rect.h > 0) {
        float pictureAspect = float(image.picture->width) / image.picture->height;
        if (rect.w / rect.h > pictureAspect) {
            float w = rect.h * pictureAspect;
            rect.x += (rect.w - w) / 2, rect.w = w;
        } else {
            float h = rect.w / pictureAspect;
            rect.y += (rect.h - h) / 2, rect.h = h;
        }
    }
    // With a hardware renderer the mesh below is used for upright images too.
    if (software_ && DrawUpright(image, rect, frame, alpha))
        return;
    ClearOnce();

    // On a software target the picture's own pixels are drawn from; elsewhere its texture.
    const Picture* picture = image.picture.get();
    bool pictureUsable =
        picture && !picture->Empty() && picture->rgba.size() >= size_t(picture->width) * picture->height * 4;
    bool direct = target_ != nullptr;
    SDL_Texture* texture = direct ? nullptr : TextureOf(image.picture);
    Texels texels;
    if (direct && pictureUsable)
        texels = {picture->rgba.data(), picture->width, picture->height, picture->width, true};
    bool masked = false;
    // Reached without a usable picture. A plain rectangle needs no mask, as its edges are those of
    // the mesh.
    if (!texture && !texels.pixels && image.shape != Image::Shape::Rect) {
        // A smooth-edged white mask at the size the node has before its own scaling (so scale
        // tweens reuse it), tinted by the vertex colours.
        int w = std::max(1, static_cast<int>(std::lround(rect.w * scale_)));
        int h = std::max(1, static_cast<int>(std::lround(rect.h * scale_)));
        // For a larger shape, or if the mask cannot be made, masked stays false and the mesh is
        // built for an unmasked shape.
        if (static_cast<long long>(w) * h <= LargestBake) {
            char key[128];
            std::snprintf(key, sizeof key, "m|%d|%d|%d|%d", int(image.shape),
                          static_cast<int>(image.cornerRadius * scale_ + 0.5f), w, h);
            BakedTexture* mask = Baked(
                key, nullptr, w, h,
                [&] { return SpriteRaster::Build(image, nullptr, w, h, scale_, 1, false, false).argb; },
                direct);
            if (mask && direct && !mask->pixels.empty()) {
                texels = {mask->pixels.data(), mask->width, mask->height, mask->width, false};
                masked = true;
            } else if (mask && !direct) {
                texture = mask->texture;
                masked = true;
            }
        }
    }
    // Mesh points are fractions of the rectangle and serve as both position and texture
    // coordinate. The point (0.5, 1) in a rectangle at (10, 20) of 100 x 40 lies at (60, 60),
    // before frame.world takes it to output pixels.
    ShapeMesh mesh = ShapeMesh::Build(image, rect.w, rect.h, masked);
    if (mesh.Empty())
        return;
    SDL_Color color{Byte(image.color.r), Byte(image.color.g), Byte(image.color.b), Byte(alpha)};
    if (direct) {
        auto& points = RasterVertices();
        points.clear();
        for (Vec2 uv : mesh.points) {
            Vec2 p = frame.world.Apply({rect.x + uv.x * rect.w, rect.y + uv.y * rect.h});
            points.push_back({p.x, p.y, uv.x, uv.y});
        }
        RasterOnTarget(points.data(), mesh.indices.data(), static_cast<int>(mesh.indices.size()),
                       texels.pixels ? &texels : nullptr, color);
        return;
    }
    auto& vertices = Vertices();
    vertices.clear();
    for (Vec2 uv : mesh.points) {
        Vec2 p = frame.world.Apply({rect.x + uv.x * rect.w, rect.y + uv.y * rect.h});
        vertices.push_back({{p.x, p.y}, color, {uv.x, uv.y}});
    }
    SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()),
                       mesh.indices.data(), static_cast<int>(mesh.indices.size()));
}

void NodeRenderer::DrawText(const Text& text, const NodeFrame& frame) {
    float alpha = text.color.a * frame.alpha;
    if (alpha <= 0)
        return;
    const Rect& r = frame.rect;
    // The text is rendered in output pixels, without the node's own scaling, and divided by scale_
    // below to get canvas units: 300 pixels at scale 1.5 are 200 units. frame.world then applies
    // the node's scaling and turn to the finished picture.
    const TextCache::Rendered* rendered = texts_->Get(text, scale_, r.w * scale_, r.h * scale_);
    if (!rendered)
        return;
    // Comes after the early returns, so a text with nothing to show does not force a clear that an
    // opaque background could still spare.
    ClearOnce();
    float w = rendered->width / scale_, h = rendered->height / scale_;
    // 0, 1 and 2 stand for none, half and all of the spare space before the text. With 60 units to
    // spare the offsets are 0, 30 and 60. The cases change what differs from the centre. A text
    // larger than its rectangle has negative spare space, so a centred one sticks out equally on
    // both sides.
    int column = 1, row = 1;
    switch (text.align) {
        case Text::Align::TopLeft:
            column = 0, row = 0;
            break;
        case Text::Align::Top:
            row = 0;
            break;
        case Text::Align::TopRight:
            column = 2, row = 0;
            break;
        case Text::Align::Left:
            column = 0;
            break;
        case Text::Align::Center:
            break;
        case Text::Align::Right:
            column = 2;
            break;
        case Text::Align::BottomLeft:
            column = 0, row = 2;
            break;
        case Text::Align::Bottom:
            row = 2;
            break;
        case Text::Align::BottomRight:
            column = 2, row = 2;
            break;
    }
    float x = r.x + (r.w - w) * column / 2.f;
    float y = r.y + (r.h - h) * row / 2.f;
    // White leaves the rendered colours as they are; only the alpha is applied here, so a fade
    // needs no other vertex colour.
    SDL_Color color{255, 255, 255, Byte(alpha)};
    Vec2 corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = frame.world.Apply(corners[i]);
        v[i] = {{p.x, p.y}, color, {uvs[i].x, uvs[i].y}};
    }
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    // Turned text is drawn from its pixels when there is a surface to write on; upright text, and
    // text without kept pixels, goes through SDL.
    if (target_ && !frame.world.AxisAligned() && !rendered->pixels.empty()) {
        RasterVertex points[4];
        for (int i = 0; i < 4; ++i)
            points[i] = {v[i].position.x, v[i].position.y, uvs[i].x, uvs[i].y};
        Texels texels{rendered->pixels.data(), rendered->width, rendered->height, rendered->width, true};
        RasterOnTarget(points, indices, 6, &texels, color);
        return;
    }
    SDL_RenderGeometry(renderer_, rendered->texture, v, 4, indices, 6);
}

// Runs after the drawing, so an entry used in this frame is one frame old when it is tested. A
// baked sprite last used in frame 10 is kept at 130, where the difference is 120, and dropped at
// 131.
void NodeRenderer::EvictUnused() {
    ++frame_;
    std::erase_if(baked_, [&](auto& kv) {
        // Masks are baked without a picture, and their empty reference also counts as expired;
        // hasPicture keeps them from being thrown away every frame.
        bool pictureGone = kv.second.hasPicture && kv.second.picture.expired();
        if (!pictureGone && frame_ - kv.second.lastUsed <= EvictBakedAfterFrames)
            return false;
        SDL_DestroyTexture(kv.second.texture);
        return true;
    });
    std::erase_if(pictures_, [&](auto& kv) {
        if (!kv.second.picture.expired() && frame_ - kv.second.lastUsed <= EvictPicturesAfterFrames)
            return false;
        SDL_DestroyTexture(kv.second.texture);
        return true;
    });
}

}  // namespace bv::platform
