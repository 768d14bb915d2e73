#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/GILights.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainInterface.h"
#include "Runtime/Platform/Linux/PlayerClock.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <algorithm>
#include <new>

namespace
{
GIDebugVisualisation* g_GIDebugVisualisation = nullptr;

const RuntimeInitCleanupRegistrar g_GIDebugVisualisationRegistrar(&CreateGIDebugVisualisation,
                                                                  &DestroyGIDebugVisualisation, 0, nullptr);

void RenderGIDebugVisualisationAfterCamera()
{
    if (g_GIDebugVisualisation != nullptr)
        g_GIDebugVisualisation->Render();
}

// The object of the id, loaded when it is not in memory, as a persistent reference resolves.
Object* ResolveTargetObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = InstanceIDToObjectInMemory(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

void BuildTargets(dynamic_array<GIDebugTarget>& targets)
{
    CollectGIDebugTargets(targets);
}
} // namespace

void CollectGIDebugTargets(dynamic_array<GIDebugTarget>& out)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const size_t count = mapping.m_Renderers.size();
    if (count == 0)
        return;
    if (out.capacity() < count)
        out.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        const EnlightenRendererInformation& entry = mapping.m_Renderers[i];
        int32_t firstSystem = -1;
        Object* object = ResolveTargetObject(entry.renderer);
        if (object != nullptr && InstanceIDToTerrain(entry.renderer) != nullptr &&
            mapping.GetTerrainChunks(entry.renderer, firstSystem))
        {
            // A chunked terrain is one target: the first renderer of its first chunk system.
            const bool validSystem = firstSystem >= 0 && static_cast<size_t>(firstSystem) < mapping.m_Systems.size();
            if (validSystem && mapping.m_Systems[firstSystem].rendererIndex != i)
                continue;
        }
        const bool validSystem = entry.systemId >= 0 && static_cast<size_t>(entry.systemId) < mapping.m_Systems.size();
        out.push_back(GIDebugTarget{object, validSystem ? mapping.m_Systems[entry.systemId].inputSystemHash : Hash128()});
    }
}

GIDebugVisualisation::GIDebugVisualisation()
    : selectedInstanceID(0),
      texType(3),
      texture(nullptr),
      displayFilterMode(0),
      cycleMode(false),
      pauseCycleMode(false),
      cycleIndex(0),
      cycleInterval(2.0f),
      nextCycleTime(0.0),
      m_Clock(&TimeSinceFirstCall)
{
}

double GIDebugVisualisation::Now() const
{
    return m_Clock != nullptr ? m_Clock() : TimeSinceFirstCall();
}

void GIDebugVisualisation::Render()
{
    if (!GetPlayingFlag() || !HasEnlightenRuntimeManager())
        return;
    if (cycleMode && !pauseCycleMode)
    {
        const double now = Now();
        if (now > nextCycleTime)
        {
            nextCycleTime = now + cycleInterval;
            CycleSkipInstances(1);
        }
    }
    if (selectedInstanceID == 0)
        return;
    Object* selected = ResolveTargetObject(selectedInstanceID);
    if (selected == nullptr)
        return;
    UpdateTexture();
    if (texture == nullptr)
        return;
    const int previousFilterMode = texture->GetFilterMode();
    texture->SetFilterMode(displayFilterMode);
    if (MeshRenderer* renderer = InstanceIDToMeshRenderer(selectedInstanceID))
        DrawGIBoundsBox(renderer->GetWorldAABB());
    if (Object* terrain = InstanceIDToTerrain(selectedInstanceID))
    {
        if (TerrainInterface* terrains = GetTerrainInterface())
            DrawGIBoundsBox(terrains->GetTerrainBounds(*terrain));
    }
    DrawGITextureOverlay(texture, kGIDebugDynamicUVs, selected, texType, 1.0f);
    texture->SetFilterMode(previousFilterMode);
}

void GIDebugVisualisation::UpdateTexture()
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager == nullptr)
        return;
    const Hash128 key = manager->GetDebugTextureKey(selectedSystemHash, texType);
    if (key == textureHash)
        return;
    textureHash = Hash128();
    DestroyTexture();
    // A failure keeps the key: the next try waits for the content to change.
    texture = manager->CreateDebugTexture(selectedSystemHash, texType);
    textureHash = key;
}

void GIDebugVisualisation::CycleSkipInstances(int32_t skip)
{
    dynamic_array<GIDebugTarget> targets(kMemTempAlloc);
    BuildTargets(targets);
    const int32_t n = static_cast<int32_t>(targets.size());
    if (n == 0)
        return;
    // C++'s remainder takes the sign of the dividend, as the step wants.
    int32_t i = skip % n + cycleIndex;
    if (i >= n)
        i -= n;
    if (i < 0)
        i += n;
    i = std::clamp(i, 0, n - 1);
    cycleIndex = i;
    if (targets[i].object != nullptr)
    {
        selectedInstanceID = targets[i].object->GetInstanceID();
        selectedSystemHash = targets[i].systemHash;
    }
}

void GIDebugVisualisation::CycleSkipSystems(int32_t skip)
{
    dynamic_array<GIDebugTarget> targets(kMemTempAlloc);
    BuildTargets(targets);
    const int32_t n = static_cast<int32_t>(targets.size());
    if (n == 0 || skip == 0)
        return;
    const int32_t step = skip < 0 ? -1 : 1;
    int32_t i = cycleIndex;
    for (;;)
    {
        i += step;
        if (i >= n)
            i = 0;
        else if (i < 0)
            i = n - 1;
        if (targets[i].systemHash != selectedSystemHash)
        {
            cycleIndex = i;
            selectedInstanceID = targets[i].object != nullptr ? targets[i].object->GetInstanceID() : 0;
            selectedSystemHash = targets[i].systemHash;
            skip -= step;
            if (skip == 0)
                return;
        }
        else if (i == cycleIndex)
            return;
    }
}

void GIDebugVisualisation::SetCycleMode(bool on)
{
    if (on != cycleMode)
        ClearSelection();
    cycleMode = on;
    if (on)
    {
        nextCycleTime = Now() + cycleInterval;
        CycleSkipInstances(0);
    }
}

void GIDebugVisualisation::ResetTexture()
{
    textureHash = Hash128();
    DestroyTexture();
}

void GIDebugVisualisation::ClearSelection()
{
    cycleIndex = 0;
    selectedInstanceID = 0;
    textureHash = Hash128();
    selectedSystemHash = Hash128();
    DestroyTexture();
}

void GIDebugVisualisation::DestroyTexture()
{
    if (texture != nullptr)
        DestroyObjectNow(texture);
    texture = nullptr;
}

bool HasGIDebugVisualisation()
{
    return g_GIDebugVisualisation != nullptr;
}

GIDebugVisualisation* GetGIDebugVisualisation()
{
    return g_GIDebugVisualisation;
}

void CreateGIDebugVisualisation(void*)
{
    if (g_GIDebugVisualisation != nullptr)
        return;
    void* memory = AllocateOrEndProcess(sizeof(GIDebugVisualisation), 16, kMemGI, __FILE__, __LINE__);
    g_GIDebugVisualisation = new (memory) GIDebugVisualisation();
    SetCameraRenderedDebugFunction(&RenderGIDebugVisualisationAfterCamera);
}

void DestroyGIDebugVisualisation(void*)
{
    if (g_GIDebugVisualisation == nullptr)
        return;
    SetCameraRenderedDebugFunction(nullptr);
    // Only the memory goes: the texture belongs to the object table, which is gone by now.
    ZANTH_FREE(kMemGI, g_GIDebugVisualisation);
    g_GIDebugVisualisation = nullptr;
}
