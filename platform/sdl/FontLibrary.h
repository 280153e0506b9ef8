#pragma once
// The game's fonts: DejaVu Sans and DejaVu Sans Bold, found through fontconfig and read into
// memory once; TTF fonts are opened per (pixel size, bold, outline) and kept until the library
// goes. Needs TTF_Init (the library calls it and balances it). Main thread only.
#include <map>
#include <string>
#include <tuple>
#include <vector>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

namespace bv::platform {

class FontLibrary {
  public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // null (with one error log) when the font files cannot be found or read.
    TTF_Font* Get(int pixelSize, bool bold, int outline = 0);
    bool Available() const { return !regular_.empty(); }

    // The file fontconfig picks for a pattern such as "DejaVu Sans:bold"; empty when none.
    static std::string FindFontFile(const std::string& pattern);

  private:
    std::vector<unsigned char> regular_, bold_;
    std::map<std::tuple<int, bool, int>, TTF_Font*> fonts_;
    bool ttfStarted_ = false;
    bool reported_ = false;
};

}  // namespace bv::platform
