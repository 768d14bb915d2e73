#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"

#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Playables/AnimatorPlayableHooks.h"
#include "Runtime/Animation/ClipBlockAllocator.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Values/ValueArrayTransfers.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Director/DirectorPlayback.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using AnimationClipTestSupport::DestroyClip;
using AnimationClipTestSupport::InstallMuscleClip;
using AnimationClipTestSupport::NewClip;

class AnimationClipPlayableTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        CreatePlayableGraphData();
        m_Clip = NewClip();
        InstallMuscleClip(*m_Clip, 0.0f, 1.0f, true);
        AnimationEvent event;
        event.time = 0.5f;
        m_Clip->AddEvent(event);
        m_Entry = ClipBindingEntry{m_Clip, 0, nullptr};
        m_Constant.clipBindings = &m_Entry;
        m_Constant.clipBindingCount = 1;
        m_Playable = NewPlayable<AnimationClipPlayable>();
        m_Playable->SetAnimationClip(m_Clip);
    }
    void TearDown() override
    {
        DestroyPlayable(m_Playable);
        RunPlayableDeletionPass();
        DestroyPlayableGraphData();
        ClipTest::TearDown();
    }
    // One frame of the prepare pass from lastTime to time.
    void Prepare(int32_t frameId, double lastTime, double time)
    {
        FrameInfo info;
        info.frameId = frameId;
        info.lastTime = lastTime;
        info.time = time;
        m_Playable->PrepareFrame(info);
    }
    void SetStateSpeed(float speed)
    {
        uint32_t words[9] = {};
        memcpy(&words[6], &speed, sizeof(speed));
        m_Playable->SetStateInfo(words);
    }

    // A clip of six constant curves, 1 to 6 in order, over a second; null when it cannot be built.
    static AnimationClip* NewSixConstantCurvesClip()
    {
        AnimationClip* clip = NewClip();
        RuntimeAllocator& clipAllocator = clip->GetClipAllocator();
        Clip* curves = AllocClip(clipAllocator);
        if (!AllocBlobWordArray(curves->m_ConstantClip.dataSize, curves->m_ConstantClip.data, 6, clipAllocator))
            return nullptr;
        for (uint32_t i = 0; i < 6; ++i)
            curves->m_ConstantClip.data.Get()[i] = float(i + 1);
        ClipMuscleConstant* muscle = CreateClipMuscleConstant(curves, clipAllocator);
        if (muscle == nullptr)
            return nullptr;
        muscle->m_StartTime = 0.0f;
        muscle->m_StopTime = 1.0f;
        clip->SetRuntimeClip(muscle, 64);
        return clip;
    }

    AnimationClip* m_Clip = nullptr;
    ClipBindingEntry m_Entry{};
    EvaluationConstant m_Constant;
    AnimationClipPlayable* m_Playable = nullptr;
};

TEST(WriteClipValuesTest, AValueTakesItsCurvesOnlyWhenTheSampleHoldsThemAll)
{
    RecordingRuntimeAllocator allocator;
    const uint32_t types[] = {kPositionType, kPositionType, kPositionType, kPositionType, kFloatType, kFloatType, kFloatType};
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types, 7, allocator);
    ValueArray* values = AllocValueArray(*constant, allocator);
    ValueArrayBoolMask* mask = AllocValueArrayBoolMask(*constant, allocator);
    ASSERT_TRUE(constant != nullptr && values != nullptr && mask != nullptr);
    float curves[5] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    const ClipSampleBuffer sample{curves, 5};
    // Positions from curve 0, from curve 2 (its last curve the sample's last), from curve 3 (one
    // past) and from none; floats from the last curve, from one past it and from none.
    int16_t positions[4] = {0, 2, 3, -1};
    int16_t floats[3] = {4, 5, -1};
    ClipBindingMap map{};
    map.m_PositionIndex = positions;
    map.m_FloatIndex = floats;
    WriteClipValues(sample, map, *values, *mask);

    const float4 written[2] = {{1.0f, 2.0f, 3.0f, 0.0f}, {3.0f, 4.0f, 5.0f, 0.0f}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const float4 expected = i < 2 ? written[i] : float4{0.0f, 0.0f, 0.0f, 0.0f};
        const float4 actual = values->m_PositionValues[i];
        EXPECT_TRUE(actual.x == expected.x && actual.y == expected.y && actual.z == expected.z) << i;
        EXPECT_EQ(i < 2 ? 1 : 0, mask->m_PositionValues[i]) << i;
    }
    const float expectedFloats[3] = {5.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expectedFloats[i], values->m_FloatValues[i]) << i;
        EXPECT_EQ(i == 0 ? 1 : 0, mask->m_FloatValues[i]) << i;
    }
    FreeValueArrayBoolMask(mask, allocator);
    DeallocateIfNotNull(values, allocator);
    FreeValueArrayConstant(constant, allocator);
}

TEST_F(AnimationClipPlayableTest, TheClockAdvancesOncePerFrameAndNotWhilePaused)
{
    AnimationMixerPlayable* root = NewPlayable<AnimationMixerPlayable>();
    AnimationMixerPlayable* left = NewPlayable<AnimationMixerPlayable>();
    AnimationMixerPlayable* right = NewPlayable<AnimationMixerPlayable>();
    ASSERT_TRUE(AnimationPlayableConnect(left, root, 0, -1));
    ASSERT_TRUE(AnimationPlayableConnect(right, root, 0, -1));
    ASSERT_TRUE(AnimationPlayableConnect(m_Playable, left, 0, -1));
    // The same clip feeds a second consumer.
    ASSERT_TRUE(right->SetInputConnection(m_Playable, -1));

    DirectorPlayback* playback = CreateDirectorPlayback();
    playback->Bind(root, reinterpret_cast<DirectorPlayer*>(root), -1, nullptr);
    EXPECT_EQ(m_Playable->GetTime(), 0.0);
    EXPECT_EQ(m_Playable->GetStartState(), kClipNotStarted);
    playback->Advance(0.25f, 1.0f);
    playback->ComputeSignature(root);
    EXPECT_EQ(m_Playable->GetTime(), 0.25);
    EXPECT_EQ(m_Playable->GetEventFlags(), kClipEventFirstFrame);
    EXPECT_EQ(m_Playable->GetStartState(), kClipFirstFrame);
    playback->Advance(0.25f, 1.0f);
    playback->ComputeSignature(root);
    EXPECT_EQ(m_Playable->GetTime(), 0.5);
    EXPECT_EQ(m_Playable->GetPreviousTime(), 0.25f);
    EXPECT_EQ(m_Playable->GetEventFlags(), kClipEventOrdinaryFrame);
    EXPECT_EQ(m_Playable->GetStartState(), kClipRunning);

    m_Playable->SetSpeed(2.0f);
    m_Playable->SetPlayState(kPlayStatePaused);
    playback->Advance(0.25f, 1.0f);
    playback->ComputeSignature(root);
    EXPECT_EQ(m_Playable->GetTime(), 0.5);
    m_Playable->SetPlayState(kPlayStatePlaying);
    Prepare(playback->frameInfo.frameId + 1, 1.0, 1.25);
    EXPECT_EQ(m_Playable->GetTime(), 1.0);

    right->GetConnections().inputs.clear();
    FreeDirectorPlayback(playback);
    DestroyPlayable(root);
    m_Playable = nullptr;
}

TEST_F(AnimationClipPlayableTest, TheDurationComesFromTheClip)
{
    EXPECT_EQ(m_Playable->GetDuration(), 1.0);
    LogCapture log;
    m_Playable->SetDuration(5.0);
    EXPECT_EQ(log.Count("Cannot set duration on AnimationClipPlayable, the duration is inherited from its AnimationClip"), 1);
    EXPECT_EQ(m_Playable->GetDuration(), 1.0);
    m_Playable->SetAnimationClip(nullptr);
    EXPECT_EQ(m_Playable->GetDuration(), 0.0);
    EXPECT_EQ(m_Playable->GetAnimationClip(), nullptr);
    m_Playable->SetTime(2.5);
    EXPECT_EQ(m_Playable->GetTime(), 2.5);
    EXPECT_EQ(m_Playable->GetLockFlags(), kPlayableLockInputs);
}

TEST_F(AnimationClipPlayableTest, EventRangesRunOnAcrossTheLoopInTheDirectionOfPlay)
{
    m_Playable->AllocateEvaluationMemory(m_Constant);
    ASSERT_TRUE(m_Playable->IsBound());
    struct Case
    {
        float stateSpeed;
        float weight;
        bool expectRange;
        float expectedTime;
    };
    const Case cases[] = {
        {1.0f, 1.0f, true, 1.1f},
        {0.0f, 1.0f, true, 0.1f},
        {1.0f, 0.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SetStateSpeed(c.stateSpeed);
        m_Playable->SetTime(0.0);
        m_Playable->SetEventFlags(kClipEventOrdinaryFrame);
        Prepare(1, 0.0, 0.9);
        Prepare(2, 0.9, 1.1);
        EXPECT_EQ(m_Playable->GetEventFlags(), kClipEventOrdinaryFrame);
        dynamic_array<AnimationEventRange> events;
        m_Playable->CollectAnimationEvents(c.weight, events);
        ASSERT_EQ(events.size(), c.expectRange ? 1u : 0u) << c.stateSpeed << " " << c.weight;
        if (!c.expectRange)
            continue;
        EXPECT_NEAR(events[0].previousTime, 0.9f, 1e-5f);
        EXPECT_NEAR(events[0].time, c.expectedTime, 1e-5f) << c.stateSpeed;
        EXPECT_EQ(events[0].clip, m_Clip);
        EXPECT_EQ(events[0].clipInstanceID, m_Clip->GetInstanceID());
        EXPECT_EQ(events[0].signedSpeed, c.stateSpeed);
    }
}

// A state's clip plays backwards once the state's playback speed is below 0: the controller's step
// hands the clip the sign alone, which its event ranges carry with the state's speed; a stopped
// state (speed 0) plays forwards.
TEST_F(AnimationClipPlayableTest, AStatesClipPlaysBackwardsWhileTheStatesSpeedIsBelowZero)
{
    InstallAnimatorPlayableHooks();
    m_Playable->AllocateEvaluationMemory(m_Constant);
    SetStateSpeed(2.0f);
    m_Playable->SetEventFlags(kClipEventOrdinaryFrame);
    Prepare(1, 0.0, 0.25);
    Prepare(2, 0.25, 0.5);
    const struct
    {
        float playbackSpeed;
        float signedSpeed;
    } cases[] = {{-2.5f, -2.0f}, {-1.0e-6f, -2.0f}, {0.0f, 2.0f}, {1.0e-6f, 2.0f}, {3.0f, 2.0f}, {-1.0f, -2.0f}};
    for (const auto& c : cases)
    {
        ClipPlayableStateParameters parameters{};
        parameters.playbackSpeed = c.playbackSpeed;
        GetAnimationPlayableHooks().AnimationClipPlayableSetStateParameters(m_Playable, parameters);
        dynamic_array<AnimationEventRange> events;
        m_Playable->CollectAnimationEvents(1.0f, events);
        ASSERT_EQ(events.size(), 1u) << c.playbackSpeed;
        EXPECT_EQ(events[0].signedSpeed, c.signedSpeed) << c.playbackSpeed;
    }
    SetAnimationPlayableHooks(nullptr);
}

TEST_F(AnimationClipPlayableTest, TheFirstFrameReachesBackForAnEventAtItsStart)
{
    m_Playable->AllocateEvaluationMemory(m_Constant);
    SetStateSpeed(1.0f);
    m_Playable->SetTime(0.5);
    Prepare(1, 0.0, 0.25);
    ASSERT_EQ(m_Playable->GetEventFlags(), kClipEventFirstFrame);
    dynamic_array<AnimationEventRange> events;
    m_Playable->CollectAnimationEvents(0.0f, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_LT(events[0].previousTime, 0.5f);
    EXPECT_NEAR(events[0].previousTime, 0.5f, 1e-5f);
}

TEST_F(AnimationClipPlayableTest, BindingFollowsTheTableAndAnUnboundClipWritesNothingOrTheDefaults)
{
    dynamic_array<Object*> clips;
    m_Playable->CollectAnimationClips(clips);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], m_Clip);
    EXPECT_EQ(m_Playable->GetSourceAsset(), m_Clip);

    EvaluationConstant unlisted;
    m_Playable->AllocateEvaluationMemory(unlisted);
    EXPECT_TRUE(m_Playable->IsMemoryAllocated());
    EXPECT_FALSE(m_Playable->IsBound());
    m_Playable->DeallocateEvaluationMemory();
    m_Playable->AllocateEvaluationMemory(m_Constant);
    EXPECT_TRUE(m_Playable->IsBound());
    m_Playable->OnDestroy();
    EXPECT_FALSE(m_Playable->IsBound());
    EXPECT_FALSE(m_Playable->IsMemoryAllocated());

    LabelRuntimeAllocator allocator(kMemAnimation);
    const uint32_t types[] = {kFloatType};
    ValueArrayConstant* values = CreateValueArrayConstantFromTypes(types, 1, allocator);
    ValueArray* defaults = AllocValueArray(*values, allocator);
    defaults->m_FloatValues.Get()[0] = 4.0f;
    EvaluationConstant constant;
    constant.valueConstant = values;
    constant.defaultValues = defaults;
    EvaluationMemory* memory = CreateEvaluationMemory(*values, false, false, true, allocator);
    EvaluationOutput output{memory, false};
    const bool animatedOnly[] = {true, false};
    for (bool value : animatedOnly)
    {
        m_Playable->SetAnimatedOnly(value);
        FillValueArrayBoolMask(*memory->mask, value ? 1 : 0);
        m_Playable->Evaluate(constant, EvaluationInput{}, output);
        EXPECT_EQ(memory->mask->m_FloatValues.Get()[0], value ? 0 : 1);
        EXPECT_EQ(memory->values->m_FloatValues.Get()[0], value ? 0.0f : 4.0f);
        EXPECT_TRUE(output.applyFootIK);
    }
    DestroyEvaluationMemory(memory, allocator);
    DeallocateIfNotNull(defaults, allocator);
    FreeValueArrayConstant(values, allocator);
}

// A state that writes its defaults: a clip of six constant curves, (1, 2, 3) and (4, 5, 6), writes
// each value it has curves for and gives every other one its default, each flagged written, over
// an output left by the frame before (every value -1 or 2, no flag). The defaults are positions
// (7, 8, 9) and (10, 11, 12), float 13, int 14 and bool 1. A clip with curves for every value
// writes over all of them and needs no defaults; one missing a value, one whose curves the sample
// does not hold all of, values with an int or a bool, an output of another shape than the bound
// one, or a mask with a flag the values lack (set like every other), take them.
TEST_F(AnimationClipPlayableTest, AStateThatWritesDefaultsGivesEveryValueTheClipsCurvesOrItsDefault)
{
    AnimationClip* clip = NewSixConstantCurvesClip();
    ASSERT_NE(nullptr, clip);
    m_Playable->SetAnimationClip(clip);
    m_Playable->SetAnimatedOnly(false);

    struct Case
    {
        const char* what;
        std::vector<uint32_t> bound;
        std::vector<uint32_t> evaluated;
        // The mask's shape where it is not the values'.
        std::vector<uint32_t> masked;
        int16_t second;
        float4 secondPosition;
    };
    const float4 fromCurves = {4.0f, 5.0f, 6.0f, 0.0f};
    const float4 fromDefaults = {10.0f, 11.0f, 12.0f, 0.0f};
    const Case cases[] = {
        {"every value animated", {kPositionType, kPositionType}, {kPositionType, kPositionType}, {}, 3, fromCurves},
        {"a position without curves", {kPositionType, kPositionType}, {kPositionType, kPositionType}, {}, -1, fromDefaults},
        {"a position past the sample", {kPositionType, kPositionType}, {kPositionType, kPositionType}, {}, 4, fromDefaults},
        {"an int beside", {kPositionType, kPositionType, kIntType}, {kPositionType, kPositionType, kIntType}, {}, 3,
         fromCurves},
        {"a bool beside", {kPositionType, kPositionType, kBoolType}, {kPositionType, kPositionType, kBoolType}, {}, 3,
         fromCurves},
        {"a float the binding had not", {kPositionType, kPositionType}, {kPositionType, kPositionType, kFloatType}, {},
         3, fromCurves},
        {"a mask with an int", {kPositionType, kPositionType}, {kPositionType, kPositionType},
         {kPositionType, kPositionType, kIntType}, 3, fromCurves},
        {"a mask with a float", {kPositionType, kPositionType}, {kPositionType, kPositionType},
         {kPositionType, kPositionType, kFloatType}, 3, fromCurves},
        {"values with an int their mask lacks", {kPositionType, kPositionType}, {kPositionType, kPositionType, kIntType},
         {kPositionType, kPositionType}, 3, fromCurves},
        {"values with a float their mask lacks", {kPositionType, kPositionType},
         {kPositionType, kPositionType, kFloatType}, {kPositionType, kPositionType}, 3, fromCurves},
    };
    LabelRuntimeAllocator allocator(kMemAnimation);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int16_t positionCurves[2] = {0, c.second};
        ClipBindingMap map{};
        map.m_Clip = clip;
        map.m_CurveCount = 6;
        map.m_PositionIndex = positionCurves;
        const ClipBindingEntry entry{clip, 6, &map};
        ValueArrayConstant* boundValues =
            CreateValueArrayConstantFromTypes(c.bound.data(), uint32_t(c.bound.size()), allocator);
        ValueArrayConstant* values = CreateValueArrayConstantFromTypes(c.evaluated.data(), uint32_t(c.evaluated.size()), allocator);
        ValueArray* defaults = AllocValueArray(*values, allocator);
        EvaluationMemory* memory = CreateEvaluationMemory(*values, false, false, true, allocator);
        ASSERT_TRUE(boundValues != nullptr && values != nullptr && defaults != nullptr && memory != nullptr);
        if (!c.masked.empty())
        {
            ValueArrayConstant* masked = CreateValueArrayConstantFromTypes(c.masked.data(), uint32_t(c.masked.size()), allocator);
            FreeValueArrayBoolMask(memory->mask, allocator);
            memory->mask = AllocValueArrayBoolMask(*masked, allocator);
            FreeValueArrayConstant(masked, allocator);
        }
        defaults->m_PositionValues[0] = float4{7.0f, 8.0f, 9.0f, 0.0f};
        defaults->m_PositionValues[1] = fromDefaults;
        if (defaults->m_FloatCount != 0)
            defaults->m_FloatValues[0] = 13.0f;
        if (defaults->m_IntCount != 0)
            defaults->m_IntValues[0] = 14;
        if (defaults->m_BoolCount != 0)
            defaults->m_BoolValues[0] = 1;
        ValueArray& out = *memory->values;
        for (uint32_t i = 0; i < 2; ++i)
            out.m_PositionValues[i] = float4{-1.0f, -1.0f, -1.0f, -1.0f};
        if (out.m_FloatCount != 0)
            out.m_FloatValues[0] = -1.0f;
        if (out.m_IntCount != 0)
            out.m_IntValues[0] = -1;
        if (out.m_BoolCount != 0)
            out.m_BoolValues[0] = 2;

        EvaluationConstant binding;
        binding.valueConstant = boundValues;
        binding.clipBindings = &entry;
        binding.clipBindingCount = 1;
        m_Playable->AllocateEvaluationMemory(binding);
        ASSERT_TRUE(m_Playable->IsBound());
        EvaluationConstant constant = binding;
        constant.valueConstant = values;
        constant.defaultValues = defaults;
        EvaluationOutput output{memory, false};
        m_Playable->Evaluate(constant, EvaluationInput{}, output);

        const float4 first = out.m_PositionValues[0];
        const float4 second = out.m_PositionValues[1];
        EXPECT_TRUE(first.x == 1.0f && first.y == 2.0f && first.z == 3.0f && first.w == 0.0f);
        EXPECT_TRUE(second.x == c.secondPosition.x && second.y == c.secondPosition.y &&
                    second.z == c.secondPosition.z && second.w == 0.0f)
            << second.x << " " << second.y << " " << second.z << " " << second.w;
        EXPECT_EQ(1, memory->mask->m_PositionValues[0]);
        EXPECT_EQ(1, memory->mask->m_PositionValues[1]);
        if (out.m_FloatCount != 0)
        {
            EXPECT_EQ(13.0f, out.m_FloatValues[0]);
        }
        if (memory->mask->m_FloatCount != 0)
        {
            EXPECT_EQ(1, memory->mask->m_FloatValues[0]);
        }
        if (out.m_IntCount != 0)
        {
            EXPECT_EQ(14, out.m_IntValues[0]);
        }
        if (memory->mask->m_IntCount != 0)
        {
            EXPECT_EQ(1, memory->mask->m_IntValues[0]);
        }
        if (out.m_BoolCount != 0)
        {
            EXPECT_EQ(1, out.m_BoolValues[0]);
        }
        m_Playable->DeallocateEvaluationMemory();
        DestroyEvaluationMemory(memory, allocator);
        DeallocateIfNotNull(defaults, allocator);
        FreeValueArrayConstant(values, allocator);
        FreeValueArrayConstant(boundValues, allocator);
    }
    m_Playable->SetAnimationClip(m_Clip);
    DestroyClip(clip);
}

// A generic rig of two nodes, the root and its child "Bone", whose clip holds constant positions for
// both: (1, 2, 3) for the root, (4, 5, 6) for the bone. The root-motion bone is the root itself, the
// bone, or none; the clip has no motion curves, so the motion is the identity. The rig's root then
// carries no values of its own (the motion alone places it), and a bone under it keeps the place
// the clip gives it.
TEST_F(AnimationClipPlayableTest, AGenericRootMotionChainTakesTheRootsValuesIntoTheMotion)
{
    struct Case
    {
        int32_t rootMotionBone;
        float4 root;
        float4 bone;
    };
    const Case cases[] = {
        {-1, {1.0f, 2.0f, 3.0f, 0.0f}, {4.0f, 5.0f, 6.0f, 0.0f}},
        {0, {0.0f, 0.0f, 0.0f, 0.0f}, {4.0f, 5.0f, 6.0f, 0.0f}},
        {1, {0.0f, 0.0f, 0.0f, 0.0f}, {5.0f, 7.0f, 9.0f, 0.0f}},
    };
    constexpr uint32_t kBoneID = 11;

    AnimationClip* clip = NewSixConstantCurvesClip();
    ASSERT_NE(nullptr, clip);

    int16_t positionCurves[2] = {0, 3};
    ClipBindingMap map{};
    map.m_Clip = clip;
    map.m_CurveCount = 6;
    map.m_PositionIndex = positionCurves;
    const ClipBindingEntry entry{clip, 6, &map};
    const TransformValueBinding nodeValues[2] = {{0, -1, -1}, {1, -1, -1}};

    ClipBlockAllocator arena;
    Skeleton* skeleton = AllocSkeleton(2, 0, arena);
    ASSERT_NE(nullptr, skeleton);
    skeleton->m_Node[0].m_ParentId = -1;
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_ID[0] = 0;
    skeleton->m_ID[1] = kBoneID;
    SkeletonPose* pose = AllocSkeletonPose(*skeleton, arena);
    SkeletonPose* defaultPose = AllocSkeletonPose(*skeleton, arena);
    ASSERT_TRUE(pose != nullptr && defaultPose != nullptr);
    for (uint32_t i = 0; i < 2; ++i)
        pose->m_X[i] = defaultPose->m_X[i] = IdentityXform();

    const uint32_t types[] = {kPositionType, kPositionType};
    LabelRuntimeAllocator allocator(kMemAnimation);
    ValueArrayConstant* values = CreateValueArrayConstantFromTypes(types, 2, allocator);
    EvaluationMemory* memory = CreateEvaluationMemory(*values, true, false, true, allocator);
    ASSERT_TRUE(values != nullptr && memory != nullptr && memory->rootMotion != nullptr);
    EvaluationOutput output{memory, false};

    m_Playable->SetAnimationClip(clip);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "root-motion bone " << c.rootMotionBone);
        Skeleton* chain = nullptr;
        if (c.rootMotionBone >= 0)
        {
            const uint32_t chainCount = uint32_t(c.rootMotionBone) + 1;
            chain = AllocSkeleton(chainCount, 0, arena);
            ASSERT_NE(nullptr, chain);
            for (uint32_t k = 0; k < chainCount; ++k)
            {
                chain->m_ID[k] = skeleton->m_ID[k];
                chain->m_Node[k].m_ParentId = int32_t(k) - 1;
            }
        }
        AvatarConstant* avatar =
            CreateAvatarConstant(skeleton, pose, defaultPose, nullptr, chain, c.rootMotionBone, IdentityXform(), arena);
        ASSERT_NE(nullptr, avatar);
        EvaluationConstant constant;
        constant.valueConstant = values;
        constant.avatarConstant = avatar;
        constant.skeletonValueIndices = nodeValues;
        constant.skeletonNodeCount = 2;
        constant.clipBindings = &entry;
        constant.clipBindingCount = 1;
        constant.hasRootMotion = true;
        m_Playable->DeallocateEvaluationMemory();
        m_Playable->AllocateEvaluationMemory(constant);
        ASSERT_TRUE(m_Playable->IsBound());
        m_Playable->Evaluate(constant, EvaluationInput{}, output);
        const float4 root = memory->values->m_PositionValues[0];
        const float4 bone = memory->values->m_PositionValues[1];
        EXPECT_NEAR(c.root.x, root.x, 1e-5f);
        EXPECT_NEAR(c.root.y, root.y, 1e-5f);
        EXPECT_NEAR(c.root.z, root.z, 1e-5f);
        EXPECT_NEAR(c.bone.x, bone.x, 1e-5f);
        EXPECT_NEAR(c.bone.y, bone.y, 1e-5f);
        EXPECT_NEAR(c.bone.z, bone.z, 1e-5f);
    }
    m_Playable->DeallocateEvaluationMemory();
    DestroyEvaluationMemory(memory, allocator);
    FreeValueArrayConstant(values, allocator);
}

// Each reader of a playable whose clip is destroyed while it is bound and playing (a script's
// Destroy, an unloaded asset) before any binding pass runs again.
enum class LostClipReader
{
    kEvaluate,
    kCollectEvents,
    kBindAgain,
    kCollectClips,
    kAskForTheClip,
};

class AnimationClipPlayableLostClipTest : public AnimationClipPlayableTest,
                                          public testing::WithParamInterface<LostClipReader>
{
protected:
    void SetUp() override
    {
        AnimationClipPlayableTest::SetUp();
        m_Map.m_Clip = m_Clip;
        m_Entry.bindings = &m_Map;
        m_Playable->AllocateEvaluationMemory(m_Constant);
        ASSERT_TRUE(m_Playable->IsBound());
        SetStateSpeed(1.0f);
        // The clip's event at 0.5 lies in the second frame.
        Prepare(1, 0.0, 0.4);
        Prepare(2, 0.4, 0.6);
    }

    ClipBindingMap m_Map{};
};

TEST_P(AnimationClipPlayableLostClipTest, TheReaderFindsNoClip)
{
    dynamic_array<AnimationEventRange> events;
    m_Playable->CollectAnimationEvents(1.0f, events);
    ASSERT_EQ(1u, events.size()) << "the live clip ranges its event";
    const int32_t id = m_Clip->GetInstanceID();
    DestroyClip(m_Clip);
    m_Clip = nullptr;

    switch (GetParam())
    {
        case LostClipReader::kEvaluate:
        {
            // Defaults are left alone: only what the clip writes counts, and it writes nothing.
            LabelRuntimeAllocator allocator(kMemAnimation);
            const uint32_t types[] = {kFloatType};
            ValueArrayConstant* values = CreateValueArrayConstantFromTypes(types, 1, allocator);
            EvaluationConstant constant;
            constant.valueConstant = values;
            EvaluationMemory* memory = CreateEvaluationMemory(*values, false, false, true, allocator);
            memory->values->m_FloatValues.Get()[0] = 9.0f;
            FillValueArrayBoolMask(*memory->mask, 1);
            EvaluationOutput output{memory, false};
            m_Playable->Evaluate(constant, EvaluationInput{}, output);
            EXPECT_EQ(0, memory->mask->m_FloatValues.Get()[0]);
            EXPECT_EQ(9.0f, memory->values->m_FloatValues.Get()[0]);
            DestroyEvaluationMemory(memory, allocator);
            FreeValueArrayConstant(values, allocator);
            break;
        }
        case LostClipReader::kCollectEvents:
            events.clear();
            m_Playable->CollectAnimationEvents(1.0f, events);
            EXPECT_TRUE(events.empty());
            break;
        case LostClipReader::kBindAgain:
            m_Playable->AllocateEvaluationMemory(m_Constant);
            EXPECT_TRUE(m_Playable->IsMemoryAllocated());
            EXPECT_FALSE(m_Playable->IsBound()) << "the stale binding is dropped";
            break;
        case LostClipReader::kCollectClips:
        {
            dynamic_array<Object*> clips;
            m_Playable->CollectAnimationClips(clips);
            EXPECT_TRUE(clips.empty());
            break;
        }
        case LostClipReader::kAskForTheClip:
            EXPECT_EQ(nullptr, m_Playable->GetAnimationClip());
            EXPECT_EQ(nullptr, m_Playable->GetSourceAsset());
            // The id stays: a state's clip records keep their place under it.
            EXPECT_EQ(id, m_Playable->GetSourceClipInstanceID());
            break;
    }
}

std::string LostClipReaderName(const testing::TestParamInfo<LostClipReader>& info)
{
    static const char* const kNames[] = {"Evaluate", "CollectEvents", "BindAgain", "CollectClips", "AskForTheClip"};
    return kNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryReader, AnimationClipPlayableLostClipTest,
                         testing::Values(LostClipReader::kEvaluate, LostClipReader::kCollectEvents,
                                         LostClipReader::kBindAgain, LostClipReader::kCollectClips,
                                         LostClipReader::kAskForTheClip),
                         LostClipReaderName);
} // namespace
