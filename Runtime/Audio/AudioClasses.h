#pragma once
// The audio module's classes, registered in the module's order from one table of twenty rows:
// AudioManager (11), AudioListener (81), AudioSource (82), AudioClip (83), AudioBehaviour (180),
// SampleClip (271), AudioReverbFilter (164), AudioHighPassFilter (165), AudioChorusFilter (166),
// AudioReverbZone (167), AudioEchoFilter (168), AudioLowPassFilter (169), AudioDistortionFilter
// (170), AudioFilter (181), AudioMixer (240), AudioMixerGroup (273), AudioMixerSnapshot (272),
// BaseVideoTexture (237), MovieTexture (152), WebCamTexture (158): the audio core's rows, the
// mixer's, then the video textures', each kept by its library. A row whose class does not exist yet
// has no registration and is skipped. The audio module's registration calls it before the registry
// numbers the class tree; programs without the module register the classes they need themselves.
// Main thread, start-up only.

#include "Runtime/Audio/Core/AudioCoreClasses.h"

constexpr int kAudioClassRowCount = 20;
// The table, in registration order.
const AudioClassRow* GetAudioClassTable();

void RegisterAudioClasses(TypeRegistry& registry);
