/*
 * Keeps a lives counter and its countdown text current, ticking once a second only while lives are
 * below the maximum. Show writes the texts and reports whether ticking is still needed; Refresh
 * restarts the tick from that answer.
 */
#include "game/rewards/LifeCountdown.h"

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "game/rewards/LifeManager.h"

namespace {
const char* const kRepeating = "UpdateCountdown";
}

void LifeCountdown::OnEnable() {
    Refresh();
}

void LifeCountdown::Refresh() {
    // Without this, each Refresh would add another repeating call.
    CancelInvoke(kRepeating);
    if (!Show())
        return;
    InvokeRepeating(kRepeating, 1, 1, [this] {
        // The tick stops itself once lives are full, so a later loss of a life needs a Refresh to
        // start it again.
        if (!Show())
            CancelInvoke(kRepeating);
    });
}

bool LifeCountdown::Show() {
    if (auto* count = countText.Get())
        count->text = std::to_string(LifeManager::Life);
    bool full = LifeManager::Life >= LifeManager::maxLife;
    if (auto* timer = timerText.Get()) {
        if (full)
            timer->text = "FULL";
        else
            timer->text = format == Format::Dialog ? LifeManager::DialogCountdownText()
                                                   : LifeManager::TopBarCountdownText();
    }
    return !full;
}

void LifeCountdown::RefreshAll() {
    if (!bv::Engine::HasCurrent())
        return;
    std::vector<LifeCountdown*> displays;
    bv::Engine::Current().SceneRoot().GetAllInChildren(displays, false);
    bv::Engine::Current().PersistentRoot().GetAllInChildren(displays, false);
    for (LifeCountdown* display : displays)
        if (display->ActiveAndEnabled())
            display->Refresh();
}
