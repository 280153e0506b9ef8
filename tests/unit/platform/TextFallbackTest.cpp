// Texts in every script a player name may hold, drawn through the font fallback: each character
// has a real glyph (its pixels differ from the missing-glyph box), emoji come in colour, and a
// text too long for its box is cut with an ellipsis at a readable size, a large number shortened.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/UiComponents.h"
#include "platform/TextFit.h"
#include "platform/sdl/FontLibrary.h"
#include "platform/sdl/TextCache.h"
#include "tests/unit/platform/SoftwareTextCache.h"

namespace bv::platform {
namespace {

class TextFallbackTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(target_.Valid()); }
    // The pixels of `s` in white, bold, 60 px, in a box that does not constrain it.
    std::vector<std::uint32_t> Draw(const std::string& s) {
        const TextCache::Rendered* r = Render(s, 60, 4000, 400);
        return r ? r->pixels : std::vector<std::uint32_t>{};
    }
    const TextCache::Rendered* Render(const std::string& s, int size, float boxW, float boxH,
                                      bool fit = true) {
        Text text;
        text.text = s;
        text.fontSize = size;
        text.bold = true;
        text.wrap = false;
        text.bestFit = fit;
        return Whole(text, boxW, boxH);
    }
    // The text as drawn once the fallback files its first drawing asked for have arrived.
    const TextCache::Rendered* Whole(const Text& text, float boxW, float boxH) {
        const TextCache::Rendered* r = target_.Cache().Get(text, 1, boxW, boxH);
        if (target_.Fonts().WaitForFallbacks())
            r = target_.Cache().Get(text, 1, boxW, boxH);
        return r;
    }
    // Pixels whose colour is far from grey: a colour picture, not a tinted outline.
    static int Colourful(const std::vector<std::uint32_t>& pixels) {
        int count = 0;
        for (std::uint32_t p : pixels) {
            auto* b = reinterpret_cast<const std::uint8_t*>(&p);  // R, G, B, A bytes
            int hi = std::max({b[0], b[1], b[2]}), lo = std::min({b[0], b[1], b[2]});
            count += b[3] > 200 && hi - lo > 80;
        }
        return count;
    }

    SoftwareTextCache target_{true};  // keeps the pixels
};

TEST_F(TextFallbackTest, EveryCharacterOfEveryScriptHasAGlyph) {
    const std::vector<std::uint32_t> missing = Draw("\u0378");  // unassigned: the missing-glyph box
    ASSERT_FALSE(missing.empty());
    const struct {
        const char* script;
        const char* text;
    } samples[] = {
        {"Latin", "Zoë Ångström"},  {"Cyrillic", "Дмитрий"}, {"Greek", "Αλέξανδρος"}, {"Chinese", "王小明"},
        {"Japanese", "さくらカタ"}, {"Korean", "김민준"},    {"Arabic", "محمد"},      {"Hebrew", "דוד"},
        {"Devanagari", "अर्जुन"},     {"Thai", "สมชาย"},       {"Emoji", "😀🌍🚀"},
    };
    for (const auto& sample : samples) {
        std::string text = sample.text;
        size_t i = 0;
        while (i < text.size()) {
            size_t start = i;
            char32_t c = NextCodepoint(text, i);
            if (c == ' ' || IsExtending(c))
                continue;
            std::vector<std::uint32_t> glyph = Draw(text.substr(start, i - start));
            EXPECT_FALSE(glyph.empty()) << sample.script << " U+" << std::hex << unsigned(c);
            EXPECT_NE(glyph, missing) << sample.script << " U+" << std::hex << unsigned(c) << " is a box";
        }
    }
}

TEST_F(TextFallbackTest, EmojiAreDrawnInColourBesideOutlinedText) {
    Text text;
    text.text = "Ana 😀";
    text.fontSize = 60;
    text.bold = true;
    text.wrap = false;
    text.outlineWidth = 4;
    text.outlineColor = {0.1f, 0.1f, 0.3f, 1};
    const TextCache::Rendered* r = Whole(text, 4000, 400);
    ASSERT_NE(r, nullptr);
    EXPECT_GT(Colourful(r->pixels), 200);
    const int height = r->height, width = r->width;
    text.text = "Ana";
    const TextCache::Rendered* plain = Whole(text, 4000, 400);
    EXPECT_EQ(Colourful(plain->pixels), 0);
    // As tall as the text's line: the bitmap face is scaled to it, and about a square wide.
    EXPECT_EQ(height, plain->height);
    EXPECT_LT(width - plain->width, 2 * 60);
}

TEST_F(TextFallbackTest, AFallbackFileIsReadOffTheFrameAndTheTextIsDrawnAgainOnceItArrives) {
    // The reader holds every file until the test lets it go, as a slow disk would.
    std::promise<void> disk;
    std::shared_future<void> ready = disk.get_future().share();
    FontLibrary fonts([ready](const std::string& path) {
        ready.wait();
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    });
    TextCache cache(target_.Renderer(), fonts, true);
    Text text;
    text.text = "Ana 王小明";
    text.fontSize = 60;
    text.wrap = false;
    text.bestFit = false;
    // Frames go on while the file is read: the Latin letters are drawn, the Chinese ones not yet.
    const TextCache::Rendered* early = cache.Get(text, 1, 4000, 400);
    ASSERT_NE(early, nullptr);
    EXPECT_TRUE(early->provisional);
    const int earlyWidth = early->width;
    text.text = "Ana ";
    const int latinWidth = cache.Get(text, 1, 4000, 400)->width;
    text.text = "Ana 王小明";
    EXPECT_LE(earlyWidth, latinWidth + 2);
    EXPECT_TRUE(cache.Get(text, 1, 4000, 400)->provisional);

    // The file arrives: a following frame draws the text whole, as a library that waited does.
    disk.set_value();
    const TextCache::Rendered* late = nullptr;
    for (int frame = 0; frame < 20000 && !(late && !late->provisional); ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        late = cache.Get(text, 1, 4000, 400);
        cache.EndFrame();
    }
    ASSERT_NE(late, nullptr);
    ASSERT_FALSE(late->provisional);
    const TextCache::Rendered* waited = Whole(text, 4000, 400);
    ASSERT_NE(waited, nullptr);
    EXPECT_GT(late->width, latinWidth + 3 * 40);
    EXPECT_EQ(late->pixels, waited->pixels);
}

TEST_F(TextFallbackTest, TooLongTextIsCutWithAnEllipsisAtAReadableSize) {
    const struct {
        const char* text;
        int size;
        float boxW;
    } cases[] = {
        {"Maximilian Alexander Oberhaus", 38, 300},
        {"王小明王小明王小明王小明王小明王小明王小明王小明王小明王小明", 38, 300},
        {"محمد عبد الرحمن محمد عبد الرحمن", 38, 260},
        {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", 38, 300},
    };
    for (const auto& c : cases) {
        const TextCache::Rendered* r = Render(c.text, c.size, c.boxW, 60);
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_LE(r->width, c.boxW) << c.text;
        EXPECT_GE(r->pixelSize, 28) << c.text;
        const TextCache::Rendered* whole = Render(c.text, c.size, 4000, 60);
        EXPECT_GT(whole->width, r->width) << c.text << " was not cut";
    }
    // Malformed bytes and a very long name from a downloaded table are drawn, cut, never a crash.
    const TextCache::Rendered* bad = Render("Ana\xff\xc3 \xe2\x82 Lee", 38, 300, 60);
    ASSERT_NE(bad, nullptr);
    EXPECT_LE(bad->width, 300);
    const TextCache::Rendered* huge = Render(std::string(5000, 'W'), 38, 300, 60);
    ASSERT_NE(huge, nullptr);
    EXPECT_LE(huge->width, 300);
    // A text that fits is drawn whole, at its size.
    const TextCache::Rendered* fits = Render("Ana", 38, 300, 60);
    EXPECT_EQ(fits->pixelSize, 38);
}

TEST_F(TextFallbackTest, ANumberTooWideForItsCounterIsShortenedNotShrunk) {
    const TextCache::Rendered* seven = Render("1234567", 48, 150, 80, false);
    const TextCache::Rendered* three = Render("40", 48, 150, 80, false);
    ASSERT_NE(seven, nullptr);
    EXPECT_LE(seven->width, 150);
    EXPECT_EQ(seven->pixelSize, three->pixelSize);
    EXPECT_EQ(seven->width, Render("1.2M", 48, 4000, 80, false)->width);  // 1.23M is too wide
}

TEST(TextFit, CompactNumberFormsCutDigitsAndKeepTheSign) {
    const struct {
        const char* text;
        std::vector<std::string> forms;
    } cases[] = {
        {"999", {}},
        {"1000", {"1K"}},
        {"1234", {"1.23K", "1.2K", "1K"}},
        {"98765", {"98.7K", "98K"}},
        {"1234567", {"1.23M", "1.2M", "1M"}},
        {"1999999", {"1.99M", "1.9M", "1M"}},
        {"2147483647", {"2.14B", "2.1B", "2B"}},
        {"-45000", {"-45K"}},
        {"12a45", {}},
        {"0123", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompactNumberForms(c.text), c.forms) << c.text;
}

TEST(TextFit, CutPointsKeepMarksAndJoinedEmojiWithTheirCharacter) {
    // "é" as e + combining acute, a family emoji joined by ZWJs, and a skin-toned thumb.
    const std::string text = "e\u0301x\U0001F468\u200D\U0001F469\U0001F44D\U0001F3FD";
    EXPECT_EQ(CutPoints(text), (std::vector<size_t>{3, 4, 15, 23}));
    // Malformed bytes still end the walk.
    const std::string bad = "a\xff\xc3";
    EXPECT_EQ(CutPoints(bad), (std::vector<size_t>{1, 2, 3}));
}

}  // namespace
}  // namespace bv::platform
