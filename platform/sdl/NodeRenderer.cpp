#include "platform/sdl/NodeRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "platform/ShapeMesh.h"
#include "platform/sdl/FontLibrary.h"
#include "platform/sdl/TextCache.h"

namespace bv::platform {
namespace {

constexpr std::uint64_t EvictPicturesAfterFrames = 600;

Uint8 Byte(float v) {
    return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
}

// Scratch space for one draw call, kept to avoid allocating every frame.
std::vector<SDL_Vertex>& Vertices() {
    static std::vector<SDL_Vertex> v;
    return v;
}

}  // namespace

NodeRenderer::NodeRenderer(SDL_Renderer* renderer)
    : renderer_(renderer),
      fonts_(std::make_unique<FontLibrary>()),
      texts_(std::make_unique<TextCache>(renderer, *fonts_)) {}

NodeRenderer::~NodeRenderer() {
    texts_.reset();
    for (auto& [key, entry] : pictures_)
        SDL_DestroyTexture(entry.texture);
}

int NodeRenderer::TextRasterCount() const {
    return texts_->RasterCount();
}

Vec2 NodeRenderer::OutputToCanvas(Vec2 pixel) const {
    return canvasToOutput_.Invertible() ? canvasToOutput_.Inverse().Apply(pixel) : pixel;
}

void NodeRenderer::Draw(Engine& engine) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    Vec2 canvas = engine.CanvasSize();
    scale_ = (w > 0 && h > 0 && canvas.x > 0 && canvas.y > 0) ? std::min(w / canvas.x, h / canvas.y) : 1;
    canvasToOutput_ = Affine::Translate({(w - canvas.x * scale_) / 2, (h - canvas.y * scale_) / 2}) *
                      Affine::Scale({scale_, scale_});

    SDL_RenderSetClipRect(renderer_, nullptr);
    clipOn_ = false;
    Color bars = Color::Rgb(LetterboxColor);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, Byte(bars.r), Byte(bars.g), Byte(bars.b), 255);
    SDL_RenderClear(renderer_);

    Layout::Apply(engine.SceneRoot());
    Layout::Apply(engine.PersistentRoot());
    VisitDrawn(engine, canvasToOutput_,
               [this](Node& node, const NodeFrame& frame) { return DrawNode(node, frame); });

    SDL_RenderSetClipRect(renderer_, nullptr);
    clipOn_ = false;
    texts_->EndFrame();
    EvictUnused();
}

bool NodeRenderer::DrawNode(Node& node, const NodeFrame& frame) {
    if (frame.alpha <= 0)
        return false;  // an invisible group hides its whole subtree
    if (frame.clipped && (frame.clip.w <= 0 || frame.clip.h <= 0))
        return false;
    const Image* image = node.Get<Image>();
    const Text* text = node.Get<Text>();
    if (image || text)
        SetClip(frame);
    if (image)
        DrawImage(*image, frame);
    if (text)
        DrawText(*text, frame);
    return true;
}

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

SDL_Texture* NodeRenderer::TextureOf(const PicturePtr& picture) {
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
    pictures_[picture.get()] = {picture, picture->version, texture, frame_};
    return texture;
}

void NodeRenderer::DrawImage(const Image& image, const NodeFrame& frame) {
    float alpha = image.color.a * frame.alpha;
    if (alpha <= 0)
        return;
    Rect rect = frame.rect;
    SDL_Texture* texture = TextureOf(image.picture);
    if (texture && image.preserveAspect) {
        float pictureAspect = float(image.picture->width) / image.picture->height;
        if (rect.w / rect.h > pictureAspect) {
            float w = rect.h * pictureAspect;
            rect.x += (rect.w - w) / 2, rect.w = w;
        } else {
            float h = rect.w / pictureAspect;
            rect.y += (rect.h - h) / 2, rect.h = h;
        }
    }
    ShapeMesh mesh = ShapeMesh::Build(image, rect.w, rect.h);
    if (mesh.Empty())
        return;
    SDL_Color color{Byte(image.color.r), Byte(image.color.g), Byte(image.color.b), Byte(alpha)};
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
    const TextCache::Rendered* rendered = texts_->Get(text, scale_, r.w * scale_, r.h * scale_);
    if (!rendered)
        return;
    float w = rendered->width / scale_, h = rendered->height / scale_;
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
    SDL_Color color{255, 255, 255, Byte(alpha)};
    Vec2 corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = frame.world.Apply(corners[i]);
        v[i] = {{p.x, p.y}, color, {uvs[i].x, uvs[i].y}};
    }
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, rendered->texture, v, 4, indices, 6);
}

void NodeRenderer::EvictUnused() {
    ++frame_;
    std::erase_if(pictures_, [&](auto& kv) {
        if (!kv.second.picture.expired() && frame_ - kv.second.lastUsed <= EvictPicturesAfterFrames)
            return false;
        SDL_DestroyTexture(kv.second.texture);
        return true;
    });
}

}  // namespace bv::platform
