// The natives of the motion and clip script classes: the motion queries, the clip's range, rate,
// wrap mode, bounds and legacy flag (the two plain fields written without notices), and, under the
// managed runtime through test-named calls, the event array both ways with its refusals, curve
// setting by managed type and a clip a script creates.
#include "Runtime/Animation/Bindings/AnimationClipBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using AnimationClipTestSupport::NewClip;

class ClipNativeTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        m_Users.Start();
    }
    void TearDown() override
    {
        ClipTest::TearDown();
        m_Users.Stop();
    }
    AnimationClipTestSupport::MotionUsers m_Users;
};

TEST_F(ClipNativeTest, TheMotionQueriesAnswerFromTheRuntimeClip)
{
    AnimationClip* clip = NewClip();
    ClipMuscleConstant* muscle = AnimationClipTestSupport::InstallMuscleClip(*clip, 0.5f, 2.0f, true);
    muscle->m_AverageSpeed = float4{3.0f, 0.0f, 4.0f, 0.0f};
    muscle->m_AverageAngularSpeed = 2.0f;
    Motion& motion = *clip;
    EXPECT_EQ(1.5f, Motion_Get_Custom_PropAverageDuration(motion));
    EXPECT_EQ(2.0f, Motion_Get_Custom_PropAverageAngularSpeed(motion));
    Vector3f speed(9.0f, 9.0f, 9.0f);
    Motion_CUSTOM_INTERNAL_get_averageSpeed(motion, &speed);
    EXPECT_EQ(Vector3f(3.0f, 0.0f, 4.0f), speed);
    EXPECT_EQ(10.0f, Motion_Get_Custom_PropApparentSpeed(motion)) << "5 x (1 + (2 x 0.5)^2)";
    EXPECT_TRUE(Motion_Get_Custom_PropIsLooping(motion));
    EXPECT_FALSE(Motion_Get_Custom_PropLegacy(motion));
    EXPECT_FALSE(Motion_Get_Custom_PropIsHumanMotion(motion));
    clip->SetLegacy(true);
    EXPECT_TRUE(Motion_Get_Custom_PropLegacy(motion));
    EXPECT_FALSE(Motion_CUSTOM_ValidateIfRetargetable(nullptr, 1));
    EXPECT_FALSE(Motion_Get_Custom_PropIsAnimatorMotion(nullptr));
}

TEST_F(ClipNativeTest, RangeRateAndFlagsAndThePlainFieldsWithoutNotices)
{
    AnimationClip* clip = NewClip();
    AnimationClipTestSupport::InstallMuscleClip(*clip, 0.5f, 2.0f, false);
    clip->SetLegacy(false);
    EXPECT_EQ(2.0f, AnimationClip_Get_Custom_PropLength(*clip)) << "the stop time, not stop minus start";
    EXPECT_EQ(0.5f, AnimationClip_Get_Custom_PropStartTime(*clip));
    EXPECT_EQ(2.0f, AnimationClip_Get_Custom_PropStopTime(*clip));

    AnimationClip_Set_Custom_PropFrameRate(*clip, 24.0f);
    EXPECT_EQ(24.0f, AnimationClip_Get_Custom_PropFrameRate(*clip));
    {
        LogCapture log;
        AnimationClip_Set_Custom_PropFrameRate(*clip, 0.0f);
        EXPECT_EQ(1, log.Count(AnimationMessages::kFramerateNotAllowed));
    }
    EXPECT_EQ(24.0f, AnimationClip_Get_Custom_PropFrameRate(*clip));

    m_Users.LinkBoth(*clip);
    m_Users.Clear();
    AnimationClip_Set_Custom_PropWrapMode(*clip, 77);
    EXPECT_EQ(77, AnimationClip_Get_Custom_PropWrapMode(*clip)) << "an enum value no wrap mode has stays";
    const AABB bounds(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f));
    AnimationClip_CUSTOM_INTERNAL_set_localBounds(*clip, &bounds);
    AABB read(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    AnimationClip_CUSTOM_INTERNAL_get_localBounds(*clip, &read);
    EXPECT_EQ(bounds.m_Center, read.m_Center);
    EXPECT_EQ(bounds.m_Extent, read.m_Extent);
    EXPECT_TRUE(m_Users.Heard("OnDidModifyMotion").empty());

    AnimationClip_Set_Custom_PropLegacy(*clip, 2);
    EXPECT_TRUE(AnimationClip_Get_Custom_PropLegacy(*clip)) << "any nonzero byte is true";
    AnimationClip_Set_Custom_PropLegacy(*clip, 0);
    EXPECT_FALSE(AnimationClip_Get_Custom_PropLegacy(*clip));
    EXPECT_FALSE(AnimationClip_Get_Custom_PropHumanMotion(*clip));
    m_Users.UnlinkBoth();
}

// ---------------------------------------------------------------------------------------------
// Under the managed runtime

ScriptingClassPtr NativesClass()
{
    return ScriptingFindClass("AnimationEventScripts.dll", "ZanthTests", "ClipNatives");
}

class ClipNativeScriptTest : public BehaviourTestSupport::BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        RegisterInternalCall("ZanthTests.ClipNatives::SetEvents", reinterpret_cast<const void*>(&AnimationClip_CUSTOM_SetEventsInternal));
        RegisterInternalCall("ZanthTests.ClipNatives::GetEvents", reinterpret_cast<const void*>(&AnimationClip_CUSTOM_GetEventsInternal));
        RegisterInternalCall("ZanthTests.ClipNatives::AddEvent", reinterpret_cast<const void*>(&AnimationClip_CUSTOM_AddEventInternal));
        RegisterInternalCall("ZanthTests.ClipNatives::SetCurve", reinterpret_cast<const void*>(&AnimationClip_CUSTOM_SetCurve));
        ASSERT_NE(nullptr, NativesClass());
        m_Clip = NewClip();
        m_Wrapper = GetManagedWrapper(m_Clip);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        while (!AnimationClipTestSupport::LiveClips().empty())
            AnimationClipTestSupport::DestroyClip(AnimationClipTestSupport::LiveClips().back());
        BehaviourTest::TearDown();
    }
    // What the script method answered, as text.
    std::string Call(const char* method, ScriptingObjectPtr argument, ScriptingObjectPtr second = nullptr, int count = 1)
    {
        ScriptingObjectPtr result = BehaviourTestSupport::CallManagedMethod(
            NativesClass(), nullptr, method, count,
            [&](ManagedArgumentList& arguments) {
                if (count > 0)
                    arguments.AddObject(argument);
                if (count > 1)
                    arguments.AddObject(second);
            },
            nullptr);
        return result != nullptr ? ScriptingStringToUtf8(result) : "<no result>";
    }
    std::string Names() const
    {
        std::string names;
        for (const AnimationEvent& event : m_Clip->GetEvents())
            names += std::string(event.functionName.c_str()) + " ";
        return names;
    }

    AnimationClip* m_Clip = nullptr;
    ScriptingObjectPtr m_Wrapper = nullptr;
};

TEST_F(ClipNativeScriptTest, EventsGoInSortedComeBackAsNewObjectsAndANullElementChangesNothing)
{
    GameObject* referenced = MakeGameObject("Referenced");
    EXPECT_EQ("early added+object middle late text", Call("SetAddAndGet", m_Wrapper, GetManagedWrapper(referenced), 2));
    EXPECT_EQ("early added middle late ", Names());
    EXPECT_EQ(referenced->GetInstanceID(), m_Clip->GetEvents()[1].objectReferenceParameter);

    EXPECT_EQ("NullReferenceException: Element 2 is null", Call("SetWithThirdNull", m_Wrapper));
    EXPECT_EQ("early added middle late ", Names()) << "the raise left the events as they were";
    EXPECT_EQ("NullReferenceException: ", Call("AddNull", m_Wrapper).substr(0, 24));
    EXPECT_EQ(4u, m_Clip->GetEvents().size());
    EXPECT_EQ("NullReferenceException: ", Call("GetOnNull", nullptr, nullptr, 0).substr(0, 24));

    EXPECT_EQ("0", Call("Clear", m_Wrapper)) << "a null array clears; the array back is empty, not null";
    EXPECT_TRUE(m_Clip->GetEvents().empty());
}

TEST_F(ClipNativeScriptTest, CurvesAreSetByManagedTypeWithTheTypeAndScriptChecked)
{
    m_Clip->SetLegacy(true);
    EXPECT_EQ("NullReferenceException: (null)", Call("CurveWithoutType", m_Wrapper));
    {
        LogCapture log;
        EXPECT_EQ("none", Call("CurveOfUnknownScript", m_Wrapper));
        EXPECT_EQ(1, log.Count(AnimationMessages::kScriptClassNotFound));
    }
    EXPECT_EQ("none", Call("CurveOnTransform", m_Wrapper));
    AnimationCurve read;
    ASSERT_TRUE(m_Clip->GetCurve("Child", 4, 0, "m_LocalPosition.y", read));
    ASSERT_EQ(2, read.GetKeyCount());
    EXPECT_EQ(3.0f, read.GetKey(1).value);
    EXPECT_EQ(2.0f, AnimationClip_Get_Custom_PropLength(*m_Clip));
}

TEST_F(ClipNativeScriptTest, AClipMadeForAScriptObjectIsBoundToIt)
{
    ScriptingClassPtr clipClass = ScriptingObjectGetClass(m_Wrapper);
    ScriptingObjectPtr made = ScriptingObjectNew(clipClass);
    AnimationClip_CUSTOM_Internal_CreateAnimationClip(made);
    Object* native = GetScriptingObjectNativePointer(made);
    ASSERT_NE(nullptr, native);
    ASSERT_TRUE(native->IsDerivedFrom(g_AnimationClipClassRecord));
    EXPECT_NE(0, native->GetInstanceID());
    EXPECT_EQ(made, GetManagedWrapper(native));
    EXPECT_EQ(60.0f, static_cast<AnimationClip*>(native)->GetSampleRate());
    AnimationClipTestSupport::LiveClips().push_back(static_cast<AnimationClip*>(native));
}
} // namespace
