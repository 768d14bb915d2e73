// The lightmap settings: defaults, the shared lightmap snapshot and its copy-on-write, scene
// lightmap ranges, the GI settings' and scene mapping's stored forms, decode values and the light
// probe reference.
#include "Runtime/Camera/Lighting/LightmapSettings.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainInterface.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const bool g_LightmapSettingsClassForTests = AddCoreClassHookInstallerForTests(&LightmapSettings::InstallClassHooks);
const bool g_LightProbesClassForLightmapTests = AddCoreClassHookInstallerForTests(&LightProbes::InstallClassHooks);

int g_LightmapColorSpace = 0;
int LightmapColorSpace()
{
    return g_LightmapColorSpace;
}

class LightmapSettingsTest : public LightingTestFixtures::LightingTest
{
protected:
    void TearDown() override
    {
        SetGlobalManager(kLightmapSettingsSlot, nullptr);
        SetActiveColorSpaceQuery(nullptr);
        LightingTest::TearDown();
    }
    LightmapSettings* NewSettings()
    {
        return static_cast<LightmapSettings*>(NewObjectOf(g_LightmapSettingsClassRecord));
    }
    static dynamic_array<LightmapData> Lightmaps(size_t count)
    {
        dynamic_array<LightmapData> lightmaps(kMemTest);
        lightmaps.resize(count);
        return lightmaps;
    }
};

TEST_F(LightmapSettingsTest, AFreshObjectHasTheDefaults)
{
    LightmapSettings* settings = NewSettings();
    EXPECT_EQ(1, settings->GetLightmapsMode());
    EXPECT_EQ(25, settings->GetRuntimeCPUUsage());
    const GISettings& gi = settings->GetGISettings();
    EXPECT_EQ(1.0f, gi.m_BounceScale);
    EXPECT_EQ(1.0f, gi.m_IndirectOutputScale);
    EXPECT_EQ(1.0f, gi.m_AlbedoBoost);
    EXPECT_EQ(1.0f, gi.m_TemporalCoherenceThreshold);
    EXPECT_EQ(0u, gi.m_EnvironmentLightingMode);
    EXPECT_TRUE(gi.m_EnableBakedLightmaps);
    EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
    SharedLightmapData* shared = settings->AcquireSharedLightmapData();
    EXPECT_EQ(0, shared->m_BakedCount);
    EXPECT_EQ(nullptr, shared->m_Baked);
    EXPECT_EQ(0, shared->m_RealtimeCount);
    EXPECT_EQ(2, shared->GetRefCount());
    shared->Release();
    EXPECT_FALSE(settings->HasLightProbes());
    EXPECT_STREQ("Directional", GetLightmapsModeName(1));
    EXPECT_STREQ("Non-Directional", GetLightmapsModeName(0));
}

TEST_F(LightmapSettingsTest, AHeldSnapshotSurvivesNewLightmapsAndUnresolvedTexturesAreBlack)
{
    LightmapSettings* settings = NewSettings();
    SharedLightmapData* held = settings->AcquireSharedLightmapData();
    dynamic_array<LightmapData> lightmaps = Lightmaps(2);
    lightmaps[1].m_Lightmap = 123456;
    settings->SetLightmaps(lightmaps);
    EXPECT_EQ(0, held->m_BakedCount);
    EXPECT_EQ(1, held->GetRefCount());
    SharedLightmapData* current = settings->AcquireSharedLightmapData();
    EXPECT_NE(held, current);
    ASSERT_EQ(2, current->m_BakedCount);
    EXPECT_EQ(GetBlackTextureId(), current->m_Baked[1].lightmap);
    EXPECT_EQ(GetBlackTextureId(), current->m_Baked[0].indirect);
    held->Release();
    current->Release();
}

TEST_F(LightmapSettingsTest, SceneRangesAppendUpToTheLimitAndUnloadsShiftLaterScenes)
{
    LightmapSettings* settings = NewSettings();
    settings->AppendLightmaps(1, Lightmaps(0));
    EXPECT_TRUE(settings->GetLightmapSceneRanges().empty());
    settings->AppendLightmaps(1, Lightmaps(3));
    settings->AppendLightmaps(2, Lightmaps(2));
    settings->AppendLightmaps(3, Lightmaps(4));
    ASSERT_EQ(3u, settings->GetLightmapSceneRanges().size());

    // The middle scene: later lightmaps move down by its two.
    EXPECT_EQ(std::make_pair(5, -2), settings->RemoveSceneLightmaps(2));
    EXPECT_EQ(7u, settings->GetLightmaps().size());
    EXPECT_EQ(3, settings->GetLightmapSceneRanges()[1].first);
    // The last one moves nothing; an unknown scene changes nothing.
    EXPECT_EQ(std::make_pair(-1, 0), settings->RemoveSceneLightmaps(3));
    EXPECT_EQ(3u, settings->GetLightmaps().size());
    EXPECT_EQ(std::make_pair(-1, 0), settings->RemoveSceneLightmaps(9));

    settings->AppendLightmaps(4, Lightmaps(65533 - 3));
    EXPECT_EQ(65533u, settings->GetLightmaps().size());
    LogCapture log;
    settings->AppendLightmaps(5, Lightmaps(1));
    EXPECT_EQ(1, log.Count("Can't append 1 lightmaps, since that would exceed the 65533 lightmaps limit. "));
    EXPECT_EQ(65533u, settings->GetLightmaps().size());
    EXPECT_EQ(2u, settings->GetLightmapSceneRanges().size());

    // Lightmaps set from scripts belong to no scene.
    settings->SetLightmaps(Lightmaps(2));
    EXPECT_TRUE(settings->GetLightmapSceneRanges().empty());
    EXPECT_EQ(std::make_pair(-1, 0), settings->RemoveSceneLightmaps(1));
    EXPECT_EQ(2u, settings->GetLightmaps().size());
}

TEST_F(LightmapSettingsTest, GISettingsStoreTwentyFourBytesAndUpgradeVersionOne)
{
    GISettings defaults;
    StoredObject stored = StoreLikeAFile(defaults);
    ASSERT_EQ(24u, stored.size);
    const uint8_t* bytes = stored.stream.data() + stored.start;
    float floats[4];
    std::memcpy(floats, bytes, sizeof(floats));
    for (float f : floats)
        EXPECT_EQ(1.0f, f);
    uint32_t mode;
    std::memcpy(&mode, bytes + 16, 4);
    EXPECT_EQ(0u, mode);
    EXPECT_EQ(1, bytes[20]);
    EXPECT_EQ(1, bytes[21]);
    EXPECT_EQ(0, bytes[22]);
    EXPECT_EQ(0, bytes[23]);

    GISettings bakedOff;
    bakedOff.m_EnableBakedLightmaps = false;
    bakedOff.m_EnvironmentLightingMode = 1;
    stored = StoreLikeAFile(bakedOff);
    std::memcpy(&mode, stored.stream.data() + stored.start + 16, 4);
    EXPECT_EQ(0u, mode);
    EXPECT_EQ(1u, bakedOff.m_EnvironmentLightingMode);

    // Version 1 held the choice as "m_DynamicEnv".
    for (int present = 0; present < 3; ++present)
    {
        StoredObject old;
        TreeBuilder tree(old.tree, "GISettings");
        old.tree.GetNode(0).m_Version = 1;
        ByteWriter data;
        if (present != 0)
        {
            tree.Add(0, "m_DynamicEnv", "bool", 1);
            data.Put<uint8_t>(present == 1 ? 0 : 1);
        }
        data.Into(old);
        GISettings read;
        read.m_EnvironmentLightingMode = 7;
        EXPECT_TRUE(SafeReadStored(read, old));
        EXPECT_EQ(present == 1 ? 1u : 0u, read.m_EnvironmentLightingMode) << present;
    }
}

TEST_F(LightmapSettingsTest, TheSettingsRoundTripAndADamagedMappingIsEmptied)
{
    LightmapSettings* source = NewSettings();
    source->SetLightmapsMode(2);
    source->SetLightmaps(Lightmaps(3));
    EnlightenSceneMapping& mapping = source->GetEnlightenSceneMapping();
    mapping.m_Systems.push_back(EnlightenSystemInformation{0, 2, 0, 0, 0, Hash128(1, 1), Hash128(2, 2)});
    mapping.m_Renderers.push_back(EnlightenRendererInformation{0, Vector4f(1, 1, 0, 0), 0, Hash128()});
    mapping.m_Renderers.push_back(EnlightenRendererInformation{0, Vector4f(1, 1, 0, 0), 0, Hash128()});
    mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{256, Hash128(3, 3), 0});
    mapping.m_Probesets.push_back(Hash128(4, 4));
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));
        // Mapping 4 + 2*48 + 4 + 52 + 4 + 16 + 4 + 24 + 4, probes 12, lightmaps 4 + 3*24, mode,
        // GI settings and CPU usage 4 + 24 + 4.
        EXPECT_EQ(208u + 12u + 76u + 32u, bytes.size());
        LightmapSettings* target = NewSettings();
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*target, swapped, bytes, kMemTest));
        EXPECT_EQ(2, target->GetLightmapsMode());
        EXPECT_EQ(3u, target->GetLightmaps().size());
        EXPECT_EQ(2u, target->GetEnlightenSceneMapping().m_Renderers.size());
        EXPECT_EQ(1u, target->GetEnlightenSceneMapping().m_RendererLookup.size());
        EXPECT_TRUE(target->GetEnlightenSceneMapping().m_Probesets[0] == Hash128(4, 4));
    }

    // A system whose renderer run passes the renderers.
    mapping.m_Systems[0].rendererSize = 5;
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteInByteOrder(*source, false, bytes));
    LightmapSettings* damaged = NewSettings();
    LogCapture log;
    ReadInByteOrder(*damaged, false, bytes, kMemTest);
    EXPECT_EQ(1, log.Count("The GI scene mapping is damaged (renderer run) and is ignored."));
    EXPECT_TRUE(damaged->GetEnlightenSceneMapping().m_Systems.empty());
    EXPECT_TRUE(damaged->GetEnlightenSceneMapping().m_Renderers.empty());
    EXPECT_EQ(3u, damaged->GetLightmaps().size());
}

TEST_F(LightmapSettingsTest, MappingScenesAppendAndCutOutWithShiftedIndices)
{
    EnlightenSceneMapping scene;
    scene.m_Systems.push_back(EnlightenSystemInformation{0, 1, 0, 0, 0, Hash128(1, 0), Hash128()});
    scene.m_Renderers.push_back(EnlightenRendererInformation{11, Vector4f(), 0, Hash128()});
    scene.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{64, Hash128(), 0});
    EnlightenSceneMapping current;
    current.AppendScene(1, scene);
    ASSERT_EQ(1u, current.m_SceneRanges.size());
    EXPECT_EQ(0, current.m_SceneRanges[0].first);
    EXPECT_EQ(0u, current.m_Systems[0].rendererIndex);
    scene.m_Renderers[0].renderer = 22;
    current.AppendScene(2, scene);
    current.AppendScene(3, scene);
    EXPECT_EQ(2, current.m_Renderers[2].systemId);
    EXPECT_EQ(2, current.m_SystemAtlases[2].firstSystemId);
    EXPECT_EQ(2, current.m_Systems[2].atlasIndex);
    ASSERT_NE(nullptr, current.GetRendererInformation(22));
    EXPECT_EQ(nullptr, current.GetRendererInformation(33));

    EXPECT_EQ(std::make_pair(2, -1), current.RemoveSceneRange(current.FindSceneRange(2)));
    EXPECT_EQ(1, current.m_Systems[1].atlasIndex);
    EXPECT_EQ(1u, current.m_Systems[1].rendererIndex);
    EXPECT_EQ(1, current.m_SceneRanges[1].first);
    const char* reason = nullptr;
    EXPECT_TRUE(current.Validate(&reason));
    EXPECT_EQ(std::make_pair(-1, 0), current.RemoveSceneRange(current.FindSceneRange(3)));
    EXPECT_EQ(1u, current.m_Systems.size());
}

// One system with one renderer in one atlas.
EnlightenSceneMapping OneSystem(int32_t renderer)
{
    EnlightenSceneMapping mapping;
    mapping.m_Systems.push_back(EnlightenSystemInformation{0, 1, 0, 0, 0, Hash128(), Hash128()});
    mapping.m_Renderers.push_back(EnlightenRendererInformation{renderer, Vector4f(), 0, Hash128()});
    mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{64, Hash128(), 0});
    return mapping;
}

// Records what the lighting asks of terrains' lightmap indices.
class LightmapRecordingTerrains : public TerrainInterface
{
public:
    bool SampleHeightAt(Object*, const Vector3f&, const Vector3f&, float*) override { return false; }
    Vector3f GetHeightmapSize(const Heightmap&) override { return Vector3f(0, 0, 0); }
    AABB GetTerrainBounds(Object&) override { return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); }
    AABB GetTerrainProbeAnchorBounds(Object&) override { return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); }
    Vector3f GetTerrainPosition(Object&) override { return Vector3f(0, 0, 0); }
    void OffsetLoadedTerrainLightmaps(const dynamic_array<int32_t>& objects, int32_t baked, int32_t realtime) override
    {
        offsets.push_back({int32_t(objects.size()), baked, realtime});
    }
    void ShiftTerrainLightmaps(int32_t bakedStart, int32_t bakedDelta, int32_t realtimeStart, int32_t realtimeDelta) override
    {
        shifts.push_back({bakedStart, bakedDelta, realtimeStart, realtimeDelta});
    }
    std::vector<std::vector<int32_t>> offsets;
    std::vector<std::vector<int32_t>> shifts;
};

TEST_F(LightmapSettingsTest, AnAdditiveSceneMergesAfterTheCurrentOneAndItsUnloadShiftsItBack)
{
    LightmapRecordingTerrains terrains;
    SetTerrainInterface(&terrains);
    LightmapSettings* current = NewSettings();
    SetGlobalManager(kLightmapSettingsSlot, current);
    current->SetLightmaps(Lightmaps(3));
    LightmapSettings::OnSceneLoaded(1, nullptr, 0);
    current->GetEnlightenSceneMapping() = OneSystem(0);
    current->GetEnlightenSceneMapping().ResetSceneRanges(1);

    LightmapSettings* added = NewSettings();
    added->SetLightmapsMode(0);
    added->SetLightmaps(Lightmaps(2));
    added->GetEnlightenSceneMapping() = OneSystem(0);
    LightProbes* probes = static_cast<LightProbes*>(NewObjectOf(g_LightProbesClassRecord));
    LightProbeData data;
    data.m_Positions.push_back(Vector3f(0, 0, 0));
    probes->SetData(data);
    added->SetLightProbes(probes);
    TestRenderer* lit = TransformTestFixtures::NewObject<TestRenderer>();
    TestRenderer* unlit = TransformTestFixtures::NewObject<TestRenderer>();
    m_Objects.push_back(lit);
    m_Objects.push_back(unlit);
    lit->GetRendererData().lightmapIndex = 1;
    lit->GetRendererData().realtimeLightmapIndex = 0;
    unlit->GetRendererData().lightmapIndex = 0xFFFE;
    unlit->GetRendererData().realtimeLightmapIndex = 0xFFFF;

    LoadedObjectQueue loaded(kMemTest);
    loaded.Add(added);
    loaded.Add(lit);
    loaded.Add(unlit);
    LogCapture log;
    LightmapSettings::OnSceneLoaded(2, &loaded, 1);
    EXPECT_EQ(1, log.Count("The loaded level has a different lightmaps mode than the current one. Current: "
                           "Directional. Loaded: Non-Directional. Will use: Directional."));
    EXPECT_EQ(1, current->GetLightmapsMode());
    EXPECT_EQ(5u, current->GetLightmaps().size());
    ASSERT_EQ(2u, current->GetLightmapSceneRanges().size());
    EXPECT_EQ(3, current->GetLightmapSceneRanges()[1].first);
    EXPECT_EQ(4, lit->GetRendererData().lightmapIndex);
    EXPECT_EQ(1, lit->GetRendererData().realtimeLightmapIndex);
    EXPECT_EQ(0xFFFE, unlit->GetRendererData().lightmapIndex);
    EXPECT_EQ(0xFFFF, unlit->GetRendererData().realtimeLightmapIndex);
    EXPECT_EQ(2u, current->GetEnlightenSceneMapping().m_Systems.size());
    EXPECT_EQ(probes, current->GetLightProbes());

    // The first scene goes: everything of the second moves down by its share.
    LightmapSettings::OnSceneUnloaded(1);
    EXPECT_EQ(2u, current->GetLightmaps().size());
    EXPECT_EQ(1, lit->GetRendererData().lightmapIndex);
    EXPECT_EQ(0, lit->GetRendererData().realtimeLightmapIndex);
    EXPECT_EQ(0xFFFE, unlit->GetRendererData().lightmapIndex);
    EXPECT_EQ(1u, current->GetEnlightenSceneMapping().m_Systems.size());
    // Terrains are offset by the same shares on the load and shifted back on the unload.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{2, 3, 1}}), terrains.offsets) << "the two renderers of the load";
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{3, -3, 1, -1}}), terrains.shifts);
    SetTerrainInterface(nullptr);
}

TEST_F(LightmapSettingsTest, DecodeValuesFollowTheColourSpaceAndProbesNeedProbes)
{
    SetActiveColorSpaceQuery(&LightmapColorSpace);
    g_LightmapColorSpace = 0;
    const Vector4f gamma = GetRealtimeLightmapDecodeValues();
    EXPECT_EQ(5.0f, gamma.x);
    EXPECT_EQ(0.45454547f, gamma.y);
    EXPECT_EQ(0.0f, gamma.z);
    g_LightmapColorSpace = 1;
    EXPECT_EQ(1.0f, GetRealtimeLightmapDecodeValues().y);

    LightmapSettings* settings = NewSettings();
    SetGlobalManager(kLightmapSettingsSlot, settings);
    EXPECT_EQ(settings, GetLightmapSettingsPtr());
    EXPECT_EQ(nullptr, GetLightProbes());
    LightProbes* probes = static_cast<LightProbes*>(NewObjectOf(g_LightProbesClassRecord));
    settings->SetLightProbes(probes);
    EXPECT_EQ(probes, GetLightProbes());
    EXPECT_FALSE(settings->HasLightProbes());
    LightProbeData data;
    data.m_Positions.push_back(Vector3f(0, 0, 0));
    probes->SetData(data);
    EXPECT_TRUE(settings->HasLightProbes());
    EXPECT_FALSE(settings->HasLightProbeTetrahedra());
}
} // namespace
