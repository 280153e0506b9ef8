/*
 * Keeps the free runs in static ints behind one shared TimedCounter and forwards spending, adding
 * and regeneration to it. The counter is given ShowRunBack, which updates the wheel button, its
 * text and an open main menu. ConnectMainMenu lets the menu read the same state.
 */
#include "game/rewards/MiniGameManager.h"

#include "engine/Engine.h"
#include "engine/UiComponents.h"
#include "game/menus/MainMenuManager.h"

int MiniGameManager::maxMiniGame = 1;
int MiniGameManager::MiniGame = 0;
int MiniGameManager::RegenInterval = 43200;
int MiniGameManager::nextMiniGame = 0;

namespace {

void ShowRunBack() {
    if (!bv::Engine::HasCurrent())
        return;
    auto& engine = bv::Engine::Current();
    // Both elements are looked up by name each time, and a scene that lacks either one is simply
    // skipped.
    if (bv::Node* node = engine.Find("MiniGameWheelBtn"))
        if (auto* button = node->Get<bv::Button>())
            button->interactable = true;
    if (bv::Node* node = engine.Find("MiniGameWheelTxt"))
        if (auto* text = node->Get<bv::Text>())
            text->text = "READY";
    // The hub's countdown would otherwise go on counting towards the following run.
    if (MainMenuManager::instance && MiniGameManager::MiniGame >= MiniGameManager::maxMiniGame)
        MainMenuManager::instance->Refresh();
}

}  // namespace

TimedCounter& MiniGameManager::Counter() {
    // Created on first use; the component's constructor and the static calls all receive this same
    // object.
    static TimedCounter counter(MiniGame, nextMiniGame, maxMiniGame, RegenInterval, "MiniGame",
                                "nextMiniGame", ShowRunBack);
    return counter;
}

MiniGameManager::MiniGameManager() : TimedCounterComponent(Counter()) {}

void MiniGameManager::ConnectMainMenu() {
    // The menu gets a function rather than a snapshot, so each call reads the current count and
    // the seconds left at that moment.
    MainMenuManager::MiniGameCounter = [] {
        return std::optional<MainMenuManager::TimedCounterState>(
            MainMenuManager::TimedCounterState{MiniGame, maxMiniGame, SecondsRemaining()});
    };
}

int MiniGameManager::UnixTimestamp() {
    return TimedCounter::UnixTimestamp();
}

int MiniGameManager::SecondsRemaining() {
    return Counter().SecondsRemaining();
}

void MiniGameManager::AddMiniGame() {
    Counter().Add();
}

bool MiniGameManager::SubtractMiniGame() {
    return Counter().Subtract();
}

void MiniGameManager::Regenerate() {
    Counter().Regenerate();
}

void MiniGameManager::Restore() {
    Counter().Restore();
}
