// GIDebugVisualisation through the real runtime: its ten names, the cycle flags, the texture type
// kept unchecked, stepping the selection over the scene mapping's renderers (a chunked terrain, of
// the real terrain class, once), the input reset, and DynamicGI's clamp and environment re-send
// from the same scripts.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Bindings/Testing/GIBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingAreaChecks.h"
#include "Runtime/Camera/Bindings/Testing/LightmapSettingsSlotTest.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Terrain/Terrain.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_LightmapSettingsClassForGIDebugTests = AddCoreClassHookInstallerForTests(&LightmapSettings::InstallClassHooks);
const bool g_RenderSettingsClassForGIDebugTests = AddCoreClassHookInstallerForTests(&RenderSettings::InstallClassHooks);
const bool g_TerrainClassForGIDebugTests = ObjectTestFixtures::AddTestClassRegistration(&Terrain::RegisterClass);

GIKit::BaseUpdateManager* MakeNoKit(int32_t, void*)
{
    return nullptr;
}

class GIDebugVisualisationBindingsTest : public LightmapSettingsSlotTest
{
protected:
    void SetUp() override
    {
        LightmapSettingsSlotTest::SetUp();
        m_OwnsView = !HasGIDebugVisualisation();
        CreateGIDebugVisualisation();
        GetGIDebugVisualisation()->ClearSelection();
        GetGIDebugVisualisation()->SetCycleMode(false);
    }
    void TearDown() override
    {
        if (GIDebugVisualisation* view = GetGIDebugVisualisation())
        {
            view->SetCycleMode(false);
            view->SetTexType(3);
        }
        if (m_OwnsView)
            DestroyGIDebugVisualisation();
        if (m_Manager != nullptr)
        {
            SetEnlightenRuntimeManager(nullptr);
            delete m_Manager;
        }
        LightmapSettingsSlotTest::TearDown();
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("GIDebugVisualisationCalls", method, values...));
    }
    // Renderer entries of the game objects, in systems by the tags.
    void MapRenderers(std::initializer_list<uint8_t> systemTags)
    {
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        int32_t index = 0;
        for (uint8_t tag : systemTags)
        {
            Hash128 hash;
            hash.hashData.bytes[0] = tag;
            mapping.m_Systems.push_back(EnlightenSystemInformation{static_cast<uint32_t>(index), 1, -1, 0, 0, hash, hash});
            GameObject* object = MakeGameObject("GI target");
            m_Targets.push_back(object->GetInstanceID());
            mapping.m_Renderers.push_back(EnlightenRendererInformation{object->GetInstanceID(), Vector4f(1, 1, 0, 0), index, Hash128()});
            ++index;
        }
        mapping.BuildRendererLookup();
    }

    bool m_OwnsView = false;
    EnlightenRuntimeManager* m_Manager = nullptr;
    std::vector<int32_t> m_Targets;
};

TEST_F(GIDebugVisualisationBindingsTest, TheAreaRegistersItsTenNames)
{
    const char* const names[] = {"ZanthEngineInternal.GIDebugVisualisation::ResetRuntimeInputTextures",
                                 "ZanthEngineInternal.GIDebugVisualisation::PlayCycleMode",
                                 "ZanthEngineInternal.GIDebugVisualisation::PauseCycleMode",
                                 "ZanthEngineInternal.GIDebugVisualisation::StopCycleMode",
                                 "ZanthEngineInternal.GIDebugVisualisation::get_cycleMode",
                                 "ZanthEngineInternal.GIDebugVisualisation::get_pauseCycleMode",
                                 "ZanthEngineInternal.GIDebugVisualisation::get_texType",
                                 "ZanthEngineInternal.GIDebugVisualisation::set_texType",
                                 "ZanthEngineInternal.GIDebugVisualisation::CycleSkipInstances",
                                 "ZanthEngineInternal.GIDebugVisualisation::CycleSkipSystems"};
    ExpectAreaRegistersExactly(38, names);
}

TEST_F(GIDebugVisualisationBindingsTest, CycleModesPauseAndStopAndTheTextureTypeIsKeptAsGiven)
{
    EXPECT_EQ("False,False;True,False;True,True;True,False;False,False", Call("CycleModes"));
    EXPECT_EQ("3,5,11,-2", Call("TexTypes"));
    EXPECT_EQ(-2, GetGIDebugVisualisation()->GetTexType());
}

TEST_F(GIDebugVisualisationBindingsTest, ScriptsStepTheSelectionOverTheMappedRenderers)
{
    MapRenderers({1, 1, 2});
    GIDebugVisualisation& view = *GetGIDebugVisualisation();
    Call("Play");
    EXPECT_EQ(m_Targets[0], view.GetSelectedInstanceID());
    Call("SkipInstances", 2);
    EXPECT_EQ(m_Targets[2], view.GetSelectedInstanceID());
    Call("SkipSystems", 1);
    EXPECT_EQ(m_Targets[0], view.GetSelectedInstanceID());
    EXPECT_EQ(0, view.GetCycleIndex());
}

TEST_F(GIDebugVisualisationBindingsTest, AChunkedTerrainIsOneTargetBesideTheOtherRenderers)
{
    // Systems 0-3 are the terrain's 2 x 2 chunks, 4-6 one renderer each.
    MapRenderers({1, 2, 3, 4, 5, 6, 7});
    Object* terrain = Object::CreateByFactory(&g_TerrainClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, terrain);
    EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    for (int i = 0; i < 4; ++i)
        mapping.m_Renderers[i].renderer = terrain->GetInstanceID();
    mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{0, 2, 2});
    mapping.BuildRendererLookup();

    dynamic_array<GIDebugTarget> targets(kMemTempAlloc);
    CollectGIDebugTargets(targets);
    ASSERT_EQ(4u, targets.size());
    EXPECT_EQ(terrain, targets[0].object);
    EXPECT_EQ(mapping.m_Systems[0].inputSystemHash, targets[0].systemHash);
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ(m_Targets[i + 3], targets[i].object->GetInstanceID()) << i;
        EXPECT_EQ(mapping.m_Systems[i + 3].inputSystemHash, targets[i].systemHash) << i;
    }
    // Scripts step over the terrain as one object.
    Call("Play");
    Call("SkipInstances", 1);
    EXPECT_EQ(m_Targets[4], GetGIDebugVisualisation()->GetSelectedInstanceID());
    GetGIDebugVisualisation()->ClearSelection();
    DestroyObjectNow(terrain);
}

TEST_F(GIDebugVisualisationBindingsTest, TheInputResetRefreshesEverySystemOfTheManager)
{
    // Without a manager only the view's texture goes.
    Call("ResetInputs");
    m_Manager = new EnlightenRuntimeManager(4, &MakeNoKit);
    SetEnlightenRuntimeManager(m_Manager);
    m_Manager->GetRegisteredSystems().Append(GIRegistration{Hash128(1, 2), Hash128(3, 4)});
    Call("ResetInputs");
    EXPECT_TRUE(m_Manager->GetPendingMaterialSystems().Contains(Hash128(3, 4)));
}

TEST_F(GIDebugVisualisationBindingsTest, WithoutTheViewTheBindingsAnswerZeroAndDoNothing)
{
    DestroyGIDebugVisualisation();
    EXPECT_EQ("False,False;False,False;False,False;False,False;False,False", Call("CycleModes"));
    EXPECT_EQ("0,0,0,0", Call("TexTypes"));
    Call("ResetInputs");
    // The program's start-up made the view: it is there again for the tests after this one.
    if (!m_OwnsView)
        CreateGIDebugVisualisation();
}

TEST_F(GIDebugVisualisationBindingsTest, DynamicGIClampsAndReSendsTheEnvironmentFromTheSameScripts)
{
    m_Manager = new EnlightenRuntimeManager(4, &MakeNoKit);
    SetEnlightenRuntimeManager(m_Manager);
    LogCapture log;
    EXPECT_EQ("5", Call("DynamicGIClampAndEnvironment"));
    EXPECT_EQ(1, log.Count("Clamping DynamicGI.indirectScale to 0-5 range, was set to 9.000000."));
    EXPECT_EQ(Hash128(~uint64_t(0), ~uint64_t(0)), m_Manager->GetEnvironmentKey());
}
} // namespace
