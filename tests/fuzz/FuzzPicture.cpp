// Picture bytes as a download or a damaged asset may hold them.
#include <cstdint>
#include <cstdlib>

#include "engine/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto picture = bv::Resources::DecodePicture({data, size}, "fuzz");
    if (picture && picture->rgba.size() != static_cast<size_t>(picture->width) * picture->height * 4)
        std::abort();
    return 0;
}
