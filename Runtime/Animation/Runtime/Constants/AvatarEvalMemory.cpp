#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"

#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/BlobTransfer.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Constants/RecordBlob.h"
#include "Runtime/Animation/Runtime/Constants/Skeleton.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Math/SkeletonPose.h"
#include "Runtime/Animation/Runtime/Math/VectorMath.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Animation/Runtime/Values/ValueArrayTransfers.h"

#include <cstddef>
#include <new>

// The memory's image is the record as laid out in memory: three transforms, the pivot, its weight
// and two flag bytes, padded to 16.
static_assert(sizeof(AvatarEvalMemory) == 176 && alignof(AvatarEvalMemory) == 16, "the memory's image is 176 bytes");
static_assert(offsetof(AvatarEvalMemory, m_Pivot) == 144 && offsetof(AvatarEvalMemory, m_FirstEval) == 164,
              "the memory's fields lie where its image has them");
static_assert(alignof(RootMotionResult) == 16 && alignof(HumanPose) == 16, "poses and root motion on 16 bytes");

namespace
{
template<class T>
T* NewEvalRecord(RuntimeAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(T), alignof(T));
    return block != nullptr ? ::new (block) T() : nullptr;
}

HumanPose* NewHumanPose(RuntimeAllocator& allocator)
{
    HumanPose* pose = NewEvalRecord<HumanPose>(allocator);
    if (pose != nullptr)
        ResetHumanPose(*pose);
    return pose;
}

RootMotionResult* NewRootMotionResult(RuntimeAllocator& allocator)
{
    RootMotionResult* result = NewEvalRecord<RootMotionResult>(allocator);
    if (result != nullptr)
        InitRootMotionResult(*result);
    return result;
}

const Skeleton* AvatarSkeletonWithNodes(const AvatarConstant& constant)
{
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    return skeleton != nullptr && skeleton->m_Count != 0 ? skeleton : nullptr;
}

// The part's value at its index, else the default pose's.
struct BoundTransform
{
    float4 t, q, s;
};

BoundTransform ChooseBoundTransform(const ValueArray& values, const TransformValueBinding& binding, const xform& fallback)
{
    return BoundTransform{binding.m_PositionIndex != -1 ? values.m_PositionValues[binding.m_PositionIndex] : float4(fallback.t),
                          binding.m_QuaternionIndex != -1 ? values.m_QuaternionValues[binding.m_QuaternionIndex] : fallback.q,
                          binding.m_ScaleIndex != -1 ? values.m_ScaleValues[binding.m_ScaleIndex] : float4(fallback.s)};
}

template<class Write>
void ForEachBoundNonHumanNode(const Skeleton& skeleton, const int32_t* humanReverseMap, int32_t firstNode, Write write)
{
    for (int32_t i = firstNode < 0 ? 0 : firstNode; uint32_t(i) < skeleton.m_Count; ++i)
    {
        if (humanReverseMap == nullptr || humanReverseMap[i] == -1)
            write(i);
    }
}
}

template<class TransferFunction>
void AvatarEvalMemory::Transfer(TransferFunction& transfer)
{
    // The memory holds no object references.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    transfer.Transfer(m_AvatarX, "m_AvatarX");
    transfer.Transfer(m_LeftFootX, "m_LeftFootX");
    transfer.Transfer(m_RightFootX, "m_RightFootX");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_PivotWeight, "m_PivotWeight");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
    transfer.Align();
}

ZANTH_INSTANTIATE_BLOB_TRANSFER(AvatarEvalMemory);

AvatarEvalInput* CreateAvatarEvalInput(const AvatarConstant& constant, RuntimeAllocator& allocator)
{
    (void)constant;
    AvatarEvalInput* input = NewEvalRecord<AvatarEvalInput>(allocator);
    if (input == nullptr)
        return nullptr;
    input->m_DeltaTime = 0.0f;
    input->m_Index = -1;
    input->m_FirstFactor = 1.0f;
    input->m_PivotCorrectionFactor = 1.0f;
    input->m_StabilizeFeet = false;
    input->m_LayersAffectMassCenter = false;
    input->m_ThirdFlag = false;
    // Written by the Animator before every evaluation; cleared so that a fresh record reads alike.
    input->m_IKOnFeet = false;
    return input;
}

void FreeAvatarEvalInput(AvatarEvalInput* input, RuntimeAllocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

AvatarEvalMemory* CreateAvatarEvalMemory(const AvatarConstant& constant, RuntimeAllocator& allocator)
{
    (void)constant;
    AvatarEvalMemory* memory = NewEvalRecord<AvatarEvalMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_AvatarX = IdentityXform();
    memory->m_LeftFootX = IdentityXform();
    memory->m_RightFootX = IdentityXform();
    memory->m_Pivot = float3(0.0f, 0.0f, 0.0f, 0.0f);
    memory->m_PivotWeight = 0.5f;
    memory->m_FirstEval = 1;
    memory->m_SkeletonPoseOutputReady = 0;
    return memory;
}

void FreeAvatarEvalMemory(AvatarEvalMemory* memory, RuntimeAllocator& allocator)
{
    if (memory != nullptr)
        allocator.Deallocate(memory);
}

AvatarEvalOutput* CreateAvatarEvalOutput(const AvatarConstant& constant, RuntimeAllocator& allocator)
{
    AvatarEvalOutput* output = NewEvalRecord<AvatarEvalOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->m_LocalPose = nullptr;
    output->m_GlobalPose = nullptr;
    output->m_ScratchPose = nullptr;
    output->m_AvatarX = IdentityXform();
    output->m_ComputeHints = false;
    output->m_IKRequested = false;
    output->m_PoseWriteBackPending = false;
    const Human* human = constant.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    if (humanSkeleton != nullptr && humanSkeleton->m_Count != 0 && !constant.m_AvatarSkeleton.IsNull())
    {
        output->m_LocalPose = AllocSkeletonPose(*humanSkeleton, allocator);
        output->m_GlobalPose = AllocSkeletonPose(*humanSkeleton, allocator);
        output->m_ScratchPose = AllocSkeletonPose(*humanSkeleton, allocator);
        if (output->m_LocalPose == nullptr || output->m_GlobalPose == nullptr || output->m_ScratchPose == nullptr)
        {
            FreeAvatarEvalOutput(output, allocator);
            return nullptr;
        }
    }
    return output;
}

void FreeAvatarEvalOutput(AvatarEvalOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    FreeSkeletonPose(output->m_ScratchPose, allocator);
    FreeSkeletonPose(output->m_GlobalPose, allocator);
    FreeSkeletonPose(output->m_LocalPose, allocator);
    allocator.Deallocate(output);
}

AvatarEvalWorkspace* CreateAvatarEvalWorkspace(const AvatarConstant& constant, bool fullHuman, bool thirdFlag,
                                               RuntimeAllocator& allocator)
{
    (void)thirdFlag;
    AvatarEvalWorkspace* workspace = NewEvalRecord<AvatarEvalWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    *workspace = AvatarEvalWorkspace{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false};
    const bool hasHuman = !constant.m_Human.IsNull();
    if (fullHuman && !hasHuman)
        return workspace;
    bool complete = true;
    if (const Skeleton* skeleton = AvatarSkeletonWithNodes(constant))
    {
        workspace->m_SkeletonPose = AllocSkeletonPose(*skeleton, allocator);
        complete = workspace->m_SkeletonPose != nullptr;
        if (!fullHuman)
        {
            workspace->m_MatrixPose = AllocSkeletonMatrixPose(*skeleton, allocator);
            complete = complete && workspace->m_MatrixPose != nullptr;
        }
    }
    if (hasHuman)
    {
        workspace->m_HumanPose = NewHumanPose(allocator);
        workspace->m_IKHumanPose = NewHumanPose(allocator);
        complete = complete && workspace->m_HumanPose != nullptr && workspace->m_IKHumanPose != nullptr;
    }
    if (!complete)
    {
        FreeAvatarEvalWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

bool AllocAvatarEvalWorkspaceValues(AvatarEvalWorkspace& workspace, bool rootMotion, const ValueArrayConstant& constant,
                                    RuntimeAllocator& allocator)
{
    if (rootMotion)
        workspace.m_RootMotion = NewRootMotionResult(allocator);
    workspace.m_Values = AllocValueArray(constant, allocator);
    workspace.m_ValueMask = AllocValueArrayBoolMask(constant, allocator);
    return (!rootMotion || workspace.m_RootMotion != nullptr) && workspace.m_Values != nullptr &&
           workspace.m_ValueMask != nullptr;
}

void FreeAvatarEvalWorkspaceValues(AvatarEvalWorkspace& workspace, RuntimeAllocator& allocator)
{
    allocator.Deallocate(workspace.m_RootMotion);
    DeallocateIfNotNull(workspace.m_Values, allocator);
    FreeValueArrayBoolMask(workspace.m_ValueMask, allocator);
    workspace.m_RootMotion = nullptr;
    workspace.m_Values = nullptr;
    workspace.m_ValueMask = nullptr;
}

void FreeAvatarEvalWorkspace(AvatarEvalWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    DeallocateIfNotNull(workspace->m_Values, allocator);
    FreeValueArrayBoolMask(workspace->m_ValueMask, allocator);
    FreeSkeletonPose(workspace->m_SkeletonPose, allocator);
    FreeSkeletonMatrixPose(workspace->m_MatrixPose, allocator);
    allocator.Deallocate(workspace->m_RootMotion);
    allocator.Deallocate(workspace->m_IKHumanPose);
    allocator.Deallocate(workspace->m_HumanPose);
    allocator.Deallocate(workspace);
}

PlayableEvalOutput* CreatePlayableEvalOutput(const ValueArrayConstant& constant, bool rootMotion, bool human,
                                             bool onePose, RuntimeAllocator& allocator)
{
    PlayableEvalOutput* output = NewEvalRecord<PlayableEvalOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    *output = PlayableEvalOutput{nullptr, nullptr, nullptr, nullptr, nullptr};
    output->m_Values = AllocValueArray(constant, allocator);
    output->m_ValueMask = AllocValueArrayBoolMask(constant, allocator);
    bool complete = output->m_Values != nullptr && output->m_ValueMask != nullptr;
    if (rootMotion || human)
    {
        output->m_RootMotion = NewRootMotionResult(allocator);
        complete = complete && output->m_RootMotion != nullptr;
    }
    if (human)
    {
        output->m_HumanPose = NewHumanPose(allocator);
        complete = complete && output->m_HumanPose != nullptr;
        if (!onePose)
        {
            output->m_SecondHumanPose = NewHumanPose(allocator);
            complete = complete && output->m_SecondHumanPose != nullptr;
        }
    }
    if (!complete)
    {
        FreePlayableEvalOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void FreePlayableEvalOutput(PlayableEvalOutput* output, RuntimeAllocator& allocator)
{
    DeallocateIfNotNull(output->m_Values, allocator);
    if (output->m_ValueMask != nullptr)
        FreeValueArrayBoolMask(output->m_ValueMask, allocator);
    allocator.Deallocate(output->m_RootMotion);
    allocator.Deallocate(output->m_HumanPose);
    allocator.Deallocate(output->m_SecondHumanPose);
    allocator.Deallocate(output);
}

void CopyPlayableEvalOutput(const PlayableEvalOutput& source, PlayableEvalOutput& destination, bool rootMotion,
                            bool human, const HumanPoseMask& mask)
{
    CopyValueArray(*source.m_Values, *destination.m_Values);
    CopyValueArrayBoolMask(*destination.m_ValueMask, *source.m_ValueMask);
    if (source.m_RootMotion != nullptr && destination.m_RootMotion != nullptr)
        CopyRootMotionResult(*destination.m_RootMotion, *source.m_RootMotion, rootMotion, human, mask);
    if (!human)
        return;
    CopyHumanPoseMasked(*destination.m_HumanPose, *source.m_HumanPose, mask);
    if (destination.m_SecondHumanPose != nullptr)
        CopyHumanPoseMasked(*destination.m_SecondHumanPose, *source.m_SecondHumanPose, mask);
}

void WriteBoundTransformsToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                        const TransformValueBinding* bindings, SkeletonPose& pose,
                                        const int32_t* humanReverseMap, int32_t firstNode)
{
    ForEachBoundNonHumanNode(skeleton, humanReverseMap, firstNode, [&](int32_t i) {
        const BoundTransform chosen = ChooseBoundTransform(values, bindings[i], defaultPose.m_X[i]);
        pose.m_X[i] = xform{float3(chosen.t), chosen.q, float3(chosen.s)};
    });
}

void WriteBoundTransformsToMatrixPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                      const TransformValueBinding* bindings, SkeletonMatrixPose& pose,
                                      const int32_t* humanReverseMap, int32_t firstNode)
{
    ForEachBoundNonHumanNode(skeleton, humanReverseMap, firstNode, [&](int32_t i) {
        const BoundTransform chosen = ChooseBoundTransform(values, bindings[i], defaultPose.m_X[i]);
        pose.m_X[i] = XformToAffineMatrix(xform{float3(chosen.t), chosen.q, float3(chosen.s)});
    });
}

uint32_t AvatarEvalMemoryBlobSize()
{
    return RecordBlobSize<AvatarEvalMemory>();
}

void WriteAvatarEvalMemoryBlob(const AvatarEvalMemory& memory, dynamic_array<uint8_t>& image, uint32_t flags)
{
    WriteRecordBlob(memory, image, flags);
}

AvatarEvalMemory* CreateAvatarEvalMemoryBlob(const AvatarEvalMemory& memory, RuntimeAllocator& allocator,
                                             uint32_t& imageSize)
{
    return CreateRecordBlob(memory, allocator, imageSize);
}
