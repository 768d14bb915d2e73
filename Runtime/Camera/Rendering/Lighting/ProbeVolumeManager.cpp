#include "Runtime/Camera/Rendering/Lighting/ProbeVolumeManager.h"

void ProbeVolumeManagerBeginFrame(ProbeVolumeBindingArray& bindings)
{
    bindings.bindings.clear();
    bindings.enabled = 0;
}

int16_t GetProbeVolumeIndex(const RendererBase& renderer)
{
    // The scene's bindings are never enabled before the proxy volumes exist.
    (void)renderer;
    return -1;
}
