#pragma once
// The shop's offers, built into the main menu's shop page panel (its "Content"), which gets the
// ShopManager. A scroll view "ShopScroll" over "ShopContent" (a vertical layout fitted to its
// rows) holds two sections of offer cards:
//   "COINS": "Coins100Offer", "Coins200Offer", "Coins500Offer", whose "BuyBtn" calls
//            RedeemCoin(5), RedeemCoin(10), RedeemCoin(20) (price in diamonds);
//   "POWER-UPS": "Power2XOffer", "PowerSwapOffer", "PowerRevealOffer", "PowerEliminateOffer",
//            whose "BuyBtn" calls RedeemPower2X(3), RedeemPowerSwap(3), RedeemPowerReveal(3),
//            RedeemPowerEliminate(3) (100 coins), with the owned count on the power-up's badge
//            ("Power2XTxt", "PowerSwapTxt", "PowerRevealTxt", "PowerEliminateTxt").
// Each button's price is a "Price" element: "PriceTxt" (shown) and "PricePlain" (hidden, the
// price as written) that the shop copies into it. Pictures: ui/coin, ui/diamond, ui/power_*.
namespace bv {
class Node;
}

namespace ShopScreenUi {

// The power-ups one coin exchange adds.
inline constexpr int PowerUpBundle = 3;

// Builds the offers under `panel` (the page's panel, 940 x 1080 canvas pixels) and adds the
// ShopManager to it.
void Build(bv::Node& panel);

}  // namespace ShopScreenUi
