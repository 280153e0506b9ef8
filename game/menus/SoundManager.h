#pragma once
// Keeps the sound and music switches and plays the background music.
//
// Persistent: created in the start-up scene; a later copy destroys itself on creation (Awake).
// On creation the first copy reads "Sound" and "Music" from the preference store (1 on, any
// other value off; an absent key is written as 1) and starts the background music, a looping
// AudioSource on its own node flagged `music`, whose MusicCheck mutes it while music is off.
//
// The switches are static so that the quiz's sounds and every SoundCheck / MusicCheck read
// them; they are stored at once by SetSoundState / SetMusicState. SetMusic pauses the menu
// music for the quiz, the mini-game and the matchmaking screen by muting it. Main thread only.
#include "engine/AudioSource.h"
#include "engine/Object.h"
#include "game/core/BaseManager.h"

class SoundManager : public BaseManager {
  public:
    static constexpr const char* SoundKey = "Sound";
    static constexpr const char* MusicKey = "Music";
    static constexpr const char* MusicClip = "sounds/music_loop";

    static SoundManager* instance;
    static inline bool isSoundEnabled = true;
    static inline bool isMusicEnabled = true;

    bv::Ref<bv::AudioSource> audioSource;  // the background music

    // Stores the switch as 1 or 0 (flushed) and sets it.
    void SetSoundState(bool isActive);
    void SetMusicState(bool isActive);
    // While music is on: mutes (pause = true) or unmutes (pause = false) the background music.
    // While music is off it does nothing.
    void SetMusic(bool pause);

    void Awake() override;
    void OnDestroy() override;
};
