#pragma once
// Which light probe proxy volume a renderer samples, as far as it is answered before the proxy
// volumes land: there are no volumes, so every renderer falls back to blended probes.

#include <cstdint>

class RendererBase;

// The renderer's proxy-volume binding index; -1 = none.
int16_t GetProbeVolumeIndex(const RendererBase& renderer);
