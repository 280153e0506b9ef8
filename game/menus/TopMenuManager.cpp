/*
 * Points the lives countdown at the top bar's texts and format before starting it.
 */
#include "game/menus/TopMenuManager.h"

void TopMenuManager::OnEnable() {
    countText = LifeTxt;
    timerText = NextLifeTimerTxt;
    format = Format::TopBar;
    LifeCountdown::OnEnable();
}
