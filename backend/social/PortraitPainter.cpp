/*
 * Makes a PNG portrait for a user ID, the same one each time as long as the size and the picture
 * folder stay the same. A hash of the ID picks a PNG from the folder, which is decoded and scaled
 * to the requested size. Without a usable picture the same hash gives the background hue of a
 * drawn silhouette. Both ways yield RGBA pixels, which are encoded into a string in memory.
 */
#include "backend/social/PortraitPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/Resources.h"

// Static, so no other user of stb_image_write in the program can clash with these symbols.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace bv::backend {
namespace {

// Fixed arithmetic, unlike std::hash, whose values may differ between libraries. The
// multiplication wraps at 32 bits as intended, and unsigned char keeps bytes above 127 from being
// sign-extended.
uint32_t Fnv1a(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

std::vector<std::filesystem::path> PortraitFiles(const std::string& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".png")
            files.push_back(entry.path());
    // The directory iterator has no defined order, so the list is sorted to keep an index on the
    // same file. Adding or removing a file can still change who gets which picture.
    std::sort(files.begin(), files.end());
    return files;
}

// Bilinear scaling of RGBA pixels.
std::vector<uint8_t> Scale(const Picture& source, int width, int height) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // Pixel centres are mapped onto each other, hence the two halves. Scaling 4 rows to 2, row
        // 0 lands on 0.5, midway between source rows 0 and 1; scaling 4 to 8 it lands on -0.25,
        // which is clamped to 0.
        float sy = std::clamp((y + 0.5f) * source.height / height - 0.5f, 0.f, source.height - 1.f);
        int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, source.height - 1);
        float fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            float sx = std::clamp((x + 0.5f) * source.width / width - 0.5f, 0.f, source.width - 1.f);
            int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, source.width - 1);
            float fx = sx - x0;
            for (int c = 0; c < 4; ++c) {
                auto at = [&](int px, int py) {
                    return source.rgba[(static_cast<size_t>(py) * source.width + px) * 4 + c];
                };
                float top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
                float bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
                out[(static_cast<size_t>(y) * width + x) * 4 + c] =
                    static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    }
    return out;
}

// A head and shoulders in a light tone on a background of the ID's hue.
std::vector<uint8_t> Silhouette(uint32_t hash, int width, int height) {
    // The hue runs from 0 up to 6, one unit per switch case. A hash of 90 gives 1.5 and x 0.5, so
    // case 1 sets r 0.5 and g 1, and the background becomes 120, 180, 60.
    const float hue = (hash % 360) / 60.f;
    const float x = 1 - std::fabs(std::fmod(hue, 2.f) - 1);
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
        case 0:
            r = 1, g = x;
            break;
        case 1:
            r = x, g = 1;
            break;
        case 2:
            g = 1, b = x;
            break;
        case 3:
            g = x, b = 1;
            break;
        case 4:
            r = x, b = 1;
            break;
        default:
            r = 1, b = x;
            break;
    }
    const uint8_t bg[3] = {static_cast<uint8_t>(60 + 120 * r), static_cast<uint8_t>(60 + 120 * g),
                           static_cast<uint8_t>(60 + 120 * b)};
    const uint8_t fg[3] = {240, 236, 228};
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            // u runs from -0.5 to 0.5 across and v from 0 to 1 downwards, so the figure stretches
            // with the picture. The head has radius 0.2 around v 0.38; the shoulders are the top
            // of an ellipse centred just below the lower edge.
            float u = (px + 0.5f) / width - 0.5f, v = (py + 0.5f) / height;
            bool head = u * u + (v - 0.38f) * (v - 0.38f) < 0.04f;
            bool shoulders = v > 0.68f && u * u / 0.16f + (v - 1.02f) * (v - 1.02f) / 0.12f < 1;
            const uint8_t* colour = head || shoulders ? fg : bg;
            uint8_t* p = &out[(static_cast<size_t>(py) * width + px) * 4];
            p[0] = colour[0], p[1] = colour[1], p[2] = colour[2], p[3] = 255;
        }
    }
    return out;
}

// The context is the std::string being filled; appending works however many pieces the encoder
// writes.
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

std::string PaintPortrait(const std::string& userId, int width, int height, const std::string& portraitsDir) {
    uint32_t hash = Fnv1a(userId);
    std::vector<uint8_t> pixels;
    auto files = PortraitFiles(portraitsDir);
    if (!files.empty()) {
        std::ifstream in(files[hash % files.size()], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (PicturePtr source = Resources::DecodePicture(bytes, files[hash % files.size()].string()))
            pixels = Scale(*source, width, height);
    }
    // Still empty when the folder gave no files or the chosen one could not be decoded; no other
    // file is tried.
    if (pixels.empty())
        pixels = Silhouette(hash, width, height);
    std::string png;
    // The last argument is the length of a row in bytes, 4 for each pixel. An encoder failure
    // gives an empty string.
    if (!stbi_write_png_to_func(Append, &png, width, height, 4, pixels.data(), width * 4))
        return {};
    return png;
}

}  // namespace bv::backend
