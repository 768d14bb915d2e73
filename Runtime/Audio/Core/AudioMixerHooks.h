#pragma once
// What the audio manager and the sources ask of the mixer assets, which lie above them: the mixer
// installs these with its class. Without them no mixer exists, so a source plays into the
// manager's groups and a shutdown of the sound system has no mixer runtime to release. Main thread.

#include <cstdint>

namespace SoundKit
{
class ChannelGroup;
}

class AudioMixer;

struct AudioMixerHooks
{
    // Every loaded mixer lets go of its runtime; the constants stay for the next use.
    void (*releaseAllRuntimes)();
    // The mixer of the mixer group with the instance id; null when the id names no loaded group or
    // the group's mixer does not resolve.
    AudioMixer* (*mixerOfGroup)(int32_t groupInstanceID);
    // Where a source whose output is the group plays: the group's channel group in its mixer; null
    // as for mixerOfGroup, and while the mixer is not ready.
    SoundKit::ChannelGroup* (*groupChannelGroup)(int32_t groupInstanceID);
    // The mixer and every mixer along its output chain leave suspension.
    void (*wakeUp)(AudioMixer& mixer);
};

// A zeroed record removes the hooks.
void SetAudioMixerHooks(const AudioMixerHooks& hooks);
const AudioMixerHooks& GetAudioMixerHooks();
