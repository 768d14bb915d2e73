#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"

#include "Runtime/Animation/Runtime/AnimationRuntimeMessages.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Serialize/BlobArray.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
uint32_t NodeCountOf(const Skeleton* skeleton)
{
    return skeleton != nullptr ? skeleton->m_Count : 0;
}

// count zeroed entries of an index array, linked; false when the allocator has no block.
bool AllocIndexArray(uint32_t count, uint32_t& storedCount, OffsetPtr<int32_t>& link, RuntimeAllocator& allocator)
{
    int32_t* entries = NewBlobElements<int32_t>(&allocator, count);
    if (count != 0 && entries == nullptr)
        return false;
    storedCount = count;
    link.Set(entries);
    return true;
}

const char* ValidateSkeletonRecord(const Skeleton* skeleton)
{
    if (skeleton == nullptr)
        return nullptr;
    const uint32_t count = skeleton->m_Count;
    if ((count != 0 && (skeleton->m_Node.IsNull() || skeleton->m_ID.IsNull())) ||
        (skeleton->m_AxesCount != 0 && skeleton->m_AxesArray.IsNull()))
        return AnimationRuntimeMessages::kSkeletonArraysMissing;
    const Node* nodes = skeleton->m_Node.Get();
    for (uint32_t n = 0; n < count; ++n)
    {
        const int32_t parent = nodes[n].m_ParentId;
        if (n == 0 ? parent != -1 : parent == -1)
            return AnimationRuntimeMessages::kSkeletonRootNotFirst;
        if (n != 0 && (parent < 0 || static_cast<uint32_t>(parent) >= n))
            return AnimationRuntimeMessages::kSkeletonParentNotBefore;
        const int32_t axes = nodes[n].m_AxesId;
        if (axes != -1 && (axes < 0 || static_cast<uint32_t>(axes) >= skeleton->m_AxesCount))
            return AnimationRuntimeMessages::kSkeletonAxesOutOfRange;
    }
    return nullptr;
}

const char* ValidatePoseRecord(const SkeletonPose* pose, const Skeleton* skeleton)
{
    if (pose == nullptr)
        return nullptr;
    if (pose->m_Count != 0 && pose->m_X.IsNull())
        return AnimationRuntimeMessages::kArrayMissing;
    return pose->m_Count == NodeCountOf(skeleton) ? nullptr : AnimationRuntimeMessages::kPoseCountMismatch;
}

bool ArrayHasStorage(uint32_t count, const void* elements)
{
    return count == 0 || elements != nullptr;
}

// Every entry -1 or below limit.
bool IndicesBelow(const int32_t* indices, uint32_t count, uint32_t limit)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indices[i] != -1 && (indices[i] < 0 || static_cast<uint32_t>(indices[i]) >= limit))
            return false;
    }
    return true;
}

const char* ValidateHumanRecord(const AvatarConstant& constant, const Human& human)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (const char* fault = ValidateSkeletonRecord(skeleton))
        return fault;
    if (const char* fault = ValidatePoseRecord(human.m_SkeletonPose.Get(), skeleton))
        return fault;
    const uint32_t humanCount = NodeCountOf(skeleton);
    const uint32_t avatarCount = NodeCountOf(constant.m_AvatarSkeleton.Get());

    if (!IndicesBelow(human.m_HumanBoneIndex, kHumanBoneCount, humanCount))
        return AnimationRuntimeMessages::kHumanBoneIndexOutOfRange;
    for (const OffsetPtr<Hand>* hand : {&human.m_LeftHand, &human.m_RightHand})
    {
        if (!hand->IsNull() && !IndicesBelow((*hand)->m_HandBoneIndex, kHandBoneCount, humanCount))
            return AnimationRuntimeMessages::kHumanBoneIndexOutOfRange;
    }
    if ((human.m_HasLeftHand && human.m_LeftHand.IsNull()) || (human.m_HasRightHand && human.m_RightHand.IsNull()))
        return AnimationRuntimeMessages::kHandMissing;
    // A description without nodes is no description (the stored forms give a null human link a
    // default record, so a constant that is not human reads back with one); every bone index is
    // then -1, as checked above.
    for (int32_t bone = 0; bone < kHumanBoneCount && humanCount != 0; ++bone)
    {
        if (!IsRequiredHumanBone(bone))
            continue;
        const int32_t node = human.m_HumanBoneIndex[bone];
        if (node == -1 || skeleton->m_Node[node].m_AxesId == -1)
            return AnimationRuntimeMessages::kRequiredHumanBoneMissing;
    }
    if (!ArrayHasStorage(human.m_HandlesCount, human.m_Handles.Get()) ||
        !ArrayHasStorage(human.m_ColliderCount, human.m_ColliderArray.Get()))
        return AnimationRuntimeMessages::kArrayMissing;
    if (!IndicesBelow(human.m_ColliderIndex, kHumanBoneCount, human.m_ColliderCount))
        return AnimationRuntimeMessages::kColliderIndexOutOfRange;

    if (constant.m_HumanSkeletonIndexCount != humanCount)
        return AnimationRuntimeMessages::kHumanIndexCountMismatch;
    const int32_t* index = constant.m_HumanSkeletonIndexArray.Get();
    if (!IndicesBelow(index, humanCount, avatarCount))
        return AnimationRuntimeMessages::kHumanIndexOutOfRange;

    // An empty description maps nothing, so the reverse array may be absent (a constant that is not
    // human has none) or all -1.
    if (humanCount == 0 && constant.m_HumanSkeletonReverseIndexCount == 0)
        return nullptr;
    if (constant.m_HumanSkeletonReverseIndexCount != avatarCount)
        return AnimationRuntimeMessages::kHumanReverseIndexMismatch;
    dynamic_array<int32_t> expected(kMemTempAlloc);
    expected.resize_uninitialized(avatarCount);
    if (expected.size() != avatarCount)
        return AnimationRuntimeMessages::kValidationOutOfMemory;
    for (uint32_t a = 0; a < avatarCount; ++a)
        expected[a] = -1;
    for (uint32_t h = 0; h < humanCount; ++h)
    {
        if (index[h] != -1)
            expected[index[h]] = static_cast<int32_t>(h);
    }
    const int32_t* reverse = constant.m_HumanSkeletonReverseIndexArray.Get();
    for (uint32_t a = 0; a < avatarCount; ++a)
    {
        if (reverse[a] != expected[a])
            return AnimationRuntimeMessages::kHumanReverseIndexMismatch;
    }
    return nullptr;
}
}

AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose,
                                     Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const xform& rootMotionBoneX, RuntimeAllocator& allocator)
{
    AvatarConstant* constant = NewBlobRecord<AvatarConstant>(&allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(skeletonPose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;

    bool complete = true;
    if (human != nullptr)
    {
        const Skeleton* humanSkeleton = human->m_Skeleton.Get();
        const uint32_t humanCount = NodeCountOf(humanSkeleton);
        const uint32_t avatarCount = NodeCountOf(skeleton);
        complete = AllocIndexArray(humanCount, constant->m_HumanSkeletonIndexCount, constant->m_HumanSkeletonIndexArray,
                                   allocator) &&
                   AllocIndexArray(avatarCount, constant->m_HumanSkeletonReverseIndexCount,
                                   constant->m_HumanSkeletonReverseIndexArray, allocator);
        if (complete && humanCount != 0)
        {
            // An absent avatar skeleton matches nothing.
            const Skeleton empty;
            const Skeleton& avatar = skeleton != nullptr ? *skeleton : empty;
            BuildSkeletonNodeIndexMap(constant->m_HumanSkeletonIndexArray.Get(), *humanSkeleton, avatar);
        }
        if (complete && avatarCount != 0)
        {
            const Skeleton empty;
            InvertSkeletonNodeIndexMap(constant->m_HumanSkeletonReverseIndexArray.Get(),
                                       constant->m_HumanSkeletonIndexArray.Get(),
                                       humanSkeleton != nullptr ? *humanSkeleton : empty, *skeleton);
        }
    }
    else if (rootMotionBoneIndex != -1)
    {
        const uint32_t chainCount = NodeCountOf(rootMotionSkeleton);
        complete = AllocIndexArray(chainCount, constant->m_RootMotionSkeletonIndexCount,
                                   constant->m_RootMotionSkeletonIndexArray, allocator);
        if (complete && chainCount != 0)
        {
            const Skeleton empty;
            BuildSkeletonNodeIndexMap(constant->m_RootMotionSkeletonIndexArray.Get(), *rootMotionSkeleton,
                                      skeleton != nullptr ? *skeleton : empty);
        }
    }
    if (!complete)
    {
        FreeAvatarConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

void FreeAvatarConstant(AvatarConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    allocator.Deallocate(constant->m_HumanSkeletonIndexArray.Get());
    allocator.Deallocate(constant->m_HumanSkeletonReverseIndexArray.Get());
    allocator.Deallocate(constant->m_RootMotionSkeletonIndexArray.Get());
    allocator.Deallocate(constant);
}

void RegisterAvatarConstantRenames()
{
    RegisterRenamedField("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterRenamedField("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

const char* ValidateAvatarConstant(const AvatarConstant& constant)
{
    const Skeleton* avatar = constant.m_AvatarSkeleton.Get();
    if (const char* fault = ValidateSkeletonRecord(avatar))
        return fault;
    if (const char* fault = ValidatePoseRecord(constant.m_AvatarSkeletonPose.Get(), avatar))
        return fault;
    if (const char* fault = ValidatePoseRecord(constant.m_DefaultPose.Get(), avatar))
        return fault;
    const uint32_t avatarCount = NodeCountOf(avatar);

    if (!ArrayHasStorage(constant.m_SkeletonNameIDCount, constant.m_SkeletonNameIDArray.Get()) ||
        !ArrayHasStorage(constant.m_HumanSkeletonIndexCount, constant.m_HumanSkeletonIndexArray.Get()) ||
        !ArrayHasStorage(constant.m_HumanSkeletonReverseIndexCount, constant.m_HumanSkeletonReverseIndexArray.Get()) ||
        !ArrayHasStorage(constant.m_RootMotionSkeletonIndexCount, constant.m_RootMotionSkeletonIndexArray.Get()))
        return AnimationRuntimeMessages::kArrayMissing;
    if (constant.m_SkeletonNameIDCount != avatarCount)
        return AnimationRuntimeMessages::kNameIDCountMismatch;

    if (const Human* human = constant.m_Human.Get())
    {
        if (const char* fault = ValidateHumanRecord(constant, *human))
            return fault;
    }

    if (constant.m_RootMotionBoneIndex != -1 &&
        (constant.m_RootMotionBoneIndex < 0 || static_cast<uint32_t>(constant.m_RootMotionBoneIndex) >= avatarCount))
        return AnimationRuntimeMessages::kRootMotionBoneOutOfRange;
    const Skeleton* chain = constant.m_RootMotionSkeleton.Get();
    if (const char* fault = ValidateSkeletonRecord(chain))
        return fault;
    if (const char* fault = ValidatePoseRecord(constant.m_RootMotionSkeletonPose.Get(), chain))
        return fault;
    if (!constant.m_RootMotionSkeletonIndexArray.IsNull() &&
        (constant.m_RootMotionSkeletonIndexCount != NodeCountOf(chain) ||
         !IndicesBelow(constant.m_RootMotionSkeletonIndexArray.Get(), constant.m_RootMotionSkeletonIndexCount, avatarCount)))
        return AnimationRuntimeMessages::kRootMotionIndexMismatch;
    return nullptr;
}
