#pragma once
// The light probe proxy volumes of the scene as far as they exist before the volume components land:
// a manager whose binding array is refilled each frame and stays empty and disabled, so every
// renderer that asks for a proxy volume falls back to blended probes.
//
// Main thread; render loops read the bindings of a frame.

#include "Runtime/Camera/Rendering/Lighting/ProbeVolumeBinding.h"

#include <cstdint>

class RendererBase;

// The frame's bindings: count 0; enabled while the lightmap settings have light probes and the
// device supports proxy volumes (neither exists yet).
void ProbeVolumeManagerBeginFrame(ProbeVolumeBindingArray& bindings);
// The renderer's proxy-volume binding index in the scene's bindings; -1 = none.
int16_t GetProbeVolumeIndex(const RendererBase& renderer);
