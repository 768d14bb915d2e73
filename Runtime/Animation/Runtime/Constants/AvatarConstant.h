#pragma once
// The avatar constant: the read-only description of one character rig as the evaluation core sees
// it. It links the avatar skeleton with its two local poses, the node name identifiers, the
// optional human description, the maps between the human skeleton and the avatar skeleton, and
// the root-motion data. The avatar builder assembles one with CreateAvatarConstant and packs it
// into one position-independent blob (AvatarConstantBlob.h); the Avatar asset keeps the blob,
// serializes it (Transfer), validates what it read (ValidateAvatarConstant), and every evaluation
// reads it without locks from any number of threads.
//
// Well-formed constants hold (ValidateAvatarConstant):
//   1. the human index array has one entry per human skeleton node, the reverse index array and
//      the name identifiers one per avatar node, the root-motion index array (when present) one
//      per root-motion node;
//   2. the reverse array inverts the index array (of two human nodes on one avatar node the later
//      wins; every other entry -1);
//   3. every pose has as many entries as its skeleton has nodes;
//   4. parents, axes and human bone indices lie inside their tables.
//
// Stored form "AvatarConstant" version 3 (Transfer, AvatarConstantTransfer.cpp): `m_AvatarSkeleton`,
// `m_AvatarSkeletonPose`, `m_DefaultPose` ("OffsetPtr"), `m_SkeletonNameIDArray` ("vector" of
// "unsigned int"), `m_Human` ("OffsetPtr"), `m_HumanSkeletonIndexArray`,
// `m_HumanSkeletonReverseIndexArray` ("vector" of "int"), `m_RootMotionBoneIndex` ("int"),
// `m_RootMotionBoneX` ("xform"), `m_RootMotionSkeleton`, `m_RootMotionSkeletonPose` ("OffsetPtr"),
// `m_RootMotionSkeletonIndexArray` ("vector" of "int"), then an alignment to 4. Data of versions 1
// and 2 is upgraded as it is read by name; data naming the first two fields `m_Skeleton` and
// `m_SkeletonPose` is read into the new names once RegisterAvatarConstantRenames has run.

#include "Runtime/Animation/Runtime/Math/Float4.h"
#include "Runtime/Serialize/OffsetPtr.h"

#include <cstdint>

class RuntimeAllocator;
struct Human;
struct Skeleton;
struct SkeletonPose;

struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    // The local pose the Animator takes for every node no animation drives.
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    // Per avatar node, the CRC-32 of its name (its path after the last "/").
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    // Null for an avatar that is not human.
    OffsetPtr<Human> m_Human;
    // Per human skeleton node, the avatar node of the same identifier (-1 none).
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    // Per avatar node, the human skeleton node that maps to it (-1 none).
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    // -1 when the avatar has no root-motion bone.
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX = IdentityXform();
    // The chain of avatar nodes from the root down to the root-motion bone, with its local pose.
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    // Per root-motion node, the avatar node of the same identifier (-1 none).
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    static const char* GetTypeName() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A new constant linking (not copying) the given records, which must outlive it; any of them may be
// null. With a human it builds the human index and reverse index arrays, otherwise, with a
// root-motion bone, the root-motion index array. The name identifiers and the root-motion pose are
// left empty for the builder to fill. Null when the allocator has no block (nothing is kept).
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
                                     Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const xform& rootMotionBoneX, RuntimeAllocator& allocator);
// Null does nothing; otherwise releases the three index arrays CreateAvatarConstant made and the
// record. The linked records are not released.
void FreeAvatarConstant(AvatarConstant* constant, RuntimeAllocator& allocator);

// The two old field names of the stored form; once, at the animation module's start-up.
void RegisterAvatarConstantRenames();

// Null when the constant is well formed (the invariants above, parents before their children with
// node 0 the only root of every skeleton, every present link holding storage for its count, and
// every required human bone present with an axes record), else the message of the first fault.
// Reads only what it has checked; never fails on a damaged constant.
const char* ValidateAvatarConstant(const AvatarConstant& constant);
