#pragma once
// Fetches the network time that dates the daily rewards.
// Persistent: a later copy destroys itself on start.
#include "game/core/BaseManager.h"

class GetServerTime : public BaseManager {
  public:
    static GetServerTime* _instance;

    void Start() override;
    void OnDestroy() override;
};
