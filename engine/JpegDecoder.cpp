/*
 * Checks the signature, reads the header for the size, and only then allocates and fills the
 * pixels. Each call makes its own decompressor, so calls share no state of this class.
 */
#include "engine/JpegDecoder.h"

#include <turbojpeg.h>

#include <limits>
#include <memory>

namespace bv {

bool JpegDecoder::Recognizes(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool JpegDecoder::Decode(std::span<const std::uint8_t> bytes, int maxSide, Picture& out) {
    // The library takes the length as unsigned long, which is 32 bits wide on some platforms; a
    // longer input would be truncated there.
    if (!Recognizes(bytes) || bytes.size() > std::numeric_limits<unsigned long>::max())
        return false;
    std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
    if (!decoder)
        return false;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), bytes.data(), bytes.size(), &width, &height, &subsampling,
                            &colorspace) != 0)
        return false;
    // Tested before the allocation, so maxSide bounds it: 4096 allows at most 4096 * 4096 * 4
    // bytes, 64 MiB.
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return false;
    out.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    // A progressive file can repeat scans without end; more than 500 is refused as hostile.
    const int flags = TJFLAG_LIMITSCANS;
    // Pitch 0 means tightly packed rows of width * 4 bytes, matching the buffer. A warning keeps
    // the pixels decoded so far.
    if (tjDecompress2(decoder.get(), bytes.data(), bytes.size(), out.rgba.data(), width, 0, height, TJPF_RGBA,
                      flags) != 0 &&
        tjGetErrorCode(decoder.get()) != TJERR_WARNING) {
        out.rgba.clear();
        return false;
    }
    out.width = width;
    out.height = height;
    return true;
}

}  // namespace bv
