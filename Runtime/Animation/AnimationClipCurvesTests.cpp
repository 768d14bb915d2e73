// Curve editing of clips: the channel table of SetCurve with its merges, defaults and messages,
// removal rules, float records, reading back, clearing, copying a range and decompression.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using AnimationClipTestSupport::NewClip;

AnimationCurve Keys(std::initializer_list<std::pair<float, float>> keys)
{
    return AnimationClipTestSupport::CurveWithKeys(keys);
}

class ClipCurveEditingTest : public AnimationClipTestSupport::ClipTest
{
protected:
    AnimationClip* LegacyClip()
    {
        AnimationClip* clip = NewClip();
        clip->SetLegacy(true);
        return clip;
    }
};

TEST_F(ClipCurveEditingTest, OnlyLegacyClipsAndComponentClassesTakeCurves)
{
    AnimationClip* clip = NewClip();
    const AnimationCurve curve = Keys({{0, 1}});
    LogCapture log;
    clip->SetCurve("", 4, 0, "m_LocalPosition.x", &curve);
    clip->SetLegacy(true);
    clip->SetCurve("", -1, 0, "m_LocalPosition.x", &curve);
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips", log.Entries()[0].message);
    EXPECT_EQ("Can't assign curve because the type does not inherit from Component.", log.Entries()[1].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode);
    EXPECT_TRUE(clip->m_PositionCurves.empty());
    EXPECT_TRUE(clip->m_FloatCurves.empty());
}

TEST_F(ClipCurveEditingTest, TransformComponentsMergeIntoOneRecordPerPathWithTheChannelsDefaults)
{
    AnimationClip* clip = LegacyClip();
    const AnimationCurve y = Keys({{0, 1}, {1, 3}});
    clip->SetCurve("Arm", 4, 0, "m_LocalPosition.y", &y);
    ASSERT_EQ(1u, clip->m_PositionCurves.size());
    const Vector3Curve& position = clip->m_PositionCurves[0].curve;
    EXPECT_STREQ("Arm", clip->m_PositionCurves[0].path.c_str());
    ASSERT_EQ(2, position.GetKeyCount());
    EXPECT_EQ(Vector3f(0, 1, 0), position.GetKey(0).value);
    EXPECT_EQ(Vector3f(0, 3, 0), position.GetKey(1).value);
    const AnimationCurve x = Keys({{0, 5}, {1, 6}});
    clip->SetCurve("Arm", 4, 0, "localPosition.x", &x);
    ASSERT_EQ(1u, clip->m_PositionCurves.size());
    EXPECT_EQ(Vector3f(5, 1, 0), clip->m_PositionCurves[0].curve.GetKey(0).value);
    EXPECT_EQ(Vector3f(6, 3, 0), clip->m_PositionCurves[0].curve.GetKey(1).value);

    // A RectTransform's position is its layout's: a float record.
    clip->SetCurve("Arm", 224, 0, "m_LocalPosition.y", &y);
    ASSERT_EQ(1u, clip->m_FloatCurves.size());
    EXPECT_EQ(224, clip->m_FloatCurves[0].classID);
    EXPECT_STREQ("m_LocalPosition.y", clip->m_FloatCurves[0].attribute.c_str());

    const AnimationCurve two = Keys({{0, 2}});
    clip->SetCurve("Hand", 224, 0, "m_LocalScale.x", &two);
    ASSERT_EQ(1u, clip->m_ScaleCurves.size());
    EXPECT_EQ(Vector3f(2, 1, 1), clip->m_ScaleCurves[0].curve.GetKey(0).value);

    clip->SetCurve("Hand", 4, 0, "m_LocalRotation.w", &two);
    ASSERT_EQ(1u, clip->m_RotationCurves.size());
    const Quaternionf rotation = clip->m_RotationCurves[0].curve.GetKey(0).value;
    EXPECT_EQ(0.0f, rotation.x);
    EXPECT_EQ(2.0f, rotation.w);
    clip->SetCurve("Hand", 4, 0, "m_LocalEulerAngles.z", &two);
    ASSERT_EQ(1u, clip->m_EulerCurves.size());
    EXPECT_EQ(Vector3f(0, 0, 2), clip->m_EulerCurves[0].curve.GetKey(0).value);
}

TEST_F(ClipCurveEditingTest, ABadComponentLeavesAnEmptyRecordAndStillNotifies)
{
    AnimationClip* clip = LegacyClip();
    clip->AddRotationCurve(QuaternionCurve(), "Other");
    AnimationClipTestSupport::InstallMuscleClip(*clip, 0, 1, false);
    const AnimationCurve curve = Keys({{0, 1}});
    LogCapture log;
    clip->SetCurve("Leg", 4, 0, "m_LocalRotation.q", &curve);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Can't assign curve because m_LocalRotation.q is not a valid Transform property.", log.Entries()[0].message);
    ASSERT_EQ(2u, clip->m_RotationCurves.size());
    EXPECT_STREQ("Leg", clip->m_RotationCurves[1].path.c_str());
    EXPECT_EQ(0, clip->m_RotationCurves[1].curve.GetKeyCount());
    // The notice ran: the runtime clip is gone.
    EXPECT_EQ(nullptr, clip->GetMuscleClipIfValid());
}

TEST_F(ClipCurveEditingTest, RemovalTakesWholeRecordsOnlyAndNamesTheChannelOtherwise)
{
    struct Case
    {
        const char* attribute;
        const char* message;
    };
    const Case cases[] = {
        {"m_LocalRotation.x",
         "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire animation curve "
         "with m_LocalRotation."},
        {"localEuler.y",
         "Can't remove individual rotation animation curve localEuler.y you must remove the entire animation curve with "
         "m_LocalEuler."},
        {"m_LocalPosition.z",
         "Can't remove individual position animation curve m_LocalPosition.z you must remove the entire animation curve "
         "with m_LocalPosition."},
        {"m_LocalScale.x",
         "Can't remove individual scale animation curve m_LocalScale.x you must remove the entire animation curve with "
         "m_LocalScale."},
    };
    AnimationClip* clip = LegacyClip();
    const AnimationCurve curve = Keys({{0, 1}});
    for (const char* attribute : {"m_LocalRotation.x", "m_LocalEuler.x", "m_LocalPosition.x", "m_LocalScale.x"})
        clip->SetCurve("Arm", 4, 0, attribute, &curve);
    for (const Case& c : cases)
    {
        LogCapture log;
        clip->SetCurve("Arm", 4, 0, c.attribute, nullptr);
        ASSERT_EQ(1u, log.Entries().size()) << c.attribute;
        EXPECT_EQ(c.message, log.Entries()[0].message);
    }
    EXPECT_EQ(1u, clip->m_RotationCurves.size());
    clip->SetCurve("Arm", 4, 0, "m_LocalRotation", nullptr);
    clip->SetCurve("Arm", 4, 0, "localScale", nullptr);
    EXPECT_TRUE(clip->m_RotationCurves.empty());
    EXPECT_TRUE(clip->m_ScaleCurves.empty());
    EXPECT_EQ(1u, clip->m_PositionCurves.size());
    // Nothing to remove: nothing happens, not even the clearing of the runtime clip.
    AnimationClipTestSupport::InstallMuscleClip(*clip, 0, 1, false);
    clip->SetCurve("Nobody", 4, 0, "m_LocalPosition", nullptr);
    clip->SetCurve("Nobody", 23, 0, "m_Enabled", nullptr);
    EXPECT_NE(nullptr, clip->GetMuscleClipIfValid());
}

TEST_F(ClipCurveEditingTest, FloatRecordsAreKeyedByClassPathAttributeAndScript)
{
    AnimationClip* clip = LegacyClip();
    const AnimationCurve one = Keys({{0, 1}});
    const AnimationCurve two = Keys({{0, 2}, {1, 2}});
    clip->SetCurve("Arm", 114, 10, "speed", &one);
    clip->SetCurve("Arm", 114, 11, "speed", &one);
    clip->SetCurve("Arm", 114, 10, "speed", &two);
    ASSERT_EQ(2u, clip->m_FloatCurves.size());
    EXPECT_EQ(10, clip->m_FloatCurves[0].script);
    EXPECT_EQ(2, clip->m_FloatCurves[0].curve.GetKeyCount());
    EXPECT_EQ(11, clip->m_FloatCurves[1].script);

    AnimationCurve out;
    EXPECT_TRUE(clip->GetCurve("Arm", 114, 11, "speed", out));
    EXPECT_EQ(1, out.GetKeyCount());
    EXPECT_FALSE(clip->GetCurve("Arm", 114, 12, "speed", out));
    clip->SetCurve("Arm", 114, 10, "speed", nullptr);
    ASSERT_EQ(1u, clip->m_FloatCurves.size());
    EXPECT_EQ(11, clip->m_FloatCurves[0].script);
}

TEST_F(ClipCurveEditingTest, GetCurveReadsTransformComponentsOfClassFourOnly)
{
    AnimationClip* clip = LegacyClip();
    const AnimationCurve y = Keys({{0, 1}, {2, 4}});
    clip->SetCurve("Arm", 4, 0, "m_LocalPosition.y", &y);
    clip->SetCurve("Arm", 4, 0, "m_LocalEuler.x", &y);
    AnimationCurve out;
    ASSERT_TRUE(clip->GetCurve("Arm", 4, 0, "m_LocalPosition.y", out));
    ASSERT_EQ(2, out.GetKeyCount());
    EXPECT_EQ(4.0f, out.GetKey(1).value);
    ASSERT_TRUE(clip->GetCurve("Arm", 4, 0, "m_LocalPosition.x", out));
    EXPECT_EQ(0.0f, out.GetKey(1).value);
    EXPECT_FALSE(clip->GetCurve("Arm", 4, 0, "m_LocalEuler.x", out));
    EXPECT_FALSE(clip->GetCurve("Leg", 4, 0, "m_LocalPosition.y", out));
    LogCapture log;
    EXPECT_FALSE(clip->GetCurve("Arm", 4, 0, "m_LocalPosition.q", out));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Can't get curve because m_LocalPosition.q is not a valid Transform property.", log.Entries()[0].message);
}

TEST_F(ClipCurveEditingTest, ClearingKeepsTheEventsAndTheRangeFollowsThem)
{
    AnimationClip* clip = LegacyClip();
    const AnimationCurve curve = Keys({{0, 1}, {4, 1}});
    clip->SetCurve("", 4, 0, "m_LocalScale.x", &curve);
    AnimationEvent event;
    event.time = 1.5f;
    clip->AddEvent(event);
    EXPECT_EQ(std::make_pair(0.0f, 4.0f), clip->AnimationClipGetRange());
    clip->ClearCurves();
    EXPECT_EQ(1u, clip->GetEvents().size());
    EXPECT_EQ(std::make_pair(1.5f, 1.5f), clip->AnimationClipGetRange());
    clip->SetEvents(nullptr, 0);
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip->AnimationClipGetRange());
}

TEST_F(ClipCurveEditingTest, CopyingARangeTakesTheSamePartWhicheverWayItIsGiven)
{
    AnimationClip* source = LegacyClip();
    const AnimationCurve curve = Keys({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    source->SetCurve("", 4, 0, "m_LocalPosition.x", &curve);
    source->SetCurve("", 114, 5, "weight", &curve);
    PPtrCurve references;
    references.curve.push_back(PPtrKeyframe{0.0f, 1});
    source->m_PPtrCurves.push_back(references);
    AnimationClip* forward = LegacyClip();
    AnimationClip* backward = LegacyClip();
    source->CopyCurveRange(*forward, 1.0f, 2.0f, false);
    source->CopyCurveRange(*backward, 2.0f, 1.0f, false);
    for (AnimationClip* copy : {forward, backward})
    {
        ASSERT_EQ(1u, copy->m_PositionCurves.size());
        const Vector3Curve& part = copy->m_PositionCurves[0].curve;
        ASSERT_EQ(2, part.GetKeyCount());
        EXPECT_EQ(0.0f, part.GetKey(0).time);
        EXPECT_EQ(1.0f, part.GetKey(0).value.x);
        EXPECT_EQ(1.0f, part.GetKey(1).time);
        EXPECT_EQ(2.0f, part.GetKey(1).value.x);
        ASSERT_EQ(1u, copy->m_FloatCurves.size());
        EXPECT_EQ(5, copy->m_FloatCurves[0].script);
        EXPECT_STREQ("weight", copy->m_FloatCurves[0].attribute.c_str());
        EXPECT_TRUE(copy->m_PPtrCurves.empty());
    }
    // The loop frame repeats the first key one frame after the range.
    AnimationClip* looped = LegacyClip();
    source->SetSampleRate(10.0f);
    source->CopyCurveRange(*looped, 1.0f, 2.0f, true);
    const Vector3Curve& part = looped->m_PositionCurves[0].curve;
    ASSERT_EQ(3, part.GetKeyCount());
    EXPECT_FLOAT_EQ(1.1f, part.GetKey(2).time);
    EXPECT_EQ(1.0f, part.GetKey(2).value.x);
    // Whole copies replace the destination's curves.
    source->CopyCurves(*looped);
    EXPECT_EQ(4, looped->m_PositionCurves[0].curve.GetKeyCount());
}

TEST_F(ClipCurveEditingTest, DecompressionFillsOneRotationRecordPerPackedCurve)
{
    AnimationClip* clip = LegacyClip();
    RotationCurve source;
    source.path.assign("Spine");
    source.curve.AddKey(QuaternionKeyframe::Construct(0.0f, Quaternionf(0, 0, 0, 1)));
    source.curve.AddKey(QuaternionKeyframe::Construct(0.5f, Quaternionf(0, 0.70710677f, 0, 0.70710677f)));
    dynamic_array<CompressedAnimationCurve> packed(kMemTempAlloc);
    packed.resize(1);
    packed[0].Encode(source);
    clip->AddRotationCurve(QuaternionCurve(), "a");
    clip->AddRotationCurve(QuaternionCurve(), "b");
    clip->DecompressRotationCurves(packed);
    ASSERT_EQ(1u, clip->m_RotationCurves.size());
    EXPECT_STREQ("Spine", clip->m_RotationCurves[0].path.c_str());
    ASSERT_EQ(2, clip->m_RotationCurves[0].curve.GetKeyCount());
    EXPECT_NEAR(0.5f, clip->m_RotationCurves[0].curve.GetKey(1).time, 0.01f);
    EXPECT_NEAR(0.70710677f, clip->m_RotationCurves[0].curve.GetKey(1).value.y, 0.001f);
}

TEST_F(ClipCurveEditingTest, ContinuityTakesTheShortWayBetweenKeys)
{
    AnimationClip* clip = LegacyClip();
    QuaternionCurve curve;
    curve.AddKey(QuaternionKeyframe::Construct(0.0f, Quaternionf(0, 0, 0, 1)));
    curve.AddKey(QuaternionKeyframe::Construct(1.0f, Quaternionf(0, 0, 0, -1)));
    curve.AddKey(QuaternionKeyframe::Construct(2.0f, Quaternionf(0, 0, 0, 1)));
    clip->AddRotationCurve(curve, "");
    clip->EnsureQuaternionContinuity();
    const QuaternionCurve& result = clip->m_RotationCurves[0].curve;
    EXPECT_EQ(result.GetKey(0).value.w, result.GetKey(1).value.w);
    EXPECT_EQ(result.GetKey(1).value.w, result.GetKey(2).value.w);
}
} // namespace
