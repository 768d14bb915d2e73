// The legacy Animation component: layer weights, blending (normalised weights, rotation sign
// alignment, the all-states path past 32 active states, additive states), playback commands with
// their messages, the play queue and its timing, clip management, the update lists driven by the
// player-loop hooks (fixed steps, culling with the catch-up on visibility), the network state
// access, the stored culling type and clip sampling onto a game object.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationMessages.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/Testing/LegacyAnimationTestSupport.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Tools/Testing/FrameStepper/FrameStepper.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using LegacyAnimationTestSupport::LegacyAnimationTest;
using LegacyAnimationTestSupport::QuaternionCurveWithKeys;
using LegacyAnimationTestSupport::Vector3CurveWithKeys;

// ComputeLayerWeights over states of the given layers and weights.
std::vector<float> LayerWeightsOf(const std::vector<int32_t>& layers, const std::vector<float>& weights,
                                  const std::vector<bool>& contributes)
{
    std::vector<std::unique_ptr<AnimationState>> owned;
    std::vector<AnimationState*> states;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        owned.push_back(std::make_unique<AnimationState>());
        owned.back()->SetLayer(layers[i]);
        owned.back()->SetWeight(weights[i]);
        states.push_back(owned.back().get());
    }
    std::unique_ptr<bool[]> flags(new bool[contributes.size()]);
    for (size_t i = 0; i < contributes.size(); ++i)
        flags[i] = contributes[i];
    std::vector<float> out(states.size(), -1.0f);
    ComputeLayerWeights(states.data(), flags.get(), static_cast<int>(states.size()), out.data());
    return out;
}

TEST(LegacyLayerWeights, HigherLayersTakeWeightFirstAndTheResultIsNormalised)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> layers;
        std::vector<float> weights;
        std::vector<bool> contributes;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"one state alone takes everything", {0}, {0.3f}, {true}, {1.0f}},
        {"a higher layer leaves the rest", {1, 0}, {0.25f, 1.0f}, {true, true}, {0.25f, 0.75f}},
        {"a full higher layer leaves nothing", {1, 0}, {1.0f, 1.0f}, {true, true}, {1.0f, 0.0f}},
        {"a higher layer above 1 leaves nothing either", {1, 1, 0}, {0.8f, 0.8f, 1.0f}, {true, true, true}, {0.5f, 0.5f, 0.0f}},
        {"one layer above 1 is scaled to 1", {0, 0}, {0.8f, 0.8f}, {true, true}, {0.5f, 0.5f}},
        {"a state that does not contribute gets 0", {0, 0}, {0.8f, 0.4f}, {true, false}, {1.0f, 0.0f}},
        // Z follows Y's layer, so Z stays in X's group although Y gives nothing: X and Z share.
        {"the state before decides the group", {1, 0, 0}, {1.0f, 1.0f, 1.0f}, {true, false, true}, {0.5f, 0.0f, 0.5f}},
        {"nothing contributes", {0, 0}, {0.5f, 0.5f}, {false, false}, {0.0f, 0.0f}},
        // 0.5 to layer 2, half of the 0.5 left to layer 1, the last 0.25 shared on layer 0.
        {"three layers each take half of what is left", {2, 1, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {true, true, true, true},
         {0.5f, 0.25f, 0.125f, 0.125f}},
    };
    for (const Case& c : cases)
    {
        const std::vector<float> weights = LayerWeightsOf(c.layers, c.weights, c.contributes);
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(c.expected[i], weights[i], 1e-6f) << c.what << ", state " << i;
    }
}

// The 32 states an active blend holds at most, and one more: the same rule either side. Two layers
// of full weight each: the upper one (the first half) takes everything, shared equally.
TEST(LegacyLayerWeights, ThirtyTwoStatesAndThirtyThreeFollowTheSameRule)
{
    for (size_t count : {32u, 33u})
    {
        const size_t upper = count / 2;
        std::vector<int32_t> layers(count, 0);
        std::fill(layers.begin(), layers.begin() + static_cast<std::ptrdiff_t>(upper), 1);
        const std::vector<float> weights = LayerWeightsOf(layers, std::vector<float>(count, 1.0f), std::vector<bool>(count, true));
        for (size_t i = 0; i < count; ++i)
            EXPECT_NEAR(i < upper ? 1.0f / static_cast<float>(upper) : 0.0f, weights[i], 1e-6f) << count << " states, state " << i;
    }
}

class AnimationComponentTest : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        m_Root = MakeNode("Root");
        m_Arm = MakeNode("Arm", m_Root);
        m_Animation = AddAnimation(*m_Root);
        ASSERT_NE(nullptr, m_Animation);
    }
    AnimationState& State(const char* name)
    {
        AnimationState* state = m_Animation->FindStateByName(name);
        EXPECT_NE(nullptr, state) << name;
        return *state;
    }
    // Enables the state at a time and weight, as a script would before Sample.
    void Pose(const char* name, float time, float weight, int32_t layer = 0)
    {
        AnimationState& state = State(name);
        state.SetEnabled(true);
        state.SetTime(time);
        state.SetWeight(weight);
        state.SetLayer(layer);
    }

    void DestroyTheArmBetweenFrames(bool targetIsAChild);

    Transform* m_Root = nullptr;
    Transform* m_Arm = nullptr;
    Animation* m_Animation = nullptr;
};

TEST_F(AnimationComponentTest, BlendedWeightsAreNormalisedPerCurve)
{
    AnimationClip* walk = MoveClip("Walk", "Arm", 0.0f, 1.0f);
    AnimationClip* run = MoveClip("Run", "Arm", 0.0f, 3.0f);
    GiveClips(*m_Animation, {walk, run});

    Pose("Walk", 1.0f, 0.3f);
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(1.0f, m_Arm->GetLocalPosition().x);

    Pose("Run", 1.0f, 0.3f);
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(2.0f, m_Arm->GetLocalPosition().x);

    // Run on the higher layer with 0.25 leaves 0.75 to Walk.
    Pose("Run", 1.0f, 0.25f, 1);
    Pose("Walk", 1.0f, 1.0f, 0);
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(0.25f * 3.0f + 0.75f * 1.0f, m_Arm->GetLocalPosition().x);
    // The sort put the higher layer first.
    EXPECT_EQ(&State("Run"), m_Animation->GetStates()[0]);
    EXPECT_EQ(kLegacyPositionChanged, m_Animation->GetTransformChangeMask());
}

TEST_F(AnimationComponentTest, OppositeQuaternionsBlendToTheSameRotation)
{
    const Quaternionf q = Normalize(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
    AnimationClip* a = LegacyClip("A");
    a->AddRotationCurve(QuaternionCurveWithKeys({{0.0f, q}}), "Arm");
    AnimationClip* b = LegacyClip("B");
    b->AddRotationCurve(QuaternionCurveWithKeys({{0.0f, -q}}), "Arm");
    GiveClips(*m_Animation, {a, b});
    Pose("A", 0.0f, 0.5f);
    Pose("B", 0.0f, 0.5f);
    m_Animation->Sample();
    // The sum is aligned with the first state's sign (the sort puts B first): the same rotation,
    // not the zero quaternion of a plain sum (which would have written the identity).
    const Quaternionf r = m_Arm->GetLocalRotation();
    EXPECT_NEAR(1.0f, std::fabs(Dot(r, q)), 1e-6f);
    EXPECT_NEAR(-q.y, r.y, 1e-6f);
}

TEST_F(AnimationComponentTest, MoreThan32ActiveStatesTakeTheAllStatesPath)
{
    for (int count : {32, 33})
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(MoveClip(FormatString("S%02d", i).c_str(), "Arm", 0.0f, static_cast<float>(i))->GetInstanceID());
        m_Animation->SetClips(ids.data(), ids.size());
        m_Animation->EnsureStates();
        for (int i = 0; i < count; ++i)
            Pose(FormatString("S%02d", i).c_str(), 1.0f, 1.0f);
        m_Animation->Sample();
        // Equal weights on one layer: the mean of 0 .. count - 1.
        EXPECT_NEAR((count - 1) / 2.0f, m_Arm->GetLocalPosition().x, 1e-4f) << count;
        EXPECT_EQ(count == 32 ? 32 : 0, m_Animation->GetActiveStateCount()) << count;
        m_Animation->Stop();
        for (int32_t id : ids)
            m_Animation->RemoveClip(static_cast<AnimationClip*>(Object::FindByInstanceID(id)));
        EXPECT_EQ(0u, m_Animation->GetStates().size());
    }
}

TEST_F(AnimationComponentTest, AnAdditiveStateAddsItsMotionFromTheFirstKeyWithAtMostFullWeight)
{
    AnimationClip* lean = MoveClip("Lean", "Arm", 1.0f, 2.0f);
    lean->AddFloatCurve(AnimationClipTestSupport::CurveWithKeys({{0.0f, 5.0f}}), "Arm", 1, "m_IsActive");
    GiveClips(*m_Animation, {lean});
    m_Arm->SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    Pose("Lean", 1.0f, 2.0f);
    State("Lean").SetBlendMode(kAnimationBlendModeAdditive);
    m_Animation->Sample();
    EXPECT_FLOAT_EQ(4.0f, m_Arm->GetLocalPosition().x);
    // Float curves take no part in the additive pass: the active state stays as it was.
    EXPECT_TRUE(m_Arm->GetGameObject()->IsSelfActive());
}

TEST_F(AnimationComponentTest, ASyncedLayerRunsAtTheWeightedNormalisedSpeedAndTime)
{
    GiveClips(*m_Animation, {MoveClip("Walk", "Arm", 0.0f, 1.0f, 1.0f), MoveClip("Run", "Arm", 0.0f, 1.0f, 2.0f)});
    m_Animation->SyncLayer(0);
    m_Animation->SyncLayer(0);
    const double base = GetTimeManager()->GetCurTime();
    for (const char* name : {"Walk", "Run"})
    {
        State(name).SetEnabled(true);
        State(name).SetWeight(0.5f);
    }
    State("Walk").SetTime(0.5f);
    State("Run").SetTime(0.0f);
    m_Animation->AdvanceAndSample(base);
    // Normalised times 0.5 and 0 average to 0.25; speeds 1 / 1 and 1 / 2 to 0.75.
    EXPECT_FLOAT_EQ(0.25f, static_cast<float>(State("Walk").GetTime()));
    EXPECT_FLOAT_EQ(0.5f, static_cast<float>(State("Run").GetTime()));
    EXPECT_FLOAT_EQ(0.75f, State("Walk").GetPlaybackSpeed());
    EXPECT_FLOAT_EQ(1.5f, State("Run").GetPlaybackSpeed());
    EXPECT_EQ(1.0f, State("Walk").GetSpeed());
}

TEST_F(AnimationComponentTest, AClipOfNoLengthInASyncedLayerJoinsWithWeightZero)
{
    AnimationClip* pose = LegacyClip("Pose");
    pose->AddPositionCurve(Vector3CurveWithKeys({{0.0f, Vector3f(2, 0, 0)}}), "Arm");
    GiveClips(*m_Animation, {pose, MoveClip("Walk", "Arm", 0.0f, 1.0f, 1.0f)});
    m_Animation->SyncLayer(0);
    ASSERT_EQ(0.0f, State("Pose").GetLength());
    for (const char* name : {"Pose", "Walk"})
    {
        State(name).SetEnabled(true);
        State(name).SetWeight(0.5f);
    }
    State("Walk").SetTime(0.5f);
    m_Animation->AdvanceAndSample(GetTimeManager()->GetCurTime());
    // Only Walk enters the averages; nothing becomes NaN.
    EXPECT_FLOAT_EQ(0.5f, static_cast<float>(State("Walk").GetTime()));
    EXPECT_FLOAT_EQ(1.0f, State("Walk").GetPlaybackSpeed());
    EXPECT_EQ(0.0, State("Pose").GetTime());
    EXPECT_FALSE(std::isnan(m_Arm->GetLocalPosition().x));
}

TEST_F(AnimationComponentTest, AClipDestroyedWithoutTheStateHookLeavesTheStatesSafeToDelete)
{
    AnimationClip* walk = MoveClip("Walk", "Arm", 0.0f, 1.0f);
    GiveClips(*m_Animation, {walk});
    ASSERT_EQ(1u, m_Animation->GetStateCount());
    SetAnimationStateClipChangedFunction(nullptr);
    AnimationClipTestSupport::DestroyClip(walk);
    SetAnimationStateClipChangedFunction(&AnimationState::ClipChanged);
    DestroyObjectWithRules(m_Animation, false);
    EXPECT_EQ(nullptr, m_Root->GetGameObject()->FindComponentOfType(g_AnimationClassRecord));
}

TEST_F(AnimationComponentTest, AFloatCurveNamingATransformChannelDrivesNothing)
{
    // Stored data can hold a float record on a transform channel; it is no vector curve.
    AnimationClip* odd = LegacyClip("Odd");
    odd->AddFloatCurve(AnimationClipTestSupport::CurveWithKeys({{0.0f, 7.0f}, {1.0f, 9.0f}}), "Arm", 4, "m_LocalPosition");
    GiveClips(*m_Animation, {odd});
    m_Arm->SetLocalPosition(Vector3f(3.0f, 4.0f, 5.0f));
    Pose("Odd", 0.5f, 1.0f);
    m_Animation->Sample();
    ASSERT_EQ(1u, m_Animation->GetBoundCurves().size());
    EXPECT_EQ(kBoundLocalPosition, m_Animation->GetBoundCurves()[0].GetBindType());
    EXPECT_EQ(nullptr, State("Odd").GetCurveSources()[0]);
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 5.0f), m_Arm->GetLocalPosition());
}

TEST_F(AnimationComponentTest, CommandsOnMissingStatesLogTheirMessages)
{
    GiveClips(*m_Animation, {MoveClip("Walk", "Arm", 0.0f, 1.0f)});
    LogCapture log;
    EXPECT_TRUE(m_Animation->Play("Swim", 0));
    m_Animation->CrossFade("Swim", 0.5f, 0);
    EXPECT_EQ(nullptr, m_Animation->PlayQueued("Swim", 0, 0));
    const std::string notFound = FormatString(AnimationMessages::kStateNotFoundFormat, "Swim", "Swim");
    EXPECT_EQ(3, log.Count(notFound));
    EXPECT_NE(std::string::npos, notFound.find("couldn't be found!\nPlease attach an animation clip with the name 'Swim'"));

    EXPECT_EQ(nullptr, m_Animation->GetStateAt(-1));
    EXPECT_EQ(nullptr, m_Animation->GetStateAt(1));
    EXPECT_NE(nullptr, m_Animation->GetStateAt(0));

    // A default clip that no state plays.
    m_Animation->SetClip(MoveClip("Other", "Arm", 0.0f, 1.0f)->GetInstanceID());
    EXPECT_FALSE(m_Animation->PlayDefaultAnimation(0));
    EXPECT_EQ(1, log.Count(AnimationMessages::kDefaultClipNotFound));
}

TEST_F(AnimationComponentTest, CrossFadeOfAtMostAMillisecondPlaysAtOnce)
{
    GiveClips(*m_Animation, {MoveClip("Walk", "Arm", 0.0f, 1.0f), MoveClip("Run", "Arm", 0.0f, 1.0f)});
    m_Animation->Play("Walk", 0);
    m_Animation->CrossFade("Run", 0.001f, 0);
    EXPECT_EQ(1.0f, State("Run").GetWeight());
    EXPECT_FALSE(State("Walk").IsEnabled());
    EXPECT_EQ(0.0f, State("Walk").GetWeight());

    m_Animation->Play("Walk", 0);
    m_Animation->CrossFade("Run", 0.0011f, 0);
    EXPECT_TRUE(State("Walk").IsEnabled());
    EXPECT_TRUE(State("Walk").IsFading());
    EXPECT_TRUE(State("Walk").GetStopWhenFaded());
    EXPECT_EQ(0.0f, State("Walk").GetFadeTargetWeight());
}

TEST_F(AnimationComponentTest, AQueuedCloneWaitsForTheOnceStateAndStopsByItsParentsName)
{
    AnimationClip* wave = MoveClip("Wave", "Arm", 0.0f, 1.0f);
    wave->m_WrapMode = kWrapModeOnce;
    GiveClips(*m_Animation, {wave, MoveClip("Walk", "Arm", 0.0f, 1.0f)});
    const double base = GetTimeManager()->GetCurTime();
    m_Animation->Play("Wave", 0);
    State("Wave").SetTime(0.5f);
    AnimationState* clone = m_Animation->CrossFadeQueued("Walk", 0.3f, kQueueAfterOthers, 0);
    ASSERT_NE(nullptr, clone);
    EXPECT_STREQ("Walk - Queued Clone", clone->GetName().c_str());
    EXPECT_STREQ("Walk", clone->GetParentName().c_str());
    EXPECT_TRUE(clone->IsClone());
    EXPECT_FALSE(m_Animation->IsPlayingNamed("Walk"));

    // 0.5 s remain: a 0.3 s fade starts when 0.3 s remain.
    m_Animation->AdvanceAndSample(base + 0.15);
    EXPECT_FALSE(clone->IsEnabled());
    m_Animation->AdvanceAndSample(base + 0.2);
    EXPECT_TRUE(clone->IsEnabled());
    EXPECT_TRUE(clone->IsFading());
    EXPECT_TRUE(m_Animation->IsPlayingNamed("Walk"));

    m_Animation->StopNamed("Walk");
    EXPECT_FALSE(clone->IsEnabled());
    // The stopped clone leaves at the next update.
    const size_t before = m_Animation->GetStates().size();
    m_Animation->AdvanceAndSample(base + 0.25);
    EXPECT_EQ(before - 1, m_Animation->GetStates().size());
}

TEST_F(AnimationComponentTest, StopEmptiesTheQueueButKeepsTheWaitingClones)
{
    GiveClips(*m_Animation, {MoveClip("Walk", "Arm", 0.0f, 1.0f)});
    m_Animation->Play("Walk", 0);
    ASSERT_NE(nullptr, m_Animation->PlayQueued("Walk", kQueueAfterOthers, 0));
    m_Animation->Stop();
    EXPECT_EQ(2u, m_Animation->GetStateCount());
    m_Animation->AdvanceAndSample(GetTimeManager()->GetCurTime() + 5.0);
    EXPECT_EQ(2u, m_Animation->GetStateCount());
    EXPECT_FALSE(m_Animation->IsPlaying());
}

TEST_F(AnimationComponentTest, AddClipUsesTheClipUnderItsOwnNameAndOwnsCopiesUnderOthers)
{
    AnimationClip* walk = MoveClip("Walk", "Arm", 0.0f, 1.0f);
    m_Animation->AddClip(walk, "Walk", INT_MIN, INT_MAX, false);
    ASSERT_EQ(1u, m_Animation->GetClipCount());
    EXPECT_EQ(walk->GetInstanceID(), m_Animation->GetClips()[0]);

    m_Animation->AddClip(walk, "Stroll", INT_MIN, INT_MAX, false);
    ASSERT_EQ(2u, m_Animation->GetClipCount());
    const int32_t copyID = m_Animation->GetClips()[1];
    AnimationClip* copy = static_cast<AnimationClip*>(Object::FindByInstanceID(copyID));
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Stroll", copy->GetName());
    EXPECT_EQ(1u, copy->m_PositionCurves.size());

    // A name that has a state replaces it by a new one at the end of the list.
    EXPECT_EQ(2u, m_Animation->GetStateCount());
    AnimationClip* walk2 = MoveClip("Walk", "Arm", 0.0f, 2.0f);
    m_Animation->AddClip(walk2, "Walk", INT_MIN, INT_MAX, false);
    EXPECT_EQ(2u, m_Animation->GetStateCount());
    EXPECT_EQ(walk2->GetInstanceID(), m_Animation->GetClips()[0]);
    EXPECT_STREQ("Stroll", m_Animation->GetStates()[0]->GetName().c_str());
    EXPECT_STREQ("Walk", m_Animation->GetStates()[1]->GetName().c_str());
    EXPECT_EQ(walk2, m_Animation->GetStates()[1]->GetClip());

    DestroyObjectWithRules(m_Animation, false);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(copyID));
    EXPECT_NE(nullptr, Object::FindByInstanceID(walk->GetInstanceID()));
}

TEST_F(AnimationComponentTest, NetworkStateAccessConvertsTimesAndKeepsToTheStates)
{
    GiveClips(*m_Animation, {MoveClip("Walk", "Arm", 0.0f, 4.0f, 4.0f)});
    AnimationInterface* access = GetAnimationInterface();
    ASSERT_NE(nullptr, access);
    ASSERT_EQ(1, access->GetAnimationStateCount(*m_Animation));
    State("Walk").SetTime(2.75f);
    State("Walk").SetWeight(0.5f);

    // A peer asking for more records than there are states gets only what exists.
    AnimationStateNetworkRecord records[3] = {{9, 9.0f, 9.0f}, {9, 9.0f, 9.0f}, {9, 9.0f, 9.0f}};
    access->GetAnimationStates(*m_Animation, records, 3);
    EXPECT_EQ(0, records[0].enabled);
    EXPECT_EQ(0.5f, records[0].weight);
    EXPECT_EQ(2.75f, records[0].time);
    EXPECT_EQ(9.0f, records[1].time);

    const AnimationStateNetworkRecord incoming[2] = {{1, 0.25f, 1.5f}, {1, 1.0f, 3.0f}};
    access->SetAnimationStates(*m_Animation, incoming, 2);
    EXPECT_TRUE(State("Walk").IsEnabled());
    EXPECT_EQ(0.25f, State("Walk").GetWeight());
    EXPECT_EQ(1.5, State("Walk").GetTime());
    EXPECT_EQ(1u, m_Animation->GetStateCount());
}

TEST_F(AnimationComponentTest, StoredCullingTypesTwoAndThreeReadAsRenderers)
{
    for (int32_t stored : {0, 1, 2, 3, 7})
    {
        m_Animation->SetCullingType(kCullingOff);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToVector(*m_Animation, data));
        // The culling type is the last field.
        ASSERT_GE(data.size(), 4u);
        memcpy(data.data() + data.size() - 4, &stored, 4);
        ASSERT_TRUE(ReadObjectFromVector(*m_Animation, data));
        EXPECT_EQ(stored == 2 || stored == 3 ? 1 : stored, m_Animation->GetCullingType()) << stored;
    }
    m_Animation->SetCullingType(3);
    EXPECT_EQ(kCullingRenderers, m_Animation->GetCullingType());
}

// The player loop's two animation positions, run where the stepper runs the behaviours: 38 inside
// every fixed step, 56 once per frame.
void RunAnimationHooks(int position, void*)
{
    if (position == FrameStepper::kFixedUpdateBehaviours)
        if (PlayerLoopFunction hook = GetPlayerLoopHook(38))
            hook();
    if (position == FrameStepper::kUpdateBehaviours)
        if (PlayerLoopFunction hook = GetPlayerLoopHook(56))
            hook();
}

TEST_F(AnimationComponentTest, AnimatePhysicsAdvancesInEveryFixedStepOnly)
{
    AnimationClip* clip = MoveClip("Walk", "Arm", 0.0f, 100.0f, 100.0f);
    GiveClips(*m_Animation, {clip});
    m_Animation->SetAnimatePhysics(true);
    m_Animation->Play("Walk", 0);
    ASSERT_TRUE(m_Animation->IsLinked());
    // 25 frames a second: two fixed steps of 0.02 s in every frame.
    m_Frames.GetTime().SetCaptureFramerate(25);
    m_Frames.SetPositionObserver(&RunAnimationHooks, nullptr);
    struct Count
    {
        static void Advance(int position, void* user)
        {
            RunAnimationHooks(position, nullptr);
            if (position == FrameStepper::kFixedUpdateBehaviours)
                ++*static_cast<int*>(user);
        }
    };
    int fixedSteps = 0;
    m_Frames.SetPositionObserver(&Count::Advance, &fixedSteps);
    m_Frames.StepFrames(3);
    m_Frames.SetPositionObserver(nullptr, nullptr);
    ASSERT_EQ(6, fixedSteps);
    // Each fixed step advanced the state by 0.02 s (none came from the frame hook).
    EXPECT_NEAR(0.12, State("Walk").GetTime(), 1e-5);
}

TEST_F(AnimationComponentTest, ACulledComponentCatchesUpByTheWholeTimeWhenARendererBecomesVisible)
{
    TestRenderer* renderer = TransformTestFixtures::NewObject<TestRenderer>();
    m_Arm->GetGameObject()->AppendComponentPair(*renderer);
    GiveClips(*m_Animation, {MoveClip("Walk", "Arm", 0.0f, 100.0f, 100.0f)});
    m_Animation->Play("Walk", 0);
    m_Animation->SetCullingType(kCullingRenderers);
    ASSERT_EQ(1u, m_Animation->GetCullingRenderers().size());
    EXPECT_FALSE(m_Animation->IsLinked());

    m_Frames.SetPositionObserver(&RunAnimationHooks, nullptr);
    m_Frames.StepFrames(10);
    EXPECT_EQ(0.0, State("Walk").GetTime());
    const double playedSince = State("Walk").GetTime();
    renderer->BecameVisible();
    EXPECT_TRUE(m_Animation->IsLinked());
    // 10 frames of 0.02 s passed while culled; the first visible update takes all of it.
    EXPECT_NEAR(playedSince + 0.2, State("Walk").GetTime(), 1e-5);
    m_Frames.StepFrames(1);
    EXPECT_NEAR(0.22, State("Walk").GetTime(), 1e-5);

    renderer->BecameInvisible();
    EXPECT_FALSE(m_Animation->IsLinked());
    // Destroying the subscribed renderer drops it from the list.
    renderer->BecameVisible();
    DestroyObjectWithRules(renderer, false);
    EXPECT_TRUE(m_Animation->GetCullingRenderers().empty());
    EXPECT_FALSE(m_Animation->IsLinked());
    m_Frames.SetPositionObserver(nullptr, nullptr);
}

// The Animator's update asks whether a legacy animation will play between its two stages: only a
// component linked for the frame's update counts, not one of the fixed step's or one culled.
TEST_F(AnimationComponentTest, OnlyAComponentLinkedForTheFramesUpdateCountsAsAFrameAnimation)
{
    TestRenderer* renderer = TransformTestFixtures::NewObject<TestRenderer>();
    m_Arm->GetGameObject()->AppendComponentPair(*renderer);
    GiveClips(*m_Animation, {MoveClip("Walk", "Arm", 0.0f, 100.0f, 100.0f)});
    m_Animation->Play("Walk", 0);
    ASSERT_TRUE(m_Animation->IsLinked());
    EXPECT_TRUE(HasLegacyFrameAnimations());
    m_Animation->SetAnimatePhysics(true);
    ASSERT_TRUE(m_Animation->IsLinked());
    EXPECT_FALSE(HasLegacyFrameAnimations());
    m_Animation->SetAnimatePhysics(false);
    EXPECT_TRUE(HasLegacyFrameAnimations());
    m_Animation->SetCullingType(kCullingRenderers);
    ASSERT_FALSE(m_Animation->IsLinked());
    EXPECT_FALSE(HasLegacyFrameAnimations());
    renderer->BecameVisible();
    EXPECT_TRUE(HasLegacyFrameAnimations());
    renderer->BecameInvisible();
    EXPECT_FALSE(HasLegacyFrameAnimations());
    DestroyObjectWithRules(renderer, false);
}

// Two keys with flat tangents, 0 at 0 s and 1 at 1 s, ease in: the value at t is 3t^2 - 2t^3.
float EasedFromZeroToOne(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// Frames of 25 a second: 0.04 s each.
constexpr float kTargetFrameSeconds = 0.04f;

// Bound records hold raw pointers into their targets. A target destroyed between two frames is let
// go of at the next frame, which binds the path to what it names now: the object made in the
// destroyed one's place, or nothing. Each round leaves a frame without a destruction between the
// rebinding and the next destruction, so that the bindings have been found sound once in between.
void AnimationComponentTest::DestroyTheArmBetweenFrames(bool targetIsAChild)
{
    AnimationClip* clip = MoveClip("Reach", targetIsAChild ? "Arm/Hand" : "Arm", 0.0f, 1.0f);
    GiveClips(*m_Animation, {clip});
    Transform* target = targetIsAChild ? MakeNode("Hand", m_Arm) : m_Arm;
    m_Animation->Play("Reach", 0);
    m_Frames.GetTime().SetCaptureFramerate(25);
    m_Frames.SetPositionObserver(&RunAnimationHooks, nullptr);
    m_Frames.StepFrames(2);
    EXPECT_NEAR(EasedFromZeroToOne(2 * kTargetFrameSeconds), target->GetLocalPosition().x, 1e-5f);
    for (int round = 1; round <= 2; ++round)
    {
        DestroyObjectWithRules(m_Arm->GetGameObject(), false);
        m_Arm = MakeNode("Arm", m_Root);
        target = targetIsAChild ? MakeNode("Hand", m_Arm) : m_Arm;
        for (int frame = 1; frame <= 2; ++frame)
        {
            m_Frames.StepFrame();
            const int frames = 2 * round + frame;
            EXPECT_NEAR(EasedFromZeroToOne(kTargetFrameSeconds * static_cast<float>(frames)), target->GetLocalPosition().x, 1e-5f)
                << "made again " << round << ", frame " << frame;
        }
        ASSERT_EQ(1u, m_Animation->GetBoundCurves().size());
        EXPECT_EQ(target, m_Animation->GetBoundCurves()[0].GetTargetObject());
    }
    // Nothing in its place: the next frame binds nothing, and writes nowhere.
    DestroyObjectWithRules(m_Arm->GetGameObject(), false);
    m_Frames.StepFrame();
    m_Frames.SetPositionObserver(nullptr, nullptr);
    ASSERT_EQ(1u, m_Animation->GetBoundCurves().size());
    EXPECT_EQ(nullptr, m_Animation->GetBoundCurves()[0].GetTargetObject());
    EXPECT_TRUE(m_Animation->GetAffectedTransforms().empty());
}

TEST_F(AnimationComponentTest, ATargetWhoseGameObjectIsDestroyedBetweenFramesIsLetGoOfAndBoundAgain)
{
    DestroyTheArmBetweenFrames(false);
}

TEST_F(AnimationComponentTest, ATargetWhoseParentIsDestroyedBetweenFramesIsLetGoOfAndBoundAgain)
{
    DestroyTheArmBetweenFrames(true);
}

// A renderer whose material a clip animates is a target too: destroyed and replaced between two
// frames, the next frame writes into the new renderer's material, not through the old pointer
// (rounds as above).
TEST_F(AnimationComponentTest, ADestroyedRendererIsLetGoOfAndItsReplacementAnimated)
{
    AnimationClip* clip = LegacyClip("Shine");
    clip->AddFloatCurve(AnimationClipTestSupport::CurveWithKeys({{0.0f, 0.0f}, {1.0f, 1.0f}}), "Arm", 21, "_Glossiness");
    GiveClips(*m_Animation, {clip});
    Material* shared = static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    shared->ResetToDefaults();
    const int32_t glossiness = PropertyNameToIndex("_Glossiness");
    const auto addRenderer = [&] {
        TestRenderer* renderer = TransformTestFixtures::NewObject<TestRenderer>();
        m_Arm->GetGameObject()->AppendComponentPair(*renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(shared->GetInstanceID(), 0);
        return renderer;
    };
    // The renderer's own copy of the material, which the first write makes.
    const auto ownGlossiness = [&](TestRenderer& renderer) {
        Object* material = Object::FindByInstanceID(renderer.GetMaterial(0));
        return material != nullptr && material != shared ? static_cast<Material*>(material)->GetFloat(glossiness) : -1.0f;
    };
    TestRenderer* renderer = addRenderer();
    m_Animation->Play("Shine", 0);
    m_Frames.GetTime().SetCaptureFramerate(25);
    m_Frames.SetPositionObserver(&RunAnimationHooks, nullptr);
    m_Frames.StepFrames(2);
    EXPECT_NEAR(EasedFromZeroToOne(2 * kTargetFrameSeconds), ownGlossiness(*renderer), 1e-5f);
    std::vector<int32_t> copies{renderer->GetMaterial(0)};
    for (int round = 1; round <= 2; ++round)
    {
        // The replacement is made first, so that it cannot take the old one's memory.
        TestRenderer* replacement = addRenderer();
        DestroyObjectWithRules(renderer, false);
        renderer = replacement;
        for (int frame = 1; frame <= 2; ++frame)
        {
            m_Frames.StepFrame();
            const int frames = 2 * round + frame;
            EXPECT_NEAR(EasedFromZeroToOne(kTargetFrameSeconds * static_cast<float>(frames)), ownGlossiness(*renderer), 1e-5f)
                << "made again " << round << ", frame " << frame;
        }
        copies.push_back(renderer->GetMaterial(0));
    }
    m_Frames.SetPositionObserver(nullptr, nullptr);
    DestroyObjectWithRules(renderer, false);
    for (int32_t copy : copies)
        if (copy != shared->GetInstanceID())
            DestroyObjectByInstanceID(copy);
    DestroyObjectNow(shared);
}

TEST_F(AnimationComponentTest, ATurningClipPosesTheCubeFrameByFrameAndClampsAtItsEnd)
{
    AnimationClip* turn = LegacyClip("SampleCubeTurn");
    turn->m_WrapMode = kWrapModeClampForever;
    Vector3Curve euler;
    euler.AddKey(Vector3Keyframe{0.0f, Vector3f(0, 0, 0), Vector3f(0, 60, 0), Vector3f(0, 60, 0)});
    euler.AddKey(Vector3Keyframe{1.0f, Vector3f(0, 60, 0), Vector3f(0, 60, 0), Vector3f(0, 60, 0)});
    euler.SetRotationOrder(4);
    turn->AddEulerCurve(euler, "");
    GiveClips(*m_Animation, {turn});
    m_Animation->SetClip(turn->GetInstanceID());
    m_Animation->AfterLoad(1);
    ASSERT_TRUE(m_Animation->IsPlaying());

    m_Frames.GetTime().SetCaptureFramerate(10);
    m_Frames.SetPositionObserver(&RunAnimationHooks, nullptr);
    m_Frames.StepFrames(5);
    Quaternionf r = m_Root->GetLocalRotation();
    EXPECT_NEAR(0.0f, r.x, 1e-6f);
    EXPECT_NEAR(0.25881904f, r.y, 1e-6f);
    EXPECT_NEAR(0.0f, r.z, 1e-6f);
    EXPECT_NEAR(0.96592583f, r.w, 1e-6f);
    for (int frame = 6; frame <= 13; ++frame)
    {
        m_Frames.StepFrame();
        if (frame < 10)
            continue;
        r = m_Root->GetLocalRotation();
        EXPECT_NEAR(0.5f, r.y, 1e-6f) << frame;
        EXPECT_NEAR(0.8660254f, r.w, 1e-6f) << frame;
    }
    m_Frames.SetPositionObserver(nullptr, nullptr);
}

TEST_F(AnimationComponentTest, SamplingAClipWrapsTheTimeAndLetsEulerCurvesWin)
{
    AnimationClip* clip = MoveClip("Slide", "Arm", 0.0f, 1.0f);
    clip->AddRotationCurve(QuaternionCurveWithKeys({{0.0f, Quaternionf(0, 0, 0, 1)}, {1.0f, Quaternionf(1, 0, 0, 0)}}), "Arm");
    clip->AddEulerCurve(Vector3CurveWithKeys({{0.0f, Vector3f(0, 90, 0)}, {1.0f, Vector3f(0, 90, 0)}}), "Arm");
    clip->AddRotationCurve(QuaternionCurveWithKeys({{0.0f, Quaternionf(0, 0, 0, 0)}}), "");
    SampleAnimation(*m_Root->GetGameObject(), *clip, 2.25f, kWrapModeLoop);
    // 2.25 loops to 0.25: the smooth step of the two zero-slope keys there.
    EXPECT_FLOAT_EQ(3 * 0.0625f - 2 * 0.015625f, m_Arm->GetLocalPosition().x);
    const Quaternionf expected = EulerToQuaternion(Vector3f(0, 90, 0) * std::bit_cast<float>(0x3C8EFA36u), 4);
    const Quaternionf r = m_Arm->GetLocalRotation();
    EXPECT_FLOAT_EQ(expected.y, r.y);
    EXPECT_FLOAT_EQ(expected.w, r.w);
    // A rotation of length 0 writes the identity.
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), m_Root->GetLocalRotation());

    SampleAnimation(*m_Root->GetGameObject(), *clip, 5.0f, kWrapModeOnce);
    EXPECT_FLOAT_EQ(1.0f, m_Arm->GetLocalPosition().x);
}
} // namespace
