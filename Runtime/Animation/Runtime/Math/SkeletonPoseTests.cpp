#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"

#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
xform MakeXform(float4 t, float4 q, float4 s)
{
    xform x;
    x.t = t;
    x.q = q;
    x.s = s;
    return x;
}

// t + q(s × p), computed independently of the runtime's arithmetic.
float4 TransformPoint(const xform& x, const float4& p)
{
    const double sx = double(x.s.x) * p.x, sy = double(x.s.y) * p.y, sz = double(x.s.z) * p.z;
    const double qx = x.q.x, qy = x.q.y, qz = x.q.z, qw = x.q.w;
    const double rx = (1 - 2 * (qy * qy + qz * qz)) * sx + 2 * (qx * qy - qw * qz) * sy + 2 * (qx * qz + qw * qy) * sz;
    const double ry = 2 * (qx * qy + qw * qz) * sx + (1 - 2 * (qx * qx + qz * qz)) * sy + 2 * (qy * qz - qw * qx) * sz;
    const double rz = 2 * (qx * qz - qw * qy) * sx + 2 * (qy * qz + qw * qx) * sy + (1 - 2 * (qx * qx + qy * qy)) * sz;
    return float4{float(x.t.x + rx), float(x.t.y + ry), float(x.t.z + rz), 0.0f};
}

// A skeleton of `count` nodes, node n's parent (n − 1) / 2, with identifiers 100 + n. Scales are
// uniform, so that the composed transforms map points as the chains of transforms do.
struct TreeFixture
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;

    explicit TreeFixture(uint32_t count)
    {
        skeleton = AllocSkeleton(count, 0, allocator);
        for (uint32_t n = 0; n < count; ++n)
        {
            skeleton->m_Node[n].m_ParentId = n == 0 ? -1 : int32_t((n - 1) / 2);
            skeleton->m_ID[n] = 100 + n;
        }
        local = AllocSkeletonPose(*skeleton, allocator);
        global = AllocSkeletonPose(*skeleton, allocator);
        for (uint32_t n = 0; n < count; ++n)
        {
            const float f = float(n);
            local->m_X[n] = MakeXform(float4{0.5f * f, 1.0f - 0.25f * f, 0.125f * f, 0.0f},
                                      UnitQuaternion(0.1f * f, 0.3f, -0.2f + 0.05f * f, 1.0f),
                                      float4{1.0f + 0.1f * (n % 3), 1.0f + 0.1f * (n % 3), 1.0f + 0.1f * (n % 3), 1.0f});
        }
    }
};

TEST(SkeletonPose, PoseOfASkeletonWithoutNodesIsOnlyItsHeader)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton = AllocSkeleton(0, 0, allocator);
    const size_t before = allocator.LiveBlocks();
    SkeletonPose* pose = AllocSkeletonPose(*skeleton, allocator);
    EXPECT_EQ(0u, pose->m_Count);
    EXPECT_TRUE(pose->m_X.IsNull());
    EXPECT_EQ(before + 1, allocator.LiveBlocks());
    FreeSkeletonPose(pose, allocator);
    FreeSkeletonPose(nullptr, allocator);
    EXPECT_EQ(before, allocator.LiveBlocks());
}

TEST(SkeletonPose, NewPosesHoldIdentitiesInEveryLane)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton = AllocSkeleton(3, 0, allocator);
    SkeletonPose* pose = AllocSkeletonPose(*skeleton, allocator);
    SkeletonMatrixPose* matrices = AllocSkeletonMatrixPose(*skeleton, allocator);
    ASSERT_EQ(3u, pose->m_Count);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pose->m_X.Get()) % 16);
    EXPECT_EQ(3 * sizeof(xform), allocator.Requests()[allocator.Requests().size() - 3].first);
    for (uint32_t n = 0; n < 3; ++n)
    {
        const xform& x = pose->m_X[n];
        EXPECT_EQ(0.0f, x.t.w);
        EXPECT_EQ(1.0f, x.q.w);
        EXPECT_EQ(1.0f, x.s.w);
        const AffineMatrix& m = matrices->m_X[n];
        EXPECT_EQ(1.0f, m.c0.x);
        EXPECT_EQ(1.0f, m.c2.z);
        EXPECT_EQ(0.0f, m.c3.w);
        EXPECT_EQ(0.0f, m.c2.w);
    }
    FreeSkeletonMatrixPose(matrices, allocator);
    FreeSkeletonPose(pose, allocator);
    FreeSkeleton(skeleton, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(SkeletonPose, CopiesTakeTheSmallerCountAndTheFirstMatch)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* ten = AllocSkeleton(10, 0, allocator);
    Skeleton* seven = AllocSkeleton(7, 0, allocator);
    SkeletonPose* big = AllocSkeletonPose(*ten, allocator);
    SkeletonPose* small = AllocSkeletonPose(*seven, allocator);
    for (uint32_t n = 0; n < 10; ++n)
        big->m_X[n].t = float3(float(n), 0.0f, 0.0f);
    CopySkeletonPose(*big, *small);
    for (uint32_t n = 0; n < 7; ++n)
        EXPECT_EQ(float(n), small->m_X[n].t.x);

    // Identifiers: source 1, 2, 3; destination 3, 2, 2, 9, ...: source node 1 goes to destination 1
    // only, source node 0 nowhere.
    const uint32_t firstIDs[4] = {3, 2, 2, 9};
    for (uint32_t n = 0; n < 7; ++n)
        seven->m_ID[n] = n < 4 ? firstIDs[n] : 50 + n;
    Skeleton* three = AllocSkeleton(3, 0, allocator);
    for (uint32_t n = 0; n < 3; ++n)
        three->m_ID[n] = n + 1;
    SkeletonPose* source = AllocSkeletonPose(*three, allocator);
    for (uint32_t n = 0; n < 3; ++n)
        source->m_X[n].t = float3(100.0f + float(n), 0.0f, 0.0f);
    CopySkeletonPoseByID(*three, *source, *seven, *small);
    EXPECT_EQ(102.0f, small->m_X[0].t.x);
    EXPECT_EQ(101.0f, small->m_X[1].t.x);
    EXPECT_EQ(2.0f, small->m_X[2].t.x);
    EXPECT_EQ(3.0f, small->m_X[3].t.x);

    const int32_t indices[3] = {6, 0, 4};
    ScatterSkeletonPose(*source, *small, 3, indices);
    EXPECT_EQ(100.0f, small->m_X[6].t.x);
    EXPECT_EQ(101.0f, small->m_X[0].t.x);
    EXPECT_EQ(102.0f, small->m_X[4].t.x);
}

TEST(SkeletonPose, ComposingThenDecomposingGivesTheLocalPoseBack)
{
    TreeFixture tree(15);
    ComposeSkeletonGlobalPoseAll(*tree.skeleton, *tree.local, *tree.global);
    // Node 13's parent chain 6, 2, 0: its global transform maps a point as the chain does.
    const float4 point = {0.3f, -0.7f, 1.1f, 0.0f};
    float4 expected = point;
    for (int32_t n = 13; n != -1; n = tree.skeleton->m_Node[n].m_ParentId)
        expected = TransformPoint(tree.local->m_X[n], expected);
    ExpectNear4(expected, TransformPoint(tree.global->m_X[13], point), 2e-5f, false);

    SkeletonPose* back = AllocSkeletonPose(*tree.skeleton, tree.allocator);
    DecomposeSkeletonLocalPoseAll(*tree.skeleton, *tree.global, *back);
    for (uint32_t n = 0; n < 15; ++n)
    {
        ExpectNear4(tree.local->m_X[n].t, back->m_X[n].t, 1e-5f, false);
        ExpectNear4(tree.local->m_X[n].q, back->m_X[n].q, 1e-5f);
        ExpectNear4(tree.local->m_X[n].s, back->m_X[n].s, 1e-5f, false);
    }
    // In place, the composition reads each local transform before it overwrites it.
    ComposeSkeletonGlobalPoseAll(*tree.skeleton, *tree.local, *tree.local);
    for (uint32_t n = 0; n < 15; ++n)
        ExpectNear4(tree.global->m_X[n].t, tree.local->m_X[n].t, 0.0f, false);
}

TEST(SkeletonPose, PartialCompositionRecomposesOnlyTheGivenChain)
{
    TreeFixture tree(7);
    ComposeSkeletonGlobalPoseAll(*tree.skeleton, *tree.local, *tree.global);
    const xform parentGlobal = tree.global->m_X[2];
    // Change the parent's local transform: composing (6, 6) uses the parent's global as it stands.
    tree.local->m_X[2].t = float3(50.0f, 0.0f, 0.0f);
    tree.local->m_X[6].t = float3(0.0f, 2.0f, 0.0f);
    ComposeSkeletonGlobalPose(*tree.skeleton, *tree.local, *tree.global, 6, 6);
    ExpectNear4(XformMul(parentGlobal, tree.local->m_X[6]).t, tree.global->m_X[6].t, 0.0f, false);
    ExpectNear4(parentGlobal.t, tree.global->m_X[2].t, 0.0f, false);
    // (6, 2) recomposes the parent too; a top off the chain runs to the root.
    ComposeSkeletonGlobalPose(*tree.skeleton, *tree.local, *tree.global, 6, 2);
    ExpectNear4(XformMul(tree.global->m_X[0], tree.local->m_X[2]).t, tree.global->m_X[2].t, 0.0f, false);
    tree.local->m_X[0].t = float3(-9.0f, 0.0f, 0.0f);
    ComposeSkeletonGlobalPose(*tree.skeleton, *tree.local, *tree.global, 6, 5);
    EXPECT_EQ(-9.0f, tree.global->m_X[0].t.x);
}

TEST(SkeletonPose, PartialDecompositionReachingTheRootCopiesIt)
{
    TreeFixture tree(7);
    ComposeSkeletonGlobalPoseAll(*tree.skeleton, *tree.local, *tree.global);
    SkeletonPose* back = AllocSkeletonPose(*tree.skeleton, tree.allocator);
    DecomposeSkeletonLocalPose(*tree.skeleton, *tree.global, *back, 5, -1);
    ExpectNear4(tree.global->m_X[0].t, back->m_X[0].t, 0.0f);
    ExpectNear4(tree.local->m_X[5].q, back->m_X[5].q, 1e-5f);
    ExpectNear4(tree.local->m_X[2].t, back->m_X[2].t, 1e-5f, false);
    // Stopping at node 2 leaves the root as allocated.
    SkeletonPose* partial = AllocSkeletonPose(*tree.skeleton, tree.allocator);
    DecomposeSkeletonLocalPose(*tree.skeleton, *tree.global, *partial, 5, 2);
    EXPECT_EQ(0.0f, partial->m_X[0].t.x);
    ExpectNear4(tree.local->m_X[2].t, partial->m_X[2].t, 1e-5f, false);
}

TEST(SkeletonPose, RelativeTransformTreatsATinyScaleLaneAsOne)
{
    const xform parent = MakeXform(float4{1.0f, 1.0f, 1.0f, 0.0f}, float4{0.0f, 0.0f, 0.0f, 1.0f}, float4{0.0f, 2.0f, 4.0f, 1.0f});
    const xform child = MakeXform(float4{3.0f, 5.0f, 9.0f, 0.0f}, float4{0.0f, 0.0f, 0.0f, 1.0f}, float4{6.0f, 6.0f, 6.0f, 1.0f});
    const xform relative = XformInvMul(parent, child);
    EXPECT_EQ(2.0f, relative.t.x);
    EXPECT_EQ(2.0f, relative.t.y);
    EXPECT_EQ(2.0f, relative.t.z);
    EXPECT_EQ(6.0f, relative.s.x);
    EXPECT_EQ(3.0f, relative.s.y);
    EXPECT_EQ(1.5f, relative.s.z);
}

TEST(SkeletonPose, MatricesMapPointsAsTheirTransforms)
{
    TreeFixture tree(7);
    SkeletonMatrixPose* localMatrices = AllocSkeletonMatrixPose(*tree.skeleton, tree.allocator);
    ConvertSkeletonPoseToMatrices(*tree.local, *localMatrices);
    ComposeSkeletonGlobalPoseAll(*tree.skeleton, *tree.local, *tree.global);
    ComposeSkeletonGlobalMatricesAll(*tree.skeleton, *localMatrices, *localMatrices);
    const float4 point = {0.25f, 2.0f, -1.5f, 0.0f};
    for (uint32_t n = 0; n < 7; ++n)
    {
        const AffineMatrix& m = localMatrices->m_X[n];
        const float4 mapped = m.c0 * point.x + m.c1 * point.y + m.c2 * point.z + m.c3;
        ExpectNear4(TransformPoint(tree.global->m_X[n], point), mapped, 2e-5f, false);
        EXPECT_EQ(0.0f, m.c0.w);
    }
    SkeletonMatrixPose* byID = AllocSkeletonMatrixPose(*tree.skeleton, tree.allocator);
    CopySkeletonPoseToMatricesByID(*tree.skeleton, *tree.local, *tree.skeleton, *byID);
    const int32_t indices[2] = {1, 0};
    SkeletonMatrixPose* scattered = AllocSkeletonMatrixPose(*tree.skeleton, tree.allocator);
    ScatterSkeletonPoseToMatrices(*tree.local, *scattered, 2, indices);
    ExpectNear4(byID->m_X[0].c3, scattered->m_X[1].c3, 0.0f);
    ExpectNear4(XformToAffineMatrix(tree.local->m_X[4]).c1, byID->m_X[4].c1, 0.0f);
    // The partial matrix composition matches the full one on its chain.
    SkeletonMatrixPose* partial = AllocSkeletonMatrixPose(*tree.skeleton, tree.allocator);
    ConvertSkeletonPoseToMatrices(*tree.local, *byID);
    ComposeSkeletonGlobalMatrices(*tree.skeleton, *byID, *partial, 6, -1);
    ExpectNear4(localMatrices->m_X[6].c3, partial->m_X[6].c3, 0.0f);
}

TEST(SkeletonPose, BoneAxisAlignmentTakesTheReferenceDirectionAndKeepsTwist)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton = AllocSkeleton(2, 1, allocator);
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_Node[1].m_AxesId = 0;
    skeleton->m_AxesArray[0].m_PostQ = UnitQuaternion(0.0f, 0.0f, 0.38268343f, 0.9238795f);

    // No axes: unchanged.
    float4 rotation = UnitQuaternion(0.2f, 0.1f, 0.0f, 1.0f);
    const float4 before = rotation;
    AlignBoneAxisRotation(*skeleton, UnitQuaternion(0.0f, 1.0f, 0.0f, 1.0f), rotation, 0);
    ExpectNear4(before, rotation, 0.0f);

    // Same bone direction: unchanged up to the normalisation.
    const float4 twist = UnitQuaternion(0.3f, 0.0f, 0.0f, 1.0f);
    float4 aligned = QuatMul(rotation, QuatMul(skeleton->m_AxesArray[0].m_PostQ,
                                                QuatMul(twist, QuatConj(skeleton->m_AxesArray[0].m_PostQ))));
    const float4 twisted = aligned;
    AlignBoneAxisRotation(*skeleton, rotation, aligned, 1);
    ExpectNear4(twisted, aligned, 2e-6f);

    // Another reference: the bone direction becomes the reference's.
    const float4 reference = UnitQuaternion(0.0f, 0.7f, 0.2f, 0.6f);
    float4 moved = rotation;
    AlignBoneAxisRotation(*skeleton, reference, moved, 1);
    const float4 post = skeleton->m_AxesArray[0].m_PostQ;
    ExpectNear4(QuatXAxis(QuatMul(reference, post)), QuatXAxis(QuatMul(moved, post)), 2e-6f, false);

    SkeletonPose* referencePose = AllocSkeletonPose(*skeleton, allocator);
    SkeletonPose* pose = AllocSkeletonPose(*skeleton, allocator);
    referencePose->m_X[1].q = reference;
    pose->m_X[1].q = rotation;
    AlignBoneAxisRotationInPose(*skeleton, *referencePose, *pose, 1);
    ExpectNear4(moved, pose->m_X[1].q, 0.0f);
}

TEST(SkeletonPose, MirroredGlobalRotationFlipsBelowANegativeScale)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton = AllocSkeleton(3, 0, allocator);
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_Node[2].m_ParentId = 1;
    SkeletonPose* pose = AllocSkeletonPose(*skeleton, allocator);
    const float4 a = UnitQuaternion(0.1f, 0.2f, 0.3f, 1.0f);
    const float4 b = UnitQuaternion(-0.3f, 0.1f, 0.2f, 1.0f);
    const float4 c = UnitQuaternion(0.25f, -0.5f, 0.125f, 1.0f);
    pose->m_X[0].q = a;
    pose->m_X[1].q = b;
    pose->m_X[2].q = c;
    // All scales positive: the plain global rotation.
    ExpectNear4(QuatMul(a, QuatMul(b, c)), GetSkeletonGlobalRotationMirrored(*skeleton, *pose, 2), 1e-6f);
    // Node 1 scaled (-1, 1, 1): y and z of the rotation below it are negated first.
    pose->m_X[1].s = float3(-1.0f, 1.0f, 1.0f, 1.0f);
    const float4 mirrored = {c.x, -c.y, -c.z, c.w};
    ExpectNear4(QuatMul(a, QuatMul(b, mirrored)), GetSkeletonGlobalRotationMirrored(*skeleton, *pose, 2), 1e-6f);
}
}
