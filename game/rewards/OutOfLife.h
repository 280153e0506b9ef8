#pragma once
// The out-of-lives dialog (resource "Dialogs/OutOfLife", built by OutOfLifeDialog): two coin
// offers, 5 lives for 100 coins (BuyLifeWithCoin(100)) and 10 lives for 200 coins
// (BuyLifeWithCoin(200)), one life for a rewarded video (BuyLifeWithAd), and `timer`, the
// countdown to the next life ("00:MM:SS") or "FULL".
//
// Each time it is shown, and again after a purchase, it refreshes: its countdown restarts (or
// reads "FULL" at the cap) and every other lives display of the scene (the top bar's) refreshes
// as when shown. A purchase then closes the dialog. Closing plays the closing animation and
// destroys the dialog when it ends; the offers do nothing once closing has begun, so a second
// tap cannot buy twice.
//
// Pop-in: the panel pops (PopupAnimation), then `popElements` (close button, ribbon, the offers
// and the rest, in that order) each grow from 0 past 112 % back to full size, 0.05 s apart.
// Closing shrinks them in reverse order, then the panel. Main thread only.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class LifeCountdown;
class PopupAnimation;

class OutOfLife : public bv::Behaviour {
  public:
    static constexpr const char* Resource = "Dialogs/OutOfLife";
    static constexpr int SmallOfferPrice = 100, SmallOfferLives = 5;
    static constexpr int BigOfferPrice = 200, BigOfferLives = 10;
    static constexpr double PopInterval = 0.05;

    bv::Ref<bv::Text> timer;
    std::vector<bv::Ref<bv::Node>> popElements;
    bv::Ref<LifeCountdown> countdown;  // drives `timer`
    bv::Ref<PopupAnimation> popup;     // the panel's pop

    void OnEnable() override;
    void OnDisable() override;

    // 100 buys 5 lives, 200 buys 10; any other argument, or fewer coins than the price, does
    // nothing. Pays from Player.Coin, adds the lives past the cap, saves the profile, writes it to
    // the cloud while a user is signed in, refreshes and closes.
    void BuyLifeWithCoin(int coins);
    // Asks the ads manager for a rewarded video with DidWatchRewardedVideo as its completion
    // (nothing without an ads manager; with no video loaded the manager starts a load).
    void BuyLifeWithAd();
    // One life past the cap, the profile saved (no cloud write), refresh, close. Always true.
    bool DidWatchRewardedVideo(bool isComplete);
    void OnClose();
    void Refresh();

    bool Closing() const { return closing_; }
    // Seconds from OnClose until the dialog is destroyed.
    double CloseSeconds() const;

  private:
    bv::Task PopIn();
    bool closing_ = false;
};
