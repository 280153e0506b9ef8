#pragma once
// The screen of "03_MiniGame", the card mini-game: the background, the coin and diamond counters
// ("CoinTxt", "DiamondTxt") and, under the controller "MiniGame":
//   "MiniGameMain"  the entry panel: ribbon, a fan of cards, the rules, the timer pill
//                   "MiniGameTimerTxt", "InitPanel" with "PlayBtn" (OnPlayBtnClick(0)),
//                   "PaidPanel" with "PlayBtn2" (OnPlayBtnClick(10)), and "CloseBtn"
//                   (OnCloseBtnClick, then ShowInterstitial);
//   "MiniGamePlay"  the play panel: the page strip "MiniGamePage", the running totals
//                   "PrizeItem0".."PrizeItem5" (by PrizeType), the card area "CardArea" holding
//                   the pages, "CollectBtn" and the corner "LeaveBtn" (both OnCollectBtnClick);
//   "MiniGameDeport" the deport dialog: the bank "DeportItem0".., "CoinToContinueBtn"
//                   (OnCoinToContinueBtnClick, price "CoinToContinueTxt"), "VideoAdBtn"
//                   (OnVideoAdBtnClick) and the close button (FlyOut(false));
//   "MiniGameQuit"  the leave confirmation: "StayBtn" (OnClose(false)), "CollectLeaveBtn"
//                   (OnClose(true)), the close button (OnClose(false));
//   "MiniGameCollectReward" the collect dialog: "CollectItem0".., "CollectRewardBtn" and the
//                   close button (both FlyOut).
// A page, the resource "MiniGame/GameCards", is a node "GameCards" with four cards "Card0".."Card3"
// in a two-by-two grid, each calling RevealCards(i) on a tap.
namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace MiniGameScreenUi {

// Registers the scene's screen and the page resource, and connects the hub's card game button to
// the free-run counter.
void Register(bv::Engine& engine);
void Build(bv::Node& canvas);
// The page resource's builder.
void BuildPage(bv::Node& node);

}  // namespace MiniGameScreenUi
