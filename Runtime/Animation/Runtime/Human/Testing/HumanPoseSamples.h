#pragma once
// Test support: human poses whose every part holds a value of its own (unit rotations turned about
// different axes, scales off 1), and the comparison of the parts that pose arithmetic touches.

#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace HumanPoseSamples
{
inline void FillDistinctPose(HumanPose& pose, float base)
{
    memset(static_cast<void*>(&pose), 0, sizeof(pose));
    pose.m_RootX.t = float3(base, base + 1.0f, base - 2.0f);
    pose.m_RootX.q = UnitQuaternion(0.1 * base, 0.6, -0.2, 0.8);
    pose.m_RootX.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    pose.m_LookAtPosition = float3(base * 2.0f, 0.0f, 1.0f);
    pose.m_LookAtWeight = float4{0.1f, 0.2f, 0.3f, 0.4f};
    for (int32_t goal = 0; goal < kGoalCount; ++goal)
    {
        const float g = float(goal);
        pose.m_GoalArray[goal].m_X.t = float3(base + g, 0.5f * g, -0.25f * base);
        pose.m_GoalArray[goal].m_X.q = UnitQuaternion(0.2 * goal, -0.3, 0.1 * base, 0.9);
        pose.m_GoalArray[goal].m_X.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
        pose.m_GoalArray[goal].m_WeightT = 0.5f + base;
        pose.m_GoalArray[goal].m_WeightR = 0.25f * g;
        pose.m_GoalArray[goal].m_HintT = float3(1.0f, base, 2.0f);
        pose.m_GoalArray[goal].m_HintWeightT = 0.75f;
    }
    for (HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        const float side = hand == &pose.m_LeftHandPose ? 0.0f : 0.5f;
        hand->m_GrabX = IdentityXform();
        hand->m_GrabX.t = float3(base, base, base);
        for (int32_t i = 0; i < kHandMuscleCount; ++i)
            hand->m_DoFArray[i] = base + side + 0.01f * float(i);
        hand->m_Override = 0.5f;
        hand->m_CloseOpen = 0.25f;
        hand->m_InOut = -0.25f;
        hand->m_Grab = 1.0f;
    }
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = base - 0.02f * float(i);
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
        pose.m_TDoFArray[i] = float3(base + 0.1f * float(i), float(i), 0.5f, 0.0f);
}

// The transforms arithmetic works on: the root and the four goals.
inline xform& PoseXform(HumanPose& pose, int32_t index)
{
    return index == 0 ? pose.m_RootX : pose.m_GoalArray[index - 1].m_X;
}
inline const xform& PoseXform(const HumanPose& pose, int32_t index)
{
    return index == 0 ? pose.m_RootX : pose.m_GoalArray[index - 1].m_X;
}

// Muscles, offsets and the root and goal transforms, within the tolerance.
inline void ExpectSameMotion(const HumanPose& expected, const HumanPose& actual, float tolerance)
{
    for (int32_t i = 0; i < 1 + kGoalCount; ++i)
    {
        ExpectNear4(PoseXform(expected, i).t, PoseXform(actual, i).t, tolerance, false);
        ExpectNear4(PoseXform(expected, i).q, PoseXform(actual, i).q, tolerance);
    }
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_NEAR(expected.m_DoFArray[i], actual.m_DoFArray[i], tolerance) << i;
    for (int32_t i = 0; i < kHandMuscleCount; ++i)
    {
        EXPECT_NEAR(expected.m_LeftHandPose.m_DoFArray[i], actual.m_LeftHandPose.m_DoFArray[i], tolerance) << i;
        EXPECT_NEAR(expected.m_RightHandPose.m_DoFArray[i], actual.m_RightHandPose.m_DoFArray[i], tolerance) << i;
    }
    for (int32_t i = 0; i < kTranslationOffsetCount; ++i)
        ExpectNear4(expected.m_TDoFArray[i], actual.m_TDoFArray[i], tolerance);
}
}
