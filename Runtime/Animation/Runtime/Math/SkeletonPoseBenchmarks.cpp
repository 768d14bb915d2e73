// goal BM_ComposeSkeletonGlobalPoseAll <= 1.5 x BM_PlainScalarComposeLoop

#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"

#include "Runtime/Serialize/RuntimeAllocator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
const uint32_t kBoneCount = 1000;

// A skeleton of branching chains (node n hangs on n − 1, every eighth on n − 8) with a local pose
// of scaled, rotated transforms.
struct ComposeFixture
{
    LabelRuntimeAllocator allocator{kMemTempAlloc};
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;

    ComposeFixture()
    {
        skeleton = AllocSkeleton(kBoneCount, 0, allocator);
        for (uint32_t n = 1; n < kBoneCount; ++n)
            skeleton->m_Node[n].m_ParentId = int32_t(n % 8 == 0 ? n - 8 : n - 1);
        local = AllocSkeletonPose(*skeleton, allocator);
        global = AllocSkeletonPose(*skeleton, allocator);
        for (uint32_t n = 0; n < kBoneCount; ++n)
        {
            const float a = 0.001f * float(n);
            const float length = std::sqrt(a * a + 0.04f + 1.0f);
            local->m_X[n].t = float3(0.1f, a, -0.05f);
            local->m_X[n].q = float4{a / length, 0.2f / length, 0.0f, 1.0f / length};
            local->m_X[n].s = float3(1.0f, 1.0f + 0.0001f * float(n % 7), 1.0f, 1.0f);
        }
    }
    ~ComposeFixture()
    {
        FreeSkeletonPose(global, allocator);
        FreeSkeletonPose(local, allocator);
        FreeSkeleton(skeleton, allocator);
    }
};

void BM_ComposeSkeletonGlobalPoseAll(benchmark::State& state)
{
    ComposeFixture f;
    for (auto _ : state)
    {
        ComposeSkeletonGlobalPoseAll(*f.skeleton, *f.local, *f.global);
        benchmark::DoNotOptimize(f.global->m_X.Get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBoneCount);
}

// The anchor: the same compositions with the same formulas, one float at a time.
struct PlainXform
{
    float t[3], q[4], s[3];
};

void BM_PlainScalarComposeLoop(benchmark::State& state)
{
    ComposeFixture f;
    std::vector<PlainXform> local(kBoneCount), global(kBoneCount);
    std::vector<int32_t> parents(kBoneCount);
    for (uint32_t n = 0; n < kBoneCount; ++n)
    {
        const xform& x = f.local->m_X[n];
        local[n] = PlainXform{{x.t.x, x.t.y, x.t.z}, {x.q.x, x.q.y, x.q.z, x.q.w}, {x.s.x, x.s.y, x.s.z}};
        parents[n] = f.skeleton->m_Node[n].m_ParentId;
    }
    for (auto _ : state)
    {
        global[0] = local[0];
        for (uint32_t n = 1; n < kBoneCount; ++n)
        {
            const PlainXform& a = global[parents[n]];
            const PlainXform& b = local[n];
            PlainXform& r = global[n];
            const float x = a.q[0], y = a.q[1], z = a.q[2], w = a.q[3];
            const float v0 = a.s[0] * b.t[0], v1 = a.s[1] * b.t[1], v2 = a.s[2] * b.t[2];
            r.t[0] = a.t[0] + ((1.0f - 2.0f * (y * y + z * z)) * v0 + 2.0f * (x * y - w * z) * v1) + 2.0f * (x * z + w * y) * v2;
            r.t[1] = a.t[1] + (2.0f * (x * y + w * z) * v0 + (1.0f - 2.0f * (x * x + z * z)) * v1) + 2.0f * (y * z - w * x) * v2;
            r.t[2] = a.t[2] + (2.0f * (x * z - w * y) * v0 + 2.0f * (y * z + w * x) * v1) + (1.0f - 2.0f * (x * x + y * y)) * v2;
            const float bx = b.q[0], by = b.q[1], bz = b.q[2], bw = b.q[3];
            r.q[0] = (w * bx + bw * x) + (y * bz - z * by);
            r.q[1] = (w * by + bw * y) + (z * bx - x * bz);
            r.q[2] = (w * bz + bw * z) + (x * by - y * bx);
            r.q[3] = w * bw - ((x * bx + y * by) + z * bz);
            r.s[0] = a.s[0] * b.s[0];
            r.s[1] = a.s[1] * b.s[1];
            r.s[2] = a.s[2] * b.s[2];
        }
        benchmark::DoNotOptimize(global.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBoneCount);
}

BENCHMARK(BM_ComposeSkeletonGlobalPoseAll);
BENCHMARK(BM_PlainScalarComposeLoop);
}
