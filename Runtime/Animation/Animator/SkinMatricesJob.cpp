#include "Runtime/Animation/Animator/SkinMatricesJob.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/SkeletonBoneMapping.h"
#include "Runtime/Animation/Animator/SkinMatrices.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"

namespace SkinMatricesJobDetail
{

Animator* AsAnimator(Component& component)
{
    return component.IsDerivedFrom(g_AnimatorClassRecord)
               ? static_cast<Animator*>(&component)
               : nullptr;
}

class AnimatorBindingInterface final : public AnimationBindingInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t kindNumber, AnimationBindingKind* kind) override
    {
        GetRegistryAnimationBindingInterface().RegisterCustomBinding(classID, kindNumber, kind);
    }
    bool MapBonesToSkeleton(Component& animator, const uint32_t* hashes, int count, uint16_t* outIndices) override
    {
        Animator* owner = AsAnimator(animator);
        return owner != nullptr && ::MapBonesToSkeleton(*owner, hashes, count, outIndices);
    }
    JobToken* GetAnimatorJobFence(Component& animator) override
    {
        Animator* owner = AsAnimator(animator);
        return owner != nullptr ? &owner->GetJobFence() : nullptr;
    }
    bool SampleClip(Component& animator, AnimationClip& clip, float time) override
    {
        Animator* owner = AsAnimator(animator);
        return owner != nullptr && owner->SampleClip(clip, time);
    }
};

// Constant-initialised: the interface holds no data besides its operations.
constinit AnimatorBindingInterface g_AnimatorBindingInterface;
} // namespace SkinMatricesJobDetail

bool MapBonesToSkeleton(Animator& animator, const uint32_t* boneHashes, int32_t count, uint16_t* outIndices)
{
    if (animator.HasTransformHierarchy())
        return false;
    const AvatarConstant* constant = animator.GetBoundAvatarConstant();
    if (constant == nullptr || constant->m_AvatarSkeleton.IsNull())
        return false;
    if (count == 0)
        return true;
    return MapBoneHashesToSkeleton(*constant->m_AvatarSkeleton, boneHashes, count, outIndices, animator.GetAvatar());
}

void SkinMatricesJob(void* userData)
{
    BoneMatrixRequest* request = static_cast<BoneMatrixRequest*>(userData);
    Animator* animator = request->animator != nullptr ? SkinMatricesJobDetail::AsAnimator(*request->animator) : nullptr;
    Quaternionf rootRotation(0.0f, 0.0f, 0.0f, 1.0f);
    AnimatorSkinningPose* toRelease = nullptr;
    const AnimatorSkinningPose* pose =
        animator != nullptr ? animator->GetSkinningPose(request->rootIndex, rootRotation, toRelease) : nullptr;
    // Bone indices mapped against another skeleton than the pose's would read past it.
    bool bonesInPose = pose != nullptr;
    for (int32_t i = 0; bonesInPose && i < request->boneCount; ++i)
        bonesInPose = request->skeletonIndices[i] < pose->m_Count;
    if (pose == nullptr)
    {
        EmitLogMessage(AnimatorMessages::kNoAnimatedPose, 0, "", 0, kLogModeError, 0, 0, 0);
        SetSkinMatricesToIdentity(request->output, request->boneCount);
    }
    else if (!bonesInPose)
        SetSkinMatricesToIdentity(request->output, request->boneCount);
    else
    {
        SkinMatricesInput input;
        input.pose = pose->m_Matrices;
        input.rootRotation = rootRotation;
        input.rootIndex = request->rootIndex;
        input.boneIndices = request->skeletonIndices;
        input.boneCount = request->boneCount;
        input.bindPoses = request->meshData != nullptr ? request->meshData->m_BindPose.data() : nullptr;
        input.global = request->raw != 0;
        ComputeSkinMatrices(input, request->output);
    }
    Animator::ReleaseSkinningPose(toRelease);
    if (request->meshData != nullptr)
        request->meshData->Release();
    FreeWithLabel(request, kMemTempJobAlloc);
}

AnimationBindingInterface& GetAnimatorBindingInterface()
{
    return SkinMatricesJobDetail::g_AnimatorBindingInterface;
}
