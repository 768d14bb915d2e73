#pragma once
// The video textures' classes in the audio module's order: BaseVideoTexture (237), MovieTexture
// (152), WebCamTexture (158). Main thread, start-up only.

#include "Runtime/Audio/Core/AudioCoreClasses.h"

constexpr int kVideoTextureClassRowCount = 3;
const AudioClassRow* GetVideoTextureClassTable();
