// Sampling one clip onto an Animator's hierarchy: the clip poses the hierarchy through the
// Animator's second data set, the Animator's own bindings and controller state stay as they were,
// the refusals write nothing, the script's clip sampling reaches the Animator through the binding
// interface, and a human rig takes its neutral pose for a clip it cannot sample.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorBindingSet.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/Animator/SkinMatricesJob.h"
#include "Runtime/Animation/Animator/Testing/AnimatorRigSupport.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Animator/Testing/AnimatorUpdateEnvironment.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Human/HumanBones.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Director/DirectorPlayback.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace AnimatorClipSamplingTestsDetail
{
// What an update needs around it, and the Animator's binding interface published as the module
// publishes it.
class SamplingEnvironment
{
public:
    void Start()
    {
        m_Update.Start();
        m_PreviousInterface = GetAnimationBindingInterface();
        SetAnimationBindingInterface(&GetAnimatorBindingInterface());
    }
    void Stop()
    {
        SetAnimationBindingInterface(m_PreviousInterface);
        m_Update.Stop();
    }

private:
    AnimatorTestSupport::AnimatorUpdateEnvironment m_Update;
    AnimationBindingInterface* m_PreviousInterface = nullptr;
};

// What the Animator itself has built and reached, to compare before and after a sampling.
struct OwnState
{
    const AnimatorBindingSet* bindings;
    const AvatarEvalWorkspace* workspace;
    const AvatarEvalMemory* memory;
    const AnimatorControllerPlayable* controllerPlayable;
    std::vector<float> values;
    float stateTime;

    static OwnState Of(const Animator& animator)
    {
        OwnState state{animator.GetBindingSet(), animator.GetAvatarDataSet().m_Workspace,
                       animator.GetAvatarDataSet().m_Memory, animator.GetOwnedControllerPlayable(), {}, -1.0f};
        const ValueArray* values = state.workspace != nullptr ? state.workspace->m_Values : nullptr;
        for (uint32_t i = 0; values != nullptr && i < values->m_PositionCount; ++i)
        {
            const float4& position = values->m_PositionValues.Get()[i];
            state.values.insert(state.values.end(), {position.x, position.y, position.z});
        }
        AnimatorStateInfo info{};
        if (state.controllerPlayable != nullptr && state.controllerPlayable->GetAnimatorStateInfo(0, kCurrentAnimatorState, info))
            state.stateTime = info.m_NormalizedTime;
        return state;
    }
};

void ExpectSameOwnState(const OwnState& before, const OwnState& after)
{
    EXPECT_EQ(before.bindings, after.bindings);
    EXPECT_EQ(before.workspace, after.workspace);
    EXPECT_EQ(before.memory, after.memory);
    EXPECT_EQ(before.controllerPlayable, after.controllerPlayable);
    EXPECT_EQ(before.values, after.values) << "the Animator's own evaluated values";
    EXPECT_EQ(before.stateTime, after.stateTime) << "the controller's state time";
}

// The generic rig of the update tests: Rig > Cube, the controller rising the cube from y -1 to 1
// over 2 s at x -1.75.
class AnimatorClipSamplingTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        m_Environment.Start();
        ASSERT_NO_FATAL_FAILURE(AnimatorRigSupport::NewGenericRiseRig(m_Rig, m_Cube, m_Animator, m_Clip, m_Controller));
        // Another clip of the cube: along x at height 5, from x 0 to 4 over 2 s.
        m_Slide = AnimationClipTestSupport::NewClip();
        m_Slide->SetName("Slide");
        m_Slide->SetSampleRate(60.0f);
        const Vector3f slope(2.0f, 0.0f, 0.0f);
        Vector3Curve slide;
        slide.AddKey(Vector3Keyframe{0.0f, Vector3f(0.0f, 5.0f, 0.0f), slope, slope});
        slide.AddKey(Vector3Keyframe{2.0f, Vector3f(4.0f, 5.0f, 0.0f), slope, slope});
        m_Slide->AddPositionCurve(slide, "Cube");
        ASSERT_TRUE(BakeGenericRuntimeClip(*m_Slide, false));
        m_Rig->GetGameObject()->SetActive(true);
    }
    void TearDown() override
    {
        DestroyObjectWithRules(m_Rig->GetGameObject(), false);
        DestroyObjectNow(m_Controller);
        m_Environment.Stop();
        ClipTest::TearDown();
    }

    SamplingEnvironment m_Environment;
    Transform* m_Rig = nullptr;
    Transform* m_Cube = nullptr;
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimationClip* m_Slide = nullptr;
    AnimatorController* m_Controller = nullptr;
};

TEST_F(AnimatorClipSamplingTest, AClipPosesTheHierarchyAndLeavesTheAnimatorsOwnStateAsItWas)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    m_Animator->UpdateNow(0.5f);
    EXPECT_NEAR(-0.5f, m_Cube->GetLocalPosition().y, 1e-4f);
    const OwnState before = OwnState::Of(*m_Animator);
    ASSERT_NE(nullptr, before.bindings);
    ASSERT_FALSE(before.values.empty());

    ASSERT_TRUE(m_Animator->SampleClip(*m_Slide, 0.5f));
    EXPECT_NEAR(1.0f, m_Cube->GetLocalPosition().x, 1e-4f);
    EXPECT_NEAR(5.0f, m_Cube->GetLocalPosition().y, 1e-4f);
    ExpectSameOwnState(before, OwnState::Of(*m_Animator));
    EXPECT_NE(nullptr, m_Animator->GetSamplingBindingSet());
    EXPECT_NE(m_Animator->GetBindingSet(), m_Animator->GetSamplingBindingSet());
    EXPECT_NE(m_Animator->GetAvatarDataSet().m_Workspace, m_Animator->GetSamplingDataSet().m_Workspace);

    // A second sampling rebuilds the records; the clip's time is taken as given.
    ASSERT_TRUE(m_Animator->SampleClip(*m_Slide, 1.5f));
    EXPECT_NEAR(3.0f, m_Cube->GetLocalPosition().x, 1e-4f);

    // The Animator goes on from its own state: the controller's clip, a quarter further.
    m_Animator->UpdateNow(0.5f);
    EXPECT_NEAR(-1.75f, m_Cube->GetLocalPosition().x, 1e-4f);
    EXPECT_NEAR(0.0f, m_Cube->GetLocalPosition().y, 1e-4f);
}

TEST_F(AnimatorClipSamplingTest, RefusalsWriteNothing)
{
    AnimationClip* unbaked = AnimationClipTestSupport::NewClip();
    Vector3Curve curve;
    curve.AddKey(Vector3Keyframe{0.0f, Vector3f(7.0f, 7.0f, 7.0f), Vector3f(), Vector3f()});
    unbaked->AddPositionCurve(curve, "Cube");
    AnimationClip* legacy = AnimationClipTestSupport::NewClip();
    legacy->AddPositionCurve(curve, "Cube");
    ASSERT_TRUE(BakeGenericRuntimeClip(*legacy, false));
    legacy->SetLegacy(true);

    struct Case
    {
        const char* what;
        bool withController;
        AnimationClip* clip;
    };
    const Case cases[] = {
        {"an Animator without a controller", false, m_Slide},
        {"a legacy clip", true, legacy},
        {"a clip without a runtime clip on a rig that is not human", true, unbaked},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Animator->SetRuntimeAnimatorController(c.withController ? m_Controller : nullptr);
        m_Cube->SetLocalPosition(Vector3f(0.25f, 0.5f, 0.75f));
        EXPECT_FALSE(m_Animator->SampleClip(*c.clip, 0.5f));
        EXPECT_EQ(Vector3f(0.25f, 0.5f, 0.75f), m_Cube->GetLocalPosition());
    }
}

TEST_F(AnimatorClipSamplingTest, TheScriptsClipSamplingGoesThroughTheAnimatorWhenItCanPlayTheClip)
{
    // Without a controller the Animator declines and the clip's own curves pose the cube.
    SampleAnimation(*m_Rig->GetGameObject(), *m_Slide, 0.5f, 0);
    EXPECT_NEAR(1.0f, m_Cube->GetLocalPosition().x, 1e-4f);
    EXPECT_EQ(nullptr, m_Animator->GetSamplingBindingSet());

    m_Animator->SetRuntimeAnimatorController(m_Controller);
    SampleAnimation(*m_Rig->GetGameObject(), *m_Slide, 1.0f, 0);
    EXPECT_NEAR(2.0f, m_Cube->GetLocalPosition().x, 1e-4f);
    EXPECT_NE(nullptr, m_Animator->GetSamplingBindingSet()) << "sampled through the Animator";
}

// The T-pose rig with its human avatar, playing a clip of its hips.
class AnimatorHumanClipSamplingTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        m_Environment.Start();
        ASSERT_NO_FATAL_FAILURE(AnimatorRigSupport::NewHumanRiseRig(m_Rig, m_Avatar, m_Animator, m_Clip, m_Controller));
    }
    void TearDown() override
    {
        DestroyObjectWithRules(m_Rig->GetGameObject(), false);
        DestroyObjectNow(m_Controller);
        DestroyObjectNow(m_Avatar);
        m_Environment.Stop();
        ClipTest::TearDown();
    }

    SamplingEnvironment m_Environment;
    Transform* m_Rig = nullptr;
    Avatar* m_Avatar = nullptr;
    Animator* m_Animator = nullptr;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
};

TEST_F(AnimatorHumanClipSamplingTest, WithoutAControllerAHumanRigDeclinesAndKeepsItsPose)
{
    ASSERT_TRUE(m_Animator->IsAvatarValid());
    Transform* leg = m_Rig->FindDescendantByName("LeftUpperLeg");
    ASSERT_NE(nullptr, leg);
    const Quaternionf bent(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));
    leg->SetLocalRotation(bent);
    EXPECT_FALSE(m_Animator->SampleClip(*m_Clip, 0.5f));
    const Quaternionf after = leg->GetLocalRotation();
    EXPECT_FLOAT_EQ(bent.z, after.z);
    EXPECT_FLOAT_EQ(bent.w, after.w);
}

TEST_F(AnimatorHumanClipSamplingTest, AClipWithoutARuntimeClipWritesTheNeutralHumanPoseAndStillDeclines)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    AnimationClip* unbaked = AnimationClipTestSupport::NewClip();
    Vector3Curve curve;
    curve.AddKey(Vector3Keyframe{0.0f, Vector3f(0.0f, 3.0f, 0.0f), Vector3f(), Vector3f()});
    unbaked->AddPositionCurve(curve, "Hips");
    Transform* leg = m_Rig->FindDescendantByName("LeftUpperLeg");
    ASSERT_NE(nullptr, leg);

    // Two different starting poses of the leg end in the same neutral one.
    std::vector<Quaternionf> results;
    for (const Quaternionf& start : {Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)),
                                     Quaternionf(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f))})
    {
        leg->SetLocalRotation(start);
        EXPECT_FALSE(m_Animator->SampleClip(*unbaked, 0.5f));
        const Quaternionf written = leg->GetLocalRotation();
        EXPECT_GT(std::fabs(written.x - start.x) + std::fabs(written.z - start.z), 0.1f) << "the leg was posed";
        results.push_back(written);
    }
    EXPECT_NEAR(results[0].x, results[1].x, 1e-5f);
    EXPECT_NEAR(results[0].y, results[1].y, 1e-5f);
    EXPECT_NEAR(results[0].z, results[1].z, 1e-5f);
    EXPECT_NEAR(results[0].w, results[1].w, 1e-5f);
}

// The sampled pose is the one the Animator's own evaluation reaches at the same time.
TEST_F(AnimatorHumanClipSamplingTest, AHumanRigSamplesTheClipIntoItsSkeletonAsItsUpdateWouldPoseIt)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    ASSERT_TRUE(m_Animator->EnsureInitialized());
    m_Animator->UpdateNow(1.0f);
    // The legs are left out: the update's state puts the feet on their IK goals, a one-clip
    // sampling has no goals to reach.
    std::vector<Transform*> bones;
    for (const char* name : {"Hips", "Spine", "Chest", "Neck", "Head", "LeftUpperArm", "LeftHand"})
    {
        bones.push_back(m_Rig->FindDescendantByName(name));
        ASSERT_NE(nullptr, bones.back()) << name;
    }
    std::vector<Vector3f> positions;
    std::vector<Quaternionf> rotations;
    for (Transform* bone : bones)
    {
        positions.push_back(bone->GetPosition());
        rotations.push_back(bone->GetRotation());
    }
    for (Transform* bone : bones)
    {
        // Moved away, so that only a written pose brings it back.
        bone->SetLocalPosition(bone->GetLocalPosition() + Vector3f(0.5f, 0.5f, 0.5f));
        bone->SetLocalRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    }
    const OwnState before = OwnState::Of(*m_Animator);
    EXPECT_TRUE(m_Animator->SampleClip(*m_Clip, 1.0f));
    EXPECT_NE(nullptr, m_Animator->GetSamplingDataSet().m_Skeleton);
    for (size_t i = 0; i < bones.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Vector3f position = bones[i]->GetPosition();
        const Quaternionf rotation = bones[i]->GetRotation();
        EXPECT_NEAR(positions[i].x, position.x, 1e-4f);
        EXPECT_NEAR(positions[i].y, position.y, 1e-4f);
        EXPECT_NEAR(positions[i].z, position.z, 1e-4f);
        // One rotation, whichever hemisphere it is written in.
        const float dot = rotations[i].x * rotation.x + rotations[i].y * rotation.y + rotations[i].z * rotation.z +
                          rotations[i].w * rotation.w;
        EXPECT_NEAR(1.0f, std::fabs(dot), 1e-4f);
    }
    ExpectSameOwnState(before, OwnState::Of(*m_Animator));
}
} // namespace AnimatorClipSamplingTestsDetail
