#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"

#include "Runtime/Animation/Runtime/Math/Rotation.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Serialize/BlobArray.h"

namespace
{
template<class Pose, class Element>
Pose* AllocPoseOf(const Skeleton& skeleton, RuntimeAllocator& allocator, const Element& initial)
{
    Pose* pose = NewBlobRecordWithArray(&allocator, skeleton.m_Count, &Pose::m_Count, &Pose::m_X);
    for (uint32_t i = 0; pose != nullptr && i < pose->m_Count; ++i)
        pose->m_X[i] = initial;
    return pose;
}

template<class Pose>
void FreePoseOf(Pose* pose, RuntimeAllocator& allocator)
{
    if (pose == nullptr)
        return;
    allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

uint32_t SmallerPoseCount(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// global[node] = global[parent] ∘ local[node], on whole SIMD values.
inline void ComposeNode(const xform& parent, const xform& local, xform& global)
{
    simd::v4 t, q, s;
    simd::XformMul(simd::Load(parent.t), simd::Load(parent.q), simd::Load(parent.s), simd::Load(local.t),
                   simd::Load(local.q), simd::Load(local.s), t, q, s);
    _mm_store_ps(&global.t.x, t);
    _mm_store_ps(&global.q.x, q);
    _mm_store_ps(&global.s.x, s);
}

inline void DecomposeNode(const xform& parent, const xform& global, xform& local)
{
    simd::v4 t, q, s;
    simd::XformInvMul(simd::Load(parent.t), simd::Load(parent.q), simd::Load(parent.s), simd::Load(global.t),
                      simd::Load(global.q), simd::Load(global.s), t, q, s);
    _mm_store_ps(&local.t.x, t);
    _mm_store_ps(&local.q.x, q);
    _mm_store_ps(&local.s.x, s);
}

// global[node] = global[parent] ∘ local[node] for node and its ancestors up to top, from the top
// down; a root copies its local transform.
template<class Element, class Compose>
void ComposeChainOf(const Skeleton& skeleton, const Element* local, Element* global, int32_t node, int32_t top,
                    Compose compose)
{
    const int32_t parent = skeleton.m_Node[node].m_ParentId;
    if (parent == -1)
    {
        global[node] = local[node];
        return;
    }
    if (node != top)
        ComposeChainOf(skeleton, local, global, parent, top, compose);
    compose(global[parent], local[node], global[node]);
}
}

SkeletonPose* AllocSkeletonPose(const Skeleton& skeleton, RuntimeAllocator& allocator)
{
    return AllocPoseOf<SkeletonPose>(skeleton, allocator, IdentityXform());
}

void FreeSkeletonPose(SkeletonPose* pose, RuntimeAllocator& allocator)
{
    FreePoseOf(pose, allocator);
}

SkeletonMatrixPose* AllocSkeletonMatrixPose(const Skeleton& skeleton, RuntimeAllocator& allocator)
{
    return AllocPoseOf<SkeletonMatrixPose>(skeleton, allocator, IdentityAffineMatrix());
}

void FreeSkeletonMatrixPose(SkeletonMatrixPose* pose, RuntimeAllocator& allocator)
{
    FreePoseOf(pose, allocator);
}

void CopySkeletonPose(const SkeletonPose& src, SkeletonPose& dst)
{
    const uint32_t count = SmallerPoseCount(src.m_Count, dst.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        dst.m_X[i] = src.m_X[i];
}

void ScatterSkeletonPose(const SkeletonPose& src, SkeletonPose& dst, uint32_t count, const int32_t* indices)
{
    for (uint32_t i = 0; i < count; ++i)
        dst.m_X[indices[i]] = src.m_X[i];
}

void CopySkeletonPoseByID(const Skeleton& srcSkeleton, const SkeletonPose& src, const Skeleton& dstSkeleton,
                          SkeletonPose& dst)
{
    for (uint32_t i = 0; i < srcSkeleton.m_Count; ++i)
    {
        const int32_t j = FindSkeletonNodeIndex(dstSkeleton, srcSkeleton.m_ID[i]);
        if (j != -1)
            dst.m_X[j] = src.m_X[i];
    }
}

void ConvertSkeletonPoseToMatrices(const SkeletonPose& src, SkeletonMatrixPose& dst)
{
    const uint32_t count = SmallerPoseCount(src.m_Count, dst.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        dst.m_X[i] = XformToAffineMatrix(src.m_X[i]);
}

void ScatterSkeletonPoseToMatrices(const SkeletonPose& src, SkeletonMatrixPose& dst, uint32_t count,
                                   const int32_t* indices)
{
    for (uint32_t i = 0; i < count; ++i)
        dst.m_X[indices[i]] = XformToAffineMatrix(src.m_X[i]);
}

void CopySkeletonPoseToMatricesByID(const Skeleton& srcSkeleton, const SkeletonPose& src, const Skeleton& dstSkeleton,
                                    SkeletonMatrixPose& dst)
{
    for (uint32_t i = 0; i < srcSkeleton.m_Count; ++i)
    {
        const int32_t j = FindSkeletonNodeIndex(dstSkeleton, srcSkeleton.m_ID[i]);
        if (j != -1)
            dst.m_X[j] = XformToAffineMatrix(src.m_X[i]);
    }
}

void ComposeSkeletonGlobalPose(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                               int32_t top)
{
    ComposeChainOf(skeleton, local.m_X.Get(), global.m_X.Get(), node, top, ComposeNode);
}

void DecomposeSkeletonLocalPose(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                                int32_t top)
{
    const xform* globals = global.m_X.Get();
    xform* locals = local.m_X.Get();
    for (int32_t n = node;;)
    {
        const int32_t parent = skeleton.m_Node[n].m_ParentId;
        if (parent == -1)
        {
            locals[n] = globals[n];
            return;
        }
        DecomposeNode(globals[parent], globals[n], locals[n]);
        if (n == top)
            return;
        n = parent;
    }
}

void ComposeSkeletonGlobalPoseAll(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const Node* nodes = skeleton.m_Node.Get();
    const xform* locals = local.m_X.Get();
    xform* globals = global.m_X.Get();
    globals[0] = locals[0];
    const uint32_t count = skeleton.m_Count;
    for (uint32_t n = 1; n < count; ++n)
        ComposeNode(globals[nodes[n].m_ParentId], locals[n], globals[n]);
}

void DecomposeSkeletonLocalPoseAll(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const Node* nodes = skeleton.m_Node.Get();
    const xform* globals = global.m_X.Get();
    xform* locals = local.m_X.Get();
    const uint32_t count = skeleton.m_Count;
    for (uint32_t n = 1; n < count; ++n)
        DecomposeNode(globals[nodes[n].m_ParentId], globals[n], locals[n]);
    locals[0] = globals[0];
}

void ComposeSkeletonGlobalMatricesAll(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global)
{
    const Node* nodes = skeleton.m_Node.Get();
    const AffineMatrix* locals = local.m_X.Get();
    AffineMatrix* globals = global.m_X.Get();
    globals[0] = locals[0];
    const uint32_t count = skeleton.m_Count;
    for (uint32_t n = 1; n < count; ++n)
        globals[n] = AffineMul(globals[nodes[n].m_ParentId], locals[n]);
}

void ComposeSkeletonGlobalMatrices(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global,
                                   int32_t node, int32_t top)
{
    ComposeChainOf(skeleton, local.m_X.Get(), global.m_X.Get(), node, top,
                   [](const AffineMatrix& parent, const AffineMatrix& child, AffineMatrix& result) {
                       result = AffineMul(parent, child);
                   });
}

void AlignBoneAxisRotation(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node)
{
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId == -1)
        return;
    const simd::v4 post = simd::Load(skeleton.m_AxesArray[axesId].m_PostQ);
    const simd::v4 b = simd::Load(rotation);
    const simd::v4 u = simd::QuatXAxis(simd::Normalize4(simd::QuatMul(b, post)));
    const simd::v4 v = simd::QuatXAxis(simd::Normalize4(simd::QuatMul(simd::Load(reference), post)));
    const simd::v4 arc = simd::Load(ShortestArcRotation(simd::Store(u), simd::Store(v)));
    rotation = simd::Store(simd::Normalize4(simd::QuatMul(arc, b)));
}

void AlignBoneAxisRotationInPose(const Skeleton& skeleton, const SkeletonPose& referencePose, SkeletonPose& pose,
                                 int32_t node)
{
    AlignBoneAxisRotation(skeleton, referencePose.m_X[node].q, pose.m_X[node].q, node);
}

float4 GetSkeletonGlobalRotationMirrored(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node)
{
    float4 q = localPose.m_X[node].q;
    for (int32_t p = skeleton.m_Node[node].m_ParentId; p != -1; p = skeleton.m_Node[p].m_ParentId)
    {
        const xform& ancestor = localPose.m_X[p];
        const bool negativeX = ancestor.s.x < 0.0f, negativeY = ancestor.s.y < 0.0f, negativeZ = ancestor.s.z < 0.0f;
        if (negativeY != negativeZ)
            q.x = -q.x;
        if (negativeX != negativeZ)
            q.y = -q.y;
        if (negativeX != negativeY)
            q.z = -q.z;
        q = QuatMul(ancestor.q, q);
    }
    return q;
}
