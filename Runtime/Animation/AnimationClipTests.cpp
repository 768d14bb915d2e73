// Animation clips: the time range and its cache, the change notices at the users and the states'
// hook, the motion queries with and without a runtime clip, the block allocator, the statistics,
// the sample rate's guard, and the human-motion test.
#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleCurveNames.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using AnimationClipTestSupport::NewClip;
using AnimationClipTestSupport::ClipTest;
using AnimationClipTestSupport::DestroyClip;

AnimationCurve FloatCurveWithKeys(std::initializer_list<std::pair<float, float>> keys)
{
    return AnimationClipTestSupport::CurveWithKeys(keys);
}

QuaternionCurve RotationKeysAt(std::initializer_list<float> times)
{
    QuaternionCurve curve;
    for (float time : times)
        curve.AddKey(QuaternionKeyframe::Construct(time, Quaternionf(0, 0, 0, 1)));
    return curve;
}

class AnimationClipRangeTest : public ClipTest
{
};

TEST_F(AnimationClipRangeTest, RangeAndLengthFollowCurvesObjectKeysAndEvents)
{
    struct Case
    {
        const char* name;
        void (*fill)(AnimationClip&);
        float start, stop;
    };
    const Case cases[] = {
        {"empty", [](AnimationClip&) {}, 0.0f, 1.0f},
        {"rotation 0.5 to 2",
         [](AnimationClip& clip) { clip.AddRotationCurve(RotationKeysAt({0.5f, 2.0f}), "Arm"); }, 0.5f, 2.0f},
        {"object keys at 30 fps",
         [](AnimationClip& clip) {
             clip.SetSampleRate(30.0f);
             PPtrCurve curve;
             curve.curve.push_back(PPtrKeyframe{0.0f, 1});
             curve.curve.push_back(PPtrKeyframe{1.0f, 2});
             clip.m_PPtrCurves.push_back(curve);
         },
         0.0f, 1.0f + 1.0f / 30.0f},
        {"event at infinity changes nothing",
         [](AnimationClip& clip) {
             clip.AddRotationCurve(RotationKeysAt({0.25f, 0.75f}), "");
             AnimationEvent event;
             event.time = __builtin_inff();
             clip.AddEvent(event);
         },
         0.25f, 0.75f},
        {"events widen", [](AnimationClip& clip) {
             AnimationEvent event;
             event.time = 3.0f;
             clip.AddEvent(event);
         },
         3.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = NewClip();
        c.fill(*clip);
        clip->NotifyClipChanged();
        const std::pair<float, float> range = clip->AnimationClipGetRange();
        EXPECT_FLOAT_EQ(c.start, range.first);
        EXPECT_FLOAT_EQ(c.stop, range.second);
        EXPECT_FLOAT_EQ(c.stop, clip->GetLength());
    }
}

TEST_F(AnimationClipRangeTest, TheRangeIsCachedUntilANoticeAndALegacyClipIgnoresItsMuscleClip)
{
    AnimationClip* clip = NewClip();
    AnimationClipTestSupport::InstallMuscleClip(*clip, 0.25f, 4.0f, false);
    clip->AddRotationCurve(RotationKeysAt({1.0f, 5.0f}), "");
    clip->NotifyClipChanged();
    EXPECT_EQ(std::make_pair(0.25f, 5.0f), clip->AnimationClipGetRange());
    // Direct edits are not seen until the next notice.
    clip->m_RotationCurves.clear();
    EXPECT_EQ(std::make_pair(0.25f, 5.0f), clip->AnimationClipGetRange());
    clip->NotifyClipChanged();
    EXPECT_EQ(std::make_pair(0.25f, 4.0f), clip->AnimationClipGetRange());
    clip->SetLegacy(true);
    clip->NotifyClipChanged();
    EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip->AnimationClipGetRange());
}

TEST_F(ClipTest, SampleRateBelowTheLimitOrNaNIsRefusedWithOneLogLine)
{
    AnimationClip* clip = NewClip();
    for (float rate : {0.0f, -1.0f, 0.000001f, std::nanf("")})
    {
        LogCapture log;
        clip->SetSampleRate(rate);
        EXPECT_FLOAT_EQ(60.0f, clip->GetSampleRate());
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Framerate of 0 or less is not allowed", log.Entries()[0].message);
        EXPECT_EQ(kLogModeLog, log.Entries()[0].mode);
        EXPECT_EQ(clip->GetInstanceID(), log.Entries()[0].instanceID);
    }
    clip->SetSampleRate(24.0f);
    EXPECT_FLOAT_EQ(24.0f, clip->GetSampleRate());
}

// ---------------------------------------------------------------------------------------------
// Notices

class ClipNoticeTest : public ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        m_Users.Start();
        g_HookCalls = 0;
        g_HookClip = nullptr;
        SetAnimationStateClipChangedFunction(&CountHook);
    }
    void TearDown() override
    {
        SetAnimationStateClipChangedFunction(nullptr);
        ClipTest::TearDown();
        m_Users.Stop();
    }
    static void CountHook(AnimationClip* clip, AnimationClipStateNode&)
    {
        ++g_HookCalls;
        g_HookClip = clip;
    }
    static inline int g_HookCalls = 0;
    static inline AnimationClip* g_HookClip = nullptr;
    AnimationClipTestSupport::MotionUsers m_Users;
};

TEST_F(ClipNoticeTest, EachTriggerNotifiesAsItsRowSays)
{
    struct Case
    {
        const char* name;
        void (*change)(AnimationClip&);
        int messages;
        int hookCalls;
    };
    const Case cases[] = {
        {"after load", [](AnimationClip& clip) { clip.AfterLoad(0); }, 1, 1},
        {"SetCurve", [](AnimationClip& clip) {
             AnimationCurve curve = FloatCurveWithKeys({{0, 1}});
             clip.SetCurve("", 4, 0, "m_LocalPosition.x", &curve);
         }, 1, 1},
        {"removal of nothing", [](AnimationClip& clip) { clip.SetCurve("Nobody", 4, 0, "m_LocalPosition", nullptr); }, 0, 0},
        {"ClearCurves", [](AnimationClip& clip) { clip.ClearCurves(); }, 1, 1},
        {"EnsureQuaternionContinuity", [](AnimationClip& clip) { clip.EnsureQuaternionContinuity(); }, 0, 1},
        {"event inside the range of a non-legacy clip", [](AnimationClip& clip) {
             clip.SetLegacy(false);
             clip.AddRotationCurve(RotationKeysAt({0.0f, 2.0f}), "");
             AnimationEvent event;
             event.time = 0.5f;
             clip.AddEvent(event);
         }, 0, 0},
        {"event moving the stop", [](AnimationClip& clip) {
             clip.SetLegacy(false);
             AnimationEvent event;
             event.time = 2.0f;
             clip.AddEvent(event);
         }, 1, 1},
        {"event on a legacy clip", [](AnimationClip& clip) {
             AnimationEvent event;
             event.time = 0.5f;
             clip.SetEvents(&event, 1);
         }, 1, 1},
        {"same name", [](AnimationClip& clip) { clip.SetName("Walk"); }, 0, 0},
        {"new name", [](AnimationClip& clip) { clip.SetName("Run"); }, 1, 0},
        {"settings", [](AnimationClip& clip) {
             clip.SetSampleRate(30.0f);
             clip.SetLegacy(true);
             clip.m_WrapMode = 2;
         }, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = NewClip();
        clip->SetLegacy(true);
        clip->SetName("Walk");
        m_Users.LinkBoth(*clip);
        m_Users.Clear();
        g_HookCalls = 0;
        c.change(*clip);
        // Both users hear it, the later-linked first.
        const std::vector<std::string> expected =
            c.messages == 0 ? std::vector<std::string>{} : std::vector<std::string>{"second", "first"};
        EXPECT_EQ(expected, m_Users.Heard("OnDidModifyMotion"));
        EXPECT_EQ(c.hookCalls, g_HookCalls);
        m_Users.UnlinkBoth();
    }
}

TEST_F(ClipNoticeTest, DestructionDropsTheStatesTellsTheUsersAndLeavesNoLinkBehind)
{
    AnimationClip* clip = NewClip();
    m_Users.LinkBoth(*clip);
    AnimationClipStateNode state;
    state.previous = &clip->m_StateList;
    state.next = &clip->m_StateList;
    clip->m_StateList.next = &state;
    clip->m_StateList.previous = &state;
    m_Users.Clear();
    g_HookCalls = 0;
    g_HookClip = clip;
    DestroyClip(clip);
    EXPECT_EQ(1, g_HookCalls);
    EXPECT_EQ(nullptr, g_HookClip);
    EXPECT_EQ(nullptr, state.previous);
    EXPECT_EQ(nullptr, state.next);
    EXPECT_EQ((std::vector<std::string>{"second", "first"}), m_Users.Heard("OnDidDeleteMotion"));
    EXPECT_TRUE(m_Users.first->backLinks.empty());
    EXPECT_TRUE(m_Users.second->backLinks.empty());
}

TEST_F(ClipNoticeTest, AUserUnlinkingItselfWhileHearingSkipsNobody)
{
    AnimationClip* clip = NewClip();
    m_Users.LinkBoth(*clip);
    m_Users.UnlinkSecondOnMessage();
    clip->NotifyClipChanged();
    EXPECT_EQ((std::vector<std::string>{"second", "first"}), m_Users.Heard("OnDidModifyMotion"));
    m_Users.Clear();
    clip->NotifyClipChanged();
    EXPECT_EQ((std::vector<std::string>{"first"}), m_Users.Heard("OnDidModifyMotion"));
    m_Users.UnlinkBoth();
}

// ---------------------------------------------------------------------------------------------
// Motion queries and runtime data

TEST_F(ClipTest, AClipWithoutRuntimeClipAnswersZerosAndOneClip)
{
    AnimationClip* clip = NewClip();
    EXPECT_EQ(nullptr, clip->GetMuscleClipIfValid());
    EXPECT_EQ(0.0f, clip->GetAverageDuration());
    EXPECT_EQ(0.0f, clip->GetAverageAngularSpeed());
    EXPECT_EQ(Vector3f(0, 0, 0), clip->GetAverageSpeed());
    EXPECT_EQ(0.0f, clip->GetApparentSpeed());
    EXPECT_FALSE(clip->IsLooping());
    EXPECT_FALSE(clip->IsHumanMotion());
    const AnimationClipStats stats = clip->GetClipStatistics();
    EXPECT_EQ(0, stats.size + stats.positionCurves + stats.totalCurves + stats.streamedCurves);
    const dynamic_array<int32_t> clips = clip->GetAnimationClips();
    ASSERT_EQ(1u, clips.size());
    EXPECT_EQ(clip->GetInstanceID(), clips[0]);
}

TEST_F(ClipTest, MotionQueriesReadTheMuscleClipEvenWhenItsSizeIsZero)
{
    AnimationClip* clip = NewClip();
    ClipMuscleConstant* muscle = AnimationClipTestSupport::InstallMuscleClip(*clip, 0.5f, 2.5f, true);
    muscle->m_AverageSpeed = float4{3.0f, 0.0f, 4.0f, 0.0f};
    muscle->m_AverageAngularSpeed = 2.0f;
    EXPECT_FLOAT_EQ(2.0f, clip->GetAverageDuration());
    EXPECT_TRUE(clip->IsLooping());
    // Length 5 times (1 + (2 / 2)^2).
    EXPECT_FLOAT_EQ(10.0f, clip->GetApparentSpeed());
    muscle->m_AverageAngularSpeed = 0.0f;
    EXPECT_FLOAT_EQ(5.0f, clip->GetApparentSpeed());
    EXPECT_NE(nullptr, clip->GetMuscleClipIfValid());
    clip->SetRuntimeClip(muscle, 0);
    EXPECT_EQ(nullptr, clip->GetMuscleClipIfValid());
    EXPECT_FLOAT_EQ(2.0f, clip->GetAverageDuration());
    clip->ClearRuntimeData();
    EXPECT_EQ(0.0f, clip->GetAverageDuration());
    EXPECT_EQ(nullptr, clip->GetClipAllocator().GetFirstBlock());
}

TEST(ClipBlockAllocatorTest, ALargeFirstAllocationSizesItsBlockThenBlocksOfTheMinimumFollow)
{
    ClipBlockAllocator allocator;
    uint8_t* large = static_cast<uint8_t*>(allocator.Allocate(5000, 16));
    ASSERT_NE(nullptr, large);
    const ClipBlockAllocator::Block* first = allocator.GetFirstBlock();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(5000u, first->usableSize);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(large) % 16);
    uint8_t* small = static_cast<uint8_t*>(allocator.Allocate(16, 16));
    ASSERT_NE(nullptr, first->next);
    EXPECT_EQ(4096u, first->next->usableSize);
    EXPECT_EQ(first->next->usableStart, small);
    // The rest of the second block serves further requests.
    uint8_t* next = static_cast<uint8_t*>(allocator.Allocate(8, 8));
    EXPECT_EQ(small + 16, next);
    EXPECT_EQ(nullptr, first->next->next);

    // A reserved block holds exactly the reserved size, so a blob of that size fills it.
    ClipBlockAllocator reserved;
    reserved.Reserve(100);
    ASSERT_NE(nullptr, reserved.GetFirstBlock());
    EXPECT_EQ(100u, reserved.GetFirstBlock()->usableSize);
    EXPECT_EQ(reserved.GetFirstBlock()->usableStart, reserved.Allocate(100, 16));
    EXPECT_EQ(nullptr, reserved.GetFirstBlock()->next);
    reserved.Release();
    EXPECT_EQ(nullptr, reserved.GetFirstBlock());
    EXPECT_EQ(4096u, reserved.GetMinimumBlockSize());
}

TEST_F(ClipTest, StatisticsCountBindingsByKindAndTheClipsCurveForms)
{
    AnimationClip* clip = NewClip();
    ClipMuscleConstant* muscle = AnimationClipTestSupport::InstallMuscleClip(*clip, 0.0f, 1.0f, false, 2, 3, 4);
    clip->SetRuntimeClip(muscle, 1234);
    const GenericBinding bindings[] = {
        {.attribute = 1, .classID = 4}, {.attribute = 2, .classID = 4}, {.attribute = 3, .classID = 4},
        {.attribute = 4, .classID = 4}, {.attribute = 9, .classID = 4}, {.classID = 23, .isPPtrCurve = 1},
        {.classID = 95, .customType = 8}, {.classID = 95}, {.classID = 114},
    };
    for (const GenericBinding& binding : bindings)
        clip->m_ClipBindingConstant.genericBindings.push_back(binding);
    const AnimationClipStats stats = clip->GetClipStatistics();
    EXPECT_EQ(1234, stats.size);
    EXPECT_EQ(1, stats.positionCurves);
    EXPECT_EQ(1, stats.rotationCurves);
    EXPECT_EQ(1, stats.scaleCurves);
    EXPECT_EQ(1, stats.eulerCurves);
    EXPECT_EQ(1, stats.pptrCurves);
    EXPECT_EQ(1, stats.muscleCurves);
    EXPECT_EQ(2, stats.genericCurves);
    EXPECT_EQ(3 + 4 + 3 + 3 + 1 + 1 + 2, stats.totalCurves);
    EXPECT_EQ(2, stats.streamedCurves);
    EXPECT_EQ(3, stats.denseCurves);
    EXPECT_EQ(4, stats.constantCurves);
}

TEST_F(ClipTest, OnlyAMuscleBeyondTheRootAndMotionChannelsMakesAHumanMotion)
{
    AnimationClip* clip = NewClip();
    clip->SetLegacy(true);
    AnimationCurve curve = FloatCurveWithKeys({{0, 0}});
    clip->AddFloatCurve(curve, "", 95, "RootT.x");
    clip->AddFloatCurve(curve, "", 95, "MotionQ.w");
    EXPECT_FALSE(clip->IsHumanMotion());
    // The same name on another class is no muscle.
    clip->AddFloatCurve(curve, "", 4, GetMuscleCurveName(50));
    EXPECT_FALSE(clip->IsHumanMotion());
    clip->AddFloatCurve(curve, "", 95, GetMuscleCurveName(14));
    EXPECT_TRUE(clip->IsHumanMotion());

    AnimationClip* generic = NewClip();
    ClipMuscleConstant* muscle = AnimationClipTestSupport::InstallMuscleClip(*generic, 0.0f, 1.0f, false);
    generic->SetRuntimeClip(muscle, 64);
    generic->m_ClipBindingConstant.genericBindings.push_back(GenericBinding{.attribute = 13, .classID = 95, .customType = 8});
    EXPECT_FALSE(generic->IsHumanMotion());
    generic->m_ClipBindingConstant.genericBindings.push_back(GenericBinding{.attribute = 14, .classID = 95, .customType = 8});
    EXPECT_TRUE(generic->IsHumanMotion());
}
} // namespace
