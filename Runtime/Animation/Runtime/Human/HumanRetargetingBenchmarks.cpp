// The two hot paths of a humanoid frame beside plain scalar loops of the same formulas: the
// muscles of a whole body and both hands written as bone rotations, and the two-bone solve of the
// four limbs. Bones per second.

// goal BM_HumanPoseToSkeletonRotations <= 1.5 x BM_PlainScalarMuscleRotationLoop
// goal BM_SolveTwoBoneLimb <= 1.5 x BM_PlainScalarTwoBoneLoop

#include "Runtime/Animation/Runtime/Human/HumanMuscles.h"

#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Human/HumanNames.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Human/LimbIK.h"
#include "Runtime/Animation/Runtime/Human/MuscleAxes.h"
#include "Runtime/Animation/Runtime/Human/Testing/HumanoidRig.h"
#include "Runtime/Animation/Runtime/Math/Approximations.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace HumanRetargetingBenchmarks
{
using namespace HumanoidRig;

struct RigFixture
{
    LabelRuntimeAllocator allocator{kMemTempAlloc};
    Rig rig;
    SkeletonPose* local;
    SkeletonPose* global;
    HumanPose pose;

    RigFixture()
    {
        BuildHumanoidRig(rig, allocator);
        local = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        global = AllocSkeletonPose(*rig.humanSkeleton, allocator);
        CopySkeletonPose(*rig.humanPose, *local);
        ResetHumanPose(pose);
        for (int32_t m = 0; m < kHumanMuscleCount; ++m)
            pose.m_DoFArray[m] = 0.7f * std::sin(1.3f * float(m) + 0.2f);
        for (int32_t m = 0; m < kHandMuscleCount; ++m)
        {
            pose.m_LeftHandPose.m_DoFArray[m] = 0.5f * std::cos(0.7f * float(m));
            pose.m_RightHandPose.m_DoFArray[m] = -0.4f * std::sin(0.9f * float(m));
        }
    }
    ~RigFixture()
    {
        FreeSkeletonPose(local, allocator);
        FreeSkeletonPose(global, allocator);
        FreeHumanoidRig(rig, allocator);
    }
};

// Bones 1-23 and the fifteen bones of each hand.
uint32_t MuscleBoneCount(const Rig& rig)
{
    uint32_t count = 0;
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        count += rig.Node(bone) >= 0 ? 1 : 0;
    for (const Hand* hand : {rig.leftHand, rig.rightHand})
        for (int32_t index : hand->m_HandBoneIndex)
            count += index >= 0 ? 1 : 0;
    return count;
}

void BM_HumanPoseToSkeletonRotations(benchmark::State& state)
{
    RigFixture f;
    float checksum = 0.0f;
    for (auto _ : state)
    {
        HumanPoseToSkeletonRotations(*f.rig.human, f.pose, *f.local);
        checksum += f.local->m_X[f.rig.Node(kLeftLowerArm)].q.w;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MuscleBoneCount(f.rig));
    state.counters["checksum"] = checksum;
}

// The anchor's records: one float at a time, every table looked up beforehand; the polynomials
// are the runtime's scalar ones.
struct PlainQuat
{
    float x, y, z, w;
};

PlainQuat Mul(const PlainQuat& a, const PlainQuat& b)
{
    return PlainQuat{(a.w * b.x + b.w * a.x) + (a.y * b.z - a.z * b.y), (a.w * b.y + b.w * a.y) + (a.z * b.x - a.x * b.z),
                     (a.w * b.z + b.w * a.z) + (a.x * b.y - a.y * b.x), a.w * b.w - ((a.x * b.x + a.y * b.y) + a.z * b.z)};
}

PlainQuat Conj(const PlainQuat& q)
{
    return PlainQuat{-q.x, -q.y, -q.z, q.w};
}

// The runtime's fast normalisation, one float at a time.
PlainQuat Normalize(const PlainQuat& q)
{
    const float n = (q.x * q.x + q.y * q.y) + (q.z * q.z + q.w * q.w);
    float r = (1.0f / std::sqrt(n)) * 0.9999998f;
    r = r < 3.4028235e38f ? r : 3.4028235e38f;
    const float k = 3.0000002f - (n * r) * r;
    return PlainQuat{((q.x * r) * 0.5f) * k, ((q.y * r) * 0.5f) * k, ((q.z * r) * 0.5f) * k, ((q.w * r) * 0.5f) * k};
}

float HalfAngleTangent(float angle)
{
    const float shifted = std::fabs(angle) + 3.1415927f;
    const float wrapped = (shifted - 6.2831855f * std::trunc(shifted / 6.2831855f)) - 3.1415927f;
    float half = (angle < 0.0f ? -wrapped : wrapped) * 0.5f;
    half = half < -1.5707954f ? -1.5707954f : (half > 1.5707954f ? 1.5707954f : half);
    const float y = half * 0.15915494f;
    return SinTurns(y) / CosTurns(y);
}

struct PlainBone
{
    int32_t node;
    int32_t muscles[3];
    PlainQuat pre, post;
    float lo[3], hi[3], sign[3];
    uint32_t type;
};

void BM_PlainScalarMuscleRotationLoop(benchmark::State& state)
{
    RigFixture f;
    const Skeleton& skeleton = *f.rig.humanSkeleton;
    std::vector<PlainBone> bones;
    auto add = [&](int32_t node, int32_t mx, int32_t my, int32_t mz) {
        const Axes& a = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
        bones.push_back(PlainBone{node, {mx, my, mz}, {a.m_PreQ.x, a.m_PreQ.y, a.m_PreQ.z, a.m_PreQ.w},
                                  {a.m_PostQ.x, a.m_PostQ.y, a.m_PostQ.z, a.m_PostQ.w},
                                  {a.m_Limit.m_Min.x, a.m_Limit.m_Min.y, a.m_Limit.m_Min.z},
                                  {a.m_Limit.m_Max.x, a.m_Limit.m_Max.y, a.m_Limit.m_Max.z},
                                  {a.m_Sgn.x, a.m_Sgn.y, a.m_Sgn.z}, a.m_Type});
    };
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        if (f.rig.Node(bone) >= 0)
            add(f.rig.Node(bone), GetMuscleFromBone(bone, 0), GetMuscleFromBone(bone, 1), GetMuscleFromBone(bone, 2));
    // Finger muscles follow the body's in one array: left hand from 52, right hand from 72.
    for (int32_t side = 0; side < 2; ++side)
    {
        const Hand& hand = side == 0 ? *f.rig.leftHand : *f.rig.rightHand;
        for (int32_t b = 0; b < kHandBoneCount; ++b)
        {
            const int32_t base = kHumanMuscleCount + side * kHandMuscleCount;
            const int32_t y = GetFingerMuscleFromBone(b, 1), z = GetFingerMuscleFromBone(b, 2);
            add(hand.m_HandBoneIndex[b], -1, y < 0 ? -1 : base + y, base + z);
        }
    }
    float muscles[kHumanMuscleCount + 2 * kHandMuscleCount];
    for (int32_t m = 0; m < kHumanMuscleCount; ++m)
        muscles[m] = f.pose.m_DoFArray[m];
    for (int32_t m = 0; m < kHandMuscleCount; ++m)
    {
        muscles[kHumanMuscleCount + m] = f.pose.m_LeftHandPose.m_DoFArray[m];
        muscles[kHumanMuscleCount + kHandMuscleCount + m] = f.pose.m_RightHandPose.m_DoFArray[m];
    }
    std::vector<PlainQuat> rotations(f.rig.nodeCount);
    float checksum = 0.0f;
    for (auto _ : state)
    {
        for (const PlainBone& b : bones)
        {
            float t[3];
            for (int axis = 0; axis < 3; ++axis)
            {
                const float m = b.muscles[axis] >= 0 ? muscles[b.muscles[axis]] : 0.0f;
                const float limit = m < 0.0f ? -b.lo[axis] : b.hi[axis];
                const float angle = limit > 0.0f ? m * limit : (limit < 0.0f ? m : 0.0f);
                const float tangent = HalfAngleTangent(angle);
                t[axis] = b.sign[axis] < 0.0f ? -tangent : tangent;
            }
            const PlainQuat r = Normalize(PlainQuat{t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f});
            rotations[b.node] = Normalize(Mul(Mul(b.pre, r), Conj(b.post)));
        }
        checksum += rotations[f.rig.Node(kLeftLowerArm)].w;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * bones.size());
    state.counters["checksum"] = checksum;
}

// The four limbs, each with a reachable target moved a little every iteration.
struct LimbFixture : RigFixture
{
    int32_t chains[4][3];
    float4 targets[4];

    LimbFixture()
    {
        const int32_t limbs[4][3] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                     {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                     {kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                     {kRightUpperArm, kRightLowerArm, kRightHand}};
        HumanPoseToSkeletonRotations(*rig.human, pose, *local);
        ComposeSkeletonGlobalPoseAll(*rig.humanSkeleton, *local, *global);
        for (int l = 0; l < 4; ++l)
        {
            for (int b = 0; b < 3; ++b)
                chains[l][b] = rig.Node(limbs[l][b]);
            const float4 end = global->m_X[chains[l][2]].t;
            const float4 top = global->m_X[chains[l][0]].t;
            targets[l] = top + (end - top) * 0.9f + float4{0.02f, 0.03f, 0.01f, 0.0f};
        }
    }
};

void BM_SolveTwoBoneLimb(benchmark::State& state)
{
    LimbFixture f;
    SkeletonPose* start = AllocSkeletonPose(*f.rig.humanSkeleton, f.allocator);
    SkeletonPose* startGlobal = AllocSkeletonPose(*f.rig.humanSkeleton, f.allocator);
    CopySkeletonPose(*f.local, *start);
    CopySkeletonPose(*f.global, *startGlobal);
    float checksum = 0.0f;
    for (auto _ : state)
    {
        for (int l = 0; l < 4; ++l)
        {
            const int32_t* c = f.chains[l];
            // Every solve starts from the animated limb, as each frame's does.
            for (int b = 0; b < 3; ++b)
            {
                f.local->m_X[c[b]] = start->m_X[c[b]];
                f.global->m_X[c[b]] = startGlobal->m_X[c[b]];
            }
            SolveTwoBoneLimb(*f.rig.humanSkeleton, c[0], c[1], c[2], f.targets[l], 1.0f, *f.local, *f.global);
            checksum += f.local->m_X[c[0]].q.w;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 12);
    state.counters["checksum"] = checksum;
    FreeSkeletonPose(start, f.allocator);
    FreeSkeletonPose(startGlobal, f.allocator);
}

// The anchor: the same steps and recompositions, one float at a time.
struct PlainVec
{
    float x, y, z;
};
struct PlainXform
{
    PlainVec t;
    PlainQuat q;
    PlainVec s;
};

PlainVec Sub(const PlainVec& a, const PlainVec& b)
{
    return PlainVec{a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(const PlainVec& a, const PlainVec& b)
{
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}
PlainVec Cross(const PlainVec& a, const PlainVec& b)
{
    return PlainVec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const PlainVec& v)
{
    return std::sqrt(Dot(v, v));
}
PlainVec Rotate(const PlainQuat& q, const PlainVec& v)
{
    const float c0x = 1.0f - 2.0f * (q.y * q.y + q.z * q.z), c0y = 2.0f * (q.x * q.y + q.w * q.z), c0z = 2.0f * (q.x * q.z - q.w * q.y);
    const float c1x = 2.0f * (q.x * q.y - q.w * q.z), c1y = 1.0f - 2.0f * (q.x * q.x + q.z * q.z), c1z = 2.0f * (q.y * q.z + q.w * q.x);
    const float c2x = 2.0f * (q.x * q.z + q.w * q.y), c2y = 2.0f * (q.y * q.z - q.w * q.x), c2z = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return PlainVec{(c0x * v.x + c1x * v.y) + c2x * v.z, (c0y * v.x + c1y * v.y) + c2y * v.z, (c0z * v.x + c1z * v.y) + c2z * v.z};
}
float Reciprocal(float x)
{
    return RefinedReciprocal(std::fabs(x) < 1e-9f ? 1.0f : x);
}
PlainXform Compose(const PlainXform& a, const PlainXform& b)
{
    const PlainVec scaled{a.s.x * b.t.x, a.s.y * b.t.y, a.s.z * b.t.z};
    const PlainVec r = Rotate(a.q, scaled);
    return PlainXform{{a.t.x + r.x, a.t.y + r.y, a.t.z + r.z}, Mul(a.q, b.q), {a.s.x * b.s.x, a.s.y * b.s.y, a.s.z * b.s.z}};
}
PlainXform Relative(const PlainXform& a, const PlainXform& g)
{
    const PlainVec k{Reciprocal(a.s.x), Reciprocal(a.s.y), Reciprocal(a.s.z)};
    const PlainQuat inverse = Conj(a.q);
    const PlainVec t = Rotate(inverse, Sub(g.t, a.t));
    return PlainXform{{t.x * k.x, t.y * k.y, t.z * k.z}, Mul(inverse, g.q), {g.s.x * k.x, g.s.y * k.y, g.s.z * k.z}};
}
PlainQuat Nlerp(const PlainQuat& a, const PlainQuat& b, float w)
{
    const float dot = (a.x * b.x + a.y * b.y) + (a.z * b.z + a.w * b.w);
    const PlainQuat c = std::signbit(dot) ? PlainQuat{-b.x, -b.y, -b.z, -b.w} : b;
    return Normalize(PlainQuat{a.x + w * (c.x - a.x), a.y + w * (c.y - a.y), a.z + w * (c.z - a.z), a.w + w * (c.w - a.w)});
}
PlainQuat Arc(const PlainVec& u, const PlainVec& v)
{
    const PlainVec c = Cross(u, v);
    return Normalize(PlainQuat{c.x, c.y, c.z, Dot(u, v) + std::sqrt(Dot(u, u) * Dot(v, v))});
}
struct PlainLimb
{
    PlainXform local[3], global[3], parent;
    PlainBone middle;
    PlainVec target;
};

PlainXform Plain(const xform& x)
{
    return PlainXform{{x.t.x, x.t.y, x.t.z}, {x.q.x, x.q.y, x.q.z, x.q.w}, {x.s.x, x.s.y, x.s.z}};
}

void SolvePlainLimb(PlainLimb& limb)
{
    PlainXform* local = limb.local;
    PlainXform* global = limb.global;
    const PlainQuat upperStart = local[0].q, middleStart = local[1].q;
    // Pre-bend through the middle's muscles (swing × twist).
    const PlainBone& b = limb.middle;
    PlainQuat r = Normalize(Mul(Mul(Conj(b.pre), local[1].q), b.post));
    const float w = std::fabs(r.w) < 1e-6f ? 1e-6f : r.w;
    const float vx = r.x / w, vy = r.y / w, vz = r.z / w, d = 1.0f + vx * vx;
    float angles[3] = {2.0f * ApproxAtan(b.sign[0] < 0 ? -vx : vx), 0.0f, 2.0f * ApproxAtan(b.sign[2] < 0 ? -(vz + vx * vy) / d : (vz + vx * vy) / d)};
    float m[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const float limit = angles[axis] < 0.0f ? -b.lo[axis] : b.hi[axis];
        m[axis] = limit > 0.0f ? angles[axis] / limit : (limit < 0.0f ? angles[axis] : 0.0f);
    }
    m[1] = 0.0f;
    m[2] = 0.9f * m[2];
    float t[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const float limit = m[axis] < 0.0f ? -b.lo[axis] : b.hi[axis];
        const float angle = limit > 0.0f ? m[axis] * limit : (limit < 0.0f ? m[axis] : 0.0f);
        const float tangent = HalfAngleTangent(angle);
        t[axis] = b.sign[axis] < 0.0f ? -tangent : tangent;
    }
    r = Normalize(PlainQuat{t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f});
    local[1].q = Normalize(Mul(Mul(b.pre, r), Conj(b.post)));
    global[1] = Compose(global[0], local[1]);
    global[2] = Compose(global[1], local[2]);
    // The law of cosines at the middle joint.
    const PlainVec upper = Sub(global[1].t, global[0].t), lower = Sub(global[2].t, global[1].t);
    const float lu = Length(upper), ll = Length(lower);
    const float dd = Length(Sub(global[2].t, global[0].t)), dt = Length(Sub(limb.target, global[0].t));
    auto clamp = [](float c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); };
    const float delta = ApproxAcos(clamp((lu * lu + ll * ll - dd * dd) / (2.0f * lu * ll))) -
                        ApproxAcos(clamp((lu * lu + ll * ll - dt * dt) / (2.0f * lu * ll)));
    const PlainVec n = Cross(upper, lower);
    const float nl = Length(n);
    const float y = (delta * 0.5f) * 0.15915494f;
    const float sine = SinTurns(y), cosine = CosTurns(y);
    const PlainQuat bend{n.x / nl * sine, n.y / nl * sine, n.z / nl * sine, cosine};
    global[1].q = Normalize(Mul(bend, global[1].q));
    local[1] = Relative(global[0], global[1]);
    local[1].q = Nlerp(middleStart, local[1].q, 1.0f);
    global[1] = Compose(global[0], local[1]);
    global[2] = Compose(global[1], local[2]);
    // Aim the upper bone.
    global[0].q = Normalize(Mul(Arc(Sub(global[2].t, global[0].t), Sub(limb.target, global[0].t)), global[0].q));
    local[0] = Relative(limb.parent, global[0]);
    local[0].q = Nlerp(local[0].q, upperStart, ApproxPow4(0.0f));
}

void BM_PlainScalarTwoBoneLoop(benchmark::State& state)
{
    LimbFixture f;
    const Skeleton& skeleton = *f.rig.humanSkeleton;
    PlainLimb start[4];
    for (int l = 0; l < 4; ++l)
    {
        const int32_t* c = f.chains[l];
        PlainLimb& limb = start[l];
        for (int b = 0; b < 3; ++b)
        {
            limb.local[b] = Plain(f.local->m_X[c[b]]);
            limb.global[b] = Plain(f.global->m_X[c[b]]);
        }
        limb.parent = Plain(f.global->m_X[skeleton.m_Node[c[0]].m_ParentId]);
        const Axes& a = skeleton.m_AxesArray[skeleton.m_Node[c[1]].m_AxesId];
        limb.middle = PlainBone{c[1], {0, 1, 2}, {a.m_PreQ.x, a.m_PreQ.y, a.m_PreQ.z, a.m_PreQ.w},
                                {a.m_PostQ.x, a.m_PostQ.y, a.m_PostQ.z, a.m_PostQ.w},
                                {a.m_Limit.m_Min.x, a.m_Limit.m_Min.y, a.m_Limit.m_Min.z},
                                {a.m_Limit.m_Max.x, a.m_Limit.m_Max.y, a.m_Limit.m_Max.z},
                                {a.m_Sgn.x, a.m_Sgn.y, a.m_Sgn.z}, a.m_Type};
        limb.target = PlainVec{f.targets[l].x, f.targets[l].y, f.targets[l].z};
    }
    PlainLimb limbs[4];
    float checksum = 0.0f;
    for (auto _ : state)
    {
        for (int l = 0; l < 4; ++l)
        {
            limbs[l] = start[l];
            SolvePlainLimb(limbs[l]);
            checksum += limbs[l].local[0].q.w;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 12);
    state.counters["checksum"] = checksum;
}

BENCHMARK(BM_HumanPoseToSkeletonRotations);
BENCHMARK(BM_PlainScalarMuscleRotationLoop);
BENCHMARK(BM_SolveTwoBoneLimb);
BENCHMARK(BM_PlainScalarTwoBoneLoop);
}
