#include "Runtime/Camera/Lighting/ProbeVolumeManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Startup/EngineCallbackLists.h"

namespace
{
ProbeVolumeManager* g_ProbeVolumeManager = nullptr;
}

ProbeVolumeManager* GetProbeVolumeManager()
{
    return g_ProbeVolumeManager;
}

void ProbeVolumeManager::Initialize()
{
    if (g_ProbeVolumeManager != nullptr)
        return;
    g_ProbeVolumeManager = ZANTH_NEW(ProbeVolumeManager, kMemDefault)();
    // A full list reports itself; the volumes then refresh only by their other triggers.
    GetEngineCallbackLists().lightProbesChanged.Register(&ProbeVolumeManager::FlagAutomaticVolumesDirty);
}

void ProbeVolumeManager::Cleanup()
{
    GetEngineCallbackLists().lightProbesChanged.Unregister(&ProbeVolumeManager::FlagAutomaticVolumesDirty);
    if (g_ProbeVolumeManager == nullptr)
        return;
    ZANTH_DELETE(g_ProbeVolumeManager, kMemDefault);
    g_ProbeVolumeManager = nullptr;
}

ProbeVolumeManager::ProbeVolumeManager() : m_Volumes(kMemDynamicArray)
{
    m_Bindings.Init(kMemRenderer);
}

void ProbeVolumeManager::Add(LightProbeProxyVolume& volume)
{
    m_Volumes.push_back(&volume);
}

void ProbeVolumeManager::Remove(LightProbeProxyVolume& volume)
{
    volume.SetBindingIndex(-1);
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        if (m_Volumes[i] != &volume)
            continue;
        m_Volumes[i] = m_Volumes.back();
        m_Volumes.pop_back();
        return;
    }
}

void ProbeVolumeManager::FlagAutomaticVolumesDirty()
{
    if (g_ProbeVolumeManager == nullptr)
        return;
    for (LightProbeProxyVolume* volume : g_ProbeVolumeManager->m_Volumes)
        if (volume->GetRefreshMode() == kRefreshOnChange)
            volume->RequestUpdate();
}

void ProbeVolumeManager::BeginFrame()
{
    m_Bindings.bindings.clear();
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    m_Bindings.enabled =
        settings != nullptr && settings->HasLightProbes() && LightProbeProxyVolume::IsFeatureSupported() ? 1 : 0;
}

void ProbeVolumeManager::Update()
{
    if (m_Volumes.empty())
        return;
    BeginFrame();
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        LightProbeProxyVolume& volume = *m_Volumes[i];
        volume.SetBindingIndex(static_cast<int16_t>(i));
        volume.ComputeBounds();
        volume.ComputeResolution();
        if (m_Bindings.enabled != 0 && (volume.GetRefreshMode() == kRefreshEveryFrame || volume.IsDirty()))
        {
            volume.EnsureTextures();
            volume.FillTexture();
            if (Texture3D* texture = volume.GetCurrentTexture())
            {
                if (texture->GetPixelData() != nullptr)
                    texture->Apply(false);
            }
            volume.ClearDirty();
        }
        ProbeVolumeBinding binding;
        volume.FillBinding(binding);
        m_Bindings.bindings.push_back(binding);
    }
}

int16_t GetProbeVolumeIndex(const RendererBase& renderer)
{
    if (g_ProbeVolumeManager == nullptr)
        return -1;
    return GetProbeVolumeIndex(g_ProbeVolumeManager->GetBindings(), renderer);
}
