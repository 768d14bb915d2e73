#include "Runtime/Animation/Runtime/Clips/MuscleClipEvaluation.h"

#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleClipPreparation.h"
#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Clips/Testing/ClipWriter.h"
#include "Runtime/Animation/Runtime/Human/HumanPoseAlgebra.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanPoseSamples.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace ClipFixtures;

namespace MuscleClipEvaluationTests
{
const double kPi = 3.14159265358979323846;

ClipMuscleInput Input(float previous, float time, float speed = 1.0f)
{
    ClipMuscleInput input;
    memset(&input, 0, sizeof(input));
    input.m_PreviousTime = previous;
    input.m_Time = time;
    input.m_Speed = speed;
    input.m_RelativeToStart = true;
    return input;
}

// A prepared muscle clip and the two sample buffers of an evaluation, sampled at the input's clip
// times as the clip player samples them.
struct Evaluation : MuscleClipFixture
{
    ClipEvalCache* cache;
    ClipSampleBuffer* previous;
    ClipSampleBuffer* current;

    Evaluation(const ClipDescription& description, const int32_t* slots, size_t slotCount)
        : MuscleClipFixture(description, slots, slotCount)
    {
        cache = AllocClipEvalCache(*clip, allocator);
        previous = AllocClipSampleBuffer(*clip, allocator);
        current = AllocClipSampleBuffer(*clip, allocator);
    }
    ~Evaluation()
    {
        FreeClipSampleBuffer(current, allocator);
        FreeClipSampleBuffer(previous, allocator);
        FreeClipEvalCache(cache, allocator);
    }
    void Prepare(bool human)
    {
        ASSERT_TRUE(InitClipMuscleDeltas(*constant, human, allocator));
        ASSERT_TRUE(ComputeClipAverageSpeeds(*constant, 20, allocator));
    }
    float ClipTime(float normalized, const ClipMuscleInput& input)
    {
        float n, loops;
        return ComputeClipTime(normalized, constant->m_StartTime, constant->m_StopTime,
                               constant->m_CycleOffset + input.m_CycleOffset, constant->m_LoopTime, input.m_Speed, n, loops,
                               input.m_Time < 0.0f);
    }
    RootMotionResult RootMotion(const ClipMuscleInput& input, bool human)
    {
        SampleClipCurves(*clip, ClipTime(input.m_PreviousTime, input), *cache, *previous);
        SampleClipCurves(*clip, ClipTime(input.m_Time, input), *cache, *current);
        RootMotionResult result;
        memset(static_cast<void*>(&result), 0, sizeof(result));
        EvaluateMuscleClipRootMotion(*constant, input, *previous, *current, result, human);
        return result;
    }
};

const int32_t kWalkSlots[] = {kRootCurveSlot + 2};

struct WalkEvaluation : Evaluation
{
    WalkEvaluation() : Evaluation(WalkClipDescription(), kWalkSlots, 1)
    {
        constant->m_LoopTime = true;
        Prepare(false);
    }
};

TEST(ClipTime, NormalizedTimesMapIntoTheClipAsTheLoopAndSpeedSay)
{
    const struct
    {
        float n, cycleOffset;
        bool loop;
        float speed;
        bool negative;
        float t, loops;
        bool negativeZeroLoops;
    } cases[] = {
        {1.5f, 0.0f, false, 1.0f, false, 1.0f, 0.0f, false},
        {-0.2f, 0.0f, false, 1.0f, true, 0.0f, 0.0f, false},
        {0.4f, 0.3f, false, 1.0f, false, 0.4f, 0.0f, false},   // no cycle offset without the loop
        {2.25f, 0.0f, true, 1.0f, false, 0.25f, 2.0f, false},
        {-0.25f, 0.0f, true, 1.0f, true, 0.75f, 0.0f, true},   // the loop count keeps modf's sign
        {-1.25f, 0.0f, true, 1.0f, true, 0.75f, -1.0f, false},
        {0.25f, 0.0f, true, -1.0f, false, 0.75f, 0.0f, false}, // backwards
        {0.25f, 0.0f, true, -0.0f, false, 0.75f, 0.0f, false}, // -0 counts as backwards
        {0.5f, 0.75f, true, 1.0f, false, 0.25f, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        float t = -9.0f, loops = -9.0f;
        const float seconds = ComputeClipTime(c.n, 2.0f, 4.0f, c.cycleOffset, c.loop, c.speed, t, loops, c.negative);
        EXPECT_FLOAT_EQ(c.t, t) << c.n;
        EXPECT_EQ(c.loops, loops) << c.n;
        EXPECT_EQ(c.negativeZeroLoops, std::signbit(loops) && loops == 0.0f) << c.n;
        EXPECT_FLOAT_EQ(2.0f + 2.0f * c.t, seconds) << c.n;
    }
}

TEST(MuscleClipRootMotion, LoopingWalkCarriesTheMotionAcrossTheSeam)
{
    WalkEvaluation e;
    ClipMuscleInput input = Input(0.9f, 1.1f);
    RootMotionResult r = e.RootMotion(input, false);
    EXPECT_NEAR(0.2f, r.m_DeltaTime, 1e-5f);
    ExpectNear4(float4{0.0f, 0.0f, 1.0f, 0.0f}, r.m_Velocity, 1e-5f);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, r.m_AngularVelocity, 1e-6f);
    // Relative to the start, the motion frame sits at the new cycle's 0.1; with the cycles
    // accumulated it is carried one cycle further.
    EXPECT_NEAR(0.1f, r.m_MotionX.t.z, 1e-5f);
    EXPECT_NEAR(1.0f, r.m_MotionStopX.t.z, 1e-6f);
    input.m_AccumulateCycles = true;
    r = e.RootMotion(input, false);
    EXPECT_NEAR(1.1f, r.m_MotionX.t.z, 1e-5f);
    ExpectNear4(float4{0.0f, 0.0f, 1.0f, 0.0f}, r.m_Velocity, 1e-5f);
    // Not relative to the start: the frames as they are.
    input.m_RelativeToStart = false;
    r = e.RootMotion(input, false);
    EXPECT_NEAR(1.0f, r.m_MotionStopX.t.z, 1e-6f);
    EXPECT_NEAR(0.0f, r.m_MotionStartX.t.z, 1e-6f);
    // The root lies on the motion frame: its relative transform is the identity.
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, r.m_DeltaX.t, 1e-6f, false);
}

TEST(MuscleClipRootMotion, BackwardsTheCycleRunsFromStopToStart)
{
    WalkEvaluation e;
    const RootMotionResult r = e.RootMotion(Input(0.9f, 1.1f, -1.0f), false);
    EXPECT_NEAR(0.2f, r.m_DeltaTime, 1e-5f);
    ExpectNear4(float4{0.0f, 0.0f, -1.0f, 0.0f}, r.m_Velocity, 1e-5f);

    // Twice the speed: the same span in half the time.
    const RootMotionResult fast = e.RootMotion(Input(0.9f, 1.1f, 2.0f), false);
    EXPECT_NEAR(0.1f, fast.m_DeltaTime, 1e-5f);
    ExpectNear4(float4{0.0f, 0.0f, 2.0f, 0.0f}, fast.m_Velocity, 2e-5f);
}

TEST(MuscleClipRootMotion, StillTimeAndZeroSpeedReportFramesWithoutVelocities)
{
    Evaluation e(WalkClipDescription(), kWalkSlots, 1);
    e.Prepare(false);
    // Not looping, the same time twice: no delta, the frames reported.
    RootMotionResult r = e.RootMotion(Input(0.5f, 0.5f), false);
    EXPECT_EQ(0.0f, r.m_DeltaTime);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, r.m_Velocity, 0.0f);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, r.m_AngularVelocity, 0.0f);
    EXPECT_NEAR(0.5f, r.m_MotionX.t.z, 1e-6f);

    // Speed 0 on a human target: no delta time, no velocities, no foot results.
    r = e.RootMotion(Input(0.25f, 0.5f, 0.0f), true);
    EXPECT_EQ(0.0f, r.m_DeltaTime);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, r.m_Velocity, 0.0f);
    EXPECT_EQ(0.0f, r.m_LeftFootSpeedT);
    const xform identity = IdentityXform();
    EXPECT_EQ(0, memcmp(&r.m_LeftFootX, &identity, sizeof(xform)));
}

TEST(MuscleClipRootMotion, ClipWithoutMotionOrRootCurvesLeavesANonHumanResultReset)
{
    const int32_t slots[] = {kBodyMuscleCurveSlot};
    Evaluation e(WalkClipDescription(), slots, 1);
    e.Prepare(false);
    RootMotionResult reset;
    memset(static_cast<void*>(&reset), 0, sizeof(reset));
    ResetRootMotionResult(reset);
    const RootMotionResult r = e.RootMotion(Input(0.2f, 0.6f), false);
    EXPECT_EQ(0, memcmp(&reset, &r, sizeof(r)));
    // A human target takes its motion from the (absent) root all the same.
    const RootMotionResult human = e.RootMotion(Input(0.2f, 0.6f), true);
    EXPECT_EQ(1.0f, human.m_FeetPivotActive);
    EXPECT_NEAR(0.4f, human.m_DeltaTime, 1e-6f);
}

// A root that walks along z while it turns about y and rolls about z.
ClipDescription TurningWalkDescription()
{
    ClipDescription d = WalkClipDescription();
    d.streamed.resize(3);
    // RootQ.y and RootQ.z: sin of half the turn and of half the roll, linear in time.
    d.streamed[1].push_back(StreamedKey{0.0f, 0.0f, 0.0f, 0.3f, 0.0f});
    d.streamed[2].push_back(StreamedKey{0.0f, 0.0f, 0.0f, 0.2f, 0.0f});
    d.constants = {1.0f};
    return d;
}
const int32_t kTurningWalkSlots[] = {kRootCurveSlot + 2, kRootCurveSlot + 4, kRootCurveSlot + 5, kRootCurveSlot + 6};

TEST(MuscleClipRootMotion, RootModeTurnsOnlyAboutTheVerticalAxis)
{
    Evaluation e(TurningWalkDescription(), kTurningWalkSlots, 4);
    e.Prepare(false);
    const RootMotionResult r = e.RootMotion(Input(0.2f, 0.4f), false);
    EXPECT_EQ(0.0f, r.m_AngularVelocity.x);
    EXPECT_EQ(0.0f, r.m_AngularVelocity.z);
    EXPECT_GT(r.m_AngularVelocity.y, 0.1f);
    EXPECT_NEAR(0.0f, r.m_MotionX.q.x, 1e-6f);
    EXPECT_NEAR(0.0f, r.m_MotionX.q.z, 1e-6f);

    // With loop blend orientation no turn at all, every motion rotation the start's.
    e.constant->m_LoopBlendOrientation = true;
    const RootMotionResult kept = e.RootMotion(Input(0.2f, 0.4f), false);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, kept.m_AngularVelocity, 0.0f);
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 1.0f}, kept.m_MotionX.q, 1e-6f);
}

TEST(MuscleClipRootMotion, OrientationOffsetAndLevelMoveTheMotionFrames)
{
    Evaluation e(WalkClipDescription(), kWalkSlots, 1);
    e.constant->m_OrientationOffsetY = 90.0f;
    e.constant->m_Level = 0.5f;
    e.constant->m_KeepOriginalPositionY = false;
    e.Prepare(false);
    ClipMuscleInput input = Input(0.2f, 0.6f);
    input.m_RelativeToStart = false;
    const RootMotionResult r = e.RootMotion(input, false);
    ExpectNear4(AxisRotation(1, kPi / 2), r.m_MotionX.q, 1e-6f);
    EXPECT_NEAR(0.5f, r.m_MotionX.t.y, 1e-6f);
    // The walk along z seen from a frame turned a quarter about y: along -x locally.
    ExpectNear4(float4{-1.0f, 0.0f, 0.0f, 0.0f}, r.m_Velocity, 1e-5f, false);
}

// The walk from time 0.25 to 1 at a height of 0.9, drifting 2 m towards -x a second, with foot
// goals 0.8 below the root (left) and level with it (right).
ClipDescription RaisedWalkDescription()
{
    ClipDescription d = WalkClipDescription();
    d.streamed.resize(2);
    d.streamed[1].push_back(StreamedKey{0.0f, 0.0f, 0.0f, -2.0f, 0.0f});
    d.streamed[1].push_back(StreamedKey{1.0f, 0.0f, 0.0f, 0.0f, -2.0f});
    d.constants = {0.9f, -0.8f};
    return d;
}
const int32_t kRaisedWalkSlots[] = {kRootCurveSlot + 2, kRootCurveSlot + 0, kRootCurveSlot + 1, kGoalCurveSlot + 1};

TEST(MuscleClipRootMotion, PositionFlagsPlaceTheMotionFrame)
{
    // flags -> the current motion frame's height, depth and side, the velocity along z, the feet
    // pivot; at clip time 0.7 the root is at x -1.4, z 0.7, and it started at x -0.5, z 0.25.
    const struct
    {
        const char* name;
        void (*set)(ClipMuscleConstant& constant);
        float height, depth, side, velocity, feetPivot;
    } cases[] = {
        {"defaults: height relative to the start", [](ClipMuscleConstant&) {}, 0.0f, 0.7f, -1.4f, 1.0f, 1.0f},
        {"original height", [](ClipMuscleConstant& c) { c.m_KeepOriginalPositionY = false; }, 0.9f, 0.7f, -1.4f, 1.0f,
         1.0f},
        {"original horizontal position", [](ClipMuscleConstant& c) { c.m_KeepOriginalPositionXZ = true; }, 0.0f, 0.45f,
         -0.9f, 1.0f, 1.0f},
        {"horizontal position kept in the pose", [](ClipMuscleConstant& c) { c.m_LoopBlendPositionXZ = true; }, 0.0f,
         0.25f, -0.5f, 0.0f, 0.0f},
        {"height from the lower foot",
         [](ClipMuscleConstant& c) {
             c.m_HeightFromFeet = true;
             c.m_KeepOriginalPositionY = false;
         },
         0.1f, 0.7f, -1.4f, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        Evaluation e(RaisedWalkDescription(), kRaisedWalkSlots, 4);
        e.constant->m_StartTime = 0.25f;
        c.set(*e.constant);
        e.Prepare(true);
        ClipMuscleInput input = Input(0.2f, 0.6f);
        input.m_RelativeToStart = false;
        const RootMotionResult r = e.RootMotion(input, true);
        EXPECT_NEAR(c.height, r.m_MotionX.t.y, 1e-6f) << c.name;
        EXPECT_NEAR(c.depth, r.m_MotionX.t.z, 1e-6f) << c.name;
        EXPECT_NEAR(c.side, r.m_MotionX.t.x, 1e-6f) << c.name;
        EXPECT_NEAR(c.velocity, r.m_Velocity.z, 1e-5f) << c.name;
        EXPECT_EQ(c.feetPivot, r.m_FeetPivotActive) << c.name;
        // The body root relative to the frame makes up what the frame does not carry.
        EXPECT_NEAR(0.7f - c.depth, r.m_DeltaX.t.z, 1e-6f) << c.name;
        EXPECT_NEAR(-1.4f - c.side, r.m_DeltaX.t.x, 1e-6f) << c.name;
    }
}

TEST(MuscleClipRootMotion, MirroringAppliesToHumanTargetsOnly)
{
    Evaluation e(TurningWalkDescription(), kTurningWalkSlots, 4);
    e.Prepare(true);
    ClipMuscleInput input = Input(0.2f, 0.4f);
    const RootMotionResult plain = e.RootMotion(input, false);
    const RootMotionResult plainHuman = e.RootMotion(input, true);
    input.m_Mirror = true;
    const RootMotionResult mirrored = e.RootMotion(input, false);
    EXPECT_EQ(0, memcmp(&plain, &mirrored, sizeof(plain)));
    const RootMotionResult mirroredHuman = e.RootMotion(input, true);
    EXPECT_FLOAT_EQ(-plainHuman.m_AngularVelocity.y, mirroredHuman.m_AngularVelocity.y);
    EXPECT_FLOAT_EQ(plainHuman.m_Velocity.z, mirroredHuman.m_Velocity.z);
    EXPECT_FLOAT_EQ(-plainHuman.m_MotionX.t.x, mirroredHuman.m_MotionX.t.x);
}

TEST(MuscleClipRootMotion, ManyCyclesComposeWithoutOneStepPerCycle)
{
    xform start = IdentityXform(), stop = IdentityXform();
    stop.t = float3(0.0f, 0.0f, 1.0f);
    stop.q = AxisRotation(1, 0.001);
    // A few cycles one at a time; the same count by squaring lands within rounding.
    const xform x = IdentityXform();
    const xform few = ApplyClipCycles(x, start, stop, 3, 1.0f);
    const xform byHand = XformRepeat(xform{stop.t, stop.q, float3(1.0f, 1.0f, 1.0f, 1.0f)}, 3);
    ExpectNear4(byHand.t, few.t, 1e-6f);
    EXPECT_EQ(x.s.x, few.s.x);
    // A script's huge time: two billion cycles compose in a few dozen steps (one step per cycle
    // would hold the frame for seconds), and the result stays a number.
    const xform many = ApplyClipCycles(x, start, stop, 2000000000, 1.0f);
    EXPECT_TRUE(std::isfinite(many.t.x) && std::isfinite(many.q.w));
    // Above the linear limit the squaring agrees with one cycle at a time, within rounding.
    const xform cycle{stop.t, stop.q, float3(1.0f, 1.0f, 1.0f, 1.0f)};
    xform linear = IdentityXform();
    for (int i = 0; i < 100; ++i)
        linear = XformMul(linear, cycle);
    const xform squared = XformRepeat(cycle, 100);
    ExpectNear4(linear.t, squared.t, 1e-4f, false);
    ExpectNear4(linear.q, squared.q, 1e-5f);
    // Backwards and negative counts run from stop to start.
    const xform back = ApplyClipCycles(x, start, stop, -1, 1.0f);
    ExpectNear4(QuatConj(stop.q), back.q, 1e-6f);
    const xform reversed = ApplyClipCycles(x, start, stop, 1, -1.0f);
    ExpectNear4(back.t, reversed.t, 1e-6f);
    ExpectNear4(XformSelect(true, start, stop).t, start.t, 0.0f);
    const xform none = ApplyClipCycles(x, start, stop, 0, 1.0f);
    EXPECT_EQ(0, memcmp(&x, &none, sizeof(xform)));
}

TEST(MuscleClipRootMotion, AFarTimeWithAccumulatedCyclesEvaluatesEveryFrameAtOnce)
{
    // A script sets the clip's time far ahead: each frame reports the motion with two billion cycles
    // applied, which must not take a step per cycle (thirty frames would hold the player for
    // minutes).
    WalkEvaluation e;
    ClipMuscleInput input = Input(2.0e9f, 2.0e9f);
    input.m_AccumulateCycles = true;
    for (int frame = 0; frame < 30; ++frame)
    {
        input.m_PreviousTime = input.m_Time;
        input.m_Time = input.m_Time + 128.0f;
        const RootMotionResult r = e.RootMotion(input, false);
        EXPECT_FALSE(std::isnan(r.m_MotionX.t.z)) << frame;
    }
}

TEST(MuscleClipPose, PoseFollowsTheRootMotionWithLoopBlendAndMirror)
{
    Evaluation e(FixtureClipDescription(), kFixtureSlots, kFixtureCurveCount);
    e.constant->m_LoopTime = true;
    e.Prepare(true);
    const ClipMuscleInput input = Input(0.3f, 0.45f);
    const RootMotionResult root = e.RootMotion(input, true);

    HumanPose pose, expected;
    ResetHumanPose(pose);
    EvaluateMuscleClipPose(*e.constant, input, *e.current, root, pose);
    // Without loop blending: the sampled pose, its root replaced by the root motion's and its goals
    // carried into that frame.
    ResetHumanPose(expected);
    ClipValuesToHumanPose(*e.constant, e.current->m_Values, expected);
    EXPECT_EQ(0, memcmp(&pose.m_RootX, &root.m_DeltaX, sizeof(xform)));
    const xform goal = XformMul(root.m_DeltaX, expected.m_GoalArray[kLeftFootGoal].m_X);
    EXPECT_EQ(0, memcmp(&goal, &pose.m_GoalArray[kLeftFootGoal].m_X, sizeof(xform)));
    EXPECT_EQ(expected.m_DoFArray[0], pose.m_DoFArray[0]);

    // With loop blending: the delta pose scaled by the normalized time is composed on.
    e.constant->m_LoopBlend = true;
    ResetHumanPose(pose);
    EvaluateMuscleClipPose(*e.constant, input, *e.current, root, pose);
    HumanPose correction;
    ResetHumanPose(correction);
    ScaleHumanPose(correction, e.constant->m_DeltaPose, 0.45f);
    EXPECT_FLOAT_EQ(expected.m_DoFArray[0] + correction.m_DoFArray[0], pose.m_DoFArray[0]);
    EXPECT_NE(expected.m_DoFArray[0], pose.m_DoFArray[0]);
    e.constant->m_LoopBlend = false;

    // A mirror request mirrors; with the clip's own mirror as well it does not.
    ClipMuscleInput mirrored = input;
    mirrored.m_Mirror = true;
    ResetHumanPose(pose);
    EvaluateMuscleClipPose(*e.constant, mirrored, *e.current, root, pose);
    HumanPose flipped = expected;
    MirrorHumanPose(flipped);
    EXPECT_EQ(flipped.m_DoFArray[18], pose.m_DoFArray[18]);
    e.constant->m_Mirror = true;
    ResetHumanPose(pose);
    EvaluateMuscleClipPose(*e.constant, mirrored, *e.current, root, pose);
    EXPECT_EQ(expected.m_DoFArray[18], pose.m_DoFArray[18]);
}

// 300 frames of the fixture clip on a human target with every motion option in play, hashed.
uint64_t EvaluateFixtureFrames(std::vector<uint8_t>& bytes)
{
    Evaluation e(FixtureClipDescription(), kFixtureSlots, kFixtureCurveCount);
    e.constant->m_LoopTime = true;
    e.constant->m_LoopBlend = true;
    e.constant->m_HeightFromFeet = true;
    e.constant->m_OrientationOffsetY = 30.0f;
    e.constant->m_CycleOffset = 0.1f;
    e.Prepare(true);
    uint64_t hash = 1469598103934665603ull;
    ClipMuscleInput input = Input(0.0f, 0.0f, 1.0f);
    input.m_Mirror = true;
    for (int frame = 0; frame < 300; ++frame)
    {
        input.m_PreviousTime = input.m_Time;
        input.m_Time = float(frame) / 60.0f * (frame % 50 < 40 ? 1.0f : -0.5f) + 0.01f;
        input.m_AccumulateCycles = frame % 3 == 0;
        const RootMotionResult root = e.RootMotion(input, true);
        HumanPose pose;
        memset(static_cast<void*>(&pose), 0, sizeof(pose));
        ResetHumanPose(pose);
        EvaluateMuscleClipPose(*e.constant, input, *e.current, root, pose);
        EXPECT_TRUE(std::isfinite(root.m_Velocity.z) && std::isfinite(root.m_AngularVelocity.y) &&
                    std::isfinite(root.m_LeftFootSpeedQ) && std::isfinite(pose.m_GoalArray[0].m_X.t.y))
            << frame;
        const uint8_t* parts[2] = {reinterpret_cast<const uint8_t*>(&root), reinterpret_cast<const uint8_t*>(&pose)};
        const size_t sizes[2] = {sizeof(root), sizeof(pose)};
        for (int p = 0; p < 2; ++p)
        {
            bytes.insert(bytes.end(), parts[p], parts[p] + sizes[p]);
            for (size_t i = 0; i < sizes[p]; ++i)
                hash = (hash ^ parts[p][i]) * 1099511628211ull;
        }
    }
    return hash;
}

TEST(MuscleClipEvaluation, TwoEvaluationsOfThreeHundredFramesGiveTheSameBytes)
{
    std::vector<uint8_t> first, second;
    const uint64_t hash = EvaluateFixtureFrames(first);
    EXPECT_EQ(hash, EvaluateFixtureFrames(second));
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(0, memcmp(first.data(), second.data(), first.size()));
    // The same bytes in every build and on every machine: the arithmetic is fixed.
    EXPECT_EQ(13371457790266846928ull, hash);
}

// The pose an additive clip is made relative to: its reference pose values when it has them, else
// its start values, mirrored (the left leg's muscle 18 onto the right leg's 26) when the clip is.
TEST(MuscleClipEvaluation, TheReferenceHumanPoseComesFromTheReferenceValuesElseTheStartAndIsMirroredWithTheClip)
{
    ClipDescription description;
    description.constants = {0.5f, 1.0f};
    const int32_t slots[] = {kBodyMuscleCurveSlot + 18, kRootCurveSlot + 1};
    MuscleClipFixture fixture(description, slots, 2);
    ClipMuscleConstant& constant = *fixture.constant;
    constant.m_ValueArrayDelta[0] = ValueDelta{0.25f, 0.5f};
    constant.m_ValueArrayDelta[1] = ValueDelta{1.5f, 2.0f};
    float reference[2] = {0.75f, 0.125f};
    struct Case
    {
        const char* what;
        bool referencePose;
        bool mirror;
        float leftLeg, rightLeg, rootHeight;
    };
    const Case cases[] = {{"start values", false, false, 0.25f, 0.0f, 1.5f},
                          {"reference values", true, false, 0.75f, 0.0f, 0.125f},
                          {"mirrored reference values", true, true, 0.0f, 0.75f, 0.125f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        constant.m_ValueArrayReferencePoseCount = c.referencePose ? 2 : 0;
        constant.m_ValueArrayReferencePose.Set(c.referencePose ? reference : nullptr);
        constant.m_Mirror = c.mirror;
        HumanPose pose;
        ResetHumanPose(pose);
        pose.m_DoFArray[40] = 9.0f;
        ComputeClipReferenceHumanPose(constant, pose);
        EXPECT_EQ(c.leftLeg, pose.m_DoFArray[18]);
        EXPECT_EQ(c.rightLeg, pose.m_DoFArray[26]);
        EXPECT_EQ(0.0f, pose.m_DoFArray[40]) << "reset first";
        EXPECT_EQ(c.rootHeight, pose.m_RootX.t.y);
    }
    constant.m_ValueArrayReferencePose.Set(nullptr);
    constant.m_ValueArrayReferencePoseCount = 0;
}
}
