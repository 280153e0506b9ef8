/*
 * Opens sized fonts from file bytes held in memory and picks a face for a character. The
 * constructor reads the DejaVu files straight away but only lists the fallback faces with their
 * character sets, so a face can be chosen before its file is read. GetFace starts that read on
 * another thread when first needed; until the file arrives it returns null and has to be asked
 * again. A face number is an index into the fallback list of the same weight, or Primary.
 */
#include "platform/sdl/FontLibrary.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <chrono>
#include <fstream>
#include <limits>

#include "engine/Log.h"

namespace bv::platform {
namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg give the size. A missing file and an empty one both come back
    // as no bytes.
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size <= 0)
        return {};
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return {};
    return bytes;
}

// Pictographs, emoticons, transport, flags' regional letters: drawn from the colour face even
// where DejaVu has a line drawing of them.
bool IsEmoji(char32_t c) {
    return c >= 0x1F000 && c <= 0x1FAFF;
}

// The text is copied because the value belongs to the pattern and goes when the pattern is
// destroyed.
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
        // Both substitutions have to come before the match; fontconfig needs the aliases and
        // defaults they fill in.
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

FontLibrary::FontLibrary(FileReader readFallback)
    : readFallback_(readFallback ? std::move(readFallback) : FileReader(ReadFile)) {
    // A failure here leaves `regular_` empty, so GetFace later returns null before it reaches
    // SDL_ttf.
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
                // Holds a reference of its own, since the pattern's goes away with the set; the
                // destructor gives it back.
                face.charset = FcCharSetCopy(charset);
                // The size before the push is the index this face is about to get.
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
    // Fonts go first: closing them needs SDL_ttf still running, and they read from byte buffers
    // that are members and so outlive this body.
    for (auto& [key, font] : fonts_)
        TTF_CloseFont(font);
    for (auto& list : fallbacks_)
        for (Face& face : list)
            FcCharSetDestroy(face.charset);
    if (ttfStarted_)
        TTF_Quit();
}

// True just for the call that takes the bytes over; a file already in, or one not being read,
// gives false.
bool FontLibrary::Arrive(FallbackFile& file, bool wait) {
    if (file.arrived || !file.reading.valid())
        return false;
    if (!wait && file.reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    file.bytes = file.reading.get();
    file.arrived = true;
    ++arrivals_;
    return true;
}

const std::vector<unsigned char>* FontLibrary::FallbackBytes(const std::string& path) {
    FallbackFile& file = files_[path];
    // A valid future means the read is under way, so a path is read once. Each read has its own
    // thread, so `readFallback_` must cope with several calls at a time.
    if (!file.arrived && !file.reading.valid())
        file.reading = std::async(std::launch::async, readFallback_, path);
    Arrive(file, false);
    if (!file.arrived) {
        missed_ = true;
        return nullptr;
    }
    return &file.bytes;
}

// Collects finished reads before answering, so a number higher than last time means a null from
// GetFace is worth another try.
std::uint64_t FontLibrary::Arrivals() {
    for (auto& [path, file] : files_)
        Arrive(file, false);
    return arrivals_;
}

bool FontLibrary::WaitForFallbacks() {
    bool any = false;
    // Arrive stands first so that it runs for each file; the other way round, the first true would
    // end the waiting.
    for (auto& [path, file] : files_)
        any = Arrive(file, true) || any;
    return any;
}

TTF_Font* FontLibrary::Get(int pixelSize, bool bold, int outline) {
    return GetFace(Primary, pixelSize, bold, outline);
}

int FontLibrary::FaceFor(char32_t codepoint, bool bold) {
    auto& cache = faceOf_[bold];
    if (auto it = cache.find(codepoint); it != cache.end())
        return it->second;
    int face = Primary;
    // When `emoji_` is Primary there is no colour face to use, and the character takes the
    // ordinary route below.
    if (IsEmoji(codepoint) && emoji_[bold] != Primary) {
        face = emoji_[bold];
    } else if (!Has(Primary, codepoint, bold)) {
        // The list is in order of preference, so the first face with the character wins; when none
        // has it, Primary stays.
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
    // One size is enough to ask with, as the characters a font provides don't depend on it.
    TTF_Font* primary = Get(24, bold);
    return primary && TTF_GlyphIsProvided32(primary, codepoint);
}

bool FontLibrary::IsColor(int face, bool bold) const {
    return face != Primary && fallbacks_[bold].at(face).color;
}

float FontLibrary::Scale(int face, int pixelSize, bool bold) {
    if (face == Primary || fallbacks_[bold][face].scalable)
        return 1;
    // Bitmap glyphs come at a height of their own: with 120 for the face and 30 for the primary
    // font the factor is 0.25. While the file is still being read the factor is 1.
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
    // Settled before the key is built, so that all requested sizes of a bitmap face share one open
    // font.
    if (fallback && !fallback->scalable)
        pixelSize = 0, outline = 0;  // a bitmap face has its own sizes; 0 picks its first
    // The outline is part of the key because it is set on the font itself, so outlined and plain
    // text need separate fonts.
    auto key = std::make_tuple(face, pixelSize, bold, outline);
    if (auto it = fonts_.find(key); it != fonts_.end())
        return it->second;
    TTF_Font* font = nullptr;
    if (fallback) {
        const std::vector<unsigned char>* bytes = FallbackBytes(fallback->file);
        if (!bytes)
            return nullptr;  // asked again once the file has arrived
        // SDL_RWFromConstMem takes its length as an int and makes no copy, so the bytes must stay
        // in place while the font is open. The 1 passed on opening hands the stream to SDL_ttf to
        // close.
        const bool usable = !bytes->empty() && bytes->size() <= size_t(std::numeric_limits<int>::max());
        SDL_RWops* rw = usable ? SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())) : nullptr;
        font = rw ? TTF_OpenFontIndexRW(rw, 1, pixelSize, fallback->index) : nullptr;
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
