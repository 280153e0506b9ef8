/*
 * Binds one shared TimedCounter to this class's static fields and passes the static calls on to
 * it, so screens, the component and the hub work on the same state. When the count rises, the
 * counter calls back into ShowSpinBack, which updates the elements that the current screen happens
 * to have.
 */
#include "game/rewards/SpinWheelManager.h"

#include "engine/Engine.h"
#include "engine/UiComponents.h"
#include "game/menus/MainMenuManager.h"

int SpinWheelManager::maxSpin = 1;
int SpinWheelManager::Spin = 0;
int SpinWheelManager::RegenInterval = 3600;
int SpinWheelManager::nextSpin = 0;

namespace {

void ShowSpinBack() {
    // Without a running engine there is nothing to look up, and the counter itself works on
    // regardless.
    if (!bv::Engine::HasCurrent())
        return;
    auto& engine = bv::Engine::Current();
    if (bv::Node* node = engine.Find("SpinWheelBtn"))
        if (auto* button = node->Get<bv::Button>())
            button->interactable = true;
    if (bv::Node* node = engine.Find("SpinWheelTxt"))
        if (auto* text = node->Get<bv::Text>())
            text->text = "READY";
    // The hub's countdown would otherwise go on counting towards the following spin.
    if (MainMenuManager::instance && SpinWheelManager::Spin >= SpinWheelManager::maxSpin)
        MainMenuManager::instance->Refresh();
}

}  // namespace

TimedCounter& SpinWheelManager::Counter() {
    // Bound by reference: the counter writes Spin and nextSpin directly, so the fields need no
    // copying back.
    static TimedCounter counter(Spin, nextSpin, maxSpin, RegenInterval, "Spin", "nextSpin", ShowSpinBack);
    return counter;
}

SpinWheelManager::SpinWheelManager() : TimedCounterComponent(Counter()) {}

void SpinWheelManager::ConnectMainMenu() {
    // Evaluated at each call, so the hub gets the current values.
    MainMenuManager::SpinWheelCounter = [] {
        return std::optional<MainMenuManager::TimedCounterState>(
            MainMenuManager::TimedCounterState{Spin, maxSpin, SecondsRemaining()});
    };
}

int SpinWheelManager::UnixTimestamp() {
    return TimedCounter::UnixTimestamp();
}

int SpinWheelManager::SecondsRemaining() {
    return Counter().SecondsRemaining();
}

void SpinWheelManager::AddSpin() {
    Counter().Add();
}

bool SpinWheelManager::SubtractSpin() {
    return Counter().Subtract();
}

void SpinWheelManager::Regenerate() {
    Counter().Regenerate();
}

void SpinWheelManager::Restore() {
    Counter().Restore();
}
