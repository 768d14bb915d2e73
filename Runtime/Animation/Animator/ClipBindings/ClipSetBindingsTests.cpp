// The clip set build over small clips whose curve layouts are written out: shared rotation values,
// constant transforms, muscle bindings, the set order, curve counts, parameters, layer masks, the
// too-many-curves guard and refused allocations.
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/ClipBindingTestSupport.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/SkeletonMask.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ClipSetBindingsTestsDetail
{
using AnimationClipTestSupport::ClipTest;
using AnimationClipTestSupport::NewClip;

GenericBinding Transform(uint32_t path, uint32_t channel, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = channel;
    binding.classID = 4;
    binding.customType = customType;
    return binding;
}

GenericBinding Float(uint32_t path, uint32_t attribute, uint16_t classID = 114, int32_t script = 0, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = classID;
    binding.script = script;
    binding.customType = customType;
    return binding;
}

GenericBinding Reference(uint32_t path, uint32_t attribute)
{
    GenericBinding binding = Float(path, attribute, 212);
    binding.isPPtrCurve = 1;
    return binding;
}

GenericBinding Muscle(uint32_t index) { return Float(0, index, 95, 0, 8); }

using AnimatorTestSupport::Crc;

AnimationClip* MakeClip(const std::vector<GenericBinding>& bindings, uint32_t animatedCurves,
                        const std::vector<float>& constants = {})
{
    return AnimatorTestSupport::NewLaidOutClip(bindings, animatedCurves, constants);
}

std::vector<int16_t> Map(const int16_t* map, uint32_t count)
{
    return map == nullptr ? std::vector<int16_t>() : std::vector<int16_t>(map, map + count);
}

class ClipSetBindingsTest : public ClipTest
{
protected:
    void TearDown() override
    {
        FreeClipBlobArrays(m_Bindings, m_Allocator);
        EXPECT_EQ(0u, m_Allocator.LiveBlocks()) << "the bindings free everything they allocated";
        ClipTest::TearDown();
    }
    const ClipSetBindings& Build(std::vector<AnimationClip*> clips, const ValueArrayConstant* parameters = nullptr)
    {
        m_Bindings = CreateClipSetBindings(1, clips.data(), uint32_t(clips.size()), parameters, m_Allocator);
        EXPECT_NE(nullptr, m_Bindings);
        return *m_Bindings;
    }
    const ClipBindingMap& Record(uint32_t i) const { return m_Bindings->m_ClipSet->m_Clips[i]; }
    std::vector<uint32_t> TransformPaths() const
    {
        std::vector<uint32_t> paths;
        for (uint32_t i = 0; i < m_Bindings->m_TransformBindingCount; ++i)
            paths.push_back(m_Bindings->m_TransformBindings[i].m_Path);
        return paths;
    }

    RecordingRuntimeAllocator m_Allocator;
    ClipSetBindings* m_Bindings = nullptr;
};

TEST_F(ClipSetBindingsTest, QuaternionAndEulerCurvesOfOneTransformShareOneRotationValue)
{
    AnimationClip* quaternion = MakeClip({Transform(7, 2)}, 4);
    AnimationClip* euler = MakeClip({Float(0, 99), Transform(7, 4, 10 + 3)}, 4);
    const ClipSetBindings& bindings = Build({quaternion, euler});

    ASSERT_EQ(1u, bindings.m_TransformBindingCount);
    EXPECT_EQ(2u, bindings.m_TransformBindings[0].m_Channel) << "the first clip's kind names the value";
    EXPECT_EQ(std::vector<int16_t>{0}, Map(Record(0).m_RotationIndex, 1));
    EXPECT_EQ(std::vector<int16_t>{-1}, Map(Record(0).m_EulerIndex, 1));
    EXPECT_EQ(std::vector<int16_t>{-1}, Map(Record(1).m_RotationIndex, 1));
    EXPECT_EQ(std::vector<int16_t>{1}, Map(Record(1).m_EulerIndex, 1)) << "after the float's one curve";
    EXPECT_EQ(std::vector<int16_t>{3}, Map(Record(1).m_EulerOrder, 1));
    EXPECT_EQ(nullptr, Record(0).m_PositionIndex) << "no position values, no position map";
    EXPECT_EQ(4u, Record(0).m_CurveCount);
    EXPECT_EQ(4u, Record(1).m_CurveCount) << "one float curve and three Euler curves";
}

TEST_F(ClipSetBindingsTest, TransformsHeldAtOneConstantInEveryClipComeLast)
{
    struct Case
    {
        const char* name;
        std::vector<float> secondConstants; // the second clip's value of transform 5
        bool secondAnimates;
        uint32_t expectedAnimated;
    };
    const Case cases[] = {
        {"same constant", {1.0f, 2.0f, 3.0f}, false, 1},
        {"another constant", {1.0f, 2.0f, 3.5f}, false, 2},
        {"an animated curve", {}, true, 2},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Transform 5's position rides on constant curves; transform 9's is animated.
        AnimationClip* first = MakeClip({Transform(9, 1), Transform(5, 1)}, 3, {1.0f, 2.0f, 3.0f});
        AnimationClip* second = row.secondAnimates ? MakeClip({Transform(5, 1)}, 3)
                                                   : MakeClip({Transform(5, 1)}, 0, row.secondConstants);
        const ClipSetBindings& bindings = Build({first, second});
        EXPECT_EQ(row.expectedAnimated, bindings.m_AnimatedTransformCount);
        if (row.expectedAnimated == 1)
        {
            EXPECT_EQ((std::vector<uint32_t>{9, 5}), TransformPaths());
            ASSERT_EQ(3u, bindings.m_ConstantValueCount);
            EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 3.0f}),
                      std::vector<float>(bindings.m_ConstantValues, bindings.m_ConstantValues + 3));
            EXPECT_EQ(3u, Record(0).m_CurveCount) << "sampling stops after the last animated binding";
            EXPECT_EQ(0u, Record(1).m_CurveCount);
        }
        else
        {
            EXPECT_EQ((std::vector<uint32_t>{5, 9}), TransformPaths()) << "both animated: by path";
            EXPECT_EQ(0u, bindings.m_ConstantValueCount);
            EXPECT_EQ(nullptr, bindings.m_ConstantValues);
        }
        FreeClipBlobArrays(m_Bindings, m_Allocator);
        m_Bindings = nullptr;
    }
}

TEST_F(ClipSetBindingsTest, ConstancyIsForTransformsOnlyAndMuscleBindingsTakeNoValue)
{
    // Curves: muscle 0, float 1 (constant), scale 2-4 (constant).
    AnimationClip* clip = MakeClip({Muscle(20), Float(3, 44), Transform(8, 3)}, 1, {0.5f, 1.0f, 1.0f, 1.0f});
    ClipMuscleConstant* muscle = const_cast<ClipMuscleConstant*>(clip->GetMuscleClipIfValid());
    muscle->m_IndexArray[20] = 0;
    const ClipSetBindings& bindings = Build({clip});
    ASSERT_EQ(1u, bindings.m_GenericBindingCount) << "the muscle binding takes no value";
    EXPECT_EQ(44u, bindings.m_GenericBindings[0].attribute);
    EXPECT_EQ(std::vector<int16_t>{1}, Map(Record(0).m_FloatIndex, 1)) << "the muscle still takes curve 0";
    EXPECT_EQ(0u, bindings.m_AnimatedTransformCount);
    EXPECT_EQ(std::vector<int16_t>{2}, Map(Record(0).m_ScaleIndex, 1));
    EXPECT_EQ(2u, Record(0).m_CurveCount) << "past the float, the last animated binding";

    muscle->m_IndexArray[30] = 6;
    FreeClipBlobArrays(m_Bindings, m_Allocator);
    Build({clip});
    EXPECT_EQ(7u, Record(0).m_CurveCount) << "muscle curves reaching further extend the sampling";
}

TEST_F(ClipSetBindingsTest, ValuesAreOrderedAndDescribedByKind)
{
    AnimationClip* clip = MakeClip(
        {Float(1, 5, 114, 2), Reference(3, 6), Transform(0x80000000u, 3), Float(1, 5, 114, -1), Transform(2, 2),
         Transform(0x80000000u, 1), Float(0, 7, 114, 0, 21), Transform(1, 1), Float(0, 4, 95)},
        40);
    const ClipSetBindings& bindings = Build({clip});

    EXPECT_EQ((std::vector<uint32_t>{1, 0x80000000u, 2, 0x80000000u}), TransformPaths())
        << "positions, rotations, scales; paths as unsigned numbers";
    ASSERT_EQ(4u, bindings.m_GenericBindingCount);
    std::vector<std::pair<int32_t, uint32_t>> generic;
    for (uint32_t i = 0; i < 4; ++i)
        generic.emplace_back(bindings.m_GenericBindings[i].script, bindings.m_GenericBindings[i].attribute);
    EXPECT_EQ((std::vector<std::pair<int32_t, uint32_t>>{{0, 4}, {-1, 5}, {2, 5}, {0, 7}}), generic)
        << "the smaller class first, then custom type, path and signed script";
    ASSERT_EQ(1u, bindings.m_ReferenceBindingCount);
    EXPECT_EQ(6u, bindings.m_ReferenceBindings[0].attribute);

    const ValueArrayConstant& description = *bindings.m_ClipSet->m_ValueDescription;
    ASSERT_EQ(9u, description.m_Count);
    const uint32_t expected[9][3] = {{4, kFloatType, 0},       {5, kFloatType, 1},          {5, kFloatType, 2},
                                     {7, kFloatType, 3},       {6, kIntType, 0},            {1, kPositionType, 0},
                                     {0x80000000u, kPositionType, 1}, {2, kQuaternionType, 0}, {0x80000000u, kScaleType, 0}};
    for (uint32_t i = 0; i < 9; ++i)
    {
        const ValueConstant& entry = description.m_ValueArray[i];
        EXPECT_EQ((std::vector<uint32_t>{expected[i][0], expected[i][1], expected[i][2]}),
                  (std::vector<uint32_t>{entry.m_ID, entry.m_Type, entry.m_Index}))
            << "entry " << i;
    }
    // Curves: float 0, reference 1, scale 2-4, float 5, rotation 6-9, position 10-12, kind 13, position 14-16, float 17.
    EXPECT_EQ((std::vector<int16_t>{14, 10}), Map(Record(0).m_PositionIndex, 2));
    EXPECT_EQ((std::vector<int16_t>{6}), Map(Record(0).m_RotationIndex, 1));
    EXPECT_EQ((std::vector<int16_t>{2}), Map(Record(0).m_ScaleIndex, 1));
    EXPECT_EQ((std::vector<int16_t>{17, 5, 0, 13}), Map(Record(0).m_FloatIndex, 4));
    EXPECT_EQ((std::vector<int16_t>{1}), Map(Record(0).m_ReferenceIndex, 1));
    EXPECT_EQ(int32_t(sizeof(int32_t)), bindings.m_ClipSet->m_ReferenceEntrySize);
}

TEST_F(ClipSetBindingsTest, EveryClipFindsItsCurvesAfterTheSetHasGrownManyTimes)
{
    // Hundreds of values take the set through many growth steps. The second clip lists the shared
    // floats in reverse and then its own, so that a value's slot and each clip's curve index differ.
    constexpr uint32_t kShared = 300, kOwn = 100, kValues = kShared + kOwn;
    std::vector<GenericBinding> first, second;
    for (uint32_t i = 0; i < kShared; ++i)
        first.push_back(Float(i, 7));
    first.push_back(Transform(5, 2)); // curves 300-303
    for (uint32_t i = kShared; i-- > 0;)
        second.push_back(Float(i, 7));
    second.push_back(Transform(5, 4, 10 + 1)); // curves 300-302
    for (uint32_t i = 0; i < kOwn; ++i)
        second.push_back(Float(kShared + i, 7)); // curves 303-402
    const ClipSetBindings& bindings = Build({MakeClip(first, kShared + 4), MakeClip(second, kShared + 3 + kOwn)});

    ASSERT_EQ(kValues, bindings.m_GenericBindingCount);
    std::vector<uint32_t> paths;
    std::vector<int16_t> firstCurves(kValues, -1), secondCurves(kValues, -1);
    for (uint32_t i = 0; i < kValues; ++i)
    {
        paths.push_back(bindings.m_GenericBindings[i].path);
        if (i < kShared)
            firstCurves[i] = int16_t(i);
        secondCurves[i] = int16_t(i < kShared ? kShared - 1 - i : 303 + (i - kShared));
    }
    std::vector<uint32_t> ascending(kValues);
    for (uint32_t i = 0; i < kValues; ++i)
        ascending[i] = i;
    EXPECT_EQ(ascending, paths) << "one value per path, by path";
    EXPECT_EQ(firstCurves, Map(Record(0).m_FloatIndex, kValues));
    EXPECT_EQ(secondCurves, Map(Record(1).m_FloatIndex, kValues));
    ASSERT_EQ(1u, bindings.m_TransformBindingCount) << "one rotation value for both kinds";
    EXPECT_EQ(std::vector<int16_t>{300}, Map(Record(0).m_RotationIndex, 1));
    EXPECT_EQ(std::vector<int16_t>{-1}, Map(Record(0).m_EulerIndex, 1));
    EXPECT_EQ(std::vector<int16_t>{-1}, Map(Record(1).m_RotationIndex, 1));
    EXPECT_EQ(std::vector<int16_t>{300}, Map(Record(1).m_EulerIndex, 1));
    EXPECT_EQ(std::vector<int16_t>{1}, Map(Record(1).m_EulerOrder, 1));
    EXPECT_EQ(kShared + 4, Record(0).m_CurveCount);
    EXPECT_EQ(kShared + 3 + kOwn, Record(1).m_CurveCount);
}

// A clip file may hold any field values; one whose path and attribute are all ones (and every
// other field 0) must not pass for a free bucket of the set.
TEST_F(ClipSetBindingsTest, ABindingWithPathAndAttributeAllOnesIsAValueLikeAnyOther)
{
    const GenericBinding allOnes = Float(0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    const ClipSetBindings& bindings = Build({MakeClip({Float(1, 2), allOnes}, 2), MakeClip({allOnes}, 1)});
    ASSERT_EQ(2u, bindings.m_GenericBindingCount);
    EXPECT_EQ(0xFFFFFFFFu, bindings.m_GenericBindings[0].path) << "class 0 before class 114";
    EXPECT_EQ(1u, bindings.m_GenericBindings[1].path);
    EXPECT_EQ((std::vector<int16_t>{1, 0}), Map(Record(0).m_FloatIndex, 2));
    EXPECT_EQ((std::vector<int16_t>{0, -1}), Map(Record(1).m_FloatIndex, 2));
}

TEST_F(ClipSetBindingsTest, ClassesOrderOverTheirWholeIdRange)
{
    const ClipSetBindings& bindings =
        Build({MakeClip({Float(0, 1, 65535), Float(0, 1, 0), Float(0, 1, 5), Float(0, 1, 3), Float(0, 1, 114)}, 5)});
    ASSERT_EQ(5u, bindings.m_GenericBindingCount);
    std::vector<uint32_t> classes;
    for (uint32_t i = 0; i < 5; ++i)
        classes.push_back(bindings.m_GenericBindings[i].classID);
    EXPECT_EQ((std::vector<uint32_t>{0, 3, 5, 114, 65535}), classes) << "the smallest and the largest id at their ends";
    EXPECT_EQ((std::vector<int16_t>{1, 3, 2, 4, 0}), Map(Record(0).m_FloatIndex, 5));
}

TEST_F(ClipSetBindingsTest, ParametersAndGravityWeightFindTheirAnimatorValues)
{
    const uint32_t speed = Crc("Speed"), gravity = Crc("GravityWeight");
    AnimationClip* clip = MakeClip({Float(0, 1, 114), Float(0, speed, 95), Float(0, gravity, 95)}, 3);
    ValueArrayConstant* parameters = CreateUniformValueArrayConstant(kFloatType, 3, m_Allocator);
    const uint32_t ids[] = {gravity, 12345u, speed};
    for (uint32_t i = 0; i < 3; ++i)
        parameters->m_ValueArray[i].m_ID = ids[i];
    const ClipSetBindings& bindings = Build({clip}, parameters);
    const ClipSet& set = *bindings.m_ClipSet;
    ASSERT_EQ(3u, set.m_ParameterCount);
    // Generic order: class 95 before 114, then by attribute.
    const int32_t gravityValue = speed < gravity ? 1 : 0, speedValue = 1 - gravityValue;
    EXPECT_EQ((std::vector<int32_t>{gravityValue, -1, speedValue}),
              std::vector<int32_t>(set.m_ParameterMap, set.m_ParameterMap + 3));
    EXPECT_EQ(gravityValue, set.m_GravityWeightIndex);
    FreeValueArrayConstant(parameters, m_Allocator);

    FreeClipBlobArrays(m_Bindings, m_Allocator);
    Build({MakeClip({Float(0, 1, 114)}, 1)});
    EXPECT_EQ(-1, m_Bindings->m_ClipSet->m_GravityWeightIndex);
}

TEST(ClipSetTest, ANewSetHasZeroedRecordsAndMarksWhatItDoesNotHoldYet)
{
    RecordingRuntimeAllocator allocator;
    ClipSet* set = CreateClipSet(2, 3, 4, allocator);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(2u, set->m_ClipCount);
    EXPECT_EQ(3u, set->m_LayerCount);
    ASSERT_EQ(4u, set->m_ParameterCount);
    EXPECT_EQ((std::vector<int32_t>{-1, -1, -1, -1}), std::vector<int32_t>(set->m_ParameterMap, set->m_ParameterMap + 4));
    EXPECT_EQ(-1, set->m_GravityWeightIndex);
    EXPECT_EQ(-1, set->m_ReferenceEntrySize);
    EXPECT_EQ(nullptr, set->m_ValueDescription);
    EXPECT_FALSE(set->m_HasMotionCurves);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(set->m_Clips[i].m_Clip == nullptr && set->m_Clips[i].m_CurveCount == 0) << i;
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(nullptr, set->m_LayerMasks[i]) << i;
    DestroyClipSet(set, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST_F(ClipSetBindingsTest, ClipsThatTakeNoPartKeepEmptyRecords)
{
    AnimationClip* withoutRuntimeClip = NewClip();
    withoutRuntimeClip->m_ClipBindingConstant.genericBindings.push_back(Transform(1, 1));
    const ClipSetBindings& bindings = Build({nullptr, withoutRuntimeClip});
    EXPECT_EQ(0u, bindings.m_TransformBindingCount + bindings.m_GenericBindingCount + bindings.m_ReferenceBindingCount);
    EXPECT_EQ(nullptr, bindings.m_TransformBindings);
    EXPECT_EQ(0u, bindings.m_ClipSet->m_ValueDescription->m_Count);
    EXPECT_FALSE(bindings.m_ClipSet->m_HasMotionCurves);
    EXPECT_EQ(nullptr, Record(0).m_Clip);
    EXPECT_EQ(withoutRuntimeClip, Record(1).m_Clip);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const ClipBindingMap& record = Record(i);
        EXPECT_EQ(0u, record.m_CurveCount);
        EXPECT_TRUE(record.m_PositionIndex == nullptr && record.m_RotationIndex == nullptr &&
                    record.m_FloatIndex == nullptr && record.m_ReferenceObjects == nullptr);
    }
}

TEST_F(ClipSetBindingsTest, AClipWithRootMotionCurvesSetsTheMotionFlag)
{
    AnimationClip* still = MakeClip({Transform(1, 1)}, 3);
    AnimationClip* moving = MakeClip({Float(0, 0, 95, 0, 8)}, 1);
    const_cast<ClipMuscleConstant*>(moving->GetMuscleClipIfValid())->m_IndexArray[6] = 0; // MotionQ.w
    EXPECT_FALSE(Build({still}).m_ClipSet->m_HasMotionCurves);
    FreeClipBlobArrays(m_Bindings, m_Allocator);
    EXPECT_TRUE(Build({still, moving}).m_ClipSet->m_HasMotionCurves);
}

TEST_F(ClipSetBindingsTest, AClipPastTheIndexRangeTakesNoPartWithOneMessagePerBuild)
{
    std::vector<GenericBinding> many;
    for (uint32_t i = 0; i < 32768; ++i)
        many.push_back(Float(0, 100 + i));
    AnimationClip* tooLarge = MakeClip(many, 32768);
    tooLarge->SetName("Crowd");
    AnimationClip* alsoTooLarge = MakeClip(many, 32768);
    many.pop_back();
    AnimationClip* atTheLimit = MakeClip(many, 32767);
    LogCapture log;
    const ClipSetBindings& bindings = Build({tooLarge, atTheLimit, alsoTooLarge});
    char expected[256];
    snprintf(expected, sizeof(expected), AnimatorMessages::kTooManyCurvesForSetFormat, "Crowd");
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_EQ(1, log.Count(expected));
    EXPECT_EQ(nullptr, Record(0).m_FloatIndex);
    EXPECT_EQ(32767u, Record(1).m_CurveCount);
    EXPECT_EQ(32767u, bindings.m_GenericBindingCount);
    EXPECT_EQ(32766, Map(Record(1).m_FloatIndex, 32767).back());
}

TEST_F(ClipSetBindingsTest, ARefusedAllocationAtAnyStepGivesNullAndKeepsNothing)
{
    // Rotation 0-3, reference 4, float 5 streamed; position 6-8 on constant curves.
    AnimationClip* first = MakeClip({Transform(2, 2), Reference(0, 3), Float(0, 4), Transform(1, 1)}, 6,
                                    {0.0f, 0.0f, 0.0f});
    AnimationClip* second = MakeClip({Transform(1, 4, 11), Float(0, 4)}, 4);
    AnimationClip* clips[] = {first, second};
    RecordingRuntimeAllocator counting;
    ClipSetBindings* full = CreateClipSetBindings(1, clips, 2, nullptr, counting);
    ASSERT_NE(nullptr, full);
    FreeClipBlobArrays(full, counting);
    const size_t requests = counting.Requests().size();
    ASSERT_GT(requests, 10u);
    for (size_t refused = 1; refused <= requests; ++refused)
    {
        RecordingRuntimeAllocator refusing;
        refusing.RefuseFrom(refused);
        EXPECT_EQ(nullptr, CreateClipSetBindings(1, clips, 2, nullptr, refusing)) << "refusing request " << refused;
        EXPECT_EQ(0u, refusing.LiveBlocks()) << "refusing request " << refused;
    }
}

// Three layers: without a mask, with weights on path 11 only, with zero weights only.
struct MaskedController
{
    MaskedController()
    {
        weighted[0] = SkeletonMaskElement{11, 1.0f};
        weighted[1] = SkeletonMaskElement{22, 0.0f};
        zero[0] = SkeletonMaskElement{0, 0.0f};
        weightedMask.m_DataCount = 2;
        weightedMask.m_Data.Set(weighted);
        zeroMask.m_DataCount = 1;
        zeroMask.m_Data.Set(zero);
        layers[1].m_SkeletonMask.Set(&weightedMask);
        layers[2].m_SkeletonMask.Set(&zeroMask);
        for (uint32_t i = 0; i < 3; ++i)
            links[i].Set(&layers[i]);
        constant.m_LayerCount = 3;
        constant.m_LayerArray.Set(links);
    }
    MaskedController(const MaskedController&) = delete;

    SkeletonMaskElement weighted[2];
    SkeletonMaskElement zero[1];
    SkeletonMask weightedMask;
    SkeletonMask zeroMask;
    LayerConstant layers[3];
    OffsetPtr<LayerConstant> links[3];
    ControllerConstant constant;
};

std::vector<int> Flags(const OffsetPtr<uint8_t>& flags, uint32_t count)
{
    std::vector<int> values;
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(flags[i]);
    return values;
}

TEST_F(ClipSetBindingsTest, LayerMasksFollowTheLayersSkeletonMasks)
{
    MaskedController controller;
    AnimationClip* clip =
        MakeClip({Transform(0, 1), Transform(11, 1), Transform(22, 1), Transform(11, 2), Float(22, 5), Reference(11, 6)}, 15);
    AnimationClip* clips[] = {clip};
    m_Bindings = CreateControllerClipSetBindings(&controller.constant, clips, 1, m_Allocator);
    ASSERT_NE(nullptr, m_Bindings);
    const ClipSet& set = *m_Bindings->m_ClipSet;
    ASSERT_EQ(3u, set.m_LayerCount);

    struct Row
    {
        std::vector<int> positions, rotations, floats, ints;
    };
    // Positions by path 0, 11, 22.
    const Row expected[] = {
        {{1, 1, 1}, {1}, {1}, {1}},
        {{1, 1, 0}, {1}, {1}, {0}}, // a reference value's id is its attribute, not a path
        {{0, 0, 0}, {0}, {1}, {0}},
    };
    for (uint32_t layer = 0; layer < 3; ++layer)
    {
        SCOPED_TRACE(layer);
        const ValueArrayBoolMask& mask = *set.m_LayerMasks[layer];
        EXPECT_EQ(expected[layer].positions, Flags(mask.m_PositionValues, mask.m_PositionCount));
        EXPECT_EQ(expected[layer].rotations, Flags(mask.m_QuaternionValues, mask.m_QuaternionCount));
        EXPECT_EQ(expected[layer].floats, Flags(mask.m_FloatValues, mask.m_FloatCount));
        EXPECT_EQ(expected[layer].ints, Flags(mask.m_IntValues, mask.m_IntCount));
    }
    EXPECT_EQ(nullptr, CreateControllerClipSetBindings(nullptr, clips, 1, m_Allocator));
}

TEST_F(ClipSetBindingsTest, ControllerClipIDsResolveToTheirClips)
{
    MaskedController controller;
    AnimationClip* clip = MakeClip({Transform(11, 1)}, 3);
    const int32_t ids[] = {clip->GetInstanceID(), 0, 987654321};
    m_Bindings = CreateControllerClipSetBindingsFromIDs(&controller.constant, ids, 3, m_Allocator);
    ASSERT_NE(nullptr, m_Bindings);
    EXPECT_EQ(clip, Record(0).m_Clip);
    EXPECT_EQ(nullptr, Record(1).m_Clip);
    EXPECT_EQ(nullptr, Record(2).m_Clip);
    EXPECT_EQ(1u, m_Bindings->m_AnimatedTransformCount);
}
} // namespace ClipSetBindingsTestsDetail
