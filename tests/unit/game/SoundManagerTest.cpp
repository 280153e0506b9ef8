// The sound and music switches on a running game: first start, stored values read back after a
// restart, the background music and its pause, and the check components of other sources.
#include "game/menus/SoundManager.h"

#include <gtest/gtest.h>

#include "engine/AudioSource.h"
#include "game/menus/MusicCheck.h"
#include "game/menus/SoundCheck.h"
#include "game/quiz/QuizManager.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

// Both accessors go through SoundManager::instance at each call, so they reach the new manager
// after a restart, but must not be called once the manager is destroyed.
class SoundManagerTest : public SignInFixture {
  protected:
    SoundManager& Sound() { return *SoundManager::instance; }
    bv::AudioSource& Music() { return *SoundManager::instance->audioSource; }
    // A sound effect (or music) source with its check, shown in the open scene.
    template <class Check>
    bv::AudioSource* SourceWith(const char* name, bool music) {
        bv::Node* node = engine->SceneRoot().CreateChild(name);
        // The node stays inactive while it is put together, so the check first sees it shown with
        // the source and its music flag already in place.
        node->SetActive(false);
        auto* source = node->Add<bv::AudioSource>();
        source->music = music;
        node->Add<Check>();
        node->SetActive(true);
        // The scene owns the node and its source; the caller only borrows the pointer.
        return source;
    }
};

TEST_F(SoundManagerTest, TheFirstStartWritesBothSwitchesOnAndPlaysTheMusicLoop) {
    StartGame();
    ASSERT_NE(SoundManager::instance, nullptr);
    // The default of -1 tells a missing key from a stored 0, so this proves that the first start
    // wrote the value.
    EXPECT_EQ(Prefs().GetInt("Sound", -1), 1);
    EXPECT_EQ(Prefs().GetInt("Music", -1), 1);
    EXPECT_TRUE(SoundManager::isSoundEnabled);
    EXPECT_TRUE(SoundManager::isMusicEnabled);

    bv::AudioSource& music = Music();
    EXPECT_EQ(music.GetNode(), Sound().GetNode());
    EXPECT_EQ(music.clip, "sounds/music_loop");
    EXPECT_TRUE(music.music);
    EXPECT_TRUE(music.loop);
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_FALSE(music.Mute());
    EXPECT_NE(Sound().GetNode()->Get<MusicCheck>(), nullptr);
}

// Only an exact 1 means on: 2 and -1 read as off, as 0 does, and the stored numbers stay as they
// are.
TEST_F(SoundManagerTest, StoredValuesOtherThanOneReadAsOff) {
    struct Case {
        int sound, music;
        bool soundOn, musicOn;
    };
    StartGame();
    for (Case c : {Case{1, 1, true, true}, Case{0, 1, false, true}, Case{1, 0, true, false},
                   Case{2, -1, false, false}}) {
        Prefs().SetInt("Sound", c.sound);
        Prefs().SetInt("Music", c.music);
        // Restart starts again on the same data folder, so the values are flushed before the
        // program closes.
        Prefs().Flush();
        Restart();
        EXPECT_EQ(SoundManager::isSoundEnabled, c.soundOn) << c.sound;
        EXPECT_EQ(SoundManager::isMusicEnabled, c.musicOn) << c.music;
        EXPECT_EQ(Music().Mute(), !c.musicOn) << c.music;
        // Reading never rewrites a stored value.
        EXPECT_EQ(Prefs().GetInt("Sound"), c.sound);
        EXPECT_EQ(Prefs().GetInt("Music"), c.music);
    }
}

TEST_F(SoundManagerTest, SwitchesAreStoredAtOnceAndRestoredAfterARestart) {
    StartSettled();
    // No Flush follows these calls, so the setters themselves have to get the values into the
    // store before the restart.
    Sound().SetSoundState(false);
    Sound().SetMusicState(false);
    EXPECT_EQ(Prefs().GetInt("Sound"), 0);
    EXPECT_EQ(Prefs().GetInt("Music"), 0);
    EXPECT_FALSE(QuizManager::SoundEnabled());

    Restart();
    EXPECT_FALSE(SoundManager::isSoundEnabled);
    EXPECT_FALSE(SoundManager::isMusicEnabled);
    EXPECT_TRUE(Music().Mute());

    // Only one switch is turned back on, which shows after the restart that the two are stored
    // independently: sound on, music still off.
    Sound().SetSoundState(true);
    Restart();
    EXPECT_TRUE(SoundManager::isSoundEnabled);
    EXPECT_FALSE(SoundManager::isMusicEnabled);
    EXPECT_TRUE(QuizManager::SoundEnabled());
}

TEST_F(SoundManagerTest, SetMusicPausesTheMusicOnlyWhileMusicIsOn) {
    StartGame();
    // The argument means "pause", not "play": true mutes the music and false unmutes it.
    Sound().SetMusic(true);
    EXPECT_TRUE(Music().Mute());
    Sound().SetMusic(false);
    EXPECT_FALSE(Music().Mute());

    // The switch is set first, then ApplyAll carries it to the sources, so the music is already
    // muted when the unpause is tried.
    Sound().SetMusicState(false);
    MusicCheck::ApplyAll();
    ASSERT_TRUE(Music().Mute());
    Sound().SetMusic(false);  // music is off: the menu's unpause leaves it muted
    EXPECT_TRUE(Music().Mute());
}

TEST_F(SoundManagerTest, ChecksMuteTheirSourceWhenShownAndWhenApplied) {
    StartGame();
    // Sound is off while music stays on, so each check has to follow its own switch; a mixed-up
    // one would fail on one of the two sources.
    Sound().SetSoundState(false);
    bv::AudioSource* effect = SourceWith<SoundCheck>("Effect", false);
    bv::AudioSource* music = SourceWith<MusicCheck>("OtherMusic", true);
    // Nothing has been applied by hand yet; this state comes from showing the nodes alone.
    EXPECT_TRUE(effect->Mute());
    EXPECT_FALSE(music->Mute());

    // Both switches are flipped, and ApplyAll must then update sources that were already on
    // screen.
    Sound().SetSoundState(true);
    Sound().SetMusicState(false);
    SoundCheck::ApplyAll();
    MusicCheck::ApplyAll();
    EXPECT_FALSE(effect->Mute());
    EXPECT_TRUE(music->Mute());
    // The manager's own node carries a MusicCheck too, so its background music follows the same
    // call.
    EXPECT_TRUE(Music().Mute());
}

TEST_F(SoundManagerTest, ChecksDoNothingWithoutASoundManagerOrASource) {
    StartGame();
    // Turned off while the manager still exists. A check that ignored the missing manager and used
    // the switch alone would mute the effect below.
    Sound().SetSoundState(false);
    // Destroyed at once rather than at the end of a frame, so the instance is already null on the
    // next line.
    engine->DestroyImmediate(*Sound().GetNode());
    ASSERT_EQ(SoundManager::instance, nullptr);
    bv::AudioSource* effect = SourceWith<SoundCheck>("Effect", false);
    EXPECT_FALSE(effect->Mute());

    bv::Node* silent = engine->SceneRoot().CreateChild("Silent");
    silent->Add<SoundCheck>()->Apply();  // no audio source: nothing to do, nothing breaks
    SoundCheck::ApplyAll();
    EXPECT_FALSE(effect->Mute());
}

TEST_F(SoundManagerTest, ALaterCopyRemovesItselfAndLeavesTheMusicPlaying) {
    StartGame();
    // Remembered before the second manager is added, to show that the instance still points to the
    // first one and was not replaced.
    SoundManager* first = SoundManager::instance;
    engine->SceneRoot().CreateChild("SoundManager")->Add<SoundManager>();
    EXPECT_EQ(SoundManager::instance, first);
    EXPECT_TRUE(Music().IsPlaying());
}

}  // namespace
