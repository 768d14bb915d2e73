// The GI debug view's target list over a real terrain: a terrain cut into chunk systems is one
// target, whichever of its chunks' renderer entries the mapping holds.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const bool g_LightmapSettingsClassForTerrainGITests = AddCoreClassHookInstallerForTests(&LightmapSettings::InstallClassHooks);

Object* NewOf(const ClassRecord& record, std::vector<Object*>& made)
{
    Object* object = Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister);
    made.push_back(object);
    return object;
}

TEST(TerrainGIDebugTargetsTest, AChunkedTerrainIsListedOnceBesideTheOtherRenderers)
{
    std::vector<Object*> made;
    LightmapSettings* settings = static_cast<LightmapSettings*>(NewOf(g_LightmapSettingsClassRecord, made));
    Object* previous = GetGlobalManagerOrNull(kLightmapSettingsSlot);
    SetGlobalManager(kLightmapSettingsSlot, settings);
    Object* terrain = NewOf(g_TerrainClassRecord, made);
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    // Systems 0-3 are the terrain's 2 x 2 chunks, 4-6 one renderer each.
    std::vector<Object*> renderers;
    for (uint32_t s = 0; s < 7; ++s)
    {
        Hash128 hash;
        hash.hashData.bytes[0] = static_cast<uint8_t>(s + 1);
        mapping.m_Systems.push_back(EnlightenSystemInformation{s, 1, -1, 0, 0, hash, hash});
        Object* object = terrain;
        if (s >= 4)
        {
            object = NewOf(g_GameObjectClassRecord, made);
            renderers.push_back(object);
        }
        mapping.m_Renderers.push_back(
            EnlightenRendererInformation{object->GetInstanceID(), Vector4f(1, 1, 0, 0), static_cast<int32_t>(s), Hash128()});
    }
    mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{0, 2, 2});
    mapping.BuildRendererLookup();

    dynamic_array<GIDebugTarget> targets(kMemTempAlloc);
    CollectGIDebugTargets(targets);
    ASSERT_EQ(4u, targets.size());
    EXPECT_EQ(terrain, targets[0].object);
    EXPECT_EQ(mapping.m_Systems[0].inputSystemHash, targets[0].systemHash);
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        EXPECT_EQ(renderers[i], targets[i + 1].object);
        EXPECT_EQ(mapping.m_Systems[4 + i].inputSystemHash, targets[i + 1].systemHash);
    }

    SetGlobalManager(kLightmapSettingsSlot, previous);
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DestroyObjectNow(*it);
}
} // namespace
