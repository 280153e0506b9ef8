#pragma once
// The look of the continue offer, an element of the game screen: a node "AdPopUp" filling its
// parent (a dim backdrop that swallows taps, the themed panel "Panel" with the ribbon "Title"
// "CONTINUE?"), built hidden with its AdInGamePopup controller. Inside: the countdown clock
// "AdTimer" (radial fill "Fill" = TimerFiller, seconds "AdTimerTxt" = TimerTxt; named apart from
// the game's own TimerTxt), the player's coins "OfferCoinTxt", the coin offer "CoinBtn"
// (OnCoinBtnClick) showing the price in "PriceTxt" (Texts[0]), the video offer "WatchVideoBtn"
// (OnWatchVideoBtnClick), and the decline controls "NoThanksBtn" and "CloseBtn" (OnClose(true)).
// The game screen builds it under its canvas and hands the node to QuizManager::AdPopUp;
// showing the offer is activating that node.
namespace bv {
class Node;
}

namespace ContinueOfferUi {

// Builds the hidden offer under `canvas` and returns its node (carrying the AdInGamePopup).
bv::Node* Build(bv::Node& canvas);

}  // namespace ContinueOfferUi
