#pragma once
// The window build's AudioBackend on SDL2_mixer: every AudioSource plays its clip
// (Resources::AssetPath, e.g. "sounds/click" -> assets/sounds/click.ogg) on a free mixer
// channel, once or looped, at its volume (0 when muted); `music` sources use the mixer's music
// stream, one at a time. Without an audio device it logs once and stays silent (sources still
// count their plays). Construct after SDL_Init(SDL_INIT_AUDIO) or without it; it installs
// itself with AudioSource::SetBackend and removes itself when destroyed. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/AudioSource.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace bv::platform {

class SdlAudio final : public AudioBackend {
  public:
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool Available() const { return open_; }

    void Play(AudioSource& source) override;
    void Stop(AudioSource& source) override;
    bool IsPlaying(const AudioSource& source) const override;
    void SetVolume(AudioSource& source) override;

  private:
    struct Voice {
        std::weak_ptr<ObjectLife> owner;
        const AudioSource* source = nullptr;
        int channel = -1;
        Mix_Chunk* chunk = nullptr;
    };
    Mix_Chunk* ChunkOf(const std::string& clip);
    Voice* VoiceOf(const AudioSource& source);
    const Voice* VoiceOf(const AudioSource& source) const;
    static int MixVolume(const AudioSource& source);

    bool open_ = false;
    bool audioSubsystem_ = false;
    std::map<std::string, Mix_Chunk*> chunks_;  // null: known missing, not tried again
    std::vector<Voice> voices_;
    Mix_Music* music_ = nullptr;
    std::string musicClip_;
    std::weak_ptr<ObjectLife> musicOwner_;
};

}  // namespace bv::platform
