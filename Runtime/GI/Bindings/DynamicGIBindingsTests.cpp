// DynamicGI through the real runtime: the indirect scale's clamp and its warning, the threshold
// stored as given, synchronous mode and the environment re-send on the runtime manager, null
// renderers, and every binding harmless without a manager.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Bindings/Testing/GIBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/BindingAreaChecks.h"
#include "Runtime/Camera/Bindings/Testing/LightmapSettingsSlotTest.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_LightmapSettingsClassForDynamicGITests = AddCoreClassHookInstallerForTests(&LightmapSettings::InstallClassHooks);
const bool g_RenderSettingsClassForDynamicGITests = AddCoreClassHookInstallerForTests(&RenderSettings::InstallClassHooks);

// No update manager is ever made: the bindings only reach the manager's own state.
GIKit::BaseUpdateManager* MakeNoUpdateManager(int32_t, void*)
{
    return nullptr;
}

class DynamicGIBindingsTest : public LightmapSettingsSlotTest
{
protected:
    void TearDown() override
    {
        UsesManager(false);
        LightmapSettingsSlotTest::TearDown();
    }
    void UsesManager(bool present)
    {
        if (present && m_Manager == nullptr)
        {
            m_Manager = new EnlightenRuntimeManager(4, &MakeNoUpdateManager);
            SetEnlightenRuntimeManager(m_Manager);
        }
        else if (!present && m_Manager != nullptr)
        {
            SetEnlightenRuntimeManager(nullptr);
            delete m_Manager;
            m_Manager = nullptr;
        }
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("DynamicGICalls", method, values...));
    }

    EnlightenRuntimeManager* m_Manager = nullptr;
};

TEST_F(DynamicGIBindingsTest, TheAreaRegistersItsTenNames)
{
    const char* const names[] = {"ZanthEngine.DynamicGI::get_indirectScale",
                                 "ZanthEngine.DynamicGI::set_indirectScale",
                                 "ZanthEngine.DynamicGI::get_updateThreshold",
                                 "ZanthEngine.DynamicGI::set_updateThreshold",
                                 "ZanthEngine.DynamicGI::INTERNAL_CALL_SetEmissive",
                                 "ZanthEngine.DynamicGI::UpdateMaterialsForRenderer",
                                 "ZanthEngine.DynamicGI::INTERNAL_CALL_UpdateMaterialsForTerrain",
                                 "ZanthEngine.DynamicGI::UpdateEnvironment",
                                 "ZanthEngine.DynamicGI::get_synchronousMode",
                                 "ZanthEngine.DynamicGI::set_synchronousMode"};
    ExpectAreaRegistersExactly(37, names);
}

TEST_F(DynamicGIBindingsTest, TheIndirectScaleIsClampedToFiveWithAWarningAndTheThresholdIsStoredAsGiven)
{
    LogCapture log;
    EXPECT_EQ("5;0;5;0;2.5;", Call("SetIndirectScales"));
    EXPECT_EQ(2.5f, m_Settings->GetGISettings().m_IndirectOutputScale);
    EXPECT_EQ(1, log.Count("Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.500000."));
    EXPECT_EQ(1, log.Count("Clamping DynamicGI.indirectScale to 0-5 range, was set to -1.000000."));
    EXPECT_EQ(2u, log.Entries().size());
    EXPECT_EQ(kLogModeWarning, log.Entries()[0].mode);

    EXPECT_EQ("-3", Call("SetUpdateThreshold", -3.0f));
    EXPECT_EQ(-3.0f, m_Settings->GetGISettings().m_TemporalCoherenceThreshold);
}

TEST_F(DynamicGIBindingsTest, SynchronousModeAndTheEnvironmentReachTheRuntimeManager)
{
    // Without a manager: reads false, and nothing raises.
    EXPECT_EQ("False,False", Call("ToggleSynchronousMode"));
    EXPECT_EQ("nothing raised", Call("NullRenderers"));
    EXPECT_EQ("nothing raised;nothing raised;", Call("NullTerrains"));
    Call("UpdateEnvironment");

    UsesManager(true);
    m_Manager->SetSynchronousMode(false);
    EXPECT_EQ("True,False", Call("ToggleSynchronousMode"));
    ASSERT_EQ(Hash128(), m_Manager->GetEnvironmentKey());
    Call("UpdateEnvironment");
    EXPECT_EQ(Hash128(~uint64_t(0), ~uint64_t(0)), m_Manager->GetEnvironmentKey());
    EXPECT_EQ("NullReferenceException:", Call("NullRenderers"));
    EXPECT_EQ("NullReferenceException:;NullReferenceException:;", Call("NullTerrains"));
}
} // namespace
