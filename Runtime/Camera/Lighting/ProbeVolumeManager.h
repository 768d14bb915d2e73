#pragma once
// The enabled light probe proxy volumes and the per-frame pass over them: each frame before the
// cameras render, every volume's box and grid are recomputed, stale volumes are refilled from the
// scene's light probes, and one binding per volume (at the volume's list position) is rebuilt for
// the render-node fill and the loops.
//
// Main thread; render loops and node-fill jobs read the bindings of a frame.

#include "Runtime/Camera/Lighting/ProbeVolumeBinding.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class LightProbeProxyVolume;
class RendererBase;

class ProbeVolumeManager
{
public:
    // Creates the manager and registers FlagAutomaticVolumesDirty with the light-probe change list
    // (a full list logs the list's error and the volumes then refresh only by their other triggers).
    static void Initialize();
    static void Cleanup();

    ProbeVolumeManager();
    // Appends; the volume's binding index is set by the next Update.
    void Add(LightProbeProxyVolume& volume);
    // Binding index -1, the last entry moved into its place.
    void Remove(LightProbeProxyVolume& volume);
    // Marks every refresh-on-change volume dirty.
    static void FlagAutomaticVolumesDirty();
    // Nothing without volumes; else BeginFrame, then per volume: its index, bounds and grid, a
    // refill when enabled and stale, and its binding.
    void Update();
    // Bindings emptied; enabled when the scene has light probes and the device supports volumes.
    void BeginFrame();

    const ProbeVolumeBindingArray& GetBindings() const { return m_Bindings; }
    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }

private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes;
    ProbeVolumeBindingArray m_Bindings;
};

// Null before Initialize and after Cleanup.
ProbeVolumeManager* GetProbeVolumeManager();
// The renderer's proxy-volume binding index in the scene's bindings; -1 = none.
int16_t GetProbeVolumeIndex(const RendererBase& renderer);
