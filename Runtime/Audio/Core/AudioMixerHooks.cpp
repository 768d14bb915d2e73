#include "Runtime/Audio/Core/AudioMixerHooks.h"

namespace
{
constinit AudioMixerHooks g_AudioMixerHooks = {};
}

void SetAudioMixerHooks(const AudioMixerHooks& hooks)
{
    g_AudioMixerHooks = hooks;
}

const AudioMixerHooks& GetAudioMixerHooks()
{
    return g_AudioMixerHooks;
}
