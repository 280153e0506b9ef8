#include "platform/sdl/TextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sdl/FontLibrary.h"

namespace bv::platform {
namespace {

struct Lines {
    std::vector<std::string> lines;
    int width = 0;
    int height = 0;
};

int Measure(TTF_Font* font, const std::string& s) {
    int w = 0, h = 0;
    if (s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0)
        return 0;
    return w;
}

// Greedy word wrap at `maxWidth` (no wrap when <= 0); explicit newlines always break.
Lines Wrap(TTF_Font* font, const std::string& text, int maxWidth) {
    Lines out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string paragraph =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (maxWidth <= 0 || Measure(font, paragraph) <= maxWidth) {
            out.lines.push_back(paragraph);
        } else {
            std::string line;
            size_t pos = 0;
            while (pos < paragraph.size()) {
                size_t space = paragraph.find(' ', pos);
                std::string word =
                    paragraph.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
                pos = space == std::string::npos ? paragraph.size() : space + 1;
                std::string candidate = line.empty() ? word : line + " " + word;
                if (!line.empty() && Measure(font, candidate) > maxWidth) {
                    out.lines.push_back(line);
                    line = word;
                } else {
                    line = candidate;
                }
            }
            out.lines.push_back(line);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    for (auto& l : out.lines)
        out.width = std::max(out.width, Measure(font, l));
    out.height = static_cast<int>(out.lines.size()) * TTF_FontLineSkip(font);
    return out;
}

int Column(Text::Align a) {
    switch (a) {
        case Text::Align::TopLeft:
        case Text::Align::Left:
        case Text::Align::BottomLeft:
            return 0;
        case Text::Align::TopRight:
        case Text::Align::Right:
        case Text::Align::BottomRight:
            return 2;
        default:
            return 1;
    }
}

SDL_Color ToSdl(Color c) {
    auto byte = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), 255};
}

std::string Key(const Text& t, int size, int boxW, int boxH, int outline) {
    SDL_Color c = ToSdl(t.color), o = ToSdl(t.outlineColor);
    std::string key = t.text;
    key += '\x1f';
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d|%d|%d|%d|%d|%d|%d|%02x%02x%02x|%02x%02x%02x|%d", size,
                  t.bestFit ? boxW : -1, t.bestFit ? boxH : -1, t.wrap ? boxW : -1, t.bold ? 1 : 0,
                  Column(t.align), outline, c.r, c.g, c.b, o.r, o.g, o.b, t.bestFit ? 1 : 0);
    return key + buf;
}

}  // namespace

TextCache::~TextCache() {
    for (auto& [key, entry] : entries_)
        SDL_DestroyTexture(entry.texture);
}

const TextCache::Rendered* TextCache::Get(const Text& text, float scale, float boxWidth, float boxHeight) {
    if (text.text.empty() || text.fontSize <= 0 || scale <= 0)
        return nullptr;
    int size = std::max(1, static_cast<int>(std::lround(text.fontSize * scale)));
    int outline =
        text.outlineWidth > 0 ? std::max(1, static_cast<int>(std::lround(text.outlineWidth * scale))) : 0;
    int boxW = static_cast<int>(boxWidth), boxH = static_cast<int>(boxHeight);
    std::string key = Key(text, size, boxW, boxH, outline);
    if (auto it = entries_.find(key); it != entries_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }

    TTF_Font* font = fonts_.Get(size, text.bold);
    if (!font)
        return nullptr;
    int wrapWidth = text.wrap ? boxW - 2 * outline : 0;
    Lines lines = Wrap(font, text.text, wrapWidth);
    if (text.bestFit) {
        // Shrinks in small steps down to half size until the lines fit the box.
        int minSize = std::max(1, size / 2);
        int step = std::max(1, size / 24);
        while (size > minSize && (lines.width + 2 * outline > boxW || lines.height + 2 * outline > boxH)) {
            size = std::max(minSize, size - step);
            font = fonts_.Get(size, text.bold);
            if (!font)
                return nullptr;
            lines = Wrap(font, text.text, wrapWidth);
        }
    }
    TTF_Font* outlineFont = outline > 0 ? fonts_.Get(size, text.bold, outline) : nullptr;
    int width = lines.width + 2 * outline, height = lines.height + 2 * outline;
    if (width <= 0 || height <= 0)
        return nullptr;

    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!canvas)
        return nullptr;
    SDL_FillRect(canvas, nullptr, SDL_MapRGBA(canvas->format, 0, 0, 0, 0));
    int skip = TTF_FontLineSkip(font);
    int column = Column(text.align);
    for (size_t i = 0; i < lines.lines.size(); ++i) {
        const std::string& line = lines.lines[i];
        if (line.empty())
            continue;
        int lineW = Measure(font, line);
        int x = outline + (column == 0 ? 0 : column == 1 ? (lines.width - lineW) / 2 : lines.width - lineW);
        int y = outline + static_cast<int>(i) * skip;
        if (outlineFont) {
            if (SDL_Surface* back =
                    TTF_RenderUTF8_Blended(outlineFont, line.c_str(), ToSdl(text.outlineColor))) {
                SDL_Rect at{x - outline, y - outline, back->w, back->h};
                SDL_SetSurfaceBlendMode(back, SDL_BLENDMODE_NONE);
                SDL_BlitSurface(back, nullptr, canvas, &at);
                SDL_FreeSurface(back);
            }
        }
        if (SDL_Surface* front = TTF_RenderUTF8_Blended(font, line.c_str(), ToSdl(text.color))) {
            SDL_Rect at{x, y, front->w, front->h};
            SDL_SetSurfaceBlendMode(front, outlineFont ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_BlitSurface(front, nullptr, canvas, &at);
            SDL_FreeSurface(front);
        }
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, canvas);
    std::vector<std::uint32_t> pixels;
    if (texture && keepPixels_) {
        pixels.resize(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels.data() + size_t(y) * width,
                        static_cast<const Uint8*>(canvas->pixels) + y * canvas->pitch, size_t(width) * 4);
    }
    SDL_FreeSurface(canvas);
    if (!texture)
        return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    ++rasterCount_;
    Rendered& entry = entries_[key];
    entry = {texture, width, height, size, frame_, std::move(pixels)};
    return &entry;
}

void TextCache::EndFrame() {
    ++frame_;
    std::erase_if(entries_, [&](auto& kv) {
        if (frame_ - kv.second.lastUsed <= EvictAfterFrames)
            return false;
        SDL_DestroyTexture(kv.second.texture);
        return true;
    });
}

}  // namespace bv::platform
