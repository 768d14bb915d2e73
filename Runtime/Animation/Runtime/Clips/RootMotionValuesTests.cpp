#include "Runtime/Animation/Runtime/Clips/RootMotionValues.h"

#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/Testing/VectorTestSupport.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Animation/Runtime/Values/ValueArrayTransfers.h"
#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace RootMotionValuesTests
{
const float kHalfSqrt2 = std::sqrt(0.5f);

// A generic rig: root ← hips ← spine, the hips 1 up, the spine 0.5 above them; its root-motion
// chain is the root and the bone. Values: the hips' position and rotation, and the root's
// position (a clip that moves the rig's own transform).
struct Rig
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* pose = nullptr;
    Skeleton* chain = nullptr;
    AvatarConstant* avatar = nullptr;
    ValueArrayConstant* constant = nullptr;
    ValueArray* values = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    TransformValueBinding bindings[3] = {{1, -1, -1}, {0, 0, -1}, {-1, -1, -1}};

    // The bone: node 1 (the hips) with a chain of two, or node 0 (the root) with a chain of one.
    explicit Rig(int32_t bone)
    {
        skeleton = AllocSkeleton(3, 0, allocator);
        for (uint32_t n = 0; n < 3; ++n)
        {
            skeleton->m_Node[n].m_ParentId = int32_t(n) - 1;
            skeleton->m_ID[n] = 100 + n;
        }
        pose = AllocSkeletonPose(*skeleton, allocator);
        pose->m_X[1].t = float3(0.0f, 1.0f, 0.0f);
        pose->m_X[2].t = float3(0.0f, 0.5f, 0.0f);
        chain = AllocSkeleton(uint32_t(bone) + 1, 0, allocator);
        for (int32_t n = 0; n <= bone; ++n)
        {
            chain->m_Node[n].m_ParentId = n - 1;
            chain->m_ID[n] = 100 + uint32_t(n);
        }
        avatar = CreateAvatarConstant(skeleton, pose, pose, nullptr, chain, bone, IdentityXform(), allocator);
        const uint32_t types[] = {kPositionType, kPositionType, kQuaternionType};
        constant = CreateValueArrayConstantFromTypes(types, 3, allocator);
        values = AllocValueArray(*constant, allocator);
        local = AllocSkeletonPose(*chain, allocator);
        global = AllocSkeletonPose(*chain, allocator);
    }
    ~Rig()
    {
        FreeSkeletonPose(global, allocator);
        FreeSkeletonPose(local, allocator);
        DeallocateIfNotNull(values, allocator);
        FreeValueArrayConstant(constant, allocator);
        FreeAvatarConstant(avatar, allocator);
        FreeSkeleton(chain, allocator);
        FreeSkeletonPose(pose, allocator);
        FreeSkeleton(skeleton, allocator);
    }
};

// The motion frame: 2 along x and 3 along z, a quarter turn about y.
xform Motion()
{
    return xform{float3(2.0f, 0.0f, 3.0f, 0.0f), float4{0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2}, float3(1.0f, 1.0f, 1.0f, 1.0f)};
}

// The hips at (2, 1, 3), unturned, below the rig's own animated position (5, 5, 5): globally at
// (7, 6, 8). Under the moved root they stay there: conj(q)((7, 6, 8) - (2, 0, 3)) = conj(q)(5, 6, 5)
// = (-5, 6, 5), turned by conj(q); the rig's own position, the chain's root, goes back to the
// origin, as the Animator moves the rig instead. A root no value animates is the rig itself at the
// origin of its space, wherever its avatar was built (its scene pose here (9, 9, 9)): the hips are
// then at conj(q)((2, 1, 3) - (2, 0, 3)) = (0, 1, 0).
TEST(RootMotionValues, TheBoneIsExpressedUnderTheMotionFrameAndTheRootReturnsToTheIdentity)
{
    struct Case
    {
        const char* what;
        bool rootAnimated;
        float4 hips;
    };
    const Case cases[] = {{"root animated", true, float4{-5.0f, 6.0f, 5.0f, 0.0f}},
                          {"root at its scene pose", false, float4{0.0f, 1.0f, 0.0f, 0.0f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig rig(1);
        rig.pose->m_X[0].t = float3(9.0f, 9.0f, 9.0f);
        if (!c.rootAnimated)
            rig.bindings[0] = TransformValueBinding{-1, -1, -1};
        rig.values->m_PositionValues[0] = float4{2.0f, 1.0f, 3.0f, 0.0f};
        rig.values->m_PositionValues[1] = float4{5.0f, 5.0f, 5.0f, 0.0f};
        ASSERT_TRUE(ApplyRootXformToValues(*rig.avatar, rig.bindings, 3, Motion(), *rig.values, *rig.local, *rig.global));
        ExpectNear4(c.hips, rig.values->m_PositionValues[0], 1e-5f, false);
        ExpectNear4(float4{0.0f, -kHalfSqrt2, 0.0f, kHalfSqrt2}, rig.values->m_QuaternionValues[0], 1e-5f);
        const float4 rootValue = c.rootAnimated ? float4{0.0f, 0.0f, 0.0f, 0.0f} : float4{5.0f, 5.0f, 5.0f, 0.0f};
        ExpectNear4(rootValue, rig.values->m_PositionValues[1], 0.0f, false);
    }
}

// A rig whose bone is its root keeps nothing of the root's animated transform.
TEST(RootMotionValues, ARootThatIsTheBoneTakesTheIdentity)
{
    Rig rig(0);
    rig.values->m_PositionValues[0] = float4{2.0f, 1.0f, 3.0f, 0.0f};
    rig.values->m_PositionValues[1] = float4{5.0f, 5.0f, 5.0f, 0.0f};
    ASSERT_TRUE(ApplyRootXformToValues(*rig.avatar, rig.bindings, 3, Motion(), *rig.values, *rig.local, *rig.global));
    ExpectNear4(float4{0.0f, 0.0f, 0.0f, 0.0f}, rig.values->m_PositionValues[1], 0.0f, false);
    // The hips lie below the chain: untouched.
    ExpectNear4(float4{2.0f, 1.0f, 3.0f, 0.0f}, rig.values->m_PositionValues[0], 0.0f);
}

// A chain the binding table does not cover, or no chain, leaves the values alone.
TEST(RootMotionValues, AChainOutsideTheTableIsRefused)
{
    struct Case
    {
        const char* what;
        int32_t mappedNode;
        uint32_t tableCount;
    };
    const Case cases[] = {{"a node past the table", 1, 1}, {"an unmapped node", -1, 3}, {"a node past the pose", 7, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig rig(1);
        rig.avatar->m_RootMotionSkeletonIndexArray[1] = c.mappedNode;
        rig.values->m_PositionValues[0] = float4{2.0f, 1.0f, 3.0f, 0.0f};
        TransformValueBinding table[8] = {{1, -1, -1}, {0, 0, -1}};
        EXPECT_FALSE(ApplyRootXformToValues(*rig.avatar, table, c.tableCount, Motion(), *rig.values, *rig.local, *rig.global));
        ExpectNear4(float4{2.0f, 1.0f, 3.0f, 0.0f}, rig.values->m_PositionValues[0], 0.0f);
    }
    Rig rig(1);
    rig.avatar->m_RootMotionSkeleton.Set(nullptr);
    EXPECT_FALSE(ApplyRootXformToValues(*rig.avatar, rig.bindings, 3, Motion(), *rig.values, *rig.local, *rig.global));
}
} // namespace RootMotionValuesTests
