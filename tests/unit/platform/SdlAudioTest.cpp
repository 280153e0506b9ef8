/*
 * Drives AudioSource through SdlAudio and checks what the source reports after each call. A test
 * builds its mixer first, then hangs sources on the engine's scene and sets their clip and flags
 * before Play. The sources are never handed the mixer: they share it through AudioSource::Backend,
 * which holds it only for the mixer's lifetime.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "platform/sdl/SdlAudio.h"

namespace bv::platform {
namespace {

// SDL's dummy audio driver mixes real sounds into nothing, so playing runs without a sound card.
class AudioFixture : public ::testing::Test {
  protected:
    // Has to run before an SdlAudio is built, so the tests make theirs in the body: a fixture
    // member would be constructed before SetUp.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
    Engine engine;
};

TEST_F(AudioFixture, PlaysLoopsStopsAndMutesShippedSounds) {
    SdlAudio audio;
    ASSERT_TRUE(audio.Available());
    auto* click = engine.SceneRoot().CreateChild("Click")->Add<AudioSource>();
    click->clip = "sounds/click";
    click->loop = true;
    click->Play();
    EXPECT_TRUE(click->IsPlaying());
    click->SetMute(true);
    EXPECT_TRUE(click->IsPlaying()) << "muting keeps it running, silently";
    click->Stop();
    EXPECT_FALSE(click->IsPlaying());

    // A clip that cannot be played still counts as a Play call: PlayCount reads 1 while IsPlaying
    // stays false.
    auto* missing = engine.SceneRoot().CreateChild("Missing")->Add<AudioSource>();
    missing->clip = "sounds/no-such-sound";
    missing->Play();
    EXPECT_FALSE(missing->IsPlaying());
    EXPECT_EQ(missing->PlayCount(), 1);
}

TEST_F(AudioFixture, MusicPlaysOnItsOwnChannel) {
    SdlAudio audio;
    ASSERT_TRUE(audio.Available());
    auto* music = engine.SceneRoot().CreateChild("Music")->Add<AudioSource>();
    music->clip = "sounds/music_loop";
    music->music = true;
    music->loop = true;
    auto* click = engine.SceneRoot().CreateChild("Click")->Add<AudioSource>();
    click->clip = "sounds/click";
    music->Play();
    click->Play();
    EXPECT_TRUE(music->IsPlaying());
    click->Stop();
    EXPECT_TRUE(music->IsPlaying()) << "a sound's stop leaves the music alone";
    music->Stop();
    EXPECT_FALSE(music->IsPlaying());
}

TEST_F(AudioFixture, BackendLeavesWithTheMixer) {
    {
        SdlAudio audio;
        EXPECT_EQ(AudioSource::Backend(), &audio);
    }
    // The inner scope has destroyed the mixer by now, so a pointer left here would dangle.
    EXPECT_EQ(AudioSource::Backend(), nullptr);
}

}  // namespace
}  // namespace bv::platform
