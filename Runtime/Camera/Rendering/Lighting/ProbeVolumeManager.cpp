#include "Runtime/Camera/Rendering/Lighting/ProbeVolumeManager.h"

int16_t GetProbeVolumeIndex(const RendererBase& renderer)
{
    (void)renderer;
    return -1;
}
