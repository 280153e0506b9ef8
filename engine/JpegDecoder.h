#pragma once
// JPEG bytes to RGBA through libjpeg-turbo, a decoder hardened against hostile files; PNG goes
// through stb_image (whose own JPEG reader writes past its Huffman tables on a forged table).
#include <cstdint>
#include <span>

#include "engine/Picture.h"

namespace bv {

class JpegDecoder {
  public:
    // True when the bytes start as a JPEG does (FF D8 FF).
    static bool Recognizes(std::span<const std::uint8_t> bytes);
    // Fills `out` (width, height, rgba) and returns true; false when the bytes are not a whole
    // JPEG header, either side exceeds `maxSide`, or the decoder refuses them. A picture whose
    // entropy data is cut short or damaged still decodes (the rest of it comes out grey).
    static bool Decode(std::span<const std::uint8_t> bytes, int maxSide, Picture& out);
};

}  // namespace bv
