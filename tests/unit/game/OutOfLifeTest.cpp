// The out-of-lives dialog in a running game: its countdown, the coin offers, the rewarded video
// over the house ads, the lives displays it refreshes, its pop-in and its closing.
#include "game/rewards/OutOfLife.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/Settings.h"
#include "engine/UiComponents.h"
#include "game/ads/AdmobManager.h"
#include "game/cloud/SplashScreenManager.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/rewards/LifeCountdown.h"
#include "game/rewards/LifeManager.h"
#include "services/auth/AuthService.h"
#include "services/database/DatabaseReference.h"
#include "services/database/DatabaseService.h"
#include "tests/unit/game/GameFixture.h"

namespace {

// Opens the out-of-lives dialog in a running game and follows lives and coins through it.
// StartWith stores the lives before start-up and sets the coins afterwards, Open places the
// dialog, Seconds lets its pop-in finish, and Tap presses a button by its handler text. Lives and
// the time of the next one are static in LifeManager, shared by the dialog and the other counters
// on screen, so tests set nextLife directly to bring a life closer. Results are read from the live
// values, the texts shown, the preferences and, for a signed-in player, the cloud profile.
class OutOfLifeTest : public GameFixture {
  protected:
    void StartWith(int life, int coins) {
        bv::PreferenceStore::Open(dir / "prefs.json");
        Prefs().SetInt("Life", life);
        // Puts the next life 15 minutes after 1'800'000'000, so that none comes back by itself
        // unless a test moves nextLife.
        Prefs().SetInt("nextLife", 1'800'000'000 + 900);
        Prefs().Flush();
        StartGame();
        Frames(1);
        // Set on the live player only, after start-up and without saving. Coins found in the
        // preferences later must come from a save made by the game.
        GameManager::instance->Player.Coin = coins;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed load
    // is recorded and null returned, which the caller can check. The dialog hangs under the scene
    // root and so goes away with the scene.
    OutOfLife* Open() {
        bv::Node* node = engine->Instantiate(OutOfLife::Resource, engine->SceneRoot());
        EXPECT_NE(node, nullptr);
        return node ? node->Get<OutOfLife>() : nullptr;
    }
    // Sixty frames make a second. The extra frame makes up for the cast rounding down and lets
    // something due exactly at the end still happen: Seconds(1) runs 61 frames.
    void Seconds(double s) { Frames(static_cast<int>(s * 60) + 1); }
    std::string Text(const std::string& name) {
        bv::Node* node = engine->Find(name);
        return node && node->Get<bv::Text>() ? node->Get<bv::Text>()->text : "<none>";
    }
    // A tap on the active, interactable button whose handler is `handler`.
    bool Tap(const std::string& handler) {
        // Buttons of the scene and of the persistent root are gathered in one list, scene first,
        // and the first active match is clicked. The handler text includes its argument, so
        // "BuyLifeWithCoin(100)" and "BuyLifeWithCoin(200)" are different buttons.
        std::vector<bv::Button*> buttons;
        engine->SceneRoot().GetAllInChildren(buttons, false);
        engine->PersistentRoot().GetAllInChildren(buttons, false);
        for (bv::Button* button : buttons)
            if (button->handler == handler && button->GetNode()->ActiveInHierarchy())
                return button->Click();
        ADD_FAILURE() << "no button " << handler;
        return false;
    }
    bool DialogOpen() { return engine->Find("OutOfLife") != nullptr; }
    // The closing time is read from the dialog before the frames run, since the dialog is
    // destroyed during them and must not be used afterwards.
    void WaitUntilClosed(const OutOfLife& dialog) { Seconds(dialog.CloseSeconds() + 0.1); }
    // Reads the stored profile, not the live one. If it cannot be parsed, a default Player
    // supplies the coins.
    int SavedCoins() { return bv::FromJsonText<Player>(Prefs().GetString("Player")).value_or(Player{}).Coin; }
};

TEST_F(OutOfLifeTest, TheTimerCountsDownAndReadsFullOnceTheLivesAreBack) {
    StartWith(9, 0);
    // Moved after the start and before the dialog opens, so the first text already shows the three
    // seconds.
    LifeManager::nextLife = LifeManager::UnixTimestamp() + 3;
    OutOfLife* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text("timer"), "00:00:03");
    EXPECT_EQ(Text("LifeAmount"), "9");
    Seconds(1);
    EXPECT_EQ(Text("timer"), "00:00:02");
    // About four seconds have now passed for a wait of three. The life comes back, 9 becomes 10,
    // and at that cap the repeating update must end.
    Seconds(3);
    EXPECT_EQ(LifeManager::Life, 10);
    EXPECT_EQ(Text("timer"), "FULL");
    EXPECT_EQ(Text("LifeAmount"), "10");
    EXPECT_FALSE(dialog->GetNode()->Get<LifeCountdown>()->IsInvoking("UpdateCountdown"));
}

// The dialog opened over a screen with its own lives counter (the category screen's): a life
// that comes back while it is open shows on both counters alike.
TEST_F(OutOfLifeTest, ALifeRegainedWhileOpenShowsOnEveryCounterOfTheScreen) {
    StartWith(0, 0);
    LevelManager::instance->LoadLevel("05_Category");
    Frames(2);
    LifeManager::nextLife = LifeManager::UnixTimestamp() + 2;
    bv::Node* canvas = engine->SceneRoot().Children().front().get();
    ASSERT_NE(engine->Instantiate(OutOfLife::Resource, *canvas), nullptr);
    Frames(1);
    std::vector<bv::Text*> texts;
    // Collects the texts anew on each call and clears the list first, because the search appends
    // to it. Both the screen and the dialog name their counter LifeAmount, so two values are
    // expected.
    auto counters = [&] {
        texts.clear();
        engine->SceneRoot().GetAllInChildren(texts, false);
        std::vector<std::string> shown;
        for (bv::Text* text : texts)
            if (text->GetNode()->Name() == "LifeAmount")
                shown.push_back(text->text);
        return shown;
    };
    EXPECT_EQ(counters(), (std::vector<std::string>{"0", "0"}));
    Seconds(3);
    EXPECT_EQ(LifeManager::Life, 1);
    EXPECT_EQ(counters(), (std::vector<std::string>{"1", "1"}));
}

TEST_F(OutOfLifeTest, AtTheCapItReadsFullAtOnce) {
    // Twelve lives are more than the cap of 10, which purchases can bring about; such a count has
    // to read as full too.
    StartWith(12, 0);
    Open();
    EXPECT_EQ(Text("timer"), "FULL");
}

TEST_F(OutOfLifeTest, ItPopsInAndTheCloseButtonDestroysIt) {
    StartWith(0, 0);
    OutOfLife* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    bv::Node* close = engine->Find("CloseBtn");
    // No frame has run since the dialog was created, so the elements must already start at scale 0
    // and not flash at full size.
    EXPECT_EQ(close->transform.scale.x, 0.f);
    Seconds(1);
    for (auto& element : dialog->popElements)
        EXPECT_FLOAT_EQ(element->transform.scale.x, 1.f) << element->Name();
    EXPECT_FLOAT_EQ(engine->Find("Panel")->transform.scale.x, 1.f);

    ASSERT_TRUE(Tap("OnClose"));
    EXPECT_TRUE(dialog->Closing());
    // Stops about a tenth of a second before the end of the closing time, then goes just past it.
    // The dialog must stay for the whole closing animation and be gone right after it.
    Seconds(dialog->CloseSeconds() - 0.1);
    EXPECT_TRUE(DialogOpen());
    Seconds(0.2);
    EXPECT_FALSE(DialogOpen());
}

// One purchase attempt from 9 lives. The name becomes part of the test's name, so it must be
// unique and hold only letters and digits. Where nothing is bought, the values after equal those
// before.
struct CoinCase {
    const char* name;
    int coins;
    std::string handler;
    int coinsAfter, livesAfter;
    bool bought;
};

// Adds the parameter to the existing fixture, so the parameterized cases use the same helpers as
// the plain tests.
class OutOfLifeCoinOffer : public OutOfLifeTest, public ::testing::WithParamInterface<CoinCase> {};

TEST_P(OutOfLifeCoinOffer, PaysAddsPastTheCapSavesAndCloses) {
    const CoinCase& c = GetParam();
    StartWith(9, c.coins);
    OutOfLife* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Seconds(1);
    // The result is not checked because the button may be pressed in every case; whether the
    // purchase went through is judged by the values below. A missing button still fails inside
    // Tap.
    Tap(c.handler);
    EXPECT_EQ(GameManager::instance->Player.Coin, c.coinsAfter);
    EXPECT_EQ(LifeManager::Life, c.livesAfter);
    EXPECT_EQ(Prefs().GetInt("Life"), c.livesAfter);
    EXPECT_EQ(dialog->Closing(), c.bought);
    if (c.bought) {
        EXPECT_EQ(SavedCoins(), c.coinsAfter);
        // Nine lives plus five or ten are above the cap of 10, so the countdown gives way to FULL
        // while the dialog is still closing.
        EXPECT_EQ(Text("timer"), "FULL");
        EXPECT_EQ(Text("LifeAmount"), std::to_string(c.livesAfter));
        WaitUntilClosed(*dialog);
        EXPECT_FALSE(DialogOpen());
    }
}

// 130 coins less 100 leave 30 and 9 lives become 14; exactly 200 coins are enough and leave 0,
// with 19 lives. The other two cases are one coin short. With 199 the small offer would be
// affordable, but the big one must not fall back to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutOfLifeCoinOffer,
    ::testing::Values(CoinCase{"FiveLivesFor100", 130, "BuyLifeWithCoin(100)", 30, 14, true},
                      CoinCase{"TenLivesFor200", 200, "BuyLifeWithCoin(200)", 0, 19, true},
                      CoinCase{"TooFewCoinsDoNothing", 99, "BuyLifeWithCoin(100)", 99, 9, false},
                      CoinCase{"TooFewForTheBigOffer", 199, "BuyLifeWithCoin(200)", 199, 9, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutOfLifeTest, AnUnknownPriceDoesNothing) {
    StartWith(3, 500);
    OutOfLife* dialog = Open();
    // 500 coins would cover 150, so it is refused because no offer has that price, not for lack of
    // coins. A negative price must not add coins.
    dialog->BuyLifeWithCoin(150);
    dialog->BuyLifeWithCoin(0);
    dialog->BuyLifeWithCoin(-100);
    EXPECT_EQ(GameManager::instance->Player.Coin, 500);
    EXPECT_EQ(LifeManager::Life, 3);
    EXPECT_FALSE(dialog->Closing());
}

TEST_F(OutOfLifeTest, ASecondTapWhileClosingBuysNothing) {
    StartWith(2, 1000);
    Open();
    Seconds(1);
    ASSERT_TRUE(Tap("BuyLifeWithCoin(200)"));
    // The button still takes the click while the dialog closes, so the dialog itself must ignore
    // it. Only one purchase counts: 1000 becomes 800 and 2 lives become 12.
    ASSERT_TRUE(Tap("BuyLifeWithCoin(200)"));
    EXPECT_EQ(GameManager::instance->Player.Coin, 800);
    EXPECT_EQ(LifeManager::Life, 12);
}

TEST_F(OutOfLifeTest, APurchaseRefreshesTheTopBarsLivesDisplay) {
    StartWith(4, 100);
    // Builds a small lives display by hand, separate from the dialog, to show that a purchase also
    // reaches displays the dialog does not own.
    bv::Node* bar = engine->SceneRoot().CreateChild("TopMenu");
    auto* lifeTxt = bar->CreateChild("LifeTxt")->Add<bv::Text>();
    auto* timerTxt = bar->CreateChild("NextLifeTimerTxt")->Add<bv::Text>();
    auto* display = bar->Add<LifeCountdown>();
    display->countText = lifeTxt;
    display->timerText = timerTxt;
    display->Refresh();
    EXPECT_EQ(lifeTxt->text, "4");
    EXPECT_EQ(timerTxt->text, LifeManager::TopBarCountdownText());
    EXPECT_EQ(timerTxt->text.size(), 5u);  // "MM:SS"

    Open();
    Seconds(1);
    ASSERT_TRUE(Tap("BuyLifeWithCoin(100)"));
    // 4 plus 5 is 9, one below the cap, so the bar shows the new count but its countdown has to go
    // on.
    EXPECT_EQ(lifeTxt->text, "9");
    EXPECT_NE(timerTxt->text, "FULL");
    // The repeating update follows the count: the next life makes the bar full.
    LifeManager::nextLife = LifeManager::UnixTimestamp();
    Seconds(1.5);
    EXPECT_EQ(lifeTxt->text, "10");
    EXPECT_EQ(timerTxt->text, "FULL");
    EXPECT_FALSE(display->IsInvoking("UpdateCountdown"));
}

TEST_F(OutOfLifeTest, ACoinPurchaseOfASignedInPlayerOverwritesTheCloudProfile) {
    StartWith(0, 300);
    // The method choice shows once the sign-in service has answered from its own thread.
    for (int i = 0; i < 600; ++i) {
        bv::Node* section = engine->Find("AuthenticationSection");
        if (section && section->ActiveInHierarchy())
            break;
        SplashScreenManager::WaitForSignInServices();
        Frames(1);
    }
    ASSERT_TRUE(Tap("GuestSignIn"));
    auto& auth = bv::services::ServiceHub::Current().Auth();
    // Signing in is answered outside the frame loop, so each round waits for the services and then
    // runs a frame. The limit of 600 rounds turns a missing answer into a failed assertion instead
    // of an endless loop.
    for (int i = 0; i < 600 && !auth.CurrentUser(); ++i) {
        SplashScreenManager::WaitForSignInServices();
        Frames(1);
    }
    ASSERT_TRUE(auth.CurrentUser());
    std::string uid = auth.CurrentUser()->uid;
    auto db = bv::services::ServiceHub::Current().Database("profile", bv::Settings::ProfileDatabaseUrl.Get());
    // The coins of the cloud profile once the writes so far have landed.
    auto cloudHolds = [&](const std::string& coins) {
        for (int attempt = 0; attempt < 500; ++attempt) {
            std::optional<std::string> text;
            db->Reference(uid + "/Coin").GetValue([&](const auto& snapshot, const auto&) {
                text = snapshot.rawJson;
            });
            // The callback writes to a local variable by reference, so the loop must not leave
            // this round before the answer has arrived. The short sleep gives the database real
            // time, which the virtual clock does not.
            while (!text) {
                Frames(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (*text == coins)
                return true;
        }
        return false;
    };
    // The first upload has to land before the purchase. That way the 100 found later is known to
    // have replaced a stored 300.
    ASSERT_TRUE(cloudHolds("300"));  // the sign-in's upload
    Open();
    Seconds(1);
    ASSERT_TRUE(Tap("BuyLifeWithCoin(200)"));
    EXPECT_TRUE(cloudHolds("100"));
    EXPECT_EQ(LifeManager::Life, 10);
}

TEST_F(OutOfLifeTest, AWatchedVideoPaysOneLifeAndClosesASkippedOneNothing) {
    StartWith(0, 0);
    Seconds(1);  // the rewarded video loads at start
    OutOfLife* dialog = Open();
    Seconds(1);
    ASSERT_TRUE(Tap("BuyLifeWithAd"));
    Seconds(1);
    ASSERT_NE(engine->Find("HouseAd"), nullptr);
    ASSERT_TRUE(engine->Find("AdClose")->Get<bv::Button>()->Click());  // skipped before the reward
    Seconds(1);
    // A skipped video pays nothing and leaves the dialog open, so the same button can be tapped
    // again below.
    EXPECT_EQ(LifeManager::Life, 0);
    EXPECT_FALSE(dialog->Closing());

    ASSERT_TRUE(Tap("BuyLifeWithAd"));
    // Sixteen seconds cover the 15 s until the reward and leave time for the dialog to close after
    // it.
    Seconds(16);  // the house video pays after 15 s
    EXPECT_EQ(LifeManager::Life, 1);
    EXPECT_EQ(Prefs().GetInt("Life"), 1);
    EXPECT_FALSE(DialogOpen());
}

TEST_F(OutOfLifeTest, AVideoWatchedAfterTheDialogWentStillPays) {
    StartWith(0, 0);
    Seconds(1);
    Open();
    Seconds(1);
    ASSERT_TRUE(Tap("BuyLifeWithAd"));
    engine->LoadScene("05_Category");  // the dialog goes with its scene; the ad overlay stays
    Seconds(16);
    // The reward arrives when the dialog that asked for it is already destroyed, so paying the
    // life must not depend on that dialog.
    EXPECT_EQ(LifeManager::Life, 1);
}

}  // namespace
