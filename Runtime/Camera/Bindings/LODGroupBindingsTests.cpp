// The LODGroup bindings under the managed runtime, driven by Testing/LODGroupBindingScripts.cs: the
// levels' conversion and checks, the shared cross-fade duration and the plain properties.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/LODGroupRegistry.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
// The factory alone: the class's transform message needs a message table, which the classes here
// register before, and no test moves a group.
void InstallLODGroupFactory()
{
    InstallCoreClassHooks(g_LODGroupClassRecord, CoreClassHooks{&ObjectFactory<LODGroup>, nullptr, nullptr, nullptr});
}

const bool g_LODGroupClassForBindingTests = (AddCoreClassHookInstallerForTests(&InstallLODGroupFactory), true);

const char* const kClampWarning = "SetLODs: Attempting to set more then the maximum number of LODS (8) clamping";
const char* const kOrderError =
    "SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level.";

class LODGroupBindingsTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        (void)g_LODGroupClassForBindingTests;
        TransformBindingTest::SetUp();
        if (GetLODGroupRegistry() == nullptr)
        {
            CreateLODGroupRegistry();
            m_OwnsRegistry = true;
        }
        Transform* transform = MakeTransform("Group", nullptr, true);
        ASSERT_NE(nullptr, transform);
        std::string error;
        m_Group = static_cast<LODGroup*>(AddComponent(*transform->GetGameObject(), g_LODGroupClassRecord.classID, nullptr, &error));
        ASSERT_NE(nullptr, m_Group) << error;
    }
    void TearDown() override
    {
        TransformBindingTest::TearDown();
        if (m_OwnsRegistry)
            DestroyLODGroupRegistry();
    }

    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("LODGroupCalls", method, values...));
    }
    std::string Describe() { return Call("Describe", static_cast<Object*>(m_Group)); }
    std::string SetLODs(const char* heights, const char* widths)
    {
        return Call("SetLODs", static_cast<Object*>(m_Group), heights, widths);
    }

    LODGroup* m_Group = nullptr;
    bool m_OwnsRegistry = false;
};

TEST_F(LODGroupBindingsTest, LevelsAreClampedAndReadBackWithTheirEmptyRendererEntries)
{
    // The component's reset gives three levels without renderers.
    EXPECT_EQ(3, m_Group->GetLODCount());
    EXPECT_EQ("ok", SetLODs("0.6,-0.2", "3,-1"));
    EXPECT_EQ("2 [0.6/1/0 0/0/1n] at 0,0,0 size 1", Describe());
    // Equal neighbours are refused.
    LogCapture log;
    EXPECT_EQ("ok", SetLODs("0.5,0.5", "0,0"));
    EXPECT_EQ(1, log.Count(kOrderError));
    EXPECT_EQ(2, m_Group->GetLODCount());
    EXPECT_EQ("ok", SetLODs("null", ""));
    EXPECT_EQ("0 [] at 0,0,0 size 1", Describe());
}

// Two floats and an array reference: 16 bytes with the reference at 8 on this word size, read from
// the runtime rather than assumed.
TEST_F(LODGroupBindingsTest, TheManagedLevelIsTwoFloatsAndAnAlignedReference)
{
    ScriptingClassPtr lod = GetCoreManagedClasses().lod;
    ASSERT_NE(nullptr, lod);
    EXPECT_EQ(int32_t(2 * sizeof(float) + sizeof(void*)), ScriptingClassArrayElementSize(lod));
    ScriptingFieldPtr renderers = ScriptingClassGetFieldByName(lod, "renderers");
    ASSERT_NE(nullptr, renderers);
    EXPECT_EQ(2 * sizeof(float), ScriptingFieldGetOffset(renderers) - GetScriptingObjectLayout().headerSize);
}

TEST_F(LODGroupBindingsTest, TenLevelsWarnOnceAndKeepEight)
{
    LogCapture log;
    EXPECT_EQ("ok", SetLODs("0.9,0.8,0.7,0.6,0.5,0.4,0.3,0.2,0.1,0.05", "0,0,0,0,0,0,0,0,0,0"));
    EXPECT_EQ(1, log.Count(kClampWarning));
    EXPECT_EQ(8, m_Group->GetLODCount());
    EXPECT_FLOAT_EQ(0.2f, m_Group->GetLOD(7).screenRelativeHeight);
}

// 1.5 and 1.2 both clamp to 1, so the second is not below the first: the old levels stay.
TEST_F(LODGroupBindingsTest, HeightsThatClampEqualLogTheSizeErrorAndKeepTheOldLevels)
{
    ASSERT_EQ("ok", SetLODs("0.7,0.2", "0,0"));
    LogCapture log;
    EXPECT_EQ("ok", SetLODs("1.5,1.2", "0,0"));
    EXPECT_EQ(1, log.Count(kOrderError));
    EXPECT_EQ("2 [0.7/0/0 0.2/0/1n] at 0,0,0 size 1", Describe());
}

// On a destroyed group the levels are still checked first: a bad order only logs, good levels raise.
TEST_F(LODGroupBindingsTest, ADestroyedGroupRaisesOnlyAfterTheLevelsPassed)
{
    ScriptingObjectPtr wrapper = GetManagedWrapper(m_Group);
    DestroyObjectWithRules(m_Group, false);
    LogCapture log;
    EXPECT_EQ("ok", Call("SetLODs", wrapper, "0.2,0.4", "0,0"));
    EXPECT_EQ(1, log.Count(kOrderError));
    EXPECT_EQ("NullReferenceException:", Call("SetLODs", wrapper, "0.4,0.2", "0,0"));
}

TEST_F(LODGroupBindingsTest, TheDurationMustBePositiveAndIsSharedByEveryGroup)
{
    EXPECT_EQ("ok 0.5", Call("SetDuration", 0.5f));
    EXPECT_EQ("ArgumentException:Duration must be positive. 0.5", Call("SetDuration", 0.0f));
    EXPECT_EQ("ArgumentException:Duration must be positive. 0.5", Call("SetDuration", -1.0f));
    EXPECT_EQ("ok 2", Call("SetDuration", 2.0f));
    EXPECT_EQ(2.0f, GetLODGroupRegistry()->GetCrossFadeAnimationDuration());
    GetLODGroupRegistry()->SetCrossFadeAnimationDuration(0.5f);
}

TEST_F(LODGroupBindingsTest, TheFadeModeIsStoredUncheckedBesideTheFlagsAndTheSize)
{
    EXPECT_EQ("7 True 3 False True", Call("Flags", static_cast<Object*>(m_Group)));
    EXPECT_EQ(7, m_Group->GetFadeMode());
    EXPECT_TRUE(m_Group->GetAnimateCrossFading());
}
} // namespace
