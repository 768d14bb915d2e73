// Sampling one clip at one time onto an Animator's hierarchy, outside its update: what a script's
// clip sampling asks of a game object that carries an Animator. The clip is evaluated through a
// second data set of the Animator's own (its bindings over that clip alone, and a one-state
// constant that plays it), so the controller, its playables and the Animator's own bindings are
// neither read nor changed. The records stay until the next sampling or the Animator's end, since
// nothing else uses them. Main thread.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorBindingSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/SingleMotionConstant.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Clips/MuscleClipEvaluation.h"
#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Human/AvatarEvaluation.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Transform/Transform.h"

namespace AnimatorClipSamplingDetail
{
// The curve-driven parameters of the sampled values into the sampling instance state, as the
// controller's evaluation copies them into its own.
void CopyCurveDrivenParameters(const AnimatorBindingSet& bindings, const ValueArray& values, const ClipSetBindings& set,
                               const ControllerConstant& constant, ControllerEvalMemory& state)
{
    const AnimatorControllerBindings* controllerBindings = bindings.m_ControllerBindings;
    const ClipSet* clipSet = set.m_ClipSet;
    if (controllerBindings == nullptr || controllerBindings->m_Values == nullptr || clipSet == nullptr ||
        clipSet->m_ParameterMap == nullptr || constant.m_Values.IsNull() || state.m_Values.IsNull() ||
        clipSet->m_ParameterCount < constant.m_Values->m_Count)
        return;
    CopyValuesByIndexMap(*controllerBindings->m_Values, values, *constant.m_Values, *state.m_Values.Get(),
                         clipSet->m_ParameterMap);
}
} // namespace AnimatorClipSamplingDetail

using namespace AnimatorClipSamplingDetail;

const AvatarConstant* Animator::GetAvatarConstantForSampling()
{
    if (!IsInitialized() && !IsBeingWritten())
        BuildAvatarData(false);
    return GetBoundAvatarConstant();
}

bool Animator::SampleClip(AnimationClip& clip, float time)
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (clip.IsLegacy() || controller == nullptr)
        return false;
    FreeSamplingDataSet();
    GetAvatarConstantForSampling();
    if (!BuildAvatarDataSet(m_SamplingDataSet, m_SamplingDataSetAllocator, true) || !IsInitialized())
        return false;

    const ControllerConstant* source = controller->GetControllerConstant();
    if (source == nullptr)
        return false;
    m_SamplingConstant = BuildSingleMotionConstant(clip, *source, m_SamplingBindingAllocator);
    if (m_SamplingConstant == nullptr)
        return false;
    m_SamplingInstanceState = CreateControllerEvalMemory(*m_SamplingConstant, m_SamplingBindingAllocator);
    const int32_t clipIDs[1] = {clip.GetInstanceID()};
    m_SamplingAnimationSet =
        CreateControllerClipSetBindingsFromIDs(m_SamplingConstant, clipIDs, 1, m_SamplingBindingAllocator);
    if (m_SamplingInstanceState == nullptr || m_SamplingAnimationSet == nullptr)
        return false;
    m_SamplingBindingSet = BindDataSet(m_SamplingDataSet, m_SamplingDataSetAllocator, *m_SamplingAnimationSet,
                                       m_SamplingConstant, true, m_SamplingBindingAllocator);

    AnimatorAvatarDataSet& set = m_SamplingDataSet;
    const bool human = GetEvaluatedHuman(*set.m_Constant) != nullptr && set.m_Skeleton != nullptr &&
                       set.m_Workspace->m_HumanPose != nullptr && set.m_Workspace->m_SkeletonPose != nullptr;
    const ClipMuscleConstant* muscle = clip.GetMuscleClipIfValid();
    const Clip* curves = muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
    if (curves == nullptr)
    {
        // Nothing to sample: a human rig still takes its neutral pose.
        if (human)
        {
            ResetHumanPose(*set.m_Workspace->m_HumanPose);
            WriteSampledHumanPose();
        }
        return false;
    }
    const ClipSet* clipSet = m_SamplingAnimationSet->m_ClipSet;
    AvatarEvalWorkspace& workspace = *set.m_Workspace;
    if (m_SamplingBindingSet == nullptr || clipSet == nullptr || clipSet->m_ClipCount == 0 ||
        workspace.m_Values == nullptr || workspace.m_ValueMask == nullptr)
        return false;

    LabelRuntimeAllocator temporary(kMemTempAlloc);
    ClipEvalCache* cache = AllocClipEvalCache(*curves, temporary);
    ClipSampleBuffer* sample = AllocClipSampleBuffer(*curves, temporary);
    if (cache == nullptr || sample == nullptr)
    {
        FreeClipSampleBuffer(sample, temporary);
        FreeClipEvalCache(cache, temporary);
        return false;
    }
    SampleClipCurves(*curves, time, *cache, *sample);
    FillValueArrayBoolMask(*workspace.m_ValueMask, 0);
    WriteClipValues(*sample, clipSet->m_Clips[0], *workspace.m_Values, *workspace.m_ValueMask);
    if (human)
    {
        // The clip's pose where the clip places its body at that time, with no motion behind it.
        const float length = muscle->m_StopTime - muscle->m_StartTime;
        ClipMuscleInput input{};
        input.m_Time = length > 0.0f ? (time - muscle->m_StartTime) / length : 0.0f;
        input.m_PreviousTime = input.m_Time;
        input.m_Speed = 1.0f;
        input.m_RelativeToStart = true;
        RootMotionResult motion;
        InitRootMotionResult(motion);
        EvaluateMuscleClipRootMotion(*muscle, input, *sample, *sample, motion, true);
        ResetHumanPose(*workspace.m_HumanPose);
        EvaluateMuscleClipPose(*muscle, input, *sample, motion, *workspace.m_HumanPose);
    }
    FreeClipSampleBuffer(sample, temporary);
    FreeClipEvalCache(cache, temporary);

    CopyCurveDrivenParameters(*m_SamplingBindingSet, *workspace.m_Values, *m_SamplingAnimationSet, *m_SamplingConstant,
                              *m_SamplingInstanceState);
    if (human)
        WriteSampledHumanPose();
    WriteBoundTransforms(*m_SamplingBindingSet, *workspace.m_Values, nullptr);
    WriteBoundFloats(*m_SamplingBindingSet, *workspace.m_Values);
    WriteBoundObjectReferences(*m_SamplingBindingSet, *workspace.m_Values);
    if (Transform* own = GetOwnTransform())
        SendBindingChanges(*own);
    return true;
}

// The sampling data set's human pose through the avatar's pose steps into the skeleton's transforms.
void Animator::WriteSampledHumanPose()
{
    AnimatorAvatarDataSet& set = m_SamplingDataSet;
    AvatarRetargetHumanPose(*set.m_Constant, *set.m_Input, *set.m_Workspace, *set.m_Memory, *set.m_Output, false);
    AvatarEvaluateIK(*set.m_Constant, *set.m_Input, *set.m_Workspace, *set.m_Memory, *set.m_Output, false);
    AvatarWriteSkeletonPose(*set.m_Constant, *set.m_Input, *set.m_Workspace, *set.m_Memory, *set.m_Output);
    WriteSkeletonPose(*set.m_Skeleton, *set.m_Workspace->m_SkeletonPose, 0);
    if (Transform* own = GetOwnTransform())
        SendBindingChanges(*own);
}

void Animator::FreeSamplingDataSet()
{
    if (m_SamplingBindingSet != nullptr)
        DestroyAnimatorBindingSet(m_SamplingBindingSet, m_SamplingBindingAllocator);
    m_SamplingBindingSet = nullptr;
    TearDownDataSet(m_SamplingDataSet, m_SamplingDataSetAllocator);
    if (m_SamplingAnimationSet != nullptr)
        FreeClipBlobArrays(m_SamplingAnimationSet, m_SamplingBindingAllocator);
    m_SamplingAnimationSet = nullptr;
    if (m_SamplingInstanceState != nullptr)
        DestroyControllerEvalMemory(m_SamplingInstanceState, m_SamplingBindingAllocator);
    m_SamplingInstanceState = nullptr;
    DestroySingleMotionConstant(m_SamplingConstant, m_SamplingBindingAllocator);
    m_SamplingConstant = nullptr;
}
