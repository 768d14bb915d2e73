// The transfers of every record of the avatar constant, one routine per record instantiated once per
// kind. All kinds visit the fields in the order of the stored form; BlobTransfer.h and BlobArray.h
// say how each kind treats links, arrays and fixed arrays.

#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/BlobTransfer.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"

namespace
{
// Rebuilds what data stored before version 3 lacks, after a read by name: the root-motion chain of
// version 1 (the whole avatar skeleton with its pose and the identity mapping) and the human reverse
// index array of versions 1 and 2. The links replaced are abandoned. The stored data is not trusted
// here: index entries outside the avatar skeleton are left out of the inversion (the validation of
// the constant reports them).
void UpgradeStoredAvatarConstant(AvatarConstant& constant, SafeBinaryReader& reader)
{
    RuntimeAllocator* allocator = reader.GetTransferAllocator();
    if (allocator == nullptr)
        return;
    const Skeleton* avatar = constant.m_AvatarSkeleton.Get();
    const uint32_t avatarCount = avatar != nullptr ? avatar->m_Count : 0;

    if (reader.IsStoredVersionAtMost(1) && constant.m_RootMotionBoneIndex != -1)
    {
        Skeleton* chain = AllocSkeleton(avatarCount, avatar != nullptr ? avatar->m_AxesCount : 0, *allocator);
        SkeletonPose* chainPose = chain != nullptr ? AllocSkeletonPose(*chain, *allocator) : nullptr;
        int32_t* mapping = NewBlobElements<int32_t>(allocator, avatarCount);
        if (chain != nullptr && chainPose != nullptr && (avatarCount == 0 || mapping != nullptr))
        {
            if (avatar != nullptr)
                CopySkeleton(*avatar, *chain);
            if (const SkeletonPose* pose = constant.m_AvatarSkeletonPose.Get())
                CopySkeletonPose(*pose, *chainPose);
            for (uint32_t i = 0; i < avatarCount; ++i)
                mapping[i] = static_cast<int32_t>(i);
            constant.m_RootMotionSkeleton.Set(chain);
            constant.m_RootMotionSkeletonPose.Set(chainPose);
            constant.m_RootMotionSkeletonIndexCount = avatarCount;
            constant.m_RootMotionSkeletonIndexArray.Set(mapping);
        }
        else
        {
            allocator->Deallocate(mapping);
            FreeSkeletonPose(chainPose, *allocator);
            FreeSkeleton(chain, *allocator);
        }
    }

    const Human* human = constant.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    if (reader.IsStoredVersionAtMost(2) && humanSkeleton != nullptr && humanSkeleton->m_Count != 0)
    {
        int32_t* reverse = NewBlobElements<int32_t>(allocator, avatarCount);
        if (avatarCount != 0 && reverse == nullptr)
            return;
        for (uint32_t a = 0; a < avatarCount; ++a)
            reverse[a] = -1;
        const int32_t* index = constant.m_HumanSkeletonIndexArray.Get();
        const uint32_t mapped = humanSkeleton->m_Count < constant.m_HumanSkeletonIndexCount ? humanSkeleton->m_Count
                                                                                          : constant.m_HumanSkeletonIndexCount;
        for (uint32_t h = 0; h < mapped; ++h)
        {
            if (index[h] >= 0 && static_cast<uint32_t>(index[h]) < avatarCount)
                reverse[index[h]] = static_cast<int32_t>(h);
        }
        constant.m_HumanSkeletonReverseIndexCount = avatarCount;
        constant.m_HumanSkeletonReverseIndexArray.Set(reverse);
    }
}
}

template<class TransferFunction>
void Node::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ParentId, "m_ParentId");
    transfer.Transfer(m_AxesId, "m_AxesId");
}

template<class TransferFunction>
void Limit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Min, "m_Min");
    transfer.Transfer(m_Max, "m_Max");
}

template<class TransferFunction>
void Axes::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PreQ, "m_PreQ");
    transfer.Transfer(m_PostQ, "m_PostQ");
    transfer.Transfer(m_Sgn, "m_Sgn");
    transfer.Transfer(m_Limit, "m_Limit");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_Type, "m_Type");
}

template<class TransferFunction>
void Skeleton::Transfer(TransferFunction& transfer)
{
    RuntimeAllocator* allocator = transfer.GetTransferAllocator();
    // The count is stored before both arrays. Should the two stored counts differ, both arrays are
    // used up to the smaller one, which each of them holds.
    uint32_t nodeCount = m_Count;
    uint32_t idCount = m_Count;
    TransferBlobCount(transfer, m_Count, "m_Count");
    TransferBlobArray(transfer, BlobArrayRef<Node>{m_Node, nodeCount, allocator}, "m_Node");
    TransferBlobArray(transfer, BlobArrayRef<uint32_t>{m_ID, idCount, allocator}, "m_ID");
    if constexpr (TransferFunction::kIsReading)
        m_Count = nodeCount < idCount ? nodeCount : idCount;
    TransferBlobCount(transfer, m_AxesCount, "m_AxesCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_AxesArray, m_AxesCount), "m_AxesArray");
}

template<class TransferFunction>
void SkeletonPose::Transfer(TransferFunction& transfer)
{
    TransferBlobCount(transfer, m_Count, "m_Count");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_X, m_Count), "m_X");
}

template<class TransferFunction>
void Hand::Transfer(TransferFunction& transfer)
{
    TransferStaticVector(transfer, m_HandBoneIndex, kHandBoneCount, "m_HandBoneIndex");
}

template<class TransferFunction>
void Handle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
    transfer.Transfer(m_ID, "m_ID");
}

template<class TransferFunction>
void HumanCollider::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_XMotionType, "m_XMotionType");
    transfer.Transfer(m_YMotionType, "m_YMotionType");
    transfer.Transfer(m_ZMotionType, "m_ZMotionType");
    transfer.Transfer(m_MinLimitX, "m_MinLimitX");
    transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
    transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
    transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
}

template<class TransferFunction>
void Human::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_RootX, "m_RootX");
    TransferBlobOffsetPtr(transfer, m_Skeleton, "m_Skeleton");
    TransferBlobOffsetPtr(transfer, m_SkeletonPose, "m_SkeletonPose");
    TransferBlobOffsetPtr(transfer, m_LeftHand, "m_LeftHand");
    TransferBlobOffsetPtr(transfer, m_RightHand, "m_RightHand");
    TransferBlobCount(transfer, m_HandlesCount, "m_HandlesCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_Handles, m_HandlesCount), "m_Handles");
    TransferBlobCount(transfer, m_ColliderCount, "m_ColliderCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_ColliderArray, m_ColliderCount), "m_ColliderArray");
    TransferStaticVector(transfer, m_HumanBoneIndex, kHumanBoneCount, "m_HumanBoneIndex");
    TransferStaticVector(transfer, m_HumanBoneMass, kHumanBoneCount, "m_HumanBoneMass");
    TransferStaticVector(transfer, m_ColliderIndex, kHumanBoneCount, "m_ColliderIndex");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_ArmTwist, "m_ArmTwist");
    transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
    transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
    transfer.Transfer(m_LegTwist, "m_LegTwist");
    transfer.Transfer(m_ArmStretch, "m_ArmStretch");
    transfer.Transfer(m_LegStretch, "m_LegStretch");
    transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
    transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
    transfer.Transfer(m_HasRightHand, "m_HasRightHand");
    transfer.Transfer(m_HasTDoF, "m_HasTDoF");
    transfer.Align();
}

template<class TransferFunction>
void AvatarConstant::Transfer(TransferFunction& transfer)
{
    // A constant holds no object references.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    transfer.SetVersion(3);
    TransferBlobOffsetPtr(transfer, m_AvatarSkeleton, "m_AvatarSkeleton");
    TransferBlobOffsetPtr(transfer, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    TransferBlobOffsetPtr(transfer, m_DefaultPose, "m_DefaultPose");
    TransferBlobCount(transfer, m_SkeletonNameIDCount, "m_SkeletonNameIDCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_SkeletonNameIDArray, m_SkeletonNameIDCount),
                      "m_SkeletonNameIDArray");
    TransferBlobOffsetPtr(transfer, m_Human, "m_Human");
    TransferBlobCount(transfer, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount),
                      "m_HumanSkeletonIndexArray");
    TransferBlobCount(transfer, m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexCount");
    TransferBlobArray(transfer,
                      MakeBlobArrayRef(transfer, m_HumanSkeletonReverseIndexArray, m_HumanSkeletonReverseIndexCount),
                      "m_HumanSkeletonReverseIndexArray");
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    TransferBlobOffsetPtr(transfer, m_RootMotionSkeleton, "m_RootMotionSkeleton");
    TransferBlobOffsetPtr(transfer, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    TransferBlobCount(transfer, m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexCount");
    TransferBlobArray(transfer, MakeBlobArrayRef(transfer, m_RootMotionSkeletonIndexArray, m_RootMotionSkeletonIndexCount),
                      "m_RootMotionSkeletonIndexArray");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        UpgradeStoredAvatarConstant(*this, transfer);
}

ZANTH_INSTANTIATE_BLOB_TRANSFER(Node);
ZANTH_INSTANTIATE_BLOB_TRANSFER(Limit);
ZANTH_INSTANTIATE_BLOB_TRANSFER(Axes);
ZANTH_INSTANTIATE_BLOB_TRANSFER(Skeleton);
ZANTH_INSTANTIATE_BLOB_TRANSFER(SkeletonPose);
ZANTH_INSTANTIATE_BLOB_TRANSFER(Hand);
ZANTH_INSTANTIATE_BLOB_TRANSFER(Handle);
ZANTH_INSTANTIATE_BLOB_TRANSFER(HumanCollider);
ZANTH_INSTANTIATE_BLOB_TRANSFER(Human);
ZANTH_INSTANTIATE_BLOB_TRANSFER(AvatarConstant);
