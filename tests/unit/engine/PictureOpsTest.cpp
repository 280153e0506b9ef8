/*
 * Checks shrinking and cropping of RGBA pictures held in memory, with no image files involved.
 * Make builds a source from a function of the coordinates, the picture operation runs on it, and
 * At reads single pixels back for comparison. Both helpers use one packing, red in the top byte
 * and alpha in the lowest, so expected colours can be written as 0xRRGGBBAA.
 */
#include "engine/PictureOps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

bv::Picture Make(int width, int height, std::function<std::uint32_t(int x, int y)> rgbaAt) {
    bv::Picture p;
    p.width = width;
    p.height = height;
    p.name = "test";
    p.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t v = rgbaAt(x, y);
            for (int c = 0; c < 4; ++c)
                p.rgba[(size_t(y) * width + x) * 4 + c] = std::uint8_t(v >> (24 - 8 * c));
        }
    return p;
}

// Inverse of Make's packing. It checks no bounds, so callers confirm the buffer size or that the
// picture is not empty first.
std::uint32_t At(const bv::Picture& p, int x, int y) {
    const std::uint8_t* px = &p.rgba[(size_t(y) * p.width + x) * 4];
    return std::uint32_t(px[0]) << 24 | std::uint32_t(px[1]) << 16 | std::uint32_t(px[2]) << 8 | px[3];
}

TEST(PictureOpsTest, ShrinksToTheLongestSideKeepingProportionsAndAverages) {
    struct Case {
        const char* name;
        bv::Picture source;
        int maxSide;
        int width, height;
        std::uint32_t corner;  // the top-left pixel of the result
    };
    // A 2x2 checker of black and white averages to grey; a plain colour stays that colour.
    auto checker = [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0x000000FFu; };
    // Each 2x2 block of the checker holds two 0s and two 255s per colour channel: 510 / 4 = 127.5,
    // expected rounded up to 0x80. For the wide case, 250 * 128 / 500 gives height 64.
    for (const Case& c :
         {Case{"plain500", Make(500, 500, [](int, int) { return 0x3366CCFFu; }), 128, 128, 128, 0x3366CCFFu},
          Case{"checker", Make(4, 4, checker), 2, 2, 2, 0x808080FFu},
          Case{"wide", Make(500, 250, [](int, int) { return 0x10203040u; }), 128, 128, 64, 0x10203040u},
          Case{"alreadySmall", Make(64, 40, checker), 128, 64, 40, 0x000000FFu}}) {
        SCOPED_TRACE(c.name);
        bv::Picture shrunk = bv::ShrinkPicture(c.source, c.maxSide);
        EXPECT_EQ(shrunk.width, c.width);
        EXPECT_EQ(shrunk.height, c.height);
        ASSERT_EQ(shrunk.rgba.size(), size_t(c.width) * c.height * 4);
        EXPECT_EQ(At(shrunk, 0, 0), c.corner);
    }
    // A picture that fits is copied pixel for pixel.
    bv::Picture small = Make(64, 40, checker);
    EXPECT_EQ(bv::ShrinkPicture(small, 128).rgba, small.rgba);
}

TEST(PictureOpsTest, ShrinkingAHalfAndHalfPictureKeepsItsHalves) {
    // Left half red, right half blue: shrunk from 500 to 128 each side keeps its colours away
    // from the seam, and the seam's column mixes them.
    bv::Picture source = Make(500, 500, [](int x, int) { return x < 250 ? 0xFF0000FFu : 0x0000FFFFu; });
    bv::Picture shrunk = bv::ShrinkPicture(source, 128);
    EXPECT_EQ(At(shrunk, 10, 50), 0xFF0000FFu);
    EXPECT_EQ(At(shrunk, 120, 50), 0x0000FFFFu);
    // The colour edge lands at 250 * 128 / 500 = 64, exactly between columns 63 and 64, so both
    // neighbours stay pure.
    EXPECT_EQ(At(shrunk, 64, 0), 0x0000FFFFu);
    EXPECT_EQ(At(shrunk, 63, 0), 0xFF0000FFu);
}

TEST(PictureOpsTest, CropsTheRectangleClippedToThePicture) {
    // Each pixel encodes its own position, so a crop taken from the wrong offset shows up as a
    // different value.
    bv::Picture source =
        Make(512, 300, [](int x, int y) { return std::uint32_t(x) << 16 | std::uint32_t(y); });
    struct Case {
        int x, y, width, height;
        int outWidth, outHeight;
    };
    // The third rectangle starts beyond width 512 and yields nothing; the last loses 5 on each
    // axis and starts at source pixel (0, 0).
    for (const Case& c : {Case{0, 0, 500, 500, 500, 300}, Case{10, 20, 30, 40, 30, 40},
                          Case{600, 0, 10, 10, 0, 0}, Case{-5, -5, 10, 10, 5, 5}}) {
        bv::Picture cut = bv::CropPicture(source, c.x, c.y, c.width, c.height);
        EXPECT_EQ(cut.width, c.outWidth);
        EXPECT_EQ(cut.height, c.outHeight);
        ASSERT_EQ(cut.rgba.size(), size_t(c.outWidth) * c.outHeight * 4);
        if (!cut.Empty())
            EXPECT_EQ(At(cut, 0, 0), At(source, std::max(c.x, 0), std::max(c.y, 0)));
    }
    bv::Picture broken = source;
    // The dimensions still claim 512x300 while only 10 bytes remain; both operations must answer
    // with an empty picture.
    broken.rgba.resize(10);
    EXPECT_TRUE(bv::CropPicture(broken, 0, 0, 10, 10).Empty());
    EXPECT_TRUE(bv::ShrinkPicture(broken, 10).Empty());
}

}  // namespace
