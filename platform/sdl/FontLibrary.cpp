#include "platform/sdl/FontLibrary.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>

#include "engine/Log.h"

namespace bv::platform {
namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pictographs, emoticons, transport, flags' regional letters: drawn from the colour face even
// where DejaVu has a line drawing of them.
bool IsEmoji(char32_t c) {
    return c >= 0x1F000 && c <= 0x1FAFF;
}

std::string String(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
        return {};
    return reinterpret_cast<char*>(value);
}

bool Bool(FcPattern* pattern, const char* object, bool fallback) {
    FcBool value;
    return FcPatternGetBool(pattern, object, 0, &value) == FcResultMatch ? value != FcFalse : fallback;
}

}  // namespace

std::string FontLibrary::FindFontFile(const std::string& pattern) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return {};
    std::string file;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (pat) {
        FcConfigSubstitute(config, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result;
        if (FcPattern* match = FcFontMatch(config, pat, &result)) {
            // fontconfig always answers with something; only a DejaVu face will do.
            if (String(match, FC_FAMILY).starts_with("DejaVu"))
                file = String(match, FC_FILE);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
    }
    FcConfigDestroy(config);
    return file;
}

FontLibrary::FontLibrary() {
    if (TTF_Init() != 0) {
        Log::Error(std::string("Text rendering unavailable: ") + TTF_GetError());
        return;
    }
    ttfStarted_ = true;
    regular_ = ReadFile(FindFontFile("DejaVu Sans"));
    bold_ = ReadFile(FindFontFile("DejaVu Sans:bold"));
    if (bold_.empty())
        bold_ = regular_;
    LoadFallbacks(false);
    LoadFallbacks(true);
}

// The faces fontconfig ranks after Noto Sans, trimmed to those that add characters, in that
// order; the colour emoji face is remembered apart.
void FontLibrary::LoadFallbacks(bool bold) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(bold ? "Noto Sans:bold" : "Noto Sans"));
    if (pat) {
        FcConfigSubstitute(config, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result;
        if (FcFontSet* set = FcFontSort(config, pat, FcTrue, nullptr, &result)) {
            for (int i = 0; i < set->nfont; ++i) {
                FcPattern* font = set->fonts[i];
                FcCharSet* charset = nullptr;
                Face face;
                face.file = String(font, FC_FILE);
                if (face.file.empty() || FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
                    continue;
                int index = 0;
                FcPatternGetInteger(font, FC_INDEX, 0, &index);
                face.index = index;
                face.color = Bool(font, FC_COLOR, false);
                // Colour emoji faces are fixed-size bitmaps (fontconfig may call them scalable).
                face.scalable = Bool(font, FC_SCALABLE, true) && !face.color;
                face.charset = FcCharSetCopy(charset);
                if (face.color && String(font, FC_FAMILY).starts_with("Noto Color Emoji"))
                    emoji_[bold] = static_cast<int>(fallbacks_[bold].size());
                fallbacks_[bold].push_back(std::move(face));
            }
            FcFontSetDestroy(set);
        }
        FcPatternDestroy(pat);
    }
    FcConfigDestroy(config);
}

FontLibrary::~FontLibrary() {
    for (auto& [key, font] : fonts_)
        TTF_CloseFont(font);
    for (auto& list : fallbacks_)
        for (Face& face : list)
            FcCharSetDestroy(face.charset);
    if (ttfStarted_)
        TTF_Quit();
}

TTF_Font* FontLibrary::Get(int pixelSize, bool bold, int outline) {
    return GetFace(Primary, pixelSize, bold, outline);
}

int FontLibrary::FaceFor(char32_t codepoint, bool bold) {
    auto& cache = faceOf_[bold];
    if (auto it = cache.find(codepoint); it != cache.end())
        return it->second;
    int face = Primary;
    if (IsEmoji(codepoint) && emoji_[bold] != Primary) {
        face = emoji_[bold];
    } else if (!Has(Primary, codepoint, bold)) {
        const auto& list = fallbacks_[bold];
        for (size_t i = 0; i < list.size(); ++i)
            if (FcCharSetHasChar(list[i].charset, codepoint)) {
                face = static_cast<int>(i);
                break;
            }
    }
    cache.emplace(codepoint, face);
    return face;
}

bool FontLibrary::Has(int face, char32_t codepoint, bool bold) {
    if (face != Primary)
        return FcCharSetHasChar(fallbacks_[bold].at(face).charset, codepoint);
    TTF_Font* primary = Get(24, bold);
    return primary && TTF_GlyphIsProvided32(primary, codepoint);
}

bool FontLibrary::IsColor(int face, bool bold) const {
    return face != Primary && fallbacks_[bold].at(face).color;
}

float FontLibrary::Scale(int face, int pixelSize, bool bold) {
    if (face == Primary || fallbacks_[bold][face].scalable)
        return 1;
    TTF_Font* own = GetFace(face, pixelSize, bold);
    TTF_Font* primary = Get(pixelSize, bold);
    if (!own || !primary || TTF_FontHeight(own) <= 0)
        return 1;
    return float(TTF_FontHeight(primary)) / float(TTF_FontHeight(own));
}

TTF_Font* FontLibrary::GetFace(int face, int pixelSize, bool bold, int outline) {
    if (regular_.empty()) {
        if (!reported_)
            Log::Error("Fonts not found: install fonts-dejavu-core (DejaVu Sans through fontconfig)");
        reported_ = true;
        return nullptr;
    }
    const Face* fallback = face == Primary ? nullptr : &fallbacks_[bold].at(face);
    pixelSize = std::max(1, pixelSize);
    if (fallback && !fallback->scalable)
        pixelSize = 0, outline = 0;  // a bitmap face has its own sizes; 0 picks its first
    auto key = std::make_tuple(face, pixelSize, bold, outline);
    if (auto it = fonts_.find(key); it != fonts_.end())
        return it->second;
    TTF_Font* font = nullptr;
    if (fallback) {
        font = TTF_OpenFontIndex(fallback->file.c_str(), pixelSize, fallback->index);
    } else {
        auto& bytes = bold ? bold_ : regular_;
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        font = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
    }
    if (!font) {
        Log::Error(std::string("Font could not be opened: ") + TTF_GetError());
        fonts_[key] = nullptr;  // asked once
        return nullptr;
    }
    if (outline > 0)
        TTF_SetFontOutline(font, outline);
    fonts_[key] = font;
    return font;
}

}  // namespace bv::platform
