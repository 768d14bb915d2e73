#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"

#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimationPoseOffsetPlayables.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Director/DirectorPlayback.h"

#include <gtest/gtest.h>

namespace
{
using AnimationClipTestSupport::InstallMuscleClip;
using AnimationClipTestSupport::NewClip;

// A state mixer as the controller builds it: a clip, a pose and, where a script spliced one in, a
// playable of another kind.
class AnimatorPlayableHooksTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
        m_Mixer = NewPlayable<AnimationMixerPlayable>();
        m_Clip = NewPlayable<AnimationClipPlayable>();
        m_Pose = NewPlayable<AnimationPosePlayable>();
        m_Script = NewPlayable<Playable>(int32_t(kPlayableKindGeneric));
        for (Playable* input : {static_cast<Playable*>(m_Clip), static_cast<Playable*>(m_Pose), m_Script})
            AnimationPlayableConnect(input, m_Mixer, 0, -1);
    }
    void TearDown() override
    {
        for (Playable* playable : {static_cast<Playable*>(m_Mixer), static_cast<Playable*>(m_Clip),
                                   static_cast<Playable*>(m_Pose), m_Script})
            DestroyPlayable(playable);
        RunPlayableDeletionPass();
        DestroyPlayableGraphData();
        SetAnimationPlayableHooks(nullptr);
        ClipTest::TearDown();
    }
    const AnimationPlayableHooks& Hooks() const { return GetAnimationPlayableHooks(); }

    AnimationMixerPlayable* m_Mixer = nullptr;
    AnimationClipPlayable* m_Clip = nullptr;
    AnimationPosePlayable* m_Pose = nullptr;
    Playable* m_Script = nullptr;
};

TEST_F(AnimatorPlayableHooksTest, InputsAndWeightsAreTheGraphsAndOnlyAnimationInputsAreHandedOut)
{
    EXPECT_EQ(Hooks().PlayableGetInput(m_Mixer, 0), m_Clip);
    EXPECT_EQ(Hooks().PlayableGetInput(m_Mixer, 1), m_Pose);
    EXPECT_EQ(Hooks().PlayableGetInput(m_Mixer, 2), nullptr);
    EXPECT_EQ(Hooks().PlayableGetInput(m_Mixer, 3), nullptr);
    EXPECT_EQ(Hooks().PlayableGetInput(m_Mixer, -1), nullptr);

    Hooks().PlayableSetInputWeight(m_Mixer, 1, 0.25f);
    Hooks().PlayableSetInputWeight(m_Mixer, 1, -1.0f);
    Hooks().PlayableSetInputWeight(m_Mixer, 7, 0.5f);
    EXPECT_FLOAT_EQ(PlayableGetInputWeight(m_Mixer, 1), 0.25f);
    EXPECT_FLOAT_EQ(Hooks().PlayableGetInputWeight(m_Mixer, 1), 0.25f);
    EXPECT_FLOAT_EQ(Hooks().PlayableGetInputWeight(m_Mixer, 7), -1.0f);

    Hooks().AnimationPlayableDisconnectInput(m_Mixer, 0);
    EXPECT_EQ(Hooks().PlayableGetInput(m_Mixer, 0), nullptr);
    Hooks().AnimationPlayableConnect(m_Clip, m_Mixer, 0, 0);
    EXPECT_EQ(Hooks().PlayableGetInput(m_Mixer, 0), m_Clip);
    EXPECT_FALSE(m_Mixer->GetTopologyChanged());
}

TEST_F(AnimatorPlayableHooksTest, ClipsAndCapturesReachOnlyThePlayablesThatHaveThem)
{
    AnimationClip* clip = NewClip();
    InstallMuscleClip(*clip, 0.25f, 1.5f, true);

    Hooks().AnimationClipPlayableSetClip(m_Clip, clip);
    Hooks().AnimationClipPlayableSetClip(m_Pose, clip);
    EXPECT_EQ(m_Clip->GetAnimationClip(), clip);
    EXPECT_EQ(Hooks().AnimationClipPlayableGetClip(m_Clip), clip);
    EXPECT_EQ(Hooks().AnimationClipPlayableGetClip(m_Pose), nullptr);
    EXPECT_EQ(Hooks().AnimationClipPlayableGetClip(m_Mixer), nullptr);
    Hooks().AnimationClipPlayableSetClip(m_Clip, nullptr);
    EXPECT_EQ(m_Clip->GetAnimationClip(), nullptr);

    Hooks().AnimationPlayableSetCapture(m_Clip);
    EXPECT_FALSE(m_Pose->IsCaptureRequested());
    Hooks().AnimationPlayableSetCapture(m_Pose);
    EXPECT_TRUE(m_Pose->IsCaptureRequested());
}

// The state machines ask a state's clip playable for its clip and read its length through the
// hooks: a clip destroyed since it was set is no clip and lasts 0.
TEST_F(AnimatorPlayableHooksTest, AStatesClipDestroyedSinceItWasSetIsNoClipOfLengthZero)
{
    AnimationClip* clip = NewClip();
    InstallMuscleClip(*clip, 0.25f, 1.5f, true);
    Hooks().AnimationClipPlayableSetClip(m_Clip, clip);
    ASSERT_FLOAT_EQ(Hooks().GetMotionLength(Hooks().AnimationClipPlayableGetClip(m_Clip)), 1.25f);
    AnimationClipTestSupport::DestroyClip(clip);
    Object* asked = Hooks().AnimationClipPlayableGetClip(m_Clip);
    EXPECT_FALSE(Hooks().IsAnimationClip(asked));
    EXPECT_EQ(Hooks().GetMotionLength(asked), 0.0f);
    EXPECT_EQ(asked, nullptr);
}

TEST_F(AnimatorPlayableHooksTest, ClipsAreKnownByTheirMuscleClipLengthAndInstanceID)
{
    AnimationClip* built = NewClip();
    InstallMuscleClip(*built, 0.25f, 1.5f, true);
    AnimationClip* empty = NewClip();

    EXPECT_TRUE(Hooks().IsAnimationClip(built));
    EXPECT_FALSE(Hooks().IsAnimationClip(nullptr));
    EXPECT_NE(Hooks().GetMuscleClipIfValid(built), nullptr);
    EXPECT_EQ(Hooks().GetMuscleClipIfValid(empty), nullptr);
    EXPECT_FLOAT_EQ(Hooks().GetMotionLength(built), 1.25f);
    EXPECT_FLOAT_EQ(Hooks().GetMotionLength(empty), 0.0f);

    EXPECT_EQ(Hooks().GetInstanceID(built), built->GetInstanceID());
    EXPECT_EQ(Hooks().GetInstanceID(nullptr), 0);
    // Controllers name their clips by the ids of their files, from 1; ids below 1 name nothing.
    for (const int32_t fileClipID : {424242, 1})
    {
        Object* fileClip = Object::CreateByFactory(&g_AnimationClipClassRecord, fileClipID, kMemBaseObject, kCreateAndRegister);
        ASSERT_NE(fileClip, nullptr);
        EXPECT_EQ(Hooks().InstanceIDToObject(fileClipID), fileClip) << fileClipID;
        DestroyObjectNow(fileClip);
        EXPECT_EQ(Hooks().InstanceIDToObject(fileClipID), nullptr) << fileClipID;
    }
    EXPECT_EQ(Hooks().InstanceIDToObject(0), nullptr);
    EXPECT_EQ(Hooks().InstanceIDToObject(-2), nullptr);
}
} // namespace
