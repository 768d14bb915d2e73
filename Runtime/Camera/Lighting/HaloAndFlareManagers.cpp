#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstddef>

namespace
{
HaloManager* g_HaloManager = nullptr;
FlareManager* g_FlareManager = nullptr;
} // namespace

HaloManager* GetHaloManager()
{
    return g_HaloManager;
}

FlareManager& GetFlareManager()
{
    if (g_FlareManager == nullptr)
        g_FlareManager = ZANTH_NEW(FlareManager, kMemRenderer);
    return *g_FlareManager;
}

void CreateHaloManager()
{
    if (g_HaloManager == nullptr)
        g_HaloManager = ZANTH_NEW(HaloManager, kMemRenderer);
}

void DestroyHaloAndFlareManagers()
{
    if (g_HaloManager != nullptr)
        ZANTH_DELETE(g_HaloManager, kMemRenderer);
    g_HaloManager = nullptr;
    if (g_FlareManager != nullptr)
        ZANTH_DELETE(g_FlareManager, kMemRenderer);
    g_FlareManager = nullptr;
}

// --- Halos ---

HaloManager::HaloManager() : m_Halos(kMemRenderer)
{
}

int32_t HaloManager::AddHalo()
{
    const int32_t handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(HaloEntry{Vector3f(0.0f, 0.0f, 0.0f), 0u, 0.0f, 0u, handle});
    return handle;
}

void HaloManager::RemoveHalo(int32_t handle)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
    {
        if (m_Halos[i].handle != handle)
            continue;
        m_Halos.erase(m_Halos.begin() + i);
        return;
    }
}

void HaloManager::UpdateHalo(int32_t handle, const Vector3f& position, uint32_t color, float size, uint32_t layerMask)
{
    for (HaloEntry& halo : m_Halos)
    {
        if (halo.handle != handle)
            continue;
        halo.position = position;
        halo.color = color;
        halo.size = size;
        halo.layerMask = layerMask;
        return;
    }
}

const HaloEntry* HaloManager::FindHalo(int32_t handle) const
{
    for (const HaloEntry& halo : m_Halos)
        if (halo.handle == handle)
            return &halo;
    return nullptr;
}

void HaloManager::RenderHalos(CameraCullData&, ShaderPassContext&, const Matrix4x4f&)
{
}

// --- Flares ---

FlareManager::FlareManager() : m_Flares(kMemRenderer)
{
}

int32_t FlareManager::NewFlareHandle()
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        if (m_Flares[i].used)
            continue;
        m_Flares[i].used = true;
        return static_cast<int32_t>(i);
    }
    m_Flares.push_back(FlareEntry{0, Vector3f(0.0f, 0.0f, 0.0f), false, true, 0.0f, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f),
                                  0.0f, 0u, 0u});
    return static_cast<int32_t>(m_Flares.size() - 1);
}

void FlareManager::RemoveFlare(int32_t handle)
{
    if (handle >= 0 && static_cast<size_t>(handle) < m_Flares.size())
        m_Flares[handle].used = false;
}

void FlareManager::UpdateFlare(int32_t handle, int32_t flare, const Vector3f& positionOrDirection, bool directional,
                               float brightness, const ColorRGBA& color, float fadeSpeed, uint32_t layers,
                               uint32_t ignoredLayers)
{
    if (handle < 0 || static_cast<size_t>(handle) >= m_Flares.size())
        return;
    FlareEntry& entry = m_Flares[handle];
    entry.flare = flare;
    entry.position = positionOrDirection;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.fadeSpeed = fadeSpeed;
    entry.layers = layers;
    entry.ignoredLayers = ignoredLayers;
}

void FlareManager::RenderFlares(const Matrix4x4f&)
{
}
