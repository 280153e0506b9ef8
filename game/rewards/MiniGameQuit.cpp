/*
 * Turns one press into a delayed hide; the first press wins, and the confirmation is hidden before
 * OnLeaveGame opens the collect dialog.
 */
#include "game/rewards/MiniGameQuit.h"

#include "game/menus/PopupAnimation.h"
#include "game/rewards/MiniGamePlay.h"

void MiniGameQuit::OnClose(bool collect) {
    if (closing_)
        return;
    closing_ = true;
    if (PopupAnimation* animation = popup.Get())
        animation->Fly(false);
    Invoke("Hide", HideDelay, [this, collect] {
        GetNode()->SetActive(false);
        if (MiniGamePlay* panel = play.Get(); panel && collect)
            panel->OnLeaveGame();
    });
}
