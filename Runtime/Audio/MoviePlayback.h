#pragma once
// MoviePlayback: the movie decoder as its audio clip sees it: the movie's audio layout (channel
// count and sample rate, both 0 without audio), its duration in seconds (negative while unknown)
// and the clip its sound plays through. The decoding itself (the streams, the queue it feeds, the
// clock) grows here with the decoder; until then the layout is what the decoder sets.
//
// Main thread.

#include "Runtime/Audio/sound/SoundChannel.h"

class AudioClip;

class MoviePlayback
{
public:
    MoviePlayback() = default;
    // Detaches the clip.
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    bool HasAudio() const { return m_HasAudio; }
    // The Vorbis stream's layout; 0 without audio.
    int GetAudioChannelCount() const { return m_HasAudio ? m_AudioChannels : 0; }
    int GetAudioFrequency() const { return m_HasAudio ? m_AudioFrequency : 0; }
    // What the decoder found in the movie's streams.
    void SetAudioLayout(int channels, int frequency);

    // Stores the clip and, for a clip, hands itself to it (the clip takes the audio layout).
    void SetAudioClip(AudioClip* clip);
    // When the clip plays this movie, it forgets it; the movie forgets the clip either way.
    void DetachAudioClip();
    AudioClip* GetAudioClip() const { return m_Clip; }
    // Keeps a reference to the channel playing the movie's sound (releasing the one it held) and
    // applies the movie's loop flag to it.
    void SetAudioChannel(const SoundChannel& channel);
    const SoundChannel& GetAudioChannel() const { return m_SoundChannel; }

    // Seconds; -1 when the file carries none.
    float m_Duration = -1.0f;
    bool m_Loop = false;

private:
    bool m_HasAudio = false;
    int m_AudioChannels = 0;
    int m_AudioFrequency = 0;
    // Not owned.
    AudioClip* m_Clip = nullptr;
    SoundChannel m_SoundChannel;
};
