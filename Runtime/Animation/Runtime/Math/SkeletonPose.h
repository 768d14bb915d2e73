#pragma once
// Skeleton poses: one transform per node of a skeleton, in node order. A local pose holds each node
// relative to its parent, a global pose in the skeleton's space (relative to the root's parent); a
// matrix pose holds affine matrices instead. Poses are plain data owned by their caller (the
// evaluation records, the avatar), made and released through a RuntimeAllocator; every operation
// here except the allocations is a pure function that allocates nothing and checks nothing:
// indices and index lists must be valid, and the all-node operations need parents before children
// with node 0 the only root. A global pose is valid for a node only after a composition covered it.
//
// Stored form of "SkeletonPose": `m_X` ("vector" of "xform"). Evaluation threads each own their
// poses; constant poses are shared read-only.

#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/Float4.h"
#include "Runtime/Serialize/OffsetPtr.h"

#include <cstdint>

class RuntimeAllocator;

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    static const char* GetTypeName() { return "SkeletonPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SkeletonMatrixPose
{
    uint32_t m_Count = 0;
    OffsetPtr<AffineMatrix> m_X;
};

// A pose of the skeleton's node count, every entry the identity (a null link for no nodes). Null
// when the allocator has no block.
SkeletonPose* AllocSkeletonPose(const Skeleton& skeleton, RuntimeAllocator& allocator);
// Null does nothing; else the array (when present), then the record.
void FreeSkeletonPose(SkeletonPose* pose, RuntimeAllocator& allocator);
// The same with identity matrices.
SkeletonMatrixPose* AllocSkeletonMatrixPose(const Skeleton& skeleton, RuntimeAllocator& allocator);
void FreeSkeletonMatrixPose(SkeletonMatrixPose* pose, RuntimeAllocator& allocator);

// Copies, source first: the first min(counts) entries.
void CopySkeletonPose(const SkeletonPose& src, SkeletonPose& dst);
// dst entry indices[i] = src entry i, for i below count.
void ScatterSkeletonPose(const SkeletonPose& src, SkeletonPose& dst, uint32_t count, const int32_t* indices);
// For each node of srcSkeleton, the entry goes to the first node of dstSkeleton with the same
// identifier; nodes without one are skipped and their entries left alone.
void CopySkeletonPoseByID(const Skeleton& srcSkeleton, const SkeletonPose& src, const Skeleton& dstSkeleton,
                          SkeletonPose& dst);
// The same three with each copied transform converted to a matrix.
void ConvertSkeletonPoseToMatrices(const SkeletonPose& src, SkeletonMatrixPose& dst);
void ScatterSkeletonPoseToMatrices(const SkeletonPose& src, SkeletonMatrixPose& dst, uint32_t count,
                                   const int32_t* indices);
void CopySkeletonPoseToMatricesByID(const Skeleton& srcSkeleton, const SkeletonPose& src, const Skeleton& dstSkeleton,
                                    SkeletonMatrixPose& dst);

// Global transforms of node and its ancestors up to and including top (to the root when top is
// not an ancestor); the global transform of top's parent is used as it is.
void ComposeSkeletonGlobalPose(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                               int32_t top);
// Local transforms of node and its ancestors up to and including top.
void DecomposeSkeletonLocalPose(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                                int32_t top);
// Every node in index order; node 0 is written even for a count of 0, so the skeleton needs a node.
// The two poses may be the same.
void ComposeSkeletonGlobalPoseAll(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
// Every node; the two poses must be distinct.
void DecomposeSkeletonLocalPoseAll(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
// Matrices: every node (local and global may be the same pose), or node and its ancestors up to top.
void ComposeSkeletonGlobalMatricesAll(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global);
void ComposeSkeletonGlobalMatrices(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global,
                                   int32_t node, int32_t top);

// Rewrites rotation so that its bone axis (the x axis of its post-rotated frame) matches that of
// reference, keeping its twist about the axis; unchanged for a node without axes.
void AlignBoneAxisRotation(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node);
// The same on the rotations of node in the two poses.
void AlignBoneAxisRotationInPose(const Skeleton& skeleton, const SkeletonPose& referencePose, SkeletonPose& pose,
                                 int32_t node);

// The node's global rotation from a local pose, not normalised, where an ancestor whose scale has
// lanes of differing signs mirrors the rotation below it: before each ancestor's rotation is
// applied, x is negated when the signs of its scale's y and z differ, y when those of x and z
// differ, z when those of x and y differ.
float4 GetSkeletonGlobalRotationMirrored(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node);
