#pragma once
// The game's fonts: DejaVu Sans and DejaVu Sans Bold, found through fontconfig and read into
// memory once, and behind them the fallback faces that draw what DejaVu lacks (Noto families
// first: CJK, Arabic, Devanagari, Thai ..., and Noto Color Emoji for emoji). The fallback list is
// asked of fontconfig once, when the library is made; a fallback file is opened the first time a
// text needs it. TTF fonts are opened per (face, pixel size, bold, outline) and kept until the
// library goes. Needs TTF_Init (the library calls it and balances it). Main thread only.
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;
struct _FcCharSet;

namespace bv::platform {

class FontLibrary {
  public:
    // Which face draws a character: Primary is DejaVu; others index the fallback list.
    static constexpr int Primary = -1;

    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // null (with one error log) when the font files cannot be found or read.
    TTF_Font* Get(int pixelSize, bool bold, int outline = 0);
    bool Available() const { return !regular_.empty(); }

    // The face that draws `codepoint`: Primary when DejaVu has it (emoji excepted, which the colour
    // emoji face draws when there is one), else the first fallback face that has it; Primary when
    // none has it (DejaVu then draws its missing-glyph box).
    int FaceFor(char32_t codepoint, bool bold);
    // A face's font for `pixelSize`; for a colour bitmap face the font comes at its own size, and
    // Scale (below) is what its glyphs must be scaled by. null when the face cannot be opened.
    TTF_Font* GetFace(int face, int pixelSize, bool bold, int outline = 0);
    // Whether a face has a glyph for `codepoint`.
    bool Has(int face, char32_t codepoint, bool bold);
    // Whether a face's glyphs are colour pictures (no outline, no tint).
    bool IsColor(int face, bool bold) const;
    // Output pixels per font pixel for a face at `pixelSize`: 1 except for bitmap faces, which
    // are scaled to the primary font's line height.
    float Scale(int face, int pixelSize, bool bold);

    // The file fontconfig picks for a pattern such as "DejaVu Sans:bold"; empty when none.
    static std::string FindFontFile(const std::string& pattern);

  private:
    struct Face {
        std::string file;
        int index = 0;
        bool color = false;
        bool scalable = true;
        _FcCharSet* charset = nullptr;
    };
    void LoadFallbacks(bool bold);

    std::vector<unsigned char> regular_, bold_;
    std::map<std::tuple<int, int, bool, int>, TTF_Font*> fonts_;  // (face, size, bold, outline)
    std::vector<Face> fallbacks_[2];                              // regular, bold
    int emoji_[2] = {Primary, Primary};
    std::unordered_map<char32_t, int> faceOf_[2];
    bool ttfStarted_ = false;
    bool reported_ = false;
};

}  // namespace bv::platform
