// The chest prize "Canvas-Chest" on a running game: its drawn contents and their pictures and
// texts, the grant of one opening (lives or diamonds, never both), taps on an opened chest, the
// close with the menu's refresh, and the skin on the category screen.
#include "game/rewards/ChestManager.h"

#include <gtest/gtest.h>

#include "engine/AudioSource.h"
#include "engine/Random.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/menus/MainMenuManager.h"
#include "game/rewards/LifeManager.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

// Each test starts a game, loads a scene and instantiates the chest, whose contents are drawn as
// it appears and can be read straight from its counts. Opening it adds those counts to the profile
// and to the static life count, saves, and starts a timed close. Seeding the random generator
// before a chest is shown makes its draw repeatable, which is how a test gets a chest with lives
// or one with diamonds.
class ChestManagerTest : public SignInFixture {
  protected:
    void OpenMenu() {
        StartSettled();
        LevelManager::instance->LoadLevel("01_MainMenu");
        Frames(1);
    }
    // The chest goes under the current scene's root, so a scene must be loaded first. The scene
    // owns it, and the reference is good only until the chest closes or is destroyed.
    ChestManager& ShowChest() {
        bv::Node* node = engine->Instantiate(ChestManager::Resource, engine->SceneRoot());
        EXPECT_NE(node, nullptr);
        return *node->Get<ChestManager>();
    }
    Player& Profile() { return GameManager::instance->Player; }
    // Reads the number shown in slot 0, 1 or 2. The first character is a prefix and is dropped;
    // std::stoi throws if no number follows it.
    int Text(ChestManager& chest, int slot) {
        const bv::Ref<bv::Text>* texts[] = {&chest.Reward1Txt, &chest.Reward2Txt, &chest.Reward3Txt};
        return std::stoi(texts[slot]->Get()->text.substr(1));
    }
    std::string PictureOf(const bv::Ref<bv::Image>& image) { return image.Get()->pictureName; }
    // A chest whose third slot drew lives (or diamonds), found by trying seeds.
    ChestManager& ChestWith(bool lives) {
        // The loop has no upper bound and ends only when a seed gives the wanted kind. Rejected
        // chests are destroyed at once, so just one is left in the scene for lookups by name.
        for (std::uint64_t seed = 1;; ++seed) {
            bv::Random::Seed(seed);
            ChestManager& chest = ShowChest();
            if ((chest.LifeCnt > 0) == lives)
                return chest;
            engine->DestroyImmediate(*chest.GetNode());
        }
    }
};

// Forty seeds stand in for the range of draws. The two flags at the end prove that both kinds of
// third prize came up, so neither branch was passed over unnoticed.
TEST_F(ChestManagerTest, EachShowingDrawsContentsInTheirRangesAndShowsThem) {
    OpenMenu();
    bool sawLives = false, sawDiamonds = false;
    // Listed in the order of PowerUpId, which is used as the index; the range checks on it are
    // ASSERTs so that a bad id stops the test before the lookup.
    const char* powerPictures[] = {"ui/power_2x_active", "ui/power_eliminate_active",
                                   "ui/power_reveal_active", "ui/power_swap_active"};
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        bv::Random::Seed(seed);
        ChestManager& chest = ShowChest();
        SCOPED_TRACE(seed);
        EXPECT_FALSE(chest.isClaimed);
        ASSERT_GE(chest.PowerUpId, 0);
        ASSERT_LT(chest.PowerUpId, 4);
        EXPECT_GE(chest.PowerCnt, 2);
        EXPECT_LE(chest.PowerCnt, 4);
        // Together with the two bounds this leaves 10, 15, 20, 25 or 30 coins.
        EXPECT_EQ(chest.CoinCnt % 5, 0);
        EXPECT_GE(chest.CoinCnt, 10);
        EXPECT_LE(chest.CoinCnt, 30);
        EXPECT_EQ(PictureOf(chest.Reward1), powerPictures[chest.PowerUpId]);
        EXPECT_EQ(Text(chest, 0), chest.PowerCnt);
        EXPECT_EQ(PictureOf(chest.Reward2), "ui/coin");
        EXPECT_EQ(Text(chest, 1), chest.CoinCnt);
        if (chest.LifeCnt > 0) {
            sawLives = true;
            EXPECT_EQ(chest.DiamondCnt, 0);
            EXPECT_GE(chest.LifeCnt, 3);
            EXPECT_LE(chest.LifeCnt, 7);
            EXPECT_EQ(PictureOf(chest.Reward3), "ui/heart");
            EXPECT_EQ(Text(chest, 2), chest.LifeCnt);
        } else {
            sawDiamonds = true;
            EXPECT_GE(chest.DiamondCnt, 1);
            EXPECT_LE(chest.DiamondCnt, 3);
            EXPECT_EQ(PictureOf(chest.Reward3), "ui/diamond");
            EXPECT_EQ(Text(chest, 2), chest.DiamondCnt);
        }
        EXPECT_EQ(chest.Reward1.Get()->GetNode()->transform.scale.x, 0.f);  // the prizes wait, shrunk
        Frames(2);
        EXPECT_EQ(chest.Chest.Get()->Clip(), "fall");
        // It falls into the place the screen gave it.
        EXPECT_EQ(chest.Chest.Get()->GetNode()->transform.anchoredPosition.x, 0.f);
        EXPECT_EQ(chest.Chest.Get()->Skin(), "chest");
        engine->DestroyImmediate(*chest.GetNode());
    }
    EXPECT_TRUE(sawLives);
    EXPECT_TRUE(sawDiamonds);
}

// Follows one chest with lives from landing to removal. The frame counts add up from the tap, so a
// change to one wait shifts every later check.
TEST_F(ChestManagerTest, OpeningGrantsTheContentsOnceSavesAndClosesWithTheMenuRefreshed) {
    OpenMenu();
    ChestManager& chest = ChestWith(true);
    // Just over two seconds at 60 frames a second, enough for the fall to end and the waiting clip
    // to start.
    Frames(121);
    EXPECT_EQ(chest.Chest.Get()->Clip(), "wait");
    const Player before = Profile();
    const int livesBefore = LifeManager::Life;
    const int powerUp = chest.PowerUpId, powerCnt = chest.PowerCnt;

    ASSERT_TRUE(chest.Chest.Get()->GetNode()->Get<bv::Button>()->Click());
    EXPECT_TRUE(chest.isClaimed);
    EXPECT_EQ(chest.Chest.Get()->Clip(), "opening");
    EXPECT_EQ(chest.OpenAudio.Get()->PlayCount(), 1);
    // Pointers into the live profile, in PowerUpId order, set against values copied before the
    // tap. Checking all four shows that the drawn power-up grew by PowerCnt and the other three
    // stayed as they were.
    const int* fields[] = {&Profile().Power_2X, &Profile().Power_Eliminate, &Profile().Power_Reveal,
                           &Profile().Power_Swap};
    const int beforeFields[] = {before.Power_2X, before.Power_Eliminate, before.Power_Reveal,
                                before.Power_Swap};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*fields[i], beforeFields[i] + (i == powerUp ? powerCnt : 0)) << "power-up " << i;
    EXPECT_EQ(Profile().Coin, before.Coin + chest.CoinCnt);
    EXPECT_EQ(Profile().Diamond, before.Diamond);  // lives drawn: no diamonds
    EXPECT_EQ(LifeManager::Life, livesBefore + chest.LifeCnt);
    // Reads the stored text back rather than the live profile, which proves that opening the chest
    // saved it.
    auto stored = bv::FromJsonText<Player>(Prefs().GetString("Player"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Coin, Profile().Coin);

    // A second tap grants nothing more.
    chest.OpenChest();
    EXPECT_EQ(Profile().Coin, before.Coin + chest.CoinCnt);
    EXPECT_EQ(LifeManager::Life, livesBefore + chest.LifeCnt);

    // The prizes rise out of the chest and the reward sound follows.
    Frames(60);
    bv::Node* prize = chest.Reward2.Get()->GetNode();
    EXPECT_FLOAT_EQ(prize->transform.scale.x, 1.f);
    EXPECT_EQ(chest.RewardAudio.Get()->PlayCount(), 1);

    // 4 s after the tap the menu refreshes and the chest shrinks away.
    bv::Ref<ChestManager> ref(&chest);
    // With the 60 frames above this makes 250, about 4.2 s after the tap, when the menu's coin
    // text must be up to date. Another 40 bring it to about 4.8 s, by which time the shrinking has
    // ended and the chest is gone.
    Frames(60 * 3 + 10);
    EXPECT_EQ(engine->Find("CoinTxt")->Get<bv::Text>()->text, std::to_string(Profile().Coin));
    Frames(40);
    EXPECT_FALSE(ref);
    EXPECT_EQ(engine->Find("Canvas-Chest"), nullptr);
}

// The counterpart of the lives case: LifeCnt is 0 in such a chest, so the life count must not move
// while the diamonds grow.
TEST_F(ChestManagerTest, AChestWithDiamondsGrantsNoLives) {
    OpenMenu();
    ChestManager& chest = ChestWith(false);
    const int diamonds = Profile().Diamond;
    const int lives = LifeManager::Life;
    chest.OpenChest();
    EXPECT_EQ(Profile().Diamond, diamonds + chest.DiamondCnt);
    EXPECT_EQ(LifeManager::Life, lives);
}

// The skin follows the scene the chest is shown on: the menu gives "chest", this screen "chest2".
// Opening must switch to the open form of the same skin, not to that of the menu's chest.
TEST_F(ChestManagerTest, OnTheCategoryScreenTheChestWearsItsSecondSkin) {
    StartSettled();
    LevelManager::instance->LoadLevel("05_Category");
    Frames(1);
    ChestManager& chest = ShowChest();
    EXPECT_EQ(chest.Chest.Get()->Skin(), "chest2");
    chest.OpenChest();
    EXPECT_EQ(chest.Chest.Get()->Skin(), "chest2_open");
}

}  // namespace
