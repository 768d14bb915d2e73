// The legacy component's natives under the managed runtime: the default clip stored apart from the
// clip list, the culling flag over the culling type, the zero local bounds, states handed out as
// their tracked wrappers (one per state), queued clones by name, a null clip removed from nothing,
// and the index look-up raising "Animation State out of bounds!" in a script at -1 and at the count.
#include "Runtime/Animation/Bindings/AnimationBindings.h"
#include "Runtime/Animation/Testing/LegacyAnimationTestSupport.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingBindings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
using LegacyAnimationTestSupport::LegacyAnimationTest;

// The entry the generated table will give the native: the component unwrapped first.
ScriptingObjectPtr GetStateAtIndexEntry(ScriptingObject* self, int32_t index)
{
    Animation& animation = NativeObjectOrRaise<Animation>(self);
    return Animation_CUSTOM_GetStateAtIndex(animation, index);
}

class AnimationNativesTest : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        RegisterInternalCall("ZanthTests.AnimationNatives::GetStateAtIndex", reinterpret_cast<const void*>(&GetStateAtIndexEntry));
        m_Root = MakeNode("Root");
        MakeNode("Arm", m_Root);
        m_Animation = AddAnimation(*m_Root);
        ASSERT_NE(nullptr, m_Animation);
    }
    static ScriptingObject* Text(const char* text) { return reinterpret_cast<ScriptingObject*>(ScriptingStringNew(text)); }

    Transform* m_Root = nullptr;
    Animation* m_Animation = nullptr;
};

TEST_F(AnimationNativesTest, TheDefaultClipCullingFlagAndBoundsReadAsTheComponentKeepsThem)
{
    AnimationClip* walk = MoveClip("Walk", "Arm", 0.0f, 1.0f);
    Animation_Set_Custom_PropClip(*m_Animation, GetManagedWrapper(walk));
    EXPECT_EQ(GetManagedWrapper(walk), Animation_Get_Custom_PropClip(*m_Animation));
    EXPECT_EQ(0, Animation_CUSTOM_GetClipCount(*m_Animation));
    Animation_Set_Custom_PropClip(*m_Animation, nullptr);
    EXPECT_EQ(nullptr, Animation_Get_Custom_PropClip(*m_Animation));

    Animation_Set_Custom_PropAnimateOnlyIfVisible(*m_Animation, 1);
    EXPECT_EQ(kCullingRenderers, Animation_Get_Custom_PropCullingType(*m_Animation));
    EXPECT_TRUE(Animation_Get_Custom_PropAnimateOnlyIfVisible(*m_Animation));
    Animation_Set_Custom_PropCullingType(*m_Animation, 2);
    EXPECT_EQ(kCullingRenderers, Animation_Get_Custom_PropCullingType(*m_Animation));
    Animation_Set_Custom_PropAnimateOnlyIfVisible(*m_Animation, 0);
    EXPECT_FALSE(Animation_Get_Custom_PropAnimateOnlyIfVisible(*m_Animation));

    const AABB set(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    Animation_CUSTOM_INTERNAL_set_localBounds(*m_Animation, &set);
    AABB bounds(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    Animation_CUSTOM_INTERNAL_get_localBounds(*m_Animation, &bounds);
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.m_Extent);
}

TEST_F(AnimationNativesTest, StatesGoOutAsTheirOneWrapperAndClonesComeBackByName)
{
    AnimationClip* walk = MoveClip("Walk", "Arm", 0.0f, 1.0f);
    Animation_CUSTOM_AddClip(*m_Animation, *walk, Text("Walk"), INT_MIN, INT_MAX, 0);
    ASSERT_EQ(1, Animation_CUSTOM_GetStateCount(*m_Animation));
    ScriptingObjectPtr state = Animation_CUSTOM_GetState(*m_Animation, Text("Walk"));
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(state, Animation_CUSTOM_GetState(*m_Animation, Text("Walk")));
    EXPECT_EQ(nullptr, Animation_CUSTOM_GetState(*m_Animation, Text("Run")));

    ScriptingObjectPtr clone = Animation_CUSTOM_PlayQueued(*m_Animation, Text("Walk"), kQueueAfterOthers, 0);
    ASSERT_NE(nullptr, clone);
    EXPECT_NE(state, clone);
    EXPECT_EQ(clone, Animation_CUSTOM_GetState(*m_Animation, Text("Walk - Queued Clone")));
    EXPECT_EQ(2, Animation_CUSTOM_GetStateCount(*m_Animation));

    EXPECT_TRUE(Animation_CUSTOM_Play(*m_Animation, Text("Walk"), 0));
    EXPECT_TRUE(Animation_Get_Custom_PropIsPlaying(*m_Animation));
    EXPECT_TRUE(Animation_CUSTOM_IsPlaying(*m_Animation, Text("Walk")));
    Animation_CUSTOM_Internal_StopByName(*m_Animation, Text("Walk"));
    EXPECT_FALSE(Animation_Get_Custom_PropIsPlaying(*m_Animation));

    EXPECT_EQ(1, Animation_CUSTOM_GetClipCount(*m_Animation));
    Animation_CUSTOM_RemoveClip2(*m_Animation, Text("Walk"));
    EXPECT_EQ(0, Animation_CUSTOM_GetClipCount(*m_Animation));
}

TEST_F(AnimationNativesTest, AnIndexOutsideTheStatesRaisesInTheScript)
{
    GiveClips(*m_Animation, {MoveClip("Walk", "Arm", 0.0f, 1.0f)});
    ScriptingClassPtr natives = ScriptingFindClass("AnimationEventScripts.dll", "ZanthTests", "AnimationNatives");
    ASSERT_NE(nullptr, natives);
    ScriptingObjectPtr component = GetManagedWrapper(m_Animation);
    ASSERT_NE(nullptr, component);
    const char* const outOfBounds = "ZanthEngine.ZanthException: Animation State out of bounds!";
    const struct
    {
        int32_t index;
        const char* expected;
    } cases[] = {{-1, outOfBounds}, {0, "state"}, {1, outOfBounds}};
    for (const auto& c : cases)
    {
        ScriptingObjectPtr result = BehaviourTestSupport::CallManagedMethod(
            natives, nullptr, "StateAt", 2,
            [&](ManagedArgumentList& arguments) {
                arguments.AddObject(component);
                arguments.AddInt(c.index);
            },
            nullptr);
        ASSERT_NE(nullptr, result) << c.index;
        EXPECT_EQ(c.expected, ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result))) << c.index;
    }
}
} // namespace
