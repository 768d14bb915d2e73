#pragma once
// The mixer's classes in the audio module's order: AudioMixer (240), AudioMixerGroup (273),
// AudioMixerSnapshot (272). Registering the mixer installs what the audio manager and the sources
// ask of mixers. Main thread, start-up only.

#include "Runtime/Audio/Core/AudioCoreClasses.h"

constexpr int kAudioMixerClassRowCount = 3;
const AudioClassRow* GetAudioMixerClassTable();
