// The generic clip builder: the storage form each curve takes, the dense frame counts, the stream's
// frames and object-reference steps, the muscle table, and a built clip that samples back to the
// curves it was made from.
#include "Runtime/Animation/Animator/ClipBindings/ClipBuilder.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/ClipBindingTestSupport.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace ClipBuilderTestsDetail
{
constexpr float kLowest = -3.4028235e38f;

AnimationCurve FloatCurveOf(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const auto& key : keys)
        curve.AddKey(Keyframe::Construct(key.first, key.second));
    return curve;
}

float WordFloat(uint32_t word)
{
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

// The stream as (time, curve, d) triples, one per key.
struct StreamKey
{
    float time;
    uint32_t curve;
    float constant;
    bool operator==(const StreamKey& other) const
    {
        return time == other.time && curve == other.curve && constant == other.constant;
    }
};

std::vector<StreamKey> ReadStream(const StreamedClip& streamed, std::vector<uint32_t>* frameSizes = nullptr)
{
    std::vector<StreamKey> keys;
    const uint32_t* words = streamed.data.Get();
    uint32_t at = 0;
    while (at + 2 <= streamed.dataSize)
    {
        const float time = WordFloat(words[at]);
        const uint32_t count = words[at + 1];
        at += 2;
        if (frameSizes != nullptr)
            frameSizes->push_back(count);
        for (uint32_t k = 0; k < count; ++k, at += 5)
            keys.push_back(StreamKey{time, words[at], WordFloat(words[at + 4])});
    }
    return keys;
}

TEST(ClipBuilderClassification, FloatCurvesGoDenseOnlyWhenFramesAreCheaperAndNoKeysCloserThanAFrame)
{
    AnimationCurve even;
    for (int k = 0; k <= 30; ++k)
        even.AddKey(Keyframe::Construct(float(k) / 30.0f, float(k % 3)));
    EXPECT_EQ(kDenseGroup, ClassifyFloatCurve(even, false, 30.0f)) << "120 bytes of frames against 868 of keys";
    EXPECT_EQ(kStreamedGroup, ClassifyFloatCurve(even, true, 30.0f)) << "forced";

    AnimationCurve crowded = even;
    crowded.GetKey(11).time = crowded.GetKey(10).time + 0.01f;
    EXPECT_EQ(kStreamedGroup, ClassifyFloatCurve(crowded, false, 30.0f));

    AnimationCurve stepped = FloatCurveOf({{0.0f, 0.0f}, {1.0f, 1.0f}});
    stepped.GetKey(0).outSlope = std::numeric_limits<float>::infinity();
    EXPECT_EQ(kStreamedGroup, ClassifyFloatCurve(stepped, false, 30.0f)) << "a stepped first key";
    // One slope that is not finite, on either side of a key, streams a curve whose frames are cheaper.
    struct SlopeCase
    {
        const char* what;
        int key;
        bool in;
    } slopes[] = {{"first key, out", 0, false}, {"first key, in", 0, true}, {"later key, in", 12, true}, {"later key, out", 12, false}};
    for (const SlopeCase& c : slopes)
    {
        AnimationCurve curve = even;
        (c.in ? curve.GetKey(c.key).inSlope : curve.GetKey(c.key).outSlope) = std::numeric_limits<float>::infinity();
        EXPECT_EQ(kStreamedGroup, ClassifyFloatCurve(curve, false, 30.0f)) << c.what;
    }

    EXPECT_EQ(kConstantGroup, ClassifyFloatCurve(FloatCurveOf({{0.0f, 2.0f}, {1.0f, 2.0000005f}}), false, 30.0f));
    EXPECT_EQ(kClipCurveRejected, ClassifyFloatCurve(AnimationCurve(), false, 30.0f));
    EXPECT_EQ(kClipCurveRejected,
              ClassifyFloatCurve(FloatCurveOf({{0.0f, 0.0f}, {std::numeric_limits<float>::infinity(), 1.0f}}), false, 30.0f));
    EXPECT_EQ(kStreamedGroup, ClassifyFloatCurve(FloatCurveOf({{0.0f, 0.0f}, {10.0f, 1.0f}}), false, 30.0f))
        << "two keys over ten seconds: keys are cheaper";
}

TEST(ClipBuilderClassification, VectorAndQuaternionCurvesHeldStillAreConstant)
{
    Vector3Curve still;
    for (float t : {0.0f, 0.5f, 1.0f})
        still.AddKey(Vector3Keyframe::Construct(t, Vector3f(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(kConstantGroup, ClassifyVector3Curve(still, true, 30.0f));

    QuaternionCurve flipped;
    flipped.AddKey(QuaternionKeyframe::Construct(0.0f, Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)));
    flipped.AddKey(QuaternionKeyframe::Construct(1.0f, Quaternionf(0.0f, -0.6f, 0.0f, -0.8f)));
    EXPECT_EQ(kConstantGroup, ClassifyQuaternionCurve(flipped, false, 30.0f)) << "q and -q are one rotation";

    Vector3Curve moving = still;
    moving.GetKey(2).value.y = 2.5f;
    EXPECT_EQ(kStreamedGroup, ClassifyVector3Curve(moving, false, 30.0f)) << "360 bytes of frames against 180 of keys";
    EXPECT_EQ(kDenseGroup, ClassifyVector3Curve(moving, false, 4.0f)) << "48 bytes of frames at 4 frames a second";
}

TEST(ClipBuilderDense, FrameCountsRoundTheSpanUpInSinglePrecision)
{
    struct Row
    {
        float stop, rate;
        int32_t frames;
    };
    const Row rows[] = {{0.0f, 30.0f, 2}, {1.0f, 30.0f, 32}, {0.5f, 29.9f, 16}, {-1.0f, 30.0f, 2}};
    for (const Row& row : rows)
    {
        RecordingRuntimeAllocator allocator;
        DenseClip dense;
        ASSERT_TRUE(InitDenseClip(dense, 2, 0.0f, row.stop, row.rate, allocator));
        EXPECT_EQ(row.frames, dense.m_FrameCount) << row.stop << " s at " << row.rate;
        EXPECT_EQ(uint32_t(row.frames) * 2, dense.m_SampleArraySize);
        allocator.Deallocate(dense.m_SampleArray.Get());
    }
    RecordingRuntimeAllocator allocator;
    DenseClip dense;
    EXPECT_FALSE(InitDenseClip(dense, 1, 0.0f, 1e9f, 30.0f, allocator)) << "past 2^31 frames";
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(ClipBuilderStream, KeysOfOneTimeShareAFrameAndObjectReferencesStepThroughTheMapping)
{
    StreamedKeyBuilder* keys = CreateStreamedKeyBuilder(3, 8);
    // Curve 1 starts at the lowest float already: no extra leading key.
    AddFloatCurveKeys(*keys, 1, FloatCurveOf({{kLowest, 4.0f}, {0.5f, 5.0f}}));
    AddFloatCurveKeys(*keys, 0, FloatCurveOf({{0.5f, 7.0f}}));
    AnimationClipBindingConstant binding;
    binding.pptrCurveMapping.push_back(99);
    PPtrCurve references;
    references.curve.push_back(PPtrKeyframe{0.5f, 1001});
    references.curve.push_back(PPtrKeyframe{1.0f, 1002});
    AddObjectReferenceCurveKeys(*keys, 2, binding, references);
    RecordingRuntimeAllocator allocator;
    StreamedClip streamed;
    ASSERT_TRUE(FinishStreamedClip(*keys, streamed, allocator));
    DestroyStreamedKeyBuilder(keys);

    std::vector<uint32_t> frameSizes;
    const std::vector<StreamKey> expected = {{kLowest, 0, 7.0f}, {kLowest, 1, 4.0f}, {kLowest, 2, 1.0f},
                                             {0.5f, 0, 7.0f},    {0.5f, 1, 5.0f},    {1.0f, 2, 2.0f}};
    EXPECT_EQ(expected, ReadStream(streamed, &frameSizes));
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1, 0}), frameSizes) << "the end frame holds no key";
    EXPECT_EQ(std::numeric_limits<float>::infinity(), WordFloat(streamed.data.Get()[streamed.dataSize - 2]));
    EXPECT_EQ(3u, streamed.curveCount);
    EXPECT_EQ((std::vector<int32_t>{99, 1001, 1002}),
              std::vector<int32_t>(binding.pptrCurveMapping.begin(), binding.pptrCurveMapping.end()));
    allocator.Deallocate(streamed.data.Get());
}

TEST(ClipBuilderStream, NaNTimesSortLast)
{
    StreamedKeyBuilder* keys = CreateStreamedKeyBuilder(2, 4);
    keys->entries.push_back(StreamedKeyEntry{std::nanf(""), 0, {0, 0, 0, 1.0f}});
    keys->entries.push_back(StreamedKeyEntry{2.0f, 1, {0, 0, 0, 2.0f}});
    keys->entries.push_back(StreamedKeyEntry{1.0f, 0, {0, 0, 0, 3.0f}});
    RecordingRuntimeAllocator allocator;
    StreamedClip streamed;
    ASSERT_TRUE(FinishStreamedClip(*keys, streamed, allocator));
    DestroyStreamedKeyBuilder(keys);
    const std::vector<StreamKey> read = ReadStream(streamed);
    ASSERT_EQ(3u, read.size());
    EXPECT_EQ(1.0f, read[0].time);
    EXPECT_EQ(2.0f, read[1].time);
    EXPECT_TRUE(std::isnan(read[2].time));
    allocator.Deallocate(streamed.data.Get());
}

class ClipBuilderBuildTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BuildCrcTable();
        m_Builder.startTime = 0.0f;
        m_Builder.stopTime = 1.0f;
        m_Builder.sampleRate = 30.0f;
    }
    void TearDown() override
    {
        if (m_Muscle != nullptr)
        {
            FreeClip(m_Muscle->m_Clip.Get(), m_Allocator);
            m_Allocator.Deallocate(m_Muscle->m_ValueArrayDelta.Get());
            m_Allocator.Deallocate(m_Muscle);
        }
        EXPECT_EQ(0u, m_Allocator.LiveBlocks());
    }
    ClipBuilder m_Builder;
    AnimationClipBindingConstant m_Binding;
    RecordingRuntimeAllocator m_Allocator;
    ClipMuscleConstant* m_Muscle = nullptr;
};

TEST_F(ClipBuilderBuildTest, TheBuiltClipSamplesBackToItsCurvesGroupByGroup)
{
    Vector3Curve still; // constant
    for (float t : {0.0f, 0.5f, 1.0f})
        still.AddKey(Vector3Keyframe::Construct(t, Vector3f(1.0f, 2.0f, 3.0f)));
    Vector3Curve walk; // dense: seven keys over a second, frames cost less than keys
    for (int k = 0; k <= 6; ++k)
        walk.AddKey(Vector3Keyframe::Construct(float(k) / 6.0f, Vector3f(float(k) / 3.0f, 0.0f, float(k) / 6.0f)));
    AnimationCurve blink = FloatCurveOf({{0.0f, 0.0f}, {0.2f, 1.0f}, {0.21f, 0.0f}}); // streamed: keys too close
    AnimationCurve muscle = FloatCurveOf({{0.0f, 0.25f}, {0.25f, 0.375f}, {0.5f, 0.5f}, {0.75f, 0.625f}, {1.0f, 0.75f}});
    GenericBinding blinkBinding;
    blinkBinding.classID = 114;
    blinkBinding.attribute = 77;
    GenericBinding muscleBinding;
    muscleBinding.classID = 95;
    muscleBinding.customType = 8;
    muscleBinding.attribute = 20;

    AddPositionCurve(still, "Hips", m_Builder, false);
    AddPositionCurve(walk, "", m_Builder, false);
    AddFloatCurve(blink, blinkBinding, m_Builder, false);
    AddFloatCurve(muscle, muscleBinding, m_Builder, false);
    ASSERT_TRUE(PrepareClipBuilder(m_Builder));
    EXPECT_EQ(1u, m_Builder.groups[kStreamedGroup].curveCount);
    EXPECT_EQ(4u, m_Builder.groups[kDenseGroup].curveCount);
    EXPECT_EQ(3u, m_Builder.groups[kConstantGroup].curveCount);
    EXPECT_EQ(1 + 3, m_Builder.muscleIndex[20]) << "after the streamed curve and the dense position";

    m_Muscle = BuildClip(m_Builder, m_Binding, m_Allocator);
    ASSERT_NE(nullptr, m_Muscle);
    EXPECT_EQ(20, std::find(m_Muscle->m_IndexArray, m_Muscle->m_IndexArray + kMuscleCurveCount, 4) - m_Muscle->m_IndexArray);
    ASSERT_EQ(4u, m_Binding.genericBindings.size());
    EXPECT_EQ(77u, m_Binding.genericBindings[0].attribute) << "streamed, then dense, then constant bindings";
    EXPECT_EQ(1u, m_Binding.genericBindings[1].attribute);
    EXPECT_EQ(95u, m_Binding.genericBindings[2].classID);
    EXPECT_EQ(Crc32Finish(Crc32Update(Crc32Init(), "Hips", 4)), m_Binding.genericBindings[3].path);

    const Clip& clip = *m_Muscle->m_Clip.Get();
    EXPECT_EQ(32, clip.m_DenseClip.m_FrameCount);
    ClipEvalCache* cache = AllocClipEvalCache(clip, m_Allocator);
    ClipSampleBuffer* buffer = AllocClipSampleBuffer(clip, m_Allocator);
    ASSERT_EQ(8u, buffer->m_Count);
    for (float time : {0.0f, 0.1f, 0.2f, 0.205f, 0.5f, 1.0f})
    {
        SampleClipCurves(clip, time, *cache, *buffer);
        const float* v = buffer->m_Values;
        EXPECT_NEAR(blink.Evaluate(time), v[0], 1e-5f) << time;
        // Dense frames interpolate between samples of the curve; these curves are close to linear.
        const Vector3f w = walk.Evaluate(time);
        EXPECT_NEAR(w.x, v[1], 2e-2f) << time;
        EXPECT_NEAR(w.z, v[3], 2e-2f) << time;
        EXPECT_NEAR(muscle.Evaluate(time), v[4], 1e-2f) << time;
        EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 3.0f}), std::vector<float>(v + 5, v + 8)) << time;
    }
    FreeClipSampleBuffer(buffer, m_Allocator);
    FreeClipEvalCache(cache, m_Allocator);
}

TEST_F(ClipBuilderBuildTest, TransformFloatCurvesAreRefusedAndAnOversizedDenseClipIsNoClip)
{
    AnimationCurve curve = FloatCurveOf({{0.0f, 0.0f}, {1.0f, 1.0f}});
    GenericBinding onTransform;
    onTransform.classID = 4;
    LogCapture log;
    AddFloatCurve(curve, onTransform, m_Builder, false);
    EXPECT_EQ(1, log.Count(AnimatorMessages::kGenericCurveOnTransform));
    EXPECT_TRUE(m_Builder.groups[kDenseGroup].floats.empty());
    EXPECT_FALSE(PrepareClipBuilder(m_Builder)) << "nothing to build";
    m_Builder.hasOtherContent = true;
    EXPECT_TRUE(PrepareClipBuilder(m_Builder));

    GenericBinding property;
    property.classID = 114;
    AddFloatCurve(curve, property, m_Builder, false);
    m_Builder.stopTime = 1e9f;
    m_Builder.clipName = "Endless";
    ASSERT_TRUE(PrepareClipBuilder(m_Builder));
    log.Clear();
    EXPECT_EQ(nullptr, BuildClip(m_Builder, m_Binding, m_Allocator));
    char expected[128];
    snprintf(expected, sizeof(expected), AnimatorMessages::kCannotBuildDenseClipFormat, "Endless");
    EXPECT_EQ(1, log.Count(expected));
}
class ClipTestForReferencePose : public AnimationClipTestSupport::ClipTest
{
};

AnimationClip* LaidOutClip(std::initializer_list<GenericBinding> bindings, uint32_t streamed, std::vector<float> constants)
{
    return AnimatorTestSupport::NewLaidOutClip(std::vector<GenericBinding>(bindings), streamed, constants);
}

GenericBinding Channel(uint32_t path, uint32_t channel, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = channel;
    binding.classID = 4;
    binding.customType = customType;
    return binding;
}

// The additive reference pose the clip gets against the reference; the blocks it takes are given
// back before it returns.
std::vector<float> ReferencePose(AnimationClip* clip, AnimationClip* reference)
{
    AnimationClip* pair[] = {clip, reference};
    RecordingRuntimeAllocator allocator;
    ClipSetBindings* set = CreateClipSetBindings(1, pair, 2, nullptr, allocator);
    EXPECT_NE(nullptr, set);
    if (set == nullptr)
        return {};
    ClipMuscleConstant& muscle = *const_cast<ClipMuscleConstant*>(clip->GetMuscleClipIfValid());
    ComputeAdditiveReferencePose(muscle, *reference->GetMuscleClipIfValid(), *set, 0.0f, allocator);
    const float* pose = muscle.m_ValueArrayReferencePose.Get();
    std::vector<float> values(pose, pose + muscle.m_ValueArrayReferencePoseCount);
    allocator.Deallocate(muscle.m_ValueArrayReferencePose.Get());
    muscle.m_ValueArrayReferencePoseCount = 0;
    muscle.m_ValueArrayReferencePose.Set(nullptr);
    FreeClipBlobArrays(set, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
    return values;
}

TEST_F(ClipTestForReferencePose, RotationsCopyOnlyWhenBothClipsDriveThemAlikeAndUnsharedValuesStayZero)
{
    GenericBinding ownFloat;
    ownFloat.classID = 114;
    ownFloat.attribute = 5;
    GenericBinding otherFloat = ownFloat;
    otherFloat.attribute = 6;
    // Curves: Euler of 1 at 0-2, quaternion of 2 at 3-6, a float of its own at 7.
    AnimationClip* clip = LaidOutClip({Channel(1, 4, 12), Channel(2, 2), ownFloat}, 8, {});
    // The reference: Euler of 1, Euler of 2 and another float, all constant.
    AnimationClip* reference =
        LaidOutClip({Channel(1, 4, 12), Channel(2, 4, 12), otherFloat}, 0, {10, 20, 30, 40, 50, 60, 70});
    EXPECT_EQ((std::vector<float>{10, 20, 30, 0, 0, 0, 0, 0}), ReferencePose(clip, reference))
        << "Euler to Euler copies three; a quaternion against Euler curves and an unshared float copy nothing";
}

TEST_F(ClipTestForReferencePose, SharedScalesAndEveryEulerRotationBesideThemAreCopied)
{
    // Curves: scale of 1 at 0-2, Euler of 2 at 3-5, Euler of 3 at 6-8; the reference drives the
    // same three alike, with constants 1 to 9.
    const std::initializer_list<GenericBinding> bindings = {Channel(1, 3), Channel(2, 4, 12), Channel(3, 4, 12)};
    AnimationClip* clip = LaidOutClip(bindings, 9, {});
    AnimationClip* reference = LaidOutClip(bindings, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}), ReferencePose(clip, reference));
}
} // namespace ClipBuilderTestsDetail
