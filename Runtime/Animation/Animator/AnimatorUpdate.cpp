// The batched update of Animators: the scheduler hands each stage's process entries to the two
// callbacks, and one batch runs the evaluate pass (controllers, blending, root motion, animation
// events) and the write pass (IK, the pose and the animated values into the scene). Evaluation,
// retargeting, IK and pose writing run as one waited job batch per step; scripts, messages and
// scene changes stay on the main thread between them. A batch too small to pay for waking the
// workers runs on the updating thread: measured over generic rigs of 10 bones, one thread
// evaluated up to about 190 of them sooner than five threads did, the workers' wake-up and the
// records' move to their caches costing tens of microseconds.
//
// A frame whose batch runs nothing between its two passes that could see or move a pose (no
// script, message or transform write of any Animator of the batch, no legacy animation) writes the
// poses in the evaluation's jobs, while each Animator's evaluation is still in its worker's cache,
// and its write pass starts no jobs. Those jobs also take the silent first step of the change
// messages, the consumption of the kinds nobody hears, which left to the finishing write was the
// largest part of the main thread's serial work; a rig with nobody left to tell is then only
// queued for the change dispatch there. The jobs of a batch keep to the same workers frame after frame
// (RunBatch), so that what an Animator's evaluation reads and writes stays in one processor's cache.
// The evaluation's jobs are handed to the pool before the Animators are chosen: a sleeping worker
// takes about as long to wake as the choice of a thousand Animators takes, and the two now overlap.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorJobBatch.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorBindingSet.h"
#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/Playables/StateMachineBehaviourMessages.h"
#include "Runtime/Animation/Runtime/Clips/RootMotionResult.h"
#include "Runtime/Animation/Runtime/Constants/AvatarConstant.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Constants/Human.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Human/AvatarEvaluation.h"
#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StoreIfChanged.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace AnimatorUpdateDetail
{
Vector3f Vector3Of(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// The root rotation normalised; the identity for one too short to normalise.
Quaternionf NormalizedRoot(const float4& q)
{
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (lengthSquared <= 1e-30f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
}

Vector3f ScaleBy(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}

// q v q*, for a unit quaternion.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

Quaternionf QuatMul(const Quaternionf& a, const float4& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// The target rotation's normalisation keeps the evaluation's own rounding: the inverse length a
// hair short of 1, and a zero rotation stays zero rather than dividing by nothing.
Quaternionf NormalizedTargetRotation(const Quaternionf& q)
{
    const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    const float inverse = std::min(0.9999998f / std::sqrt(lengthSquared), std::numeric_limits<float>::max());
    return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
}

bool IsZero(const Vector3f& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Restores the global animator-callback flag however the scope ends.
class AnimatorCallbackScope
{
public:
    AnimatorCallbackScope() : m_Previous(SwapGlobalFlag(kRestrictedDuringCallbacks)) {}
    ~AnimatorCallbackScope() { SwapGlobalFlag(m_Previous); }

private:
    int32_t m_Previous;
};

// Marks the selected Animators as inside their own update for one pass, and gives each back the
// mark it had: a script may update an Animator from inside its own update, which nests a pass.
class OwnUpdateScope
{
public:
    // With waitForFences, each Animator's pending job work is also waited for on the way, which
    // saves the evaluation a walk of its own over the Animators.
    explicit OwnUpdateScope(const dynamic_array<Animator*>& animators, bool waitForFences = false)
        : m_Animators(animators)
    {
        m_WereInUpdate.resize_uninitialized(animators.size());
        for (size_t i = 0; i < animators.size(); ++i)
        {
            m_WereInUpdate[i] = animators[i]->IsBeingWritten();
            animators[i]->SetBeingWritten(true);
            if (waitForFences)
                WaitJobToken(animators[i]->GetJobFence());
        }
    }
    ~OwnUpdateScope()
    {
        for (size_t i = 0; i < m_Animators.size(); ++i)
            m_Animators[i]->SetBeingWritten(m_WereInUpdate[i] != 0);
    }

private:
    const dynamic_array<Animator*>& m_Animators;
    dynamic_array<uint8_t> m_WereInUpdate{kMemTempAlloc};
};

} // namespace AnimatorUpdateDetail

using namespace AnimatorUpdateDetail;

// The steps of a batch, with access to each Animator's records.
struct AnimatorUpdatePass
{
    dynamic_array<Animator*> selected{kMemTempAlloc};
    dynamic_array<Animator*> human{kMemTempAlloc};
    // The write pass's last pose batch: the selected Animators whose evaluation did not write them.
    dynamic_array<Animator*> poses{kMemTempAlloc};
    float scaledDelta = 0.0f;
    float unscaledDelta = 0.0f;
    // Empty unless no selected Animator runs anything on the main thread between the two passes
    // (ChooseWritesWithEvaluation): its jobs then also take the steps that follow the evaluation,
    // and write the poses of the Animators flagged here (one byte per selected Animator), which
    // the write pass then leaves alone.
    dynamic_array<uint8_t> writesWithEvaluation{kMemTempAlloc};

    float DeltaFor(const Animator& animator) const
    {
        return animator.m_UpdateMode == kAnimatorUpdateUnscaledTime && GetPlayingFlag() ? unscaledDelta : scaledDelta;
    }

    static void EvaluateJob(void* userData, unsigned index)
    {
        AnimatorUpdatePass& pass = *static_cast<AnimatorUpdatePass*>(userData);
        Animator& animator = *pass.selected[index];
        const bool quiet = !pass.writesWithEvaluation.empty();
        // The main thread's step before the evaluation, which for an Animator of a quiet batch
        // touches only its own records.
        if (quiet)
        {
            StoreIfChanged(animator.m_DeltaTime, pass.DeltaFor(animator));
            animator.PrepareDeltaTime(animator.m_DeltaTime);
        }
        if (animator.IsInitializedWithBindings())
            animator.EvaluateAnimator();
        // A quiet batch's Animators report no event (none of their clips has one, or they fire
        // none), and FinishQuietEvaluation would drop whatever a walk collected unseen.
        AnimationPlayable* driving = quiet ? nullptr : animator.GetEvaluatedPlayable();
        if (animator.m_PlayableHandle.IsValid() && driving != nullptr && (animator.m_StateFlags & Animator::kFiringEvents) == 0)
            driving->CollectAnimationEvents(1.0f, animator.m_DeferredEvents);
        animator.m_PoseWrittenWithEvaluation = quiet && pass.writesWithEvaluation[index] != 0;
        animator.m_UnheardChangesConsumed = false;
        if (animator.m_PoseWrittenWithEvaluation)
        {
            animator.m_PoseToWrite = true;
            animator.WritePose();
            animator.m_UnheardChangesConsumed = animator.ConsumeUnheardChangesOfItsPose();
        }
        if (quiet)
            animator.FinishQuietEvaluation(pass.scaledDelta);
    }

    static void RetargetJob(void* userData, unsigned index)
    {
        Animator& animator = *static_cast<AnimatorUpdatePass*>(userData)->human[index];
        AnimatorAvatarDataSet& set = animator.m_AvatarDataSet;
        if (!animator.IsInitializedWithBindings())
            return;
        bool singlePose = set.m_Input->m_LayersAffectMassCenter;
        if (!singlePose)
        {
            singlePose = true;
            for (Playable* playable : animator.m_ControllerPlayables)
                singlePose = singlePose && static_cast<AnimatorControllerPlayable*>(playable)->GetLayerCount() <= 1;
        }
        AvatarRetargetHumanPose(*set.m_Constant, *set.m_Input, *set.m_Workspace, *set.m_Memory, *set.m_Output, singlePose);
    }

    static void IKJob(void* userData, unsigned index)
    {
        Animator& animator = *static_cast<AnimatorUpdatePass*>(userData)->human[index];
        AnimatorAvatarDataSet& set = animator.m_AvatarDataSet;
        if (animator.IsInitializedWithBindings() && set.m_Output->m_ComputeHints)
            AvatarEvaluateIK(*set.m_Constant, *set.m_Input, *set.m_Workspace, *set.m_Memory, *set.m_Output, true);
    }

    static void HumanWritePoseJob(void* userData, unsigned index)
    {
        static_cast<AnimatorUpdatePass*>(userData)->human[index]->WritePose();
    }

    static void WritePoseJob(void* userData, unsigned index)
    {
        static_cast<AnimatorUpdatePass*>(userData)->poses[index]->WritePose();
    }

    // Fewer items than leastToShare run here on the calling thread. Otherwise one job per thread of
    // the pool (and the waiting thread), each running its chunks of the items, and no job more than
    // there are chunks: a job beyond them would only wake a worker to find nothing. A batch started
    // before its items were chosen is run here with them.
    void RunBatch(JobForEachFunction function, size_t count, size_t leastToShare, AnimatorJobBatch* started = nullptr)
    {
        AnimatorJobBatch batch;
        (started != nullptr ? *started : batch).Run(function, this, count, leastToShare);
    }

    // A batch of generic rigs is shared out from kLeastGenericRigsToShare on; one with a human rig,
    // whose retargeting and IK cost many times a generic rig's evaluation, from two on.
    size_t LeastToShare(bool withHuman) const { return withHuman ? 2 : Animator::kLeastGenericRigsToShare; }

    // Whether the poses can be written in the evaluation's jobs: every selected Animator leaves its
    // transforms and every script alone between the passes, no legacy animation plays between the
    // two stages, and the write pass follows as the scheduler's next stage (not the physics step).
    void ChooseWritesWithEvaluation(bool includeDisabled);

    void Evaluate(const DirectorProcessEntry* entries, size_t count, bool includeDisabled);
    void Write(bool includeDisabled);
};

void Animator::CollectProcessCallbacks(dynamic_array<DirectorProcessRegistration>& callbacks)
{
    const bool physics = m_UpdateMode == kAnimatorUpdateAnimatePhysics;
    callbacks.push_back(DirectorProcessRegistration{
        [](const DirectorProcessEntry* entries, size_t count) { Animator::UpdateAnimators(entries, count, true, false, false); },
        physics ? kAnimatorFixedUpdateStage : kAnimatorFrameUpdateStage});
    callbacks.push_back(DirectorProcessRegistration{
        [](const DirectorProcessEntry* entries, size_t count) { Animator::UpdateAnimators(entries, count, false, true, false); },
        physics ? kAnimatorFixedWriteStage : kAnimatorFrameWriteStage});
}

void Animator::UpdateAnimators(const DirectorProcessEntry* entries, size_t count, bool evaluate, bool write,
                               bool includeDisabled)
{
    AnimatorUpdatePass pass;
    pass.selected.reserve(count);
    if (count != 0 && entries[0].playback != nullptr)
        pass.scaledDelta = float(entries[0].playback->frameInfo.time - entries[0].playback->frameInfo.lastTime);
    if (TimeManager* time = GetTimeManager())
        pass.unscaledDelta = float(time->GetUnscaledDeltaTime());
    if (evaluate)
        pass.Evaluate(entries, count, includeDisabled);
    if (write)
    {
        pass.selected.clear();
        for (size_t i = 0; i < count; ++i)
        {
            Animator* animator = static_cast<Animator*>(entries[i].owner);
            if (animator == nullptr || !(animator->GetEnabled() || includeDisabled) || !animator->EnsureInitialized() ||
                !animator->m_Visible)
                continue;
            StoreIfChanged(animator->m_DeltaTime, pass.DeltaFor(*animator));
            pass.selected.push_back(animator);
        }
        pass.Write(includeDisabled);
    }
}

void AnimatorUpdatePass::Evaluate(const DirectorProcessEntry* entries, size_t count, bool includeDisabled)
{
    // Whether the batch is quiet is asked of each Animator as it is selected. A binding on the way
    // makes state machine behaviours, whose scripts may change any Animator: the batch is then
    // asked again once every Animator is selected.
    bool withHuman = false;
    bool mayBeQuiet = !includeDisabled && !HasLegacyFrameAnimations();
    bool boundOnTheWay = false;
    writesWithEvaluation.clear();
    // A batch that may be shared out is handed to the workers before the selection, which then
    // runs while they wake.
    AnimatorJobBatch evaluation;
    if (count >= Animator::kLeastGenericRigsToShare && HasJobWorkerPool())
        evaluation.Start(&EvaluateJob, this, count);
    for (size_t i = 0; i < count; ++i)
    {
        Animator* animator = static_cast<Animator*>(entries[i].owner);
        if (animator == nullptr || entries[i].root == nullptr)
            continue;
        animator->ResolveDrivingPlayable(entries[i].root, entries[i].outputPort);
        const bool wasBound = animator->IsInitializedWithBindings();
        if (animator->m_PlayableHandle.Resolve() == nullptr || !(animator->GetEnabled() || includeDisabled))
            continue;
        const bool initialized = animator->EnsureInitialized();
        boundOnTheWay = boundOnTheWay || !wasBound;
        if (!initialized)
            continue;
        if (!(animator->m_VisibilityRestored || animator->m_Visible || animator->m_CullingMode != kAnimatorCullCompletely))
            continue;
        selected.push_back(animator);
        withHuman = withHuman || animator->m_EvaluationConstant.isHuman;
        if (!mayBeQuiet)
            continue;
        if (animator->LeavesPosesAloneUntilWritten())
            writesWithEvaluation.push_back(animator->WritesOnlyItsPose() ? 1 : 0);
        else
            mayBeQuiet = false;
    }
    if (!mayBeQuiet)
        writesWithEvaluation.clear();
    else if (boundOnTheWay)
        ChooseWritesWithEvaluation(includeDisabled);
    const bool quiet = !writesWithEvaluation.empty();
    OwnUpdateScope ownUpdate(selected, quiet);
    for (size_t i = 0; i < selected.size() && !quiet; ++i)
    {
        Animator* animator = selected[i];
        StoreIfChanged(animator->m_DeltaTime, DeltaFor(*animator));
        animator->PrepareDeltaTime(animator->m_DeltaTime);
        WaitJobToken(animator->m_JobFence);
        AnimatorControllerPlayable* controller = animator->m_ControllerPlayable;
        if ((includeDisabled || animator->IsInRecorderPlayback()) && controller != nullptr && controller->IsInitialized())
        {
            // Outside the scheduler's prepare pass the controller steps here.
            const float delta = animator->m_AvatarDataSet.m_Input->m_DeltaTime;
            ControllerEvalMemory* state = const_cast<ControllerEvalMemory*>(controller->GetInstanceState());
            if (state != nullptr && state->m_FirstEval == 0 && (delta != 0.0f || !animator->GetEnabled()))
                state->m_FirstEval = 1;
            // Also while frozen: a playback steps the restored states by the seek's offset.
            controller->StepStateMachines(delta);
            if (AnimationPlayable* evaluated = animator->GetEvaluatedPlayable())
                TraversePlayableGraph(evaluated, animator->m_EvaluationConstant);
        }
    }
    RunBatch(&EvaluateJob, selected.size(), LeastToShare(withHuman), &evaluation);
    if (!writesWithEvaluation.empty())
        return;
    {
        AnimatorCallbackScope callbacks;
        for (Animator* animator : selected)
        {
            if (!animator->IsInitializedWithBindings())
                continue;
            animator->FireDeferredEvents();
            if (animator->m_HasStateMachineBehaviours)
                animator->BehaviourDispatch(kStateUpdateMessage);
        }
    }
    for (Animator* animator : selected)
    {
        if (!animator->IsInitializedWithBindings())
            continue;
        animator->ApplyRootMotion();
        for (Playable* playable : animator->m_ControllerPlayables)
            static_cast<AnimatorControllerPlayable*>(playable)->AfterUpdate();
        if (!animator->m_Visible && animator->IsInitialized())
            animator->EndFrame(scaledDelta);
    }
}

void AnimatorUpdatePass::Write(bool)
{
    OwnUpdateScope ownUpdate(selected);
    for (Animator* animator : selected)
    {
        AvatarEvalOutput& output = *animator->m_AvatarDataSet.m_Output;
        if (animator->m_EvaluationConstant.isHuman)
        {
            human.push_back(animator);
            output.m_IKRequested = true;
            output.m_ComputeHints = true;
        }
        StoreIfChanged(animator->m_PoseToWrite, !animator->m_PoseWrittenWithEvaluation);
    }
    // The layers the human rigs' IK passes run over, the most any selected Animator's controllers
    // have; only a batch with a human rig asks.
    uint32_t layerCount = 0;
    for (size_t i = 0; i < selected.size() && !human.empty(); ++i)
    {
        for (Playable* playable : selected[i]->m_ControllerPlayables)
        {
            AnimatorControllerPlayable* controller = static_cast<AnimatorControllerPlayable*>(playable);
            if (controller->IsInitialized() && uint32_t(controller->GetLayerCount()) > layerCount)
                layerCount = uint32_t(controller->GetLayerCount());
        }
    }
    RunBatch(&RetargetJob, human.size(), LeastToShare(true));
    RunBatch(&IKJob, human.size(), LeastToShare(true));
    RunBatch(&HumanWritePoseJob, human.size(), LeastToShare(true));
    for (uint32_t layer = 0; layer < layerCount && !human.empty(); ++layer)
    {
        for (Animator* animator : human)
        {
            bool ikPass = false;
            for (Playable* playable : animator->m_ControllerPlayables)
            {
                if (!animator->IsInitializedWithBindings())
                    break;
                const AnimatorControllerPlayable* controller = static_cast<AnimatorControllerPlayable*>(playable);
                const ControllerConstant* constant = controller->IsInitialized() ? controller->GetControllerConstant() : nullptr;
                if (constant != nullptr && layer < constant->m_LayerCount)
                    ikPass = ikPass || constant->m_LayerArray[layer]->m_IKPass;
            }
            if (ikPass)
                animator->LayerIKCallback(int32_t(layer));
            if (animator->IsInitializedWithBindings())
            {
                AvatarEvalOutput& output = *animator->m_AvatarDataSet.m_Output;
                output.m_IKRequested = false;
                output.m_ComputeHints = ikPass;
                animator->m_PoseToWrite = ikPass;
            }
        }
        RunBatch(&IKJob, human.size(), LeastToShare(true));
        RunBatch(&HumanWritePoseJob, human.size(), LeastToShare(true));
    }
    poses.reserve(selected.size());
    for (Animator* animator : selected)
    {
        if (!animator->m_PoseWrittenWithEvaluation)
        {
            animator->m_PoseToWrite = true;
            poses.push_back(animator);
        }
        animator->m_PoseWrittenWithEvaluation = false;
    }
    RunBatch(&WritePoseJob, poses.size(), LeastToShare(!human.empty()));
    AnimatorCallbackScope callbacks;
    for (Animator* animator : selected)
        animator->FinishWrite(scaledDelta);
}

void AnimatorUpdatePass::ChooseWritesWithEvaluation(bool includeDisabled)
{
    writesWithEvaluation.clear();
    // Outside the scheduler's evaluation stage (a script's update, culling's catch-up) the write
    // follows at once anyway.
    if (includeDisabled || HasLegacyFrameAnimations())
        return;
    writesWithEvaluation.resize_uninitialized(selected.size());
    for (size_t i = 0; i < selected.size(); ++i)
    {
        if (!selected[i]->LeavesPosesAloneUntilWritten())
        {
            writesWithEvaluation.clear();
            return;
        }
        writesWithEvaluation[i] = selected[i]->WritesOnlyItsPose() ? 1 : 0;
    }
}

bool Animator::LeavesPosesAloneUntilWritten() const
{
    if (m_UpdateMode == kAnimatorUpdateAnimatePhysics || !IsInitializedWithBindings() || m_HasStateMachineBehaviours ||
        IsInRecorderPlayback() || m_ApplyRootMotion || m_EvaluationConstant.hasRootOffset ||
        HasRootBindings(*m_BindingSet, true))
        return false;
    if (m_FireEvents && (m_ControllerPlayable == nullptr || GetEvaluatedPlayable() != m_ControllerPlayable ||
                         m_ControllerPlayable->MayReportAnimationEvents()))
        return false;
    const GameObject* gameObject = GetGameObject();
    const Transform* own = GetOwnTransform();
    return gameObject != nullptr && !gameObject->WillHandleMessage(kOnAnimatorMove) && own != nullptr &&
           own->GetNodeIndex() == 0;
}

void Animator::FinishQuietEvaluation(float scaledDelta)
{
    // What FireDeferredEvents, ApplyRootMotion and the after-update steps come to here: events that
    // did not fire go, and the root is read back from the transform.
    if (!m_DeferredEvents.empty())
        m_DeferredEvents.free_memory();
    ReadRootFromTransform();
    for (Playable* playable : m_ControllerPlayables)
        static_cast<AnimatorControllerPlayable*>(playable)->AfterUpdate();
    if (!m_Visible && IsInitialized())
        EndFrame(scaledDelta);
}

bool Animator::ConsumeUnheardChangesOfItsPose()
{
    if (!IsInitializedWithBindings() || m_BindingSet->m_FloatCount != 0 || m_BindingSet->m_ReferenceCount != 0)
        return false;
    Transform* own = GetOwnTransform();
    return own != nullptr && !own->ConsumeUnheardPendingChanges();
}

bool Animator::WritesOnlyItsPose() const
{
    return !m_EvaluationConstant.isHuman && m_HasTransformHierarchy && GetEnabled() && m_Visible;
}

void Animator::PrepareDeltaTime(float delta)
{
    AvatarEvalInput& input = *m_AvatarDataSet.m_Input;
    // Playing backwards while recording walks the recording by the signed step.
    if (m_RecorderMode == kAnimatorRecorderRecording && m_Speed < 0.0f)
        PlaybackSeek(m_Recorder.GetCurrentTime() + m_Speed * delta);
    else
        StoreIfChanged(input.m_DeltaTime, delta);
    if (IsInRecorderPlayback())
    {
        input.m_DeltaTime = m_PlaybackDeltaTime;
        m_PlaybackDeltaTime = 0.0f;
    }
    StoreIfChanged(m_FrameInput.deltaTime, input.m_DeltaTime);
    StoreIfChanged(m_FrameInput.keepVelocitiesUnscaled, m_LinearVelocityBlending);
}

// The job body: one Animator's evaluation, touching only its own records and tree.
void Animator::EvaluateAnimator()
{
    m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_DeltaRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    AnimatorAvatarDataSet& set = m_AvatarDataSet;
    AvatarEvalWorkspace& workspace = *set.m_Workspace;
    if (workspace.m_Values == nullptr || workspace.m_ValueMask == nullptr)
        return;
    EvaluationMemory memory{workspace.m_Values, workspace.m_ValueMask, workspace.m_RootMotion, workspace.m_HumanPose,
                            set.m_Input->m_LayersAffectMassCenter ? nullptr : workspace.m_IKHumanPose};
    EvaluationInput input;
    input.frame = &m_FrameInput;
    EvaluationOutput output;
    output.memory = &memory;
    AnimationPlayable* playable = GetEvaluatedPlayable();
    if (playable == nullptr)
        return;
    if (playable->GetPrepareRequested())
        playable->PrepareEvaluation(m_EvaluationConstant, nullptr);
    if (playable->GetRebindRequested())
        TraversePlayableGraph(playable, m_EvaluationConstant);
    ClearEvaluationOutput(m_EvaluationConstant, input, output);
    // The controller drops the target when a transition completes; the target lives in the avatar
    // input, where the target queries and the match read it.
    StoreIfChanged(m_FrameInput.targetIndex, set.m_Input->m_Index);
    StoreIfChanged(m_FrameInput.targetNormalizedTime, set.m_Input->m_FirstFactor);
    playable->Evaluate(m_EvaluationConstant, input, output);
    StoreIfChanged(set.m_Input->m_Index, m_FrameInput.targetIndex);
    CompleteEvaluationOutput(m_EvaluationConstant, input, output);
    StoreIfChanged(set.m_Input->m_IKOnFeet, output.applyFootIK);

    const bool human = m_EvaluationConstant.isHuman;
    const bool rootMotion = m_EvaluationConstant.hasRootMotion;
    if (human)
        AvatarEvaluateRootMotion(*set.m_Constant, *set.m_Input, workspace, *set.m_Memory, *set.m_Output);
    ComputeRootMotionTarget();
    TargetMatching();
    StoreIfChanged(m_MatchCompleteNext, false);
    const RootMotionResult* motion = workspace.m_RootMotion;
    if (motion == nullptr || !(human || rootMotion || m_EvaluationConstant.hasRootOffset))
        return;
    const xform& root = set.m_Memory->m_AvatarX;
    const Quaternionf rotation = NormalizedRoot(root.q);
    const Vector3f scale = Vector3Of(root.s);
    const float humanScale = human && !set.m_Constant->m_Human.IsNull() ? set.m_Constant->m_Human->m_Scale : 1.0f;
    const Vector3f humanScaled = scale * humanScale;
    const xform delta = GetRootMotionDeltaX(*motion);
    m_DeltaPosition = RotateVectorByQuat(rotation, ScaleBy(Vector3Of(delta.t), humanScaled));
    m_DeltaRotation = NormalizedRoot(delta.q);
    m_Velocity = RotateVectorByQuat(rotation, ScaleBy(Vector3Of(motion->m_Velocity), humanScaled));
    m_AngularVelocity = RotateVectorByQuat(rotation, Vector3Of(motion->m_AngularVelocity));
    if (!(human || rootMotion))
        return;
    AvatarIntegrateRootMotion(*set.m_Constant, *set.m_Input, workspace, *set.m_Memory);
    const xform& moved = set.m_Memory->m_AvatarX;
    const xform& target = motion->m_HumanRootX;
    m_TargetPosition = Vector3Of(moved.t) + RotateVectorByQuat(rotation, ScaleBy(Vector3Of(target.t), scale));
    m_TargetRotation = NormalizedTargetRotation(QuatMul(NormalizedRoot(moved.q), target.q));
    m_PivotPosition = Vector3Of(moved.t) + RotateVectorByQuat(rotation, ScaleBy(Vector3Of(set.m_Memory->m_Pivot) * humanScale, scale));
}

// The target body part of the avatar input at its normalized time, relative to the root in the
// avatar's frame. A human rig's clips place it (in units of the human scale) and its mixers carry
// it; a generic rig's mixers carry no target, so its target is the root itself.
void Animator::ComputeRootMotionTarget()
{
    AnimatorAvatarDataSet& set = m_AvatarDataSet;
    RootMotionResult* motion = set.m_Workspace->m_RootMotion;
    if (motion == nullptr)
        return;
    if (!m_EvaluationConstant.isHuman || set.m_Constant->m_Human.IsNull())
    {
        motion->m_HumanRootX = xform();
        return;
    }
    const float humanScale = set.m_Constant->m_Human->m_Scale;
    xform& target = motion->m_HumanRootX;
    target.t = float3(target.t.x * humanScale, target.t.y * humanScale, target.t.z * humanScale, target.t.w);
}

void Animator::FireDeferredEvents()
{
    if ((m_StateFlags & kFiringEvents) != 0)
        return;
    SetFlag(kFiringEvents, true);
    if (m_FireEvents && m_PlayableHandle.IsValid())
    {
        for (size_t i = 0; i < m_DeferredEvents.size() && IsInitializedWithBindings(); ++i)
        {
            const AnimationEventRange& range = m_DeferredEvents[i];
            // By id: an earlier event's receiver may have destroyed this range's clip.
            Object* clip = range.clipInstanceID != 0 ? Object::FindByInstanceID(range.clipInstanceID) : nullptr;
            if (clip == nullptr || !clip->IsDerivedFrom(g_AnimationClipClassRecord))
                continue;
            AnimatorClipInfo clipInfo{range.clipInstanceID, range.weight};
            static_cast<AnimationClip*>(clip)->FireAnimationEvents(range.previousTime, range.time, *this,
                                                                         range.stateInfo, &clipInfo,
                                                                         range.signedSpeed < 0.0f);
        }
    }
    m_DeferredEvents.free_memory();
    SetFlag(kFiringEvents, false);
}

bool Animator::BehaviourDispatch(int32_t message)
{
    bool received = false;
    for (Playable* playable : m_ControllerPlayables)
    {
        AnimatorControllerPlayable& controller = *static_cast<AnimatorControllerPlayable*>(playable);
        for (int32_t layer = 0; controller.IsInitialized() && layer < controller.GetLayerCount(); ++layer)
        {
            AnimatorStateInfo info;
            if (controller.GetAnimatorStateInfo(layer, kCurrentAnimatorState, info))
                received = SendStateMessage(controller.GetMessageSender(), info, layer, message) || received;
            if (controller.IsInTransition(layer) && controller.GetAnimatorStateInfo(layer, kNextAnimatorState, info))
                received = SendStateMessage(controller.GetMessageSender(), info, layer, message) || received;
        }
    }
    return received;
}

void Animator::ApplyRootMotion()
{
    SetFlag(kApplyingRootMotion, true);
    if (IsInRecorderPlayback())
    {
        // The recorded root is shown as it was; nothing is asked of scripts or bodies.
        Transform* own = GetOwnTransform();
        if (IsInitializedWithBindings() && own != nullptr)
        {
            if (m_ApplyRootMotion)
            {
                const xform& root = m_AvatarDataSet.m_Memory->m_AvatarX;
                own->SetWorldPositionAndRotation(Vector3Of(root.t), NormalizedRoot(root.q));
            }
            if (HasRootBindings(*m_BindingSet, !m_ApplyRootMotion))
                WriteRootTransform(*m_BindingSet, *m_AvatarDataSet.m_Workspace->m_Values, *own, !m_ApplyRootMotion);
        }
        SetFlag(kApplyingRootMotion, false);
        return;
    }
    bool handled = false;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->WillHandleMessage(kOnAnimatorMove))
    {
        MessageData none;
        gameObject->DeliverMessage(kOnAnimatorMove, none);
        handled = true;
    }
    if (m_HasStateMachineBehaviours)
    {
        AnimatorCallbackScope callbacks;
        handled = BehaviourDispatch(kStateMoveMessage) || handled;
    }
    Transform* own = GetOwnTransform();
    if (IsInitializedWithBindings() && own != nullptr)
    {
        const RootMotionResult* motion = m_AvatarDataSet.m_Workspace->m_RootMotion;
        const bool rootAnimated = m_BindingSet->m_RootPositionIndex >= 0 || m_BindingSet->m_RootRotationIndex >= 0;
        if (m_EvaluationConstant.hasRootOffset && motion != nullptr && (rootAnimated || m_EvaluationConstant.isHuman))
        {
            own->SetLocalPosition(Vector3Of(motion->m_MotionX.t));
            own->SetLocalRotation(NormalizedRoot(motion->m_MotionX.q));
        }
        else if (!handled && m_ApplyRootMotion)
            BuiltinRootMotion();
        if (HasRootBindings(*m_BindingSet, !(m_ApplyRootMotion || m_EvaluationConstant.hasRootOffset)))
            WriteRootTransform(*m_BindingSet, *m_AvatarDataSet.m_Workspace->m_Values, *own,
                               !(m_ApplyRootMotion || m_EvaluationConstant.hasRootOffset));
        ReadRootFromTransform();
    }
    SetFlag(kApplyingRootMotion, false);
}

void Animator::BuiltinRootMotion(bool evenWithoutMotion)
{
    if ((m_StateFlags & kApplyingRootMotion) == 0 || GetGameObject() == nullptr || IsInRecorderPlayback())
        return;
    const bool initialized = IsInitializedWithBindings();
    const Quaternionf rotation = initialized ? NormalizedRoot(m_AvatarDataSet.m_Memory->m_AvatarX.q)
                                             : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const RootMotionResult* motion = initialized ? m_AvatarDataSet.m_Workspace->m_RootMotion : nullptr;
    RootMotionData data = {{m_DeltaPosition.x, m_DeltaPosition.y, m_DeltaPosition.z},
                           {rotation.x, rotation.y, rotation.z, rotation.w},
                           motion != nullptr ? motion->m_VerticalWeight : 0.0f,
                           false};
    MessageData message = MessageData::FromPointer(kOnAnimatorMoveBuiltin.parameterType, &data);
    GetGameObject()->DeliverMessage(kOnAnimatorMoveBuiltin, message);
    Transform* own = GetOwnTransform();
    if (IsInitializedWithBindings() && !data.handled && own != nullptr &&
        (evenWithoutMotion || !IsZero(m_Velocity) || !IsZero(m_AngularVelocity)))
    {
        const xform& root = m_AvatarDataSet.m_Memory->m_AvatarX;
        own->SetWorldPositionAndRotation(Vector3Of(root.t), NormalizedRoot(root.q));
    }
}

void Animator::LayerIKCallback(int32_t layer)
{
    SetFlag(kInIKCallback, true);
    // The rest of this frame's write runs on the bindings in place: a script that sets the avatar
    // or the controller here stores it without tearing them down.
    const bool writing = IsBeingWritten();
    SetBeingWritten(true);
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->WillHandleMessage(kOnAnimatorIK))
    {
        MessageData data = MessageData::FromInt(layer);
        gameObject->DeliverMessage(kOnAnimatorIK, data);
    }
    if (m_HasStateMachineBehaviours)
    {
        AnimatorCallbackScope callbacks;
        BehaviourDispatch(kStateIKMessage);
    }
    SetBeingWritten(writing);
    SetFlag(kInIKCallback, false);
}

// A job body: the evaluated pose into the transforms, without notices (FinishWrite sends them).
void Animator::WritePose()
{
    if (!IsInitializedWithBindings() || !m_PoseToWrite)
        return;
    m_PoseToWrite = false;
    AnimatorAvatarDataSet& set = m_AvatarDataSet;
    if (set.m_Workspace->m_Values == nullptr)
        return;
    if (m_EvaluationConstant.isHuman && set.m_Skeleton != nullptr && set.m_Workspace->m_SkeletonPose != nullptr)
    {
        AvatarWriteSkeletonPose(*set.m_Constant, *set.m_Input, *set.m_Workspace, *set.m_Memory, *set.m_Output);
        if (m_HasTransformHierarchy)
            WriteSkeletonPose(*set.m_Skeleton, *set.m_Workspace->m_SkeletonPose, 0);
    }
    if (m_HasTransformHierarchy)
        WriteBoundTransforms(*m_BindingSet, *set.m_Workspace->m_Values, GetOwnTransform());
    // Set once and for all: storing it again each frame would take the memory's cache line from
    // the threads that only read it.
    if (set.m_Memory->m_SkeletonPoseOutputReady == 0)
        set.m_Memory->m_SkeletonPoseOutputReady = 1;
}

void Animator::FinishWrite(float scaledDelta)
{
    const bool unheardChangesConsumed = m_UnheardChangesConsumed;
    if (unheardChangesConsumed)
        m_UnheardChangesConsumed = false;
    if (!IsGameObjectActive())
        return;
    const bool wasBeingWritten = IsBeingWritten();
    SetBeingWritten(true);
    if (IsInitializedWithBindings() && m_AvatarDataSet.m_Workspace->m_Values != nullptr)
    {
        WriteBoundFloats(*m_BindingSet, *m_AvatarDataSet.m_Workspace->m_Values);
        WriteBoundObjectReferences(*m_BindingSet, *m_AvatarDataSet.m_Workspace->m_Values);
    }
    if (Transform* own = GetOwnTransform(); own != nullptr && (m_HasTransformHierarchy || m_AvatarDataSet.m_Constant != nullptr))
    {
        if (unheardChangesConsumed)
            own->QueueForChangeDispatch();
        else
            SendBindingChanges(*own);
    }
    SetBeingWritten(wasBeingWritten);
    RecordFrame(m_DeltaTime);
    EndFrame(scaledDelta);
}

void Animator::EndFrame(float scaledDelta)
{
    if (m_AvatarDataSet.m_Memory != nullptr)
        AvatarUpdateFirstEval(*m_AvatarDataSet.m_Memory, scaledDelta);
    if (scaledDelta != 0.0f && m_VisibilityRestored)
        m_VisibilityRestored = false;
}

void Animator::UpdateNow(float deltaTime)
{
    if (!IsGameObjectActive())
        return;
    if (m_PlayableHandle.Resolve() == nullptr && !IsBeingWritten())
    {
        AnimatorResetBindings();
        BuildAvatarData(false);
        if (IsInitialized())
            Bind();
    }
    EnsureInitialized();
    DirectorPlayback* playback = CreateDirectorPlayback();
    if (playback == nullptr)
        return;
    if (Playable* driving = m_PlayableHandle.Resolve())
    {
        playback->Advance(deltaTime, 1.0f);
        DirectorProcessEntry entry{playback, this, 0, driving};
        UpdateAnimators(&entry, 1, true, true, true);
    }
    FreeDirectorPlayback(playback);
}
