#pragma once
// The daily rewards dialog's sprite table: an active and an inactive picture per reward kind,
// set by the screen designer when the dialog is built. An empty entry shows no picture.
// Main thread only.
#include "engine/Component.h"
#include "engine/Picture.h"

class DailyRewardInterface : public bv::Component {
  public:
    bv::PicturePtr CoinActiveImg, CoinInctiveImg;
    bv::PicturePtr HeartActiveImg, HeartInctiveImg;
    bv::PicturePtr DiamondActiveImg, DiamondInctiveImg;
    bv::PicturePtr ChestActiveImg, ChestInctiveImg;
    bv::PicturePtr Power2XActiveImg, Power2XInctiveImg;
    bv::PicturePtr Power50ActiveImg, Power50InctiveImg;
    bv::PicturePtr PowerSwapActiveImg, PowerSwapInctiveImg;
    bv::PicturePtr PowerCorrectActiveImg, PowerCorrectInctiveImg;

    // A faded grey copy of `picture` (the same size), for kinds whose artwork has no inactive
    // picture of its own; null for null.
    static bv::PicturePtr Greyed(const bv::PicturePtr& picture);
};
