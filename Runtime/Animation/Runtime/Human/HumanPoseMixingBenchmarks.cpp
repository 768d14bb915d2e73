// goal BM_AccumulateHumanPose <= 1.5 x BM_PlainAccumulateLoop

#include "Runtime/Animation/Runtime/Human/HumanPoseMixing.h"

#include "Runtime/Animation/Runtime/Human/HumanPose.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace HumanPoseMixingBenchmarks
{
const int kInputCount = 4;
const float kWeights[kInputCount] = {0.4f, 0.3f, 0.2f, 0.1f};

void FillInput(HumanPose& pose, int input)
{
    ResetHumanPose(pose);
    const float f = 0.1f * float(input + 1);
    const float length = std::sqrt(1.0f + f * f);
    pose.m_RootX.t = float3(f, 1.0f, -f);
    pose.m_RootX.q = float4{0.0f, f / length, 0.0f, (input % 2 == 0 ? 1.0f : -1.0f) / length};
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X.t = float3(f, -f, 0.5f);
        goal.m_X.q = float4{f / length, 0.0f, 0.0f, 1.0f / length};
    }
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = f * float(i % 5) - 0.2f;
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = f;
        pose.m_RightHandPose.m_DoFArray[i] = -f;
    }
    for (float3& offset : pose.m_TDoFArray)
        offset = float3(f, f, f);
}

void BM_AccumulateHumanPose(benchmark::State& state)
{
    HumanPose inputs[kInputCount];
    for (int i = 0; i < kInputCount; ++i)
        FillInput(inputs[i], i);
    HumanPose acc;
    ResetHumanPose(acc);
    float checksum = 0.0f;
    for (auto _ : state)
    {
        ClearHumanPoseForAccumulation(acc);
        for (int i = 0; i < kInputCount; ++i)
            AccumulateHumanPose(acc, inputs[i], kWeights[i]);
        FinishHumanPoseAccumulation(acc, 1.0f);
        checksum += acc.m_RootX.q.w + acc.m_DoFArray[7];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["checksum"] = checksum;
}

// The anchor: the same arithmetic one float at a time over plain arrays.
struct PlainPose
{
    float t[5][4], q[5][4];
    float muscles[kHumanMuscleCount + 2 * kHandMuscleCount];
    float offsets[kTranslationOffsetCount][4];
};

void ToPlain(const HumanPose& pose, PlainPose& plain)
{
    const xform* transforms[5] = {&pose.m_RootX, &pose.m_GoalArray[0].m_X, &pose.m_GoalArray[1].m_X,
                                  &pose.m_GoalArray[2].m_X, &pose.m_GoalArray[3].m_X};
    for (int x = 0; x < 5; ++x)
    {
        memcpy(plain.t[x], &transforms[x]->t, sizeof(plain.t[x]));
        memcpy(plain.q[x], &transforms[x]->q, sizeof(plain.q[x]));
    }
    memcpy(plain.muscles, pose.m_DoFArray, sizeof(pose.m_DoFArray));
    memcpy(plain.muscles + kHumanMuscleCount, pose.m_LeftHandPose.m_DoFArray, sizeof(pose.m_LeftHandPose.m_DoFArray));
    memcpy(plain.muscles + kHumanMuscleCount + kHandMuscleCount, pose.m_RightHandPose.m_DoFArray,
           sizeof(pose.m_RightHandPose.m_DoFArray));
    for (int i = 0; i < kTranslationOffsetCount; ++i)
        memcpy(plain.offsets[i], &pose.m_TDoFArray[i], sizeof(plain.offsets[i]));
}

void BM_PlainAccumulateLoop(benchmark::State& state)
{
    PlainPose inputs[kInputCount];
    for (int i = 0; i < kInputCount; ++i)
    {
        HumanPose pose;
        FillInput(pose, i);
        ToPlain(pose, inputs[i]);
    }
    PlainPose acc;
    memset(&acc, 0, sizeof(acc));
    const int muscleCount = kHumanMuscleCount + 2 * kHandMuscleCount;
    float checksum = 0.0f;
    for (auto _ : state)
    {
        for (int x = 0; x < 5; ++x)
        {
            for (int c = 0; c < 4; ++c)
            {
                acc.t[x][c] = 0.0f;
                acc.q[x][c] = 0.0f;
            }
        }
        for (int m = 0; m < muscleCount; ++m)
            acc.muscles[m] = 0.0f;
        for (auto& offset : acc.offsets)
            offset[0] = offset[1] = offset[2] = offset[3] = 0.0f;
        for (int i = 0; i < kInputCount; ++i)
        {
            const PlainPose& src = inputs[i];
            const float w = kWeights[i];
            for (int m = 0; m < muscleCount; ++m)
                acc.muscles[m] = acc.muscles[m] + w * src.muscles[m];
            for (int o = 0; o < kTranslationOffsetCount; ++o)
            {
                for (int c = 0; c < 3; ++c)
                    acc.offsets[o][c] = acc.offsets[o][c] + w * src.offsets[o][c];
            }
            for (int x = 0; x < 5; ++x)
            {
                for (int c = 0; c < 3; ++c)
                    acc.t[x][c] = acc.t[x][c] + w * src.t[x][c];
                const float dot = (acc.q[x][0] * src.q[x][0] + acc.q[x][1] * src.q[x][1]) +
                                  (acc.q[x][2] * src.q[x][2] + acc.q[x][3] * src.q[x][3]);
                const float s = std::signbit(dot) ? -w : w;
                for (int c = 0; c < 4; ++c)
                    acc.q[x][c] = acc.q[x][c] + s * src.q[x][c];
            }
        }
        for (int x = 0; x < 5; ++x)
        {
            float* q = acc.q[x];
            const float n = (q[0] * q[0] + q[1] * q[1]) + (q[2] * q[2] + q[3] * q[3]);
            const float r = 1.0f / std::sqrt(n);
            for (int c = 0; c < 4; ++c)
                q[c] = q[c] * r;
        }
        checksum += acc.q[0][3] + acc.muscles[7];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["checksum"] = checksum;
}

BENCHMARK(BM_AccumulateHumanPose);
BENCHMARK(BM_PlainAccumulateLoop);
}
