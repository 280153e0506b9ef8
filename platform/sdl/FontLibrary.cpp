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
            FcChar8* path = nullptr;
            FcChar8* family = nullptr;
            // fontconfig always answers with something; only a DejaVu face will do.
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
                FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                std::string(reinterpret_cast<char*>(family)).starts_with("DejaVu"))
                file = reinterpret_cast<char*>(path);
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
}

FontLibrary::~FontLibrary() {
    for (auto& [key, font] : fonts_)
        TTF_CloseFont(font);
    if (ttfStarted_)
        TTF_Quit();
}

TTF_Font* FontLibrary::Get(int pixelSize, bool bold, int outline) {
    if (regular_.empty()) {
        if (!reported_)
            Log::Error("Fonts not found: install fonts-dejavu-core (DejaVu Sans through fontconfig)");
        reported_ = true;
        return nullptr;
    }
    pixelSize = std::max(1, pixelSize);
    auto key = std::make_tuple(pixelSize, bold, outline);
    if (auto it = fonts_.find(key); it != fonts_.end())
        return it->second;
    auto& bytes = bold ? bold_ : regular_;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
    if (!font) {
        Log::Error(std::string("Font could not be opened: ") + TTF_GetError());
        return nullptr;
    }
    if (outline > 0)
        TTF_SetFontOutline(font, outline);
    fonts_[key] = font;
    return font;
}

}  // namespace bv::platform
