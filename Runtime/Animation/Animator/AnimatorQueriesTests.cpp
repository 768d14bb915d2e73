// The Animator's script queries: the neutral answers without an avatar or a driving playable, the
// avatar's answers, forwarding to the controller playable a playback drives it with, the speed's
// refusal of negative and NaN values, the clips in use, and the statistics text.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorControllerParameter.h"
#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Animator/Testing/AnimatorQueryProbes.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/Testing/ControllerFixtures.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Director/DirectorScheduler.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <limits>

namespace AnimatorQueriesTestsDetail
{
const bool g_AnimatorClassesForQueryTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAnimatorClass);
constexpr uint32_t kSpeed = 100, kCount = 101, kFlag = 102;

class AnimatorQueriesTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        (void)g_AnimatorClassesForQueryTests;
        ClipTest::SetUp();
        CreatePlayableGraphData();
        InstallAnimatorPlayableHooks();
        DestroyDirectorScheduler();
        CreateDirectorScheduler();
        m_Animator = static_cast<Animator*>(Object::CreateByFactory(&g_AnimatorClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Animator);
    }
    void TearDown() override
    {
        m_Animator->Stop();
        DestroyObjectNow(m_Animator);
        if (m_Playable != nullptr)
        {
            m_Playable->SetAnimatorController(nullptr);
            DestroyPlayable(m_Playable);
        }
        RunPlayableDeletionPass();
        if (m_Controller != nullptr)
            DestroyObjectNow(m_Controller);
        if (m_Avatar != nullptr)
            DestroyObjectNow(m_Avatar);
        DestroyDirectorScheduler();
        DestroyPlayableGraphData();
        SetAnimationPlayableHooks(nullptr);
        ClipTest::TearDown();
    }
    // One layer over one state machine of one state, with a float (default 2.5), an int and a
    // bool parameter; the clip list as given.
    AnimatorController* NewController(std::initializer_list<int32_t> clips)
    {
        ValueArrayConstant* values = m_Build.Values({{kSpeed, kFloatType}, {kCount, kIntType}, {kFlag, kBoolType}});
        ValueArray* defaults = m_Build.Defaults(*values);
        defaults->m_FloatValues[0] = 2.5f;
        StateConstantDescription idle;
        idle.nameID = idle.pathID = idle.fullPathID = 10;
        idle.loop = true;
        StateMachineConstant* machine = m_Build.StateMachine({m_Build.State({}, {m_Build.SingleClipTree(0)}, idle)}, 0, {}, {}, 1);
        m_Controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Controller->SetControllerConstant(m_Build.Controller({m_Build.Layer(0, 0, 1.0f)}, {machine}, values, defaults), 4096);
        for (int32_t clip : clips)
            m_Controller->GetAnimationClips().push_back(clip);
        m_Controller->BuildRuntimeData();
        return m_Controller;
    }
    void PlayController()
    {
        m_Playable = CreateAnimatorControllerPlayable(m_Controller);
        m_Playable->SetPlayState(kPlayStatePlaying);
        const PlayableRef handle = m_Playable->GetRef();
        m_Animator->Play(handle.node, handle.version, nullptr);
    }

    Animator* m_Animator = nullptr;
    AnimatorController* m_Controller = nullptr;
    AnimatorControllerPlayable* m_Playable = nullptr;
    Avatar* m_Avatar = nullptr;
    RecordingRuntimeAllocator m_BuildAllocator;
    ControllerConstantBuilder m_Build{m_BuildAllocator};
};

TEST_F(AnimatorQueriesTest, WithoutAvatarOrDrivingPlayableEveryQueryGivesItsNeutralAnswer)
{
    // A controller alone does not drive the Animator: only a played tree does.
    NewController({});
    m_Animator->m_Controller = m_Controller->GetInstanceID();
    EXPECT_FALSE(m_Animator->IsOptimizable());
    EXPECT_FALSE(m_Animator->IsHuman());
    EXPECT_FALSE(m_Animator->HasRootMotion());
    EXPECT_EQ(1.0f, m_Animator->GetHumanScale());
    EXPECT_EQ(0.0f, m_Animator->GetLeftFeetBottomHeight());
    EXPECT_EQ(0.0f, m_Animator->GetRightFeetBottomHeight());
    EXPECT_FALSE(m_Animator->IsRootPositionOrRotationControlledByCurves());
    EXPECT_EQ(nullptr, m_Animator->GetDrivingPlayable());
    EXPECT_EQ(0, m_Animator->GetLayerCount());
    EXPECT_EQ("", m_Animator->GetLayerName(0));
    EXPECT_EQ(-1, m_Animator->GetLayerIndex("Base"));
    EXPECT_EQ(-1.0f, m_Animator->GetLayerWeight(0));
    EXPECT_FALSE(m_Animator->IsInTransition(0));
    EXPECT_FALSE(m_Animator->HasState(0, 10));
    EXPECT_TRUE(m_Animator->GetParameters().empty());
    EXPECT_EQ(kParameterNoControllerPlayable, m_Animator->SetFloat(kSpeed, 1.0f));
    EXPECT_EQ(kParameterNoControllerPlayable, m_Animator->SetTrigger(kFlag));
    float value = 7.0f;
    EXPECT_EQ(kParameterNoControllerPlayable, m_Animator->GetFloat(kSpeed, value));
    EXPECT_EQ(0.0f, value) << "the out value is cleared first";
    EXPECT_EQ("Not initialized", m_Animator->GetStats());
}

TEST_F(AnimatorQueriesTest, AGenericAvatarIsOptimizableButNotHumanAndKeepsScaleOne)
{
    m_Avatar = static_cast<Avatar*>(Object::CreateByFactory(&g_AvatarClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    AnimatorTestSupport::BuildThreeBoneAvatar(*m_Avatar, float4{0.0f, 0.0f, 0.0f, 1.0f});
    m_Animator->SetAvatar(m_Avatar);
    EXPECT_TRUE(m_Animator->IsOptimizable());
    EXPECT_FALSE(m_Animator->IsHuman());
    EXPECT_EQ(1.0f, m_Animator->GetHumanScale());
    EXPECT_EQ(0.0f, m_Animator->GetLeftFeetBottomHeight());
}

TEST_F(AnimatorQueriesTest, AControllerPlayableDrivingTheAnimatorAnswersAndTakesEveryForwardedCall)
{
    NewController({});
    PlayController();
    ASSERT_EQ(m_Playable, m_Animator->GetDrivingPlayable());
    ASSERT_EQ(1u, m_Animator->GetControllerPlayables().size());
    EXPECT_EQ(1, m_Animator->GetLayerCount());
    EXPECT_EQ(1.0f, m_Animator->GetLayerWeight(0));
    EXPECT_TRUE(m_Animator->HasState(0, 10));
    EXPECT_FALSE(m_Animator->HasState(0, 11));

    float speed = 0.0f;
    EXPECT_EQ(kParameterSucceeded, m_Animator->GetFloat(kSpeed, speed));
    EXPECT_EQ(2.5f, speed);
    EXPECT_EQ(kParameterSucceeded, m_Animator->SetFloat(kSpeed, 4.0f));
    EXPECT_EQ(kParameterSucceeded, m_Playable->GetFloat(kSpeed, speed));
    EXPECT_EQ(4.0f, speed);
    EXPECT_EQ(kParameterSucceeded, m_Animator->SetBool(kFlag, true));
    bool flag = false;
    EXPECT_EQ(kParameterSucceeded, m_Animator->GetBool(kFlag, flag));
    EXPECT_TRUE(flag);
    int32_t count = 9;
    EXPECT_EQ(kParameterTypeMismatch, m_Animator->GetInteger(kSpeed, count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(kParameterDoesNotExist, m_Animator->SetInteger(5, 1));
    EXPECT_EQ(3u, m_Animator->GetParameters().size());

    // Damping moves from the current 4 toward 6 by dt / (dt + damp time) = 1/2; no delta time keeps
    // the current value, and no damping time sets the target as it is.
    EXPECT_EQ(kParameterSucceeded, m_Animator->SetFloatDamp(kSpeed, 6.0f, 1.0f, 1.0f));
    EXPECT_EQ(kParameterSucceeded, m_Animator->GetFloat(kSpeed, speed));
    EXPECT_EQ(5.0f, speed);
    EXPECT_EQ(kParameterSucceeded, m_Animator->SetFloatDamp(kSpeed, 6.0f, 1.0f, 0.0f));
    EXPECT_EQ(kParameterSucceeded, m_Animator->GetFloat(kSpeed, speed));
    EXPECT_EQ(5.0f, speed);
    EXPECT_EQ(kParameterSucceeded, m_Animator->SetFloatDamp(kSpeed, 6.0f, 0.0f, 1.0f));
    EXPECT_EQ(kParameterSucceeded, m_Animator->GetFloat(kSpeed, speed));
    EXPECT_EQ(6.0f, speed);

    EXPECT_EQ(m_Playable, FindControllerPlayable(*m_Animator, m_Controller));
    EXPECT_EQ(nullptr, FindControllerPlayable(*m_Animator, nullptr));
    AnimatorStateInfo info = {};
    info.m_NameID = 77;
    EXPECT_EQ(m_Playable->GetAnimatorStateInfo(0, kCurrentAnimatorState, info),
              m_Animator->GetAnimatorStateInfo(0, kCurrentAnimatorState, info));
    EXPECT_EQ(m_Playable->GetAnimatorClipInfoCount(0, true), m_Animator->GetAnimatorClipInfoCount(0, true));

    // A driving playable that is gone leaves the Animator as if nothing drove it.
    m_Animator->Stop();
    m_Playable->SetAnimatorController(nullptr);
    DestroyPlayable(m_Playable);
    m_Playable = nullptr;
    RunPlayableDeletionPass();
    EXPECT_EQ(nullptr, m_Animator->GetDrivingPlayable());
    EXPECT_TRUE(m_Animator->GetControllerPlayables().empty());
    EXPECT_EQ(0, m_Animator->GetLayerCount());
    EXPECT_EQ(nullptr, FindControllerPlayable(*m_Animator, m_Controller));
    AnimatorStateInfo untouched = {};
    untouched.m_NameID = 77;
    EXPECT_FALSE(m_Animator->GetAnimatorStateInfo(0, kCurrentAnimatorState, untouched));
    EXPECT_EQ(77u, untouched.m_NameID);
    EXPECT_EQ(kParameterNoControllerPlayable, m_Animator->SetFloatDamp(kSpeed, 1.0f, 1.0f, 1.0f));
}

TEST_F(AnimatorQueriesTest, ANewUpdateModeMovesAnAddedAnimatorsPlaybackToItsStagesAtOnce)
{
    Transform* node = AnimatorTestSupport::NewNode("Animated");
    std::string error;
    Animator* added = static_cast<Animator*>(AddComponent(*node->GetGameObject(), 95, nullptr, &error));
    ASSERT_NE(nullptr, added) << error;
    node->GetGameObject()->SetActive(true);
    ASSERT_TRUE(added->IsAddedToManager());
    NewController({});
    m_Playable = CreateAnimatorControllerPlayable(m_Controller);
    Playable* root = m_Playable;
    const PlayableRef handle = root->GetRef();
    added->Play(handle.node, handle.version, nullptr);
    ASSERT_NE(nullptr, added->GetPlayback());
    EXPECT_EQ(kAnimatorFrameUpdateStage, added->GetPlayback()->updateStage);

    added->SetUpdateMode(kAnimatorUpdateAnimatePhysics);
    ASSERT_NE(nullptr, added->GetPlayback());
    EXPECT_EQ(kAnimatorFixedUpdateStage, added->GetPlayback()->updateStage);
    EXPECT_EQ(root, added->GetDrivingPlayable());
    added->SetUpdateMode(kAnimatorUpdateUnscaledTime);
    EXPECT_EQ(kDirectorTimeUpdateUnscaled, added->GetPlayback()->timeUpdateMode);
    EXPECT_EQ(kAnimatorFrameUpdateStage, added->GetPlayback()->updateStage);

    // An Animator that is not added stores the mode and leaves its playback where it runs.
    node->GetGameObject()->SetActive(false);
    added->Play(handle.node, handle.version, nullptr);
    added->SetUpdateMode(kAnimatorUpdateAnimatePhysics);
    EXPECT_EQ(kAnimatorUpdateAnimatePhysics, added->m_UpdateMode);
    EXPECT_EQ(kDirectorTimeUpdateUnscaled, added->GetPlayback()->timeUpdateMode);
    added->Stop();
    // With its components: the Animator and the transform go with it.
    DestroyObjectWithRules(node->GetGameObject(), false);
}

TEST_F(AnimatorQueriesTest, SpeedStoresZeroForNegativeAndNaNValues)
{
    const struct
    {
        float given;
        float stored;
    } cases[] = {
        {2.0f, 2.0f},
        {0.0f, 0.0f},
        {-1.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases)
    {
        m_Animator->SetSpeed(1.0f);
        m_Animator->SetSpeed(c.given);
        EXPECT_EQ(c.stored, m_Animator->GetSpeed()) << c.given;
    }
}

TEST_F(AnimatorQueriesTest, ClipsInUseComeFromTheDrivingTreeElseTheControllerWithNullForLostIds)
{
    AnimationClip* a = AnimationClipTestSupport::NewClip();
    AnimationClip* b = AnimationClipTestSupport::NewClip();
    NewController({a->GetInstanceID(), 987654, b->GetInstanceID()});
    EXPECT_TRUE(m_Animator->GetAnimationClips().empty()) << "no controller yet";
    m_Animator->m_Controller = m_Controller->GetInstanceID();
    dynamic_array<AnimationClip*> clips = m_Animator->GetAnimationClips();
    ASSERT_EQ(3u, clips.size());
    EXPECT_EQ(a, clips[0]);
    EXPECT_EQ(nullptr, clips[1]);
    EXPECT_EQ(b, clips[2]);

    PlayController();
    clips = m_Animator->GetAnimationClips();
    ASSERT_EQ(3u, clips.size()) << "the controller playable answers with its controller's clips";
    EXPECT_EQ(b, clips[2]);
}

TEST(AnimatorStats, TheTextPrintsEachCounterAndTheShareOfTheTotalToOneDecimal)
{
    AnimationClipStats sum = {};
    sum.positionCurves = 1;
    sum.rotationCurves = 2;
    sum.eulerCurves = 3;
    sum.scaleCurves = 4;
    sum.muscleCurves = 5;
    sum.genericCurves = 6;
    sum.pptrCurves = 7;
    sum.totalCurves = 3;
    sum.constantCurves = 1;
    sum.denseCurves = 2;
    sum.streamedCurves = 0;
    EXPECT_EQ("Clip Count: 4\n"
              "Curves Pos: 1 Quat: 2 Euler: 3 Scale: 4 Muscles: 5 Generic: 6 PPtr: 7\n"
              "Curves Count: 3 Constant: 1 (33.3%) Dense: 2 (66.7%) Stream: 0 (0.0%)\n",
              FormatAnimatorStats(4, sum));
}

// The share is taken before it is scaled, in single precision: 29 of 2000 is 1.4499999, so "1.4",
// and 1971 of 2000 "98.5" (scaling first gives 1.45 and 98.55, "1.5" and "98.6"); no curves print
// 0.0 three times.
TEST(AnimatorStats, SharesAreCountOverTotalTimesAHundredAndZeroWithoutCurves)
{
    AnimationClipStats sum = {};
    sum.totalCurves = 2000;
    sum.constantCurves = 29;
    sum.denseCurves = 1971;
    EXPECT_EQ("Clip Count: 1\n"
              "Curves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
              "Curves Count: 2000 Constant: 29 (1.4%) Dense: 1971 (98.5%) Stream: 0 (0.0%)\n",
              FormatAnimatorStats(1, sum));
    EXPECT_EQ("Clip Count: 0\n"
              "Curves Pos: 0 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
              "Curves Count: 0 Constant: 0 (0.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n",
              FormatAnimatorStats(0, AnimationClipStats{}));
}
} // namespace AnimatorQueriesTestsDetail
