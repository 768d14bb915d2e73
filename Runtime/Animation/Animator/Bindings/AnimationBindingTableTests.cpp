// The clip, legacy animation and state table on the real managed runtime through the area's
// generated entries: a clip's events through its public members (a null element or a null event
// raising with the events as they were), one managed object per state, queued clones by name, and
// the null clips the component's clip members refuse before looking at the component.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Testing/LegacyAnimationTestSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class AnimationTableScriptTest : public LegacyAnimationTestSupport::LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        AnimatorScriptTestSupport::StartAnimationScripting();
        m_Root = MakeNode("Root");
        MakeNode("Arm", m_Root);
        m_Animation = AddAnimation(*m_Root);
        ASSERT_NE(nullptr, m_Animation);
    }
    std::string Call(const char* method, ScriptingObjectPtr first, const char* text = nullptr)
    {
        return AnimatorScriptTestSupport::CallScript("LegacyAnimationNatives", method, text != nullptr ? 2 : 1,
                                                     [&](ManagedArgumentList& list) {
                                                         list.AddObject(first);
                                                         if (text != nullptr)
                                                             list.AddString(text);
                                                     });
    }
    ScriptingObjectPtr Wrapped() { return GetManagedWrapper(m_Animation); }

    Transform* m_Root = nullptr;
    Animation* m_Animation = nullptr;
};

TEST_F(AnimationTableScriptTest, ClipEventsRefuseANullElementOrEventAndKeepWhatTheyHad)
{
    AnimationClip* clip = LegacyClip("Walk");
    // An added event goes before the events of its own time.
    EXPECT_EQ("early added late |"
              "System.NullReferenceException: Element 2 is null|"
              "early added late |"
              "System.NullReferenceException: |"
              "early added late ",
              Call("EventsThroughTheClip", GetManagedWrapper(clip)));
    ASSERT_EQ(3u, clip->GetEvents().size());
    EXPECT_STREQ("late", clip->GetEvents()[2].functionName.c_str());
}

TEST_F(AnimationTableScriptTest, AStateIsOneManagedObjectAndQueuedPlaysMakeNamedClones)
{
    GiveClips(*m_Animation, {MoveClip("Walk", "Arm", 0.0f, 1.0f, 2.0f)});
    EXPECT_EQ("same Walk", Call("OneStateObject", Wrapped(), "Walk"));
    EXPECT_EQ("null", Call("OneStateObject", Wrapped(), "Run"));
    EXPECT_EQ("0.25 2 3 0.5 Additive 2 clip", Call("StateMembers", Wrapped(), "Walk"));
    EXPECT_EQ("Walk - Queued Clone|Walk - Queued Clone|distinct|3", Call("QueuedClones", Wrapped(), "Walk"));
    EXPECT_EQ(3u, m_Animation->GetStateCount());
}

// A clip by the name of its state: each of two clips by its own, none for a name without a state,
// and the clip the walk was added again as by its new name.
TEST_F(AnimationTableScriptTest, AClipIsFoundByTheNameOfItsState)
{
    AnimationClip* walk = MoveClip("Walk", "Arm", 0.0f, 1.0f);
    AnimationClip* run = MoveClip("Run", "Arm", 0.0f, 2.0f);
    GiveClips(*m_Animation, {walk, run});
    auto clipOf = [&](const char* name) {
        return GetScriptingObjectNativePointer(AnimatorScriptTestSupport::CallScriptObject(
            "LegacyAnimationNatives", "ClipByName", 2, [&](ManagedArgumentList& list) {
                list.AddObject(Wrapped());
                list.AddString(name);
            }));
    };
    EXPECT_EQ(walk, clipOf("Walk"));
    EXPECT_EQ(run, clipOf("Run"));
    EXPECT_EQ(nullptr, clipOf("Jump"));
    // Added under another name, the walk is a copy of its own: the component's third clip.
    EXPECT_EQ("added", Call("StrollAgain", Wrapped()));
    ASSERT_EQ(3u, m_Animation->GetClipCount());
    Object* stroll = Object::FindByInstanceID(m_Animation->GetClips()[2]);
    ASSERT_NE(nullptr, stroll);
    EXPECT_STREQ("Stroll", stroll->GetName());
    EXPECT_EQ(stroll, clipOf("Stroll"));
}

TEST_F(AnimationTableScriptTest, TheClipMembersRefuseANullClip)
{
    GiveClips(*m_Animation, {MoveClip("Walk", "Arm", 0.0f, 1.0f)});
    EXPECT_EQ("System.NullReferenceException: |System.NullReferenceException: ", Call("NullClipRefusals", Wrapped()));
    EXPECT_EQ(1u, m_Animation->GetClipCount());
}
} // namespace
