#pragma once
// The per-frame record of one light probe proxy volume as a draw binds it, and the array of them
// that the proxy volume manager refills each frame (one entry per volume at the index it gives the
// volume). Render-node fills look up a renderer's volume index; draws copy the entry of the index.
//
// Filled on the main thread; read by render loops and jobs.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RendererBase;

struct ProbeVolumeBinding
{
    // The volume's 3D coefficient texture.
    uint32_t shTexture;
    // 1 / width of the coefficient texture.
    float paramsZ;
    Vector3f boundsCenter;
    // Half size.
    Vector3f boundsExtent;
    Matrix4x4f worldToObject;
    uint8_t localSpace;

    // The default 3D texture, 1, an infinite box at the origin, identity, local space.
    void InitDefault();
};

struct ProbeVolumeBindingArray
{
    dynamic_array<ProbeVolumeBinding> bindings{kMemDynamicArray};
    // The lightmap settings have light probes and the device supports proxy volumes.
    uint8_t enabled = 0;

    void Init(MemoryLabel label);
    // Resized to the source's count, entries copied.
    void Assign(const ProbeVolumeBindingArray& source);
};

// -1 unless the bindings are enabled and the renderer asks for a proxy volume; then the index of the
// volume on its game object or its override object, -1 when neither has one (no volumes exist yet).
int16_t GetProbeVolumeIndex(const ProbeVolumeBindingArray& bindings, const RendererBase& renderer);
// Nothing for -1, and for an index that is not below the array's count (a stale index counts as
// none); else the entry.
void CopyProbeVolumeBinding(const ProbeVolumeBindingArray& bindings, int32_t index, ProbeVolumeBinding& out);
