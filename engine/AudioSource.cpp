/*
 * Keeps a sound's volume, mute and playing flags and passes changes on to one shared backend
 * pointer, which is not owned here and may be null.
 */
#include "engine/AudioSource.h"

#include <algorithm>

namespace bv {
namespace {
AudioBackend* backend = nullptr;
}

void AudioSource::SetBackend(AudioBackend* b) {
    backend = b;
}
AudioBackend* AudioSource::Backend() {
    return backend;
}

AudioSource::~AudioSource() {
    if (backend && playing_)
        backend->Stop(*this);
}

void AudioSource::Play() {
    ++playCount_;
    // A one-shot leaves this false, so without a backend it does not report as playing.
    playing_ = loop;
    if (backend)
        backend->Play(*this);
}

void AudioSource::Stop() {
    playing_ = false;
    if (backend)
        backend->Stop(*this);
}

bool AudioSource::IsPlaying() const {
    return backend ? backend->IsPlaying(*this) : playing_;
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.f, 1.f);
    if (backend)
        backend->SetVolume(*this);
}

void AudioSource::SetMute(bool mute) {
    mute_ = mute;
    if (backend)
        backend->SetVolume(*this);
}

}  // namespace bv
