#pragma once
// The game's fonts: DejaVu Sans and DejaVu Sans Bold, found through fontconfig and read into
// memory once, and behind them the fallback faces that draw what DejaVu lacks (Noto families
// first: CJK, Arabic, Devanagari, Thai ..., and Noto Color Emoji for emoji). The fallback list is
// asked of fontconfig once, when the library is made (at start-up, before the first frame).
// A fallback file is read into memory on a worker the first time a text needs one of its faces,
// so no frame waits on the disk: until it has arrived that face gives no font (the text is drawn
// without those characters and marked by TakeMissed), and Arrivals counts the files that came
// in, so a text drawn without them is drawn again. TTF fonts are opened (from memory) per (face,
// pixel size, bold, outline) and kept until the library goes. Needs TTF_Init (the library calls
// it and balances it). Main thread only (the readers touch only their own file's bytes).
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;
struct _FcCharSet;

namespace bv::platform {

class FontLibrary {
  public:
    // Which face draws a character: Primary is DejaVu; others index the fallback list.
    static constexpr int Primary = -1;

    // Fallback files are read with `readFallback` (on a worker; the whole file, empty when it
    // cannot be read); by default straight from the disk.
    using FileReader = std::function<std::vector<unsigned char>(const std::string& path)>;
    explicit FontLibrary(FileReader readFallback = {});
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
    // Scale (below) is what its glyphs must be scaled by. null when the face cannot be opened, or
    // while its file is still being read (the reading starts then).
    TTF_Font* GetFace(int face, int pixelSize, bool bold, int outline = 0);
    // Whether GetFace gave no font for a file still being read since the last call.
    bool TakeMissed() { return std::exchange(missed_, false); }
    // How many fallback files have arrived so far (each read once, found or not).
    std::uint64_t Arrivals();
    // Blocks until every file being read has arrived; true when one did. For pictures made once
    // (screenshots, tests), never in a frame.
    bool WaitForFallbacks();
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
    // A fallback file's bytes, read on a worker.
    struct FallbackFile {
        std::future<std::vector<unsigned char>> reading;
        std::vector<unsigned char> bytes;  // empty when the file could not be read
        bool arrived = false;
    };
    void LoadFallbacks(bool bold);
    // The bytes of `file` once they have arrived, else null (the reading is started).
    const std::vector<unsigned char>* FallbackBytes(const std::string& file);
    bool Arrive(FallbackFile& file, bool wait);

    FileReader readFallback_;
    std::vector<unsigned char> regular_, bold_;
    std::map<std::string, FallbackFile> files_;  // by path; before fonts_, which read from them
    std::uint64_t arrivals_ = 0;
    bool missed_ = false;
    std::map<std::tuple<int, int, bool, int>, TTF_Font*> fonts_;  // (face, size, bold, outline)
    std::vector<Face> fallbacks_[2];                              // regular, bold
    int emoji_[2] = {Primary, Primary};
    std::unordered_map<char32_t, int> faceOf_[2];
    bool ttfStarted_ = false;
    bool reported_ = false;
};

}  // namespace bv::platform
