#include "game/rewards/DailyRewardInterface.h"

#include <memory>

bv::PicturePtr DailyRewardInterface::Greyed(const bv::PicturePtr& picture) {
    if (!picture)
        return nullptr;
    auto grey = std::make_shared<bv::Picture>(*picture);
    grey->name = picture->name + " (inactive)";
    for (std::size_t i = 0; i + 3 < grey->rgba.size(); i += 4) {
        std::uint8_t* px = &grey->rgba[i];
        // Luma, lifted towards the claimed panel's lilac grey so the icon reads as spent.
        int luma = (299 * px[0] + 587 * px[1] + 114 * px[2]) / 1000;
        int value = 90 + luma * 150 / 255;
        px[0] = px[1] = px[2] = static_cast<std::uint8_t>(value);
        px[3] = static_cast<std::uint8_t>(px[3] * 3 / 4);
    }
    return grey;
}
