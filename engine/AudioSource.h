#pragma once
// A sound on a node: a clip (an asset name under "sounds/"), played once or looped. The window
// build plugs an AudioBackend in; headless, plays are only counted.
#include <string>

#include "engine/Component.h"

namespace bv {

class AudioSource;

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual void Play(AudioSource& source) = 0;
    virtual void Stop(AudioSource& source) = 0;
    virtual bool IsPlaying(const AudioSource& source) const = 0;
    virtual void SetVolume(AudioSource& source) = 0;
};

class AudioSource : public Component {
  public:
    ~AudioSource() override;

    std::string clip;  // "sounds/click"
    bool loop = false;
    bool playOnAwake = false;
    bool music = false;  // the background music channel

    void Play();
    void Stop();
    bool IsPlaying() const;
    float Volume() const { return volume_; }
    void SetVolume(float volume);
    bool Mute() const { return mute_; }
    void SetMute(bool mute);
    int PlayCount() const { return playCount_; }

    static void SetBackend(AudioBackend* backend);
    static AudioBackend* Backend();

  private:
    float volume_ = 1;
    bool mute_ = false;
    int playCount_ = 0;
    bool playing_ = false;  // headless: a looping sound plays until stopped
};

}  // namespace bv
