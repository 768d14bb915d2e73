// The legacy state's natives under the managed runtime, through test-named calls: the normalized
// time and speed over the range end (the speed without moving the stop time), layer, name and
// clip, the refusal of a null mixing transform, and "GetRef" once the state was cleaned up.
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Bindings/AnimationStateBindings.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const bool g_StateNativesGame = (BehaviourTestSupport::Game().folder = "Animation",
                                 BehaviourTestSupport::Game().extraAssemblies = {"AnimationEventScripts.dll"}, true);

ScriptingClassPtr StateNativesClass()
{
    return ScriptingFindClass("AnimationEventScripts.dll", "ZanthTests", "StateNatives");
}

class StateNativeScriptTest : public BehaviourTestSupport::BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        struct Entry
        {
            const char* name;
            const void* native;
        };
        const Entry entries[] = {
            {"GetWeight", reinterpret_cast<const void*>(&AnimationState_Get_Custom_PropWeight)},
            {"SetSpeed", reinterpret_cast<const void*>(&AnimationState_Set_Custom_PropSpeed)},
            {"GetSpeed", reinterpret_cast<const void*>(&AnimationState_Get_Custom_PropSpeed)},
            {"SetNormalizedSpeed", reinterpret_cast<const void*>(&AnimationState_Set_Custom_PropNormalizedSpeed)},
            {"GetNormalizedTime", reinterpret_cast<const void*>(&AnimationState_Get_Custom_PropNormalizedTime)},
            {"SetNormalizedTime", reinterpret_cast<const void*>(&AnimationState_Set_Custom_PropNormalizedTime)},
            {"GetLength", reinterpret_cast<const void*>(&AnimationState_Get_Custom_PropLength)},
            {"SetLayer", reinterpret_cast<const void*>(&AnimationState_Set_Custom_PropLayer)},
            {"GetName", reinterpret_cast<const void*>(&AnimationState_Get_Custom_PropName)},
            {"SetName", reinterpret_cast<const void*>(&AnimationState_Set_Custom_PropName)},
            {"GetClip", reinterpret_cast<const void*>(&AnimationState_Get_Custom_PropClip)},
            {"AddMixingTransform", reinterpret_cast<const void*>(&AnimationState_CUSTOM_AddMixingTransform)},
        };
        for (const Entry& entry : entries)
            RegisterInternalCall((std::string("ZanthTests.StateNatives::") + entry.name).c_str(), entry.native);
        ASSERT_NE(nullptr, StateNativesClass());
        AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
        ASSERT_NE(nullptr, classes);
        ASSERT_NE(nullptr, classes->animationState);
        m_StateClass = classes->animationState;
    }
    void TearDown() override
    {
        m_State.Cleanup();
        while (!AnimationClipTestSupport::LiveClips().empty())
            AnimationClipTestSupport::DestroyClip(AnimationClipTestSupport::LiveClips().back());
        BehaviourTest::TearDown();
    }
    std::string Call(const char* method)
    {
        ScriptingObjectPtr wrapper = GetOrCreateTrackedManagedWrapper(&m_State, m_StateClass);
        ScriptingObjectPtr result = BehaviourTestSupport::CallManagedMethod(
            StateNativesClass(), nullptr, method, 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(wrapper); },
            nullptr);
        return result != nullptr ? ScriptingStringToUtf8(result) : "<no result>";
    }

    AnimationState m_State;
    ScriptingClassPtr m_StateClass = nullptr;
};

TEST_F(StateNativeScriptTest, TheMembersReachTheStateAndACleanedUpStateRaisesGetRef)
{
    AnimationClip* clip = AnimationClipTestSupport::NewClip();
    clip->SetLegacy(true);
    clip->AddFloatCurve(AnimationClipTestSupport::CurveWithKeys({{0.5f, 0.0f}, {2.0f, 1.0f}}), "", 23, "m_Value");
    m_State.Init("Walk", clip, 0.0, kWrapModeOnce, false);
    m_State.SetWeight(0.75f);
    m_State.ClearDirtyMask();

    EXPECT_EQ("0.5 2 -2 Renamed clip", Call("Drive"));
    EXPECT_DOUBLE_EQ(1.0, m_State.GetTime());
    EXPECT_EQ(2.0f, m_State.GetStopTime()) << "the normalized speed leaves the stop time";
    EXPECT_EQ(3, m_State.GetLayer());
    EXPECT_EQ(AnimationState::kDirtyLayer, m_State.GetDirtyMask()) << "the name leaves the change bits alone";
    EXPECT_EQ("NullReferenceException: ", Call("MixNull"));
    EXPECT_TRUE(m_State.GetMixingTransforms().empty());
    EXPECT_EQ("none", Call("WeightOf"));

    // The wrapper outlives the state's clean-up and then refuses every member.
    ScriptingObjectPtr wrapper = GetOrCreateTrackedManagedWrapper(&m_State, m_StateClass);
    m_State.Cleanup();
    ScriptingObjectPtr result = BehaviourTestSupport::CallManagedMethod(
        StateNativesClass(), nullptr, "WeightOf", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(wrapper); },
        nullptr);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ("NullReferenceException: GetRef", ScriptingStringToUtf8(result));
}
} // namespace
