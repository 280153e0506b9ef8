// The shop page of the main menu on a running game: each exchange with enough and with too little
// currency, the saved profile, the hub's counters and the owned power-up counts after a purchase,
// the price labels, the scroll reset of each showing, the offers' layout and the cloud copy of a
// signed-in player.
#include "game/rewards/ShopManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Settings.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/BottomMenuManager.h"
#include "game/menus/MainMenuManager.h"
#include "services/auth/AuthService.h"
#include "services/database/DatabaseReference.h"
#include "services/database/DatabaseService.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

// Tests act through the handler strings bound to the buttons, or call ShopManager directly, then
// compare up to three views of the same data: the live profile (Profile), the saved one (Stored)
// and the texts on screen (TextOf). OpenShop comes before any use of Shop(), which needs the menu
// scene.
class ShopTest : public SignInFixture {
  protected:
    // The menu opened as the end of a sign-in does, with this balance saved, then the shop page.
    void OpenShop(int coins, int diamonds) {
        // A test that has signed in already has a running engine and uses OpenShop only to set the
        // balance and show the page.
        if (!engine)
            StartSettled();
        // The balance is saved before the page opens, so the store and the live profile agree at
        // the start. A refused exchange can then be checked in the store as well.
        Profile().Coin = coins;
        Profile().Diamond = diamonds;
        GameManager::instance->SavePlayer();
        // After a guest sign-in the menu is already the active scene. Otherwise it is loaded here,
        // with one frame before its manager is looked up.
        if (engine->ActiveSceneName() != "01_MainMenu") {
            LevelManager::instance->LoadLevel("01_MainMenu");
            Frames(1);
        }
        ASSERT_NE(MainMenuManager::instance, nullptr);
        ShowShop();
    }
    void ShowShop() {
        // A failed ASSERT returns from the enclosing function only, so these helpers return void
        // and a calling test continues after the failure.
        ASSERT_TRUE(TapHandler("OnShopBtnClick(1)"));
        Frames(40);  // the page change
        ASSERT_TRUE(Visible("ShopScreen"));
    }
    // A reference into the running game: writes change the live profile at once, and a "before"
    // value has to be taken as a copy.
    Player& Profile() { return GameManager::instance->Player; }
    // Neither lookup is checked for null, so the menu scene with its shop page has to be loaded.
    ShopManager& Shop() { return *engine->Find("ShopScreen")->Find("Content")->Get<ShopManager>(); }
    // The saved text is parsed anew at each call. Text that does not parse gives a default Player,
    // so the comparison fails instead of the test crashing.
    Player Stored() { return bv::FromJsonText<Player>(Prefs().GetString("Player")).value_or(Player{}); }
    // A missing node or text component gives a marker with the name in it, which then appears in
    // the failed comparison.
    std::string TextOf(const std::string& name) {
        bv::Node* node = engine->Find(name);
        return node && node->Get<bv::Text>() ? node->Get<bv::Text>()->text : "<no text " + name + ">";
    }
    // Clicks the active, interactable button calling `handler`; false when there is none.
    bool TapHandler(const std::string& handler) {
        std::vector<bv::Button*> buttons;
        engine->SceneRoot().GetAllInChildren(buttons, false);
        // The first active match decides: its Click result is returned, even when false, and no
        // later button is tried.
        for (bv::Button* button : buttons)
            if (button->handler == handler && button->GetNode()->ActiveInHierarchy())
                return button->Click();
        return false;
    }

    bv::LogCapture log;
};

// One row of the table: the balance before, the button tapped and the totals afterwards. The
// "after" fields are totals, not changes, so a refused exchange repeats its starting balance.
struct Exchange {
    const char* name;
    int coins, diamonds;
    std::string handler;
    int coinsAfter, diamondsAfter;
    int Player::*power;  // the power-up the offer adds to, or null
    // Total owned afterwards, 3 held plus 3 bought giving 6; not read when `power` is null.
    int powersAfter;
};

// The test library finds this by argument-dependent lookup, so it has to stay in the namespace of
// Exchange. Failures then print the case's name instead of its bytes.
void PrintTo(const Exchange& c, std::ostream* os) {
    *os << c.name;
}

class ShopExchange : public ShopTest, public ::testing::WithParamInterface<Exchange> {};

TEST_P(ShopExchange, ChangesTheProfileOnlyWhenTheBalanceCoversThePrice) {
    const Exchange& c = GetParam();
    OpenShop(c.coins, c.diamonds);
    // A copy, because the purchase changes the profile in place.
    const Player before = Profile();
    // The tap has to succeed in the refused cases too: the offer stays clickable and the refusal
    // shows only in the unchanged numbers.
    ASSERT_TRUE(TapHandler(c.handler));

    // No frame runs between the tap and these checks, so memory, store and hub texts all have to
    // be updated within the click itself.
    EXPECT_EQ(Profile().Coin, c.coinsAfter);
    EXPECT_EQ(Profile().Diamond, c.diamondsAfter);
    EXPECT_EQ(Stored().Coin, c.coinsAfter);
    EXPECT_EQ(Stored().Diamond, c.diamondsAfter);
    EXPECT_EQ(TextOf("CoinTxt"), std::to_string(c.coinsAfter));
    EXPECT_EQ(TextOf("DiamondTxt"), std::to_string(c.diamondsAfter));
    // All four counts are checked in every case, so a purchase credited to the wrong power-up
    // fails as well.
    const std::pair<int Player::*, const char*> powers[] = {{&Player::Power_2X, "Power2XTxt"},
                                                            {&Player::Power_Swap, "PowerSwapTxt"},
                                                            {&Player::Power_Reveal, "PowerRevealTxt"},
                                                            {&Player::Power_Eliminate, "PowerEliminateTxt"}};
    for (const auto& [field, text] : powers) {
        // A null `power` equals none of the fields, so all counts must stay as they were. For
        // DoubleChance, Power_2X is expected at 6 and the other three at 3.
        int expected = field == c.power ? c.powersAfter : before.*field;
        EXPECT_EQ(Profile().*field, expected) << text;
        EXPECT_EQ(Stored().*field, expected) << text;
        EXPECT_EQ(TextOf(text), std::to_string(expected)) << text;
    }
}

// A new profile holds 3 of each power-up.
INSTANTIATE_TEST_SUITE_P(
    Offers, ShopExchange,
    ::testing::Values(
        Exchange{"FiveDiamonds", 40, 5, "RedeemCoin(5)", 140, 0, nullptr, 0},
        Exchange{"FourDiamondsBuyNothing", 40, 4, "RedeemCoin(5)", 40, 4, nullptr, 0},
        Exchange{"TenOfNineteenDiamonds", 40, 19, "RedeemCoin(10)", 240, 9, nullptr, 0},
        Exchange{"TwentyOfNineteenDiamondsBuyNothing", 40, 19, "RedeemCoin(20)", 40, 19, nullptr, 0},
        Exchange{"TwentyDiamonds", 0, 20, "RedeemCoin(20)", 500, 0, nullptr, 0},
        Exchange{"DoubleChance", 100, 3, "RedeemPower2X(3)", 0, 3, &Player::Power_2X, 6},
        Exchange{"SwapFor99CoinsBuysNothing", 99, 3, "RedeemPowerSwap(3)", 99, 3, &Player::Power_Swap, 3},
        Exchange{"Reveal", 250, 3, "RedeemPowerReveal(3)", 150, 3, &Player::Power_Reveal, 6},
        Exchange{"Eliminate", 101, 3, "RedeemPowerEliminate(3)", 1, 3, &Player::Power_Eliminate, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// The boundary of the price check: a balance of exactly 100 pays for one exchange and leaves 0, so
// the second tap is a valid click that must buy nothing. Swaps end at 3 + 3 = 6, not 9.
TEST_F(ShopTest, HundredCoinsBuyOnePowerUpExchangeAndNotASecond) {
    OpenShop(100, 3);
    ASSERT_TRUE(TapHandler("RedeemPowerSwap(3)"));
    ASSERT_TRUE(TapHandler("RedeemPowerSwap(3)"));
    EXPECT_EQ(Profile().Coin, 0);
    EXPECT_EQ(Profile().Power_Swap, 6);
    EXPECT_EQ(Stored().Power_Swap, 6);
    EXPECT_EQ(TextOf("PowerSwapTxt"), "6");
}

TEST_F(ShopTest, ThePriceIsOneHundredCoinsWhateverTheQuantity) {
    OpenShop(300, 3);
    // Called directly, so the quantities do not depend on a button offering them. Two purchases
    // cost 300 - 2 * 100 = 100, while the counts grow by the quantities: 3 + 7 = 10 and 3 + 1 = 4.
    Shop().RedeemPowerReveal(7);
    Shop().RedeemPowerEliminate(1);
    EXPECT_EQ(Profile().Coin, 100);
    EXPECT_EQ(Profile().Power_Reveal, 10);
    EXPECT_EQ(Profile().Power_Eliminate, 4);
    EXPECT_EQ(TextOf("CoinTxt"), "100");
}

TEST_F(ShopTest, AnAmountThatIsNoOfferChangesNothing) {
    // This balance would cover any real offer, so a refusal can only come from the amount: one
    // between two offers, a negative one, and zero or negative quantities.
    OpenShop(500, 50);
    Shop().RedeemCoin(7);
    Shop().RedeemCoin(-5);
    Shop().RedeemPower2X(0);
    Shop().RedeemPowerSwap(-3);
    EXPECT_EQ(Profile().Coin, 500);
    EXPECT_EQ(Profile().Diamond, 50);
    EXPECT_EQ(Profile().Power_2X, 3);
    EXPECT_EQ(Profile().Power_Swap, 3);
    EXPECT_EQ(Stored().Coin, 500);
    // These texts must match the log messages of the shop word for word; rewording a message there
    // means changing it here.
    EXPECT_TRUE(log.Contains("Shop: no offer for 7 diamonds"));
    EXPECT_TRUE(log.Contains("Shop: Power_Swap offer of -3 power-ups refused"));
}

TEST_F(ShopTest, EveryPriceLabelShowsThePriceItHolds) {
    OpenShop(0, 0);
    std::vector<std::string> shown;
    for (auto& price : Shop().PriceText) {
        ASSERT_TRUE(price);
        shown.push_back(price->Find("PriceTxt")->Get<bv::Text>()->text);
        // Each price holds its text twice, in a shown node and a hidden one, and both must agree.
        EXPECT_EQ(shown.back(), price->Find("PricePlain")->Get<bv::Text>()->text);
        EXPECT_TRUE(price->Find("PriceTxt")->ActiveInHierarchy());
        EXPECT_FALSE(price->Find("PricePlain")->ActiveInHierarchy());
    }
    // Comparing the whole list also fixes the number and order of the labels: three diamond
    // prices, then 100 coins for each of the four power-ups.
    EXPECT_EQ(shown, (std::vector<std::string>{"5", "10", "20", "100", "100", "100", "100"}));
}

TEST_F(ShopTest, TheOffersLieInsideThePanelWithoutOverlapping) {
    OpenShop(0, 0);
    bv::Node* scroll = engine->Find("ShopScroll");
    bv::Rect view = scroll->WorldRect();
    std::vector<bv::Rect> cards;
    for (const char* name : {"Coins100Offer", "Coins200Offer", "Coins500Offer", "Power2XOffer",
                             "PowerSwapOffer", "PowerRevealOffer", "PowerEliminateOffer"}) {
        bv::Node* card = engine->Find(name);
        ASSERT_NE(card, nullptr) << name;
        bv::Rect r = card->WorldRect();
        EXPECT_GE(r.x, view.x) << name;
        EXPECT_GE(r.y, view.y) << name;
        EXPECT_LE(r.x + r.w, view.x + view.w) << name;
        EXPECT_LE(r.y + r.h, view.y + view.h) << name;
        // Two rectangles are apart when one lies wholly to the left, right, above or below the
        // other; touching edges count as apart. Each card meets only the earlier ones, so seven
        // cards give 21 pairs, each checked once.
        for (const bv::Rect& other : cards)
            EXPECT_TRUE(r.x >= other.x + other.w || other.x >= r.x + r.w || r.y >= other.y + other.h ||
                        other.y >= r.y + r.h)
                << name;
        // Added after the comparison, since a card would overlap itself.
        cards.push_back(r);
    }
}

TEST_F(ShopTest, EachShowingLaysTheOffersOutAgainAndScrollsToTheTop) {
    OpenShop(0, 0);
    // This pointer and `card` are used again after the page change, so the test relies on the page
    // being hidden, not destroyed.
    bv::ScrollView* view = Shop().scrollRect.Get();
    ASSERT_NE(view, nullptr);
    bv::Node* card = engine->Find("Coins200Offer");
    const bv::Vec2 laidOut = card->transform.anchoredPosition;
    // The card is displaced and the list scrolled on purpose, so the right values at the end can
    // only come from the next showing.
    card->transform.anchoredPosition = {999, 999};
    view->offset = {0, 300};
    view->content->transform.anchoredPosition = {0, 300};

    ASSERT_TRUE(TapHandler("OnHomeBtnClick(2)"));
    Frames(40);
    // Makes sure the page really was hidden; otherwise ShowShop would not be a new showing.
    ASSERT_FALSE(Visible("ShopScreen"));
    ShowShop();
    EXPECT_EQ(view->offset.y, 0.f);
    EXPECT_EQ(view->content->transform.anchoredPosition.y, 0.f);
    EXPECT_EQ(card->transform.anchoredPosition.x, laidOut.x);
    EXPECT_EQ(card->transform.anchoredPosition.y, laidOut.y);
}

TEST_F(ShopTest, OwnedCountsShowOnEveryShowing) {
    OpenShop(0, 0);
    EXPECT_EQ(TextOf("Power2XTxt"), "3");
    ASSERT_TRUE(TapHandler("OnHomeBtnClick(2)"));
    Frames(40);
    // Only the live profile changes and no label is touched, so the 11 has to be read when the
    // page shows.
    Profile().Power_2X = 11;  // a game used or won power-ups meanwhile
    ShowShop();
    EXPECT_EQ(TextOf("Power2XTxt"), "11");
}

TEST_F(ShopTest, NobodySignedInKeepsThePurchaseLocal) {
    OpenShop(0, 10);
    EXPECT_EQ(Shop().UserId, "");
    ASSERT_TRUE(TapHandler("RedeemCoin(10)"));
    EXPECT_EQ(Stored().Coin, 200);
}

TEST_F(ShopTest, APurchaseOfASignedInPlayerOverwritesTheCloudProfile) {
    StartSettled();
    ASSERT_TRUE(Tap("GuestBtn"));
    Settle();
    ASSERT_EQ(engine->ActiveSceneName(), "01_MainMenu");
    auto user = bv::services::ServiceHub::Current().Auth().CurrentUser();
    ASSERT_TRUE(user);
    OpenShop(60, 20);
    EXPECT_EQ(Shop().UserId, user->uid);

    auto db = bv::services::ServiceHub::Current().Database("profile", bv::Settings::ProfileDatabaseUrl.Get());
    // The cloud profile's field once the writes so far have landed.
    auto cloudHolds = [&](const std::string& field, const std::string& value) {
        // The cloud write finishes some time after the tap, so the field is read again until it
        // matches, at most 500 times.
        for (int attempt = 0; attempt < 500; ++attempt) {
            // Fresh for each read, and the wait below ends only once the callback has filled it,
            // so the callback never outlives the variable it captures.
            std::optional<std::string> text;
            db->Reference(user->uid + "/" + field).GetValue([&](const auto& snapshot, const auto&) {
                text = snapshot.rawJson;
            });
            while (!text) {
                Frames(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The raw JSON is compared as text, so a number is given as plain digits, such as 560.
            if (*text == value)
                return true;
        }
        return false;
    };
    // 60 + 500 = 560 coins and 20 - 20 = 0 diamonds. These are awaited before the next tap, which
    // leaves 560 - 100 = 460 coins and 3 + 3 = 6 power-ups.
    ASSERT_TRUE(TapHandler("RedeemCoin(20)"));
    EXPECT_TRUE(cloudHolds("Coin", "560"));
    EXPECT_TRUE(cloudHolds("Diamond", "0"));
    ASSERT_TRUE(TapHandler("RedeemPower2X(3)"));
    EXPECT_TRUE(cloudHolds("Power_2X", "6"));
    EXPECT_TRUE(cloudHolds("Coin", "460"));
}

}  // namespace
