/*
 * Owns the stored sound switches and the looping background music. Awake claims the single
 * instance, loads both switches and only then starts the music, so that it begins in the right
 * mute state. Later changes go to the store first and then to the shared flags.
 */
#include "game/menus/SoundManager.h"

#include "engine/Node.h"
#include "engine/PreferenceStore.h"
#include "engine/SingleInstance.h"
#include "game/menus/MusicCheck.h"

SoundManager* SoundManager::instance = nullptr;

namespace {

// An absent key reads as on; the caller writes it then.
bool StoredSwitch(const char* key, bool& absent) {
    auto& prefs = bv::PreferenceStore::Current();
    absent = !prefs.HasKey(key);
    // Only a stored 1 means on; 0 or 2, for example, reads as off.
    return absent || prefs.GetInt(key, 1) == 1;
}

void Store(const char* key, bool isActive) {
    auto& prefs = bv::PreferenceStore::Current();
    prefs.SetInt(key, isActive ? 1 : 0);
    prefs.Flush();
}

}  // namespace

void SoundManager::Awake() {
    // A rejected copy must leave before it touches the shared switches or starts a second loop.
    if (!bv::ClaimSingleInstance(instance, this))
        return;
    bv::Node& node = *GetNode();
    audioSource = node.Get<bv::AudioSource>();
    if (!audioSource) {
        auto* music = node.Add<bv::AudioSource>();
        music->clip = MusicClip;
        music->loop = true;
        music->music = true;
        audioSource = music;
    }
    bool absent = false;
    isSoundEnabled = StoredSwitch(SoundKey, absent);
    if (absent)
        SetSoundState(true);
    isMusicEnabled = StoredSwitch(MusicKey, absent);
    if (absent)
        SetMusicState(true);

    // The music source is muted through its check like every other music source.
    auto* check = node.Get<MusicCheck>();
    if (!check)
        check = node.Add<MusicCheck>();
    // Applied before Play, so the loop is not heard when music is off.
    check->Apply();
    if (!audioSource->IsPlaying())
        audioSource->Play();
}

void SoundManager::OnDestroy() {
    // A rejected copy is destroyed too; the test limits the stop to the copy that holds the claim.
    if (instance == this && audioSource)
        audioSource->Stop();
    bv::ReleaseSingleInstance(instance, this);
}

// Changes no source by itself; the caller runs SoundCheck::ApplyAll afterwards to make it heard.
void SoundManager::SetSoundState(bool isActive) {
    Store(SoundKey, isActive);
    isSoundEnabled = isActive;
}

void SoundManager::SetMusicState(bool isActive) {
    Store(MusicKey, isActive);
    isMusicEnabled = isActive;
}

void SoundManager::SetMusic(bool pause) {
    // With music off, SetMusic(false) would otherwise unmute a source that MusicCheck keeps
    // silent.
    if (!isMusicEnabled)
        return;
    if (bv::AudioSource* music = audioSource.Get())
        music->SetMute(pause);
}
