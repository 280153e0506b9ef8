/*
 * Turns Text components into textures and keeps them by content, so unchanged text is rasterised
 * once. Get builds a key, and on a miss wraps the text, shrinks or cuts it to its box, draws the
 * lines on a transparent surface and uploads it. Shaper does the measuring and splits lines into
 * runs for both layout and drawing, which keeps the two in agreement. Text drawn while fallback
 * fonts were still missing is marked provisional and made again once more font files arrive.
 * EndFrame ages the entries and drops unused ones.
 */
#include "platform/sdl/TextCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/TextFit.h"
#include "platform/sdl/FontLibrary.h"

namespace bv::platform {
namespace {

// The smallest size a fitted text shrinks to, in canvas pixels; past it the text is cut.
constexpr float ReadableCanvasSize = 28;
constexpr const char* Ellipsis = "\u2026";

struct Script {
    const char* name;  // an ISO 15924 code for the shaper
    bool rtl;
};

// Picks the script by code block; Latin, digits, punctuation and whatever else is not listed get
// Zyyy, the code for common characters. Each script has a single return, which Runs relies on when
// it compares names.
Script ScriptOf(char32_t c) {
    if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F))
        return {"Hebr", true};
    if ((c >= 0x0600 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
        return {"Arab", true};
    if (c >= 0x0900 && c <= 0x097F)
        return {"Deva", false};
    if (c >= 0x0980 && c <= 0x09FF)
        return {"Beng", false};
    if (c >= 0x0B80 && c <= 0x0BFF)
        return {"Taml", false};
    if (c >= 0x0E00 && c <= 0x0E7F)
        return {"Thai", false};
    if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF))
        return {"Hang", false};
    return {"Zyyy", false};
}

// ASCII digits only; the digits of other scripts count as letters of their block.
bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// Spaces and punctuation stay in the run they stand in when its face has them; digits too,
// except in a right-to-left run, which they leave so that they keep reading left to right.
bool IsNeutral(char32_t c, bool rtlRun) {
    if (IsDigit(c))
        return !rtlRun;
    // ASCII and Latin-1 signs, general punctuation and the ideographic space.
    return c < 0x41 || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0xBF) || (c >= 0x2000 && c <= 0x206F) ||
           c == 0x3000;
}

// One stretch of a line drawn with one face in one script.
struct Run {
    std::string text;
    int face = FontLibrary::Primary;
    Script script{"Zyyy", false};
};

// Lays out and draws lines of mixed scripts at one pixel size: each character goes to the face
// that has it (FontLibrary::FaceFor), neighbours of one face and script form a run, a line whose
// first strong character is right-to-left shows its runs from right to left, and the shaper
// joins and orders the glyphs inside each run.
class Shaper {
  public:
    Shaper(FontLibrary& fonts, bool bold) : fonts_(fonts), bold_(bold) {}
    // Set before measuring; Get lowers it while fitting, and later calls use the new value.
    int size = 1;

    // Splits a line into runs in the order they are shown from left to right. Two Hebrew letters,
    // a space and 12 make a Hebrew run that keeps the space, if its face has one, and a second run
    // for 12; reversed, 12 stands on the left. `rtlLine` is set on every call.
    std::vector<Run> Runs(std::string_view line, bool& rtlLine) {
        std::vector<Run> runs;
        rtlLine = false;
        bool strongSeen = false;
        size_t i = 0;
        while (i < line.size()) {
            size_t start = i;
            char32_t c = NextCodepoint(line, i);
            std::string_view bytes = line.substr(start, i - start);
            if (!runs.empty()) {
                Run& last = runs.back();
                // An extending character, or one after a zero width joiner, stays with its run
                // whatever its face, because the shaper can only combine what it gets in one
                // string.
                bool joins = IsExtending(c) || last.text.ends_with("\u200d");
                // Colour faces take no neutrals, so a digit after an emoji goes to a face chosen
                // for it.
                if (joins || (IsNeutral(c, last.script.rtl) && !fonts_.IsColor(last.face, bold_) &&
                              fonts_.Has(last.face, c, bold_))) {
                    last.text += bytes;
                    continue;
                }
            }
            Run run{std::string(bytes), fonts_.FaceFor(c, bold_), ScriptOf(c)};
            // Leading spaces, digits and punctuation do not settle the direction; the first other
            // character does.
            if (!strongSeen && !IsNeutral(c, false) && !IsDigit(c)) {
                strongSeen = true;
                rtlLine = run.script.rtl;
            }
            // Compares names by address, which works because ScriptOf returns the same literal for
            // a script each time.
            if (!runs.empty() && runs.back().face == run.face && runs.back().script.name == run.script.name)
                runs.back().text += run.text;
            else
                runs.push_back(std::move(run));
        }
        // Only the order of the runs is turned; the shaper orders the glyphs within each.
        if (rtlLine)
            std::reverse(runs.begin(), runs.end());
        return runs;
    }

    // Direction and script are settings of the font object, so they are set again at each fetch,
    // just before measuring or drawing. Null when the face cannot be had.
    TTF_Font* Font(const Run& run, int outline = 0) {
        TTF_Font* font = fonts_.GetFace(run.face, size, bold_, outline);
        if (font) {
            TTF_SetFontDirection(font, run.script.rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
            TTF_SetFontScriptName(font, run.script.name);
        }
        return font;
    }
    float Scale(const Run& run) { return fonts_.Scale(run.face, size, bold_); }
    bool Color(const Run& run) { return fonts_.IsColor(run.face, bold_); }

    // Output pixels after scaling: a bitmap run 109 wide at scale 0.25 counts as 27. A run that
    // cannot be measured counts as 0. Drawing advances by this same value, so lines end where the
    // layout expected.
    int RunWidth(const Run& run) {
        TTF_Font* font = Font(run);
        int w = 0, h = 0;
        if (!font || run.text.empty() || TTF_SizeUTF8(font, run.text.c_str(), &w, &h) != 0)
            return 0;
        return static_cast<int>(std::lround(w * Scale(run)));
    }
    int Width(std::string_view line) {
        bool rtl = false;
        int width = 0;
        for (const Run& run : Runs(line, rtl))
            width += RunWidth(run);
        return width;
    }
    // Taken from the primary face alone, so a line with fallback characters is as tall as the
    // others.
    int LineSkip() {
        TTF_Font* primary = fonts_.Get(size, bold_);
        return primary ? TTF_FontLineSkip(primary) : 0;
    }
    int Ascent() {
        TTF_Font* primary = fonts_.Get(size, bold_);
        return primary ? TTF_FontAscent(primary) : 0;
    }

  private:
    FontLibrary& fonts_;
    bool bold_;
};

struct Lines {
    std::vector<std::string> lines;
    int width = 0;
    int height = 0;
};

// Greedy word wrap at `maxWidth` (no wrap when <= 0); explicit newlines always break.
Lines Wrap(Shaper& shaper, const std::string& text, int maxWidth) {
    Lines out;
    size_t start = 0;
    // `<=` lets a text ending in a newline yield a last empty line: "a\n" gives "a" and "".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string paragraph =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A paragraph that fits is kept untouched; only the word loop below drops its leading
        // spaces.
        if (maxWidth <= 0 || shaper.Width(paragraph) <= maxWidth) {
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
                // A word wider than `maxWidth` still gets a line of its own, unbroken; Get then
                // shrinks or cuts it if the box is exceeded.
                if (!line.empty() && shaper.Width(candidate) > maxWidth) {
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
        out.width = std::max(out.width, shaper.Width(l));
    out.height = static_cast<int>(out.lines.size()) * shaper.LineSkip();
    return out;
}

// The longest start of `line` that fits `maxWidth` with an ellipsis after it (the line itself
// when it fits and nothing was cut after it).
std::string Ellipsize(Shaper& shaper, const std::string& line, int maxWidth, bool cutAfter) {
    if (!cutAfter && shaper.Width(line) <= maxWidth)
        return line;
    // Each entry is used as the byte length of a start of the line, so a cut falls between
    // characters and not inside a UTF-8 sequence.
    std::vector<size_t> cuts = CutPoints(line);
    auto candidate = [&](size_t count) {
        std::string head = line.substr(0, count ? cuts[count - 1] : 0);
        // Spaces before the cut are dropped so that the ellipsis touches the last word.
        while (!head.empty() && head.back() == ' ')
            head.pop_back();
        return head + Ellipsis;
    };
    // Binary search, which takes it that a longer start is not narrower.
    size_t low = 0, high = cuts.size();  // the answer keeps `low` characters
    while (low < high) {
        // Rounded up so that the range shrinks: with low 3 and high 4, rounding down would try 3
        // forever.
        size_t mid = (low + high + 1) / 2;
        if (shaper.Width(candidate(mid)) <= maxWidth)
            low = mid;
        else
            high = mid - 1;
    }
    // When not even one character fits, this is the bare ellipsis, whatever its width.
    return candidate(low);
}

// Blends straight-alpha RGBA pixels of `src` over `dst` at (x, y), clipped to `dst`.
void CompositeOver(SDL_Surface* dst, SDL_Surface* src, int x, int y) {
    // Both surfaces must be RGBA32, four bytes a pixel with alpha last.
    for (int sy = 0; sy < src->h; ++sy) {
        int dy = y + sy;
        if (dy < 0 || dy >= dst->h)
            continue;
        auto* s = static_cast<Uint8*>(src->pixels) + sy * src->pitch;
        auto* d = static_cast<Uint8*>(dst->pixels) + dy * dst->pitch;
        for (int sx = 0; sx < src->w; ++sx) {
            int dx = x + sx;
            const Uint8* sp = s + 4 * sx;
            // Skipping fully transparent source pixels also keeps `oa` above zero for the division
            // below.
            if (dx < 0 || dx >= dst->w || sp[3] == 0)
                continue;
            Uint8* dp = d + 4 * dx;
            float sa = sp[3] / 255.f, da = dp[3] / 255.f;
            float oa = sa + da * (1 - sa);
            // Colours are weighted by their alphas and divided by the result's: 200 at alpha 51
            // (0.2) over an opaque 100 gives 40 + 80 = 120.
            for (int k = 0; k < 3; ++k)
                dp[k] = static_cast<Uint8>(std::lround((sp[k] * sa + dp[k] * da * (1 - sa)) / oa));
            dp[3] = static_cast<Uint8>(std::lround(oa * 255));
        }
    }
}

// Draws a rendered run onto the canvas, scaled by `scale` (bitmap faces), and frees it.
void Place(SDL_Surface* canvas, SDL_Surface* rendered, int x, int y, float scale) {
    // A failed rendering arrives as null and simply leaves its run out.
    if (!rendered)
        return;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (!rgba)
        return;
    if (scale != 1) {
        int w = std::max(1, static_cast<int>(std::lround(rgba->w * scale)));
        int h = std::max(1, static_cast<int>(std::lround(rgba->h * scale)));
        if (SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32)) {
            // After the swap `scaled` holds the full-size image, so the free below releases
            // whichever one is not needed. If stretching fails, the unscaled image is drawn.
            if (SDL_SoftStretchLinear(rgba, nullptr, scaled, nullptr) == 0)
                std::swap(rgba, scaled);
            SDL_FreeSurface(scaled);
        }
    }
    CompositeOver(canvas, rgba, x, y);
    SDL_FreeSurface(rgba);
}

// 0 left, 1 centre, 2 right. The vertical part of the alignment is ignored and so does not split
// cache entries.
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

// Alpha is fixed at 255: text is baked opaque, and a change of the colour's alpha alone reuses the
// cached texture. A channel of 0.5 becomes 128.
SDL_Color ToSdl(Color c) {
    auto byte = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), 255};
}

// Holds the text and the settings that shape its picture; a new setting that changes the pixels
// must be added here, or Get returns stale textures. `size` is the size asked for, before any
// shrinking.
std::string Key(const Text& t, int size, int boxW, int boxH, int outline) {
    SDL_Color c = ToSdl(t.color), o = ToSdl(t.outlineColor);
    std::string key = t.text;
    key += '\x1f';
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d|%d|%d|%d|%d|%d|%d|%02x%02x%02x|%02x%02x%02x|%d", size, boxW, boxH,
                  t.wrap ? boxW : -1, t.bold ? 1 : 0, Column(t.align), outline, c.r, c.g, c.b, o.r, o.g, o.b,
                  t.bestFit ? 1 : 0);
    return key + buf;
}

}  // namespace

// The textures belong to the SDL renderer, which must still exist here.
TextCache::~TextCache() {
    for (auto& [key, entry] : entries_)
        SDL_DestroyTexture(entry.texture);
}

// The result belongs to the cache: it goes when EndFrame evicts it or a provisional entry is
// replaced, so don't keep it across frames. Null means nothing to draw or a failed step; failures
// are not cached, so the next call tries again.
const TextCache::Rendered* TextCache::Get(const Text& text, float scale, float boxWidth, float boxHeight) {
    if (text.text.empty() || text.fontSize <= 0 || scale <= 0)
        return nullptr;
    // Rasterised at output size so that glyphs stay sharp: font size 40 at scale 0.75 is drawn at
    // 30.
    int size = std::max(1, static_cast<int>(std::lround(text.fontSize * scale)));
    int outline =
        text.outlineWidth > 0 ? std::max(1, static_cast<int>(std::lround(text.outlineWidth * scale))) : 0;
    int boxW = static_cast<int>(boxWidth), boxH = static_cast<int>(boxHeight);
    std::string key = Key(text, size, boxW, boxH, outline);
    if (auto it = entries_.find(key); it != entries_.end()) {
        // A provisional entry is good as long as no further font file has arrived; after that it
        // is thrown away and drawn anew.
        if (!it->second.provisional || it->second.arrivals == fonts_.Arrivals()) {
            it->second.lastUsed = frame_;
            return &it->second;
        }
        SDL_DestroyTexture(it->second.texture);
        entries_.erase(it);
    }
    if (!fonts_.Get(size, text.bold))
        return nullptr;
    // Read before layout, so a file arriving meanwhile makes the count differ and the entry is
    // redone.
    const std::uint64_t arrivals = fonts_.Arrivals();
    // Clears what earlier texts missed; the call at the end then reports this text alone.
    fonts_.TakeMissed();

    Shaper shaper(fonts_, text.bold);
    shaper.size = size;
    // The outline takes room on both sides: a box of 200 with outline 3 wraps at 194.
    int wrapWidth = text.wrap ? boxW - 2 * outline : 0;
    Lines lines = Wrap(shaper, text.text, wrapWidth);
    // Without a box size nothing overflows, so such text is neither shrunk nor cut.
    const bool boxed = boxW > 0 && boxH > 0;
    auto overflows = [&] {
        return boxed && (lines.width + 2 * outline > boxW || lines.height + 2 * outline > boxH);
    };
    if (text.bestFit) {
        // Shrinks in small steps, down to half size but never below a readable size.
        int readable = static_cast<int>(std::lround(ReadableCanvasSize * scale));
        // At scale 1, size 60 may go down to 30 in steps of 2, and size 40 to 28 in steps of 1;
        // size 20 is already below the readable size and is not shrunk.
        int minSize = std::min(size, std::max({1, size / 2, readable}));
        int step = std::max(1, size / 24);
        while (size > minSize && overflows()) {
            size = std::max(minSize, size - step);
            shaper.size = size;
            // Wrapped again at each size, since smaller letters break into other lines.
            lines = Wrap(shaper, text.text, wrapWidth);
        }
    }
    if (overflows()) {
        // What still does not fit is cut: a large number to its short form, other text with an
        // ellipsis after the last line that fits.
        const int maxWidth = boxW - 2 * outline;
        std::vector<std::string> forms =
            lines.lines.size() == 1 ? CompactNumberForms(text.text) : std::vector<std::string>{};
        if (!forms.empty()) {
            // The first form that fits wins; if none does, the last one is used although it is too
            // wide.
            std::string chosen = forms.back();
            for (const std::string& form : forms)
                if (shaper.Width(form) <= maxWidth) {
                    chosen = form;
                    break;
                }
            lines.lines = {chosen};
        } else {
            int skip = std::max(1, shaper.LineSkip());
            // Whole lines that fit, but at least one: height 100, outline 2 and a skip of 30 keep
            // 96 / 30 = 3.
            size_t keep = std::max<size_t>(1, static_cast<size_t>(std::max(0, boxH - 2 * outline) / skip));
            bool cut = keep < lines.lines.size();
            if (cut)
                lines.lines.resize(keep);
            // When lines were dropped, the last kept one gets an ellipsis even if it fits; the
            // others only when too wide.
            for (size_t i = 0; i < lines.lines.size(); ++i)
                lines.lines[i] =
                    Ellipsize(shaper, lines.lines[i], maxWidth, cut && i + 1 == lines.lines.size());
        }
        // Measured again, because cutting may leave a narrower block and the texture is sized to
        // it.
        lines.width = 0;
        for (const auto& l : lines.lines)
            lines.width = std::max(lines.width, shaper.Width(l));
        lines.height = static_cast<int>(lines.lines.size()) * shaper.LineSkip();
    }
    int width = lines.width + 2 * outline, height = lines.height + 2 * outline;
    if (width <= 0 || height <= 0)
        return nullptr;

    SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!canvas)
        return nullptr;
    SDL_FillRect(canvas, nullptr, SDL_MapRGBA(canvas->format, 0, 0, 0, 0));
    const int skip = shaper.LineSkip(), ascent = shaper.Ascent();
    const int column = Column(text.align);
    for (size_t i = 0; i < lines.lines.size(); ++i) {
        const std::string& line = lines.lines[i];
        if (line.empty())
            continue;
        bool rtl = false;
        std::vector<Run> runs = shaper.Runs(line, rtl);
        int lineW = 0;
        for (const Run& run : runs)
            lineW += shaper.RunWidth(run);
        // With a block width of 100, a line of 60 and outline 2, the line starts at 2, 22 or 42
        // for left, centre or right.
        int x = outline + (column == 0 ? 0 : column == 1 ? (lines.width - lineW) / 2 : lines.width - lineW);
        // The baseline comes from the primary face; each run is then raised by its own scaled
        // ascent, so mixed faces stand on one line.
        const int baseline = outline + static_cast<int>(i) * skip + ascent;
        for (const Run& run : runs) {
            const float runScale = shaper.Scale(run);
            const bool color = shaper.Color(run);
            TTF_Font* font = shaper.Font(run);
            if (!font)
                continue;
            const int top = baseline - static_cast<int>(std::lround(TTF_FontAscent(font) * runScale));
            // The outline goes down first and the fill covers its middle. Outlined glyphs grow by
            // `outline` on each side, hence the shift up and left. Colour faces get no outline.
            if (outline > 0 && !color)
                if (TTF_Font* outlineFont = shaper.Font(run, outline))
                    Place(canvas,
                          TTF_RenderUTF8_Blended(outlineFont, run.text.c_str(), ToSdl(text.outlineColor)),
                          x - outline, top - outline, 1);
            // White leaves the glyphs of a colour face in their own colours.
            Place(
                canvas,
                TTF_RenderUTF8_Blended(font, run.text.c_str(), ToSdl(color ? Color{1, 1, 1, 1} : text.color)),
                x, top, runScale);
            x += shaper.RunWidth(run);
        }
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, canvas);
    std::vector<std::uint32_t> pixels;
    if (texture && keepPixels_) {
        pixels.resize(size_t(width) * height);
        // Copied row by row, since the surface's rows may be padded while `pixels` is packed.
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
    // Stores the size after shrinking, though the key has the one asked for, and whether
    // characters were missed, with the arrival count taken before layout.
    entry = {texture, width, height, size, frame_, std::move(pixels), fonts_.TakeMissed(), arrivals};
    return &entry;
}

// Call once a frame, after drawing. An entry used in the frame just ended has an age of 1 here, so
// `EvictAfterFrames` must be at least 1 to keep it.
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
