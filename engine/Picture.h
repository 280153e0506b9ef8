#pragma once
// A decoded picture: 8-bit RGBA pixels, row-major, no padding. Shared read-only once built;
// the renderer keys its texture cache on the Picture's address and `version`.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bv {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
    std::string name;                // resource name or address it came from, for logs
    std::uint32_t version = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
};

using PicturePtr = std::shared_ptr<const Picture>;

}  // namespace bv
