#pragma once
// Loads and shows banners, interstitials and rewarded videos.
// Persistent: a later copy destroys itself on enable.
#include "game/core/BaseManager.h"

class AdmobManager : public BaseManager {
  public:
    static AdmobManager* Instance;

    void OnEnable() override;
    void OnDestroy() override;
};
