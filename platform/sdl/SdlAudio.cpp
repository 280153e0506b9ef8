/*
 * Plays the engine's sounds on mixer channels and its music on the mixer's single music stream.
 * Chunks are loaded on first use and kept until destruction, while `voices_` remembers which
 * source started which channel. Since the mixer hands a finished channel to the next sound, a
 * voice is matched by the source's life and, before halting or reporting, by the chunk on its
 * channel. When the device did not open, `open_` stays false and the calls return early.
 */
#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <utility>

#include "engine/Log.h"
#include "engine/Resources.h"

namespace bv::platform {

// Installed as backend on each path, even without a device. `audioSubsystem_` is set only when
// this object started SDL audio, so the destructor leaves a subsystem begun elsewhere running.
SdlAudio::SdlAudio() {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Info(std::string("No audio device, the game stays silent: ") + SDL_GetError());
            AudioSource::SetBackend(this);
            return;
        }
        audioSubsystem_ = true;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Log::Info(std::string("No audio device, the game stays silent: ") + Mix_GetError());
    } else {
        open_ = true;
        // At most 24 sounds overlap; Play drops one that finds no free channel.
        Mix_AllocateChannels(24);
    }
    AudioSource::SetBackend(this);
}

SdlAudio::~SdlAudio() {
    if (AudioSource::Backend() == this)
        AudioSource::SetBackend(nullptr);
    // Playback is halted first, then music and chunks are freed while the mixer is still open.
    if (open_) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        if (music_)
            Mix_FreeMusic(music_);
        for (auto& [clip, chunk] : chunks_)
            if (chunk)
                Mix_FreeChunk(chunk);
        Mix_CloseAudio();
        Mix_Quit();
    }
    if (audioSubsystem_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Rounded to the mixer's 0 to 128 scale: a volume of 0.3 gives 38.4, hence 38.
int SdlAudio::MixVolume(const AudioSource& source) {
    return source.Mute() ? 0 : static_cast<int>(source.Volume() * MIX_MAX_VOLUME + 0.5f);
}

Mix_Chunk* SdlAudio::ChunkOf(const std::string& clip) {
    if (auto it = chunks_.find(clip); it != chunks_.end())
        return it->second;
    Mix_Chunk* chunk = nullptr;
    auto path = Resources::AssetPath(clip);
    if (path.empty())
        Log::Error("Sound not found: " + clip);
    else if (!(chunk = Mix_LoadWAV(path.string().c_str())))
        Log::Error("Sound could not be read: " + clip + " (" + Mix_GetError() + ")");
    // A failed load is stored as null too, so a missing clip is logged once.
    chunks_[clip] = chunk;
    return chunk;
}

SdlAudio::Voice* SdlAudio::VoiceOf(const AudioSource& source) {
    return const_cast<Voice*>(std::as_const(*this).VoiceOf(source));
}

// The address alone could match a new source built where a dead one stood, so the life must match
// too.
const SdlAudio::Voice* SdlAudio::VoiceOf(const AudioSource& source) const {
    for (auto& v : voices_)
        if (v.source == &source && v.owner.lock() == source.Life())
            return &v;
    return nullptr;
}

void SdlAudio::Play(AudioSource& source) {
    if (!open_ || source.clip.empty())
        return;
    if (source.music) {
        // The same clip is kept loaded and only restarted; another one replaces it.
        if (musicClip_ != source.clip || !music_) {
            if (music_) {
                Mix_HaltMusic();
                Mix_FreeMusic(music_);
                music_ = nullptr;
            }
            auto path = Resources::AssetPath(source.clip);
            music_ = path.empty() ? nullptr : Mix_LoadMUS(path.string().c_str());
            musicClip_ = source.clip;
            if (!music_) {
                Log::Error("Music could not be read: " + source.clip);
                return;
            }
        }
        // The latest source to play music owns the stream; Stop and SetVolume from other sources
        // leave it alone.
        musicOwner_ = source.Life();
        Mix_VolumeMusic(MixVolume(source));
        // Here 1 means play once, whereas Mix_PlayChannel counts extra repeats and takes 0 for
        // once.
        Mix_PlayMusic(music_, source.loop ? -1 : 1);
        return;
    }
    Mix_Chunk* chunk = ChunkOf(source.clip);
    if (!chunk)
        return;
    // Drops voices that ended or whose source died, so the list does not grow with every play.
    std::erase_if(voices_, [](const Voice& v) { return v.owner.expired() || !Mix_Playing(v.channel); });
    // A source has one voice at a time: playing again cuts its earlier sound.
    if (Voice* previous = VoiceOf(source); previous && Mix_GetChunk(previous->channel) == previous->chunk) {
        Mix_HaltChannel(previous->channel);
        std::erase_if(voices_, [&](const Voice& v) { return v.source == &source; });
    }
    int channel = Mix_PlayChannel(-1, chunk, source.loop ? -1 : 0);
    if (channel < 0)
        return;  // every channel busy: this play is dropped, as on a phone
    Mix_Volume(channel, MixVolume(source));
    voices_.push_back({source.Life(), &source, channel, chunk});
}

void SdlAudio::Stop(AudioSource& source) {
    if (!open_)
        return;
    if (source.music) {
        if (musicOwner_.lock() == source.Life())
            Mix_HaltMusic();
        return;
    }
    // The chunk check keeps this from halting another clip that has since taken the channel.
    if (const Voice* v = VoiceOf(source); v && Mix_GetChunk(v->channel) == v->chunk)
        Mix_HaltChannel(v->channel);
    std::erase_if(voices_, [&](const Voice& v) { return v.source == &source; });
}

bool SdlAudio::IsPlaying(const AudioSource& source) const {
    if (!open_)
        return false;
    if (source.music)
        return musicOwner_.lock() == source.Life() && Mix_PlayingMusic();
    const Voice* v = VoiceOf(source);
    return v && Mix_Playing(v->channel) && Mix_GetChunk(v->channel) == v->chunk;
}

void SdlAudio::SetVolume(AudioSource& source) {
    if (!open_)
        return;
    if (source.music) {
        if (musicOwner_.lock() == source.Life())
            Mix_VolumeMusic(MixVolume(source));
        return;
    }
    if (const Voice* v = VoiceOf(source))
        Mix_Volume(v->channel, MixVolume(source));
}

}  // namespace bv::platform
