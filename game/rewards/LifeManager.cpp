/*
 * Keeps the lives in static ints that one shared TimedCounter works on, and forwards spending,
 * granting and regeneration to it. The counter is given ShowLifeAmount, which copies Life into the
 * labels of the running scene. The countdown texts are worked out from the seconds the counter
 * reports.
 */
#include "game/rewards/LifeManager.h"

#include <cstdio>
#include <vector>

#include "engine/Engine.h"
#include "engine/UiComponents.h"

int LifeManager::maxLife = 10;
int LifeManager::Life = 0;
int LifeManager::RegenInterval = 900;
int LifeManager::nextLife = 0;

namespace {

// Every "LifeAmount" of the screen: a dialog's count and the screen's own show the same value.
void ShowLifeAmount() {
    // Without a running engine there is no scene to search, and the count can still change.
    if (!bv::Engine::HasCurrent())
        return;
    std::vector<bv::Text*> texts;
    bv::Engine::Current().SceneRoot().GetAllInChildren(texts, false);
    for (bv::Text* text : texts)
        if (text->GetNode()->Name() == "LifeAmount")
            text->text = std::to_string(LifeManager::Life);
}

std::string TwoDigits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

}  // namespace

TimedCounter& LifeManager::Counter() {
    // Built on the first call and reused from then on, so components and static calls share one
    // counter.
    static TimedCounter counter(Life, nextLife, maxLife, RegenInterval, "Life", "nextLife", ShowLifeAmount);
    return counter;
}

LifeManager::LifeManager() : TimedCounterComponent(Counter()) {}

int LifeManager::UnixTimestamp() {
    return TimedCounter::UnixTimestamp();
}

int LifeManager::SecondsRemaining() {
    return Counter().SecondsRemaining();
}

void LifeManager::AddLife() {
    Counter().Add();
}

void LifeManager::AddPurchasedLife(int amount) {
    Counter().AddBeyondCap(amount);
}

bool LifeManager::SubtractLife() {
    return Counter().Subtract();
}

void LifeManager::Regenerate() {
    Counter().Regenerate();
}

void LifeManager::Restore() {
    Counter().Restore();
}

std::string LifeManager::DialogCountdownText() {
    return "00:" + TopBarCountdownText();
}

std::string LifeManager::TopBarCountdownText() {
    int seconds = SecondsRemaining();
    // 899 seconds give "14:59". Minutes are not folded into hours, so 3725 seconds give "62:05".
    return TwoDigits(seconds / 60) + ":" + TwoDigits(seconds % 60);
}
