#include "Runtime/Audio/MoviePlayback.h"

#include "Runtime/Audio/AudioClip.h"

MoviePlayback::~MoviePlayback()
{
    DetachAudioClip();
}

void MoviePlayback::SetAudioLayout(int channels, int frequency)
{
    m_HasAudio = channels > 0 && frequency > 0;
    m_AudioChannels = channels;
    m_AudioFrequency = frequency;
}

void MoviePlayback::SetAudioClip(AudioClip* clip)
{
    m_Clip = clip;
    if (clip != nullptr)
        clip->SetMoviePlayback(this);
}

void MoviePlayback::DetachAudioClip()
{
    if (m_Clip != nullptr && m_Clip->GetMoviePlaybackIfAny() == this)
        m_Clip->SetMoviePlayback(nullptr);
    m_Clip = nullptr;
}

void MoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    m_SoundChannel = channel;
    if (SoundChannelInstance* instance = m_SoundChannel.GetInstance())
        instance->SetLoop(m_Loop);
}
