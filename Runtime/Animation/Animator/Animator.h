#pragma once
// Animator (class 95): the component that drives a game object's hierarchy from an avatar and a
// controller. This is its skeleton side: the avatar it binds (linked into the avatar's user list so
// that a change resets the binding), where the avatar's root sits in the hierarchy, whether the
// hierarchy has been stripped to the skeleton's bare bones, the global pose its evaluation leaves
// for skinned meshes, and the job token that fences that pose. Main thread, except the skinning
// pose, which skin-matrix jobs read after the fence.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Animation/Animator/AnimatorRecorder.h"
#include "Runtime/Animation/Animator/Playables/AnimationPlayable.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimationClip;
class AnimatorControllerPlayable;
class AnimatorControllerParameter;
class Avatar;
class BehaviourHost;
class RuntimeAnimatorController;
class Transform;
class TypeRegistry;
struct AnimationClipStats;
struct AnimatorClipInfo;
struct AnimatorStateInfo;
struct AnimatorTransitionInfo;
enum AnimatorStateSlot : int32_t;
struct AnimatorBindingSet;
struct AvatarConstant;
struct AvatarEvalInput;
struct AvatarEvalMemory;
struct AvatarEvalOutput;
struct AvatarEvalWorkspace;
struct ClipSetBindings;
struct ControllerConstant;
struct ControllerEvalInput;
struct ControllerEvalMemory;
struct ControllerEvalWorkspace;
struct HumanGoal;
struct HumanPose;
struct SkeletonTransformBindings;

// One global matrix (column-major, translation in the fourth column) and one global rotation per
// avatar skeleton node.
struct AnimatorSkinningPose
{
    uint32_t m_Count;
    const Matrix4x4f* m_Matrices;
    const Quaternionf* m_Rotations;
};

// The event the Animator sends its event callbacks when its bindings go (the skinned meshes bound
// to its skeleton drop their bone indices on it).
enum : int
{
    kAnimatorEventBindingsTornDown = 3,
};

// m_UpdateMode: when the Animator's update runs and which clock it follows.
enum : int32_t
{
    kAnimatorUpdateNormal = 0,
    kAnimatorUpdateAnimatePhysics = 1,
    kAnimatorUpdateUnscaledTime = 2,
};

// The director stages the Animator's playback runs at: the fixed step's, or the frame's. Each
// evaluation stage is followed by its write stage.
enum : int32_t
{
    kAnimatorFixedUpdateStage = 0,
    kAnimatorFixedWriteStage = 1,
    kAnimatorFrameUpdateStage = 3,
    kAnimatorFrameWriteStage = 4,
};

// m_CullingMode.
enum : int32_t
{
    kAnimatorCullAlwaysAnimate = 0,
    kAnimatorCullUpdateTransforms = 1,
    kAnimatorCullCompletely = 2,
};

// What the Animator's recorder is doing.
enum : int32_t
{
    kAnimatorRecorderOff = 0,
    kAnimatorRecorderPlayback = 1,
    kAnimatorRecorderRecording = 2,
};

// How much of the match target's difference a match takes: per position axis, and of the rotation.
struct MatchTargetWeightMask
{
    Vector3f m_PositionXYZWeight = Vector3f(1.0f, 1.0f, 1.0f);
    float m_RotationWeight = 0.0f;
};

// What the Animator has built for its avatar (or, without one, for a rig of its own): the constant
// and the evaluation records, and how the skeleton's transforms are reached.
struct AnimatorAvatarDataSet
{
    const AvatarConstant* m_Constant = nullptr;
    AvatarEvalInput* m_Input = nullptr;
    AvatarEvalWorkspace* m_Workspace = nullptr;
    AvatarEvalMemory* m_Memory = nullptr;
    AvatarEvalOutput* m_Output = nullptr;
    SkeletonTransformBindings* m_Skeleton = nullptr;
    // 0 unless the memory was copied into one block.
    uint32_t m_SingleBlockSize = 0;
    // Freed with the set: the rig has no avatar.
    bool m_OwnsConstant = false;
    bool m_IsInitialized = false;
};

// The body parts a target names (matching, the root-motion record, the target queries): the root,
// the body, then the four IK goals (feet, then hands).
constexpr uint32_t kAnimatorBodyTarget = 1;
constexpr uint32_t kAnimatorFirstGoalTarget = 2;
constexpr uint32_t kAnimatorLastTarget = 5;

class Animator : public DirectorPlayer
{
public:
    Animator(MemoryLabel label, ObjectCreationMode mode);
    ~Animator() override;
    static void InitializeClass();
    static void CleanupClass();
    const ClassRecord* GetClassRecord() const override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void PrepareForDestruction() override;
    void AfterLoad(int32_t mode) override;
    // Update and culling mode 0, no root motion, the transform hierarchy present.
    void ResetToDefaults() override;
    // The unscaled clock for the unscaled-time mode, the scaled one otherwise.
    int32_t GetTimeUpdateMode() const override;
    // The playback's stage from the update mode; nothing without a playback.
    void ApplyUpdateStage() override;

    // The avatar m_Avatar names, or null.
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);
    // An avatar with a constant.
    bool IsAvatarValid() const;
    // The constant the bindings use, binding the avatar first (and joining its user list); null
    // without one.
    const AvatarConstant* GetBoundAvatarConstant();
    // The transform of the avatar's root node under this Animator's, or this Animator's own when the
    // avatar has no constant or nothing matches.
    Transform* GetAvatarRoot();

    bool HasTransformHierarchy() const { return m_HasTransformHierarchy; }
    // A change resets the bindings unless the Animator is being written.
    void SetHasTransformHierarchy(bool value);
    // The bindings reset unless the Animator is being written at the moment.
    void ResetBindingsIfIdle();
    // Waits for the pending job, leaves the avatar's user list, drops the bound constant and the
    // evaluated pose, and tells the event callbacks.
    void AnimatorResetBindings();
    // Set through the Animator's own update pass (evaluation, its callbacks and the write): what
    // would reset or rebind the Animator then only stores its change.
    bool IsBeingWritten() const { return (m_StateFlags & kBeingWritten) != 0; }
    void SetBeingWritten(bool writing);

    // The evaluated global pose, one entry per skeleton node; the evaluation writes it (under the
    // job token) and a reset empties it.
    void SetEvaluatedPose(const Matrix4x4f* matrices, const Quaternionf* rotations, uint32_t count);
    // The evaluated pose (nothing to release) or, without one, a pose made from the avatar's
    // default pose under this Animator's transform, handed back through toRelease. Stores the global
    // rotation of rootIndex. Null without a bound avatar constant or for a root index past the pose.
    const AnimatorSkinningPose* GetSkinningPose(uint32_t rootIndex, Quaternionf& rootRotation,
                                                AnimatorSkinningPose*& toRelease);
    // Null does nothing.
    static void ReleaseSkinningPose(AnimatorSkinningPose* pose);

    // The fence of the Animator's pending job work.
    JobToken& GetJobFence() { return m_JobFence; }

    // Director player operations: the two process callbacks of the update mode's stages, the
    // driving playable followed through topology changes, and playing resolving the driving playable.
    void CollectProcessCallbacks(dynamic_array<DirectorProcessRegistration>& callbacks) override;
    void OnGraphTopologyChanged(const FrameInfo& info, Playable* root, int32_t outputPort) override;
    void Play(PlayableNode* node, int32_t version, ScriptingObjectPtr playerData) override;
    // "OnTransformChanged": 1 position, 2 rotation, 8 scale re-read into the avatar memory's root.
    void OnTransformChanged(int32_t changeMask);
    void ClearPlayable() { m_PlayableHandle = PlayableRef(); }

    // Binding. EnsureInitialized builds what is missing and answers whether the Animator is bound.
    bool EnsureInitialized();
    void Rebind();
    void RebindIfActive();
    // The controller m_Controller names, loading it when it is not in memory; null when unset.
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    // Refuses an override controller that overrides nothing (logged with the Animator as context).
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    // Follows the playable at port down its first inputs to the playable that drives the Animator.
    void ResolveDrivingPlayable(Playable* playable, int32_t port);
    void RestoreDefaultPose();
    bool IsInitialized() const { return m_AvatarDataSet.m_IsInitialized; }
    bool IsInitializedWithBindings() const { return m_AvatarDataSet.m_IsInitialized && m_BindingSet != nullptr; }
    const AnimatorAvatarDataSet& GetAvatarDataSet() const { return m_AvatarDataSet; }
    const EvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    const PlayableRef& GetPlayableHandle() const { return m_PlayableHandle; }
    AnimatorControllerPlayable* GetOwnedControllerPlayable() const { return m_ControllerPlayable; }
    const dynamic_array<Object*>& GetClipsInUse() const { return m_ClipsInUse; }
    // The evaluated playable: the owned controller playable, else the driving one.
    AnimationPlayable* GetEvaluatedPlayable() const;

    // Frees the clips in use and the bindings (the next update binds again); the avatar data set stays.
    void DropBindings();

    // Update. Each entry's owner is an Animator; evaluate and write pick the passes.
    static void UpdateAnimators(const DirectorProcessEntry* entries, size_t count, bool evaluate, bool write,
                                bool includeDisabled);
    // The fewest generic rigs whose batch is shared out among the job system's threads; a smaller
    // batch runs on the updating thread, where the waking of workers would cost more than their help.
    static constexpr size_t kLeastGenericRigsToShare = 128;
    // The script's Update: one evaluation and write by deltaTime, enabled or not.
    void UpdateNow(float deltaTime);
    // The native side of ApplyBuiltinRootMotion: only while root motion is being applied. The
    // update places the transform only for a frame that moved; a script's call (evenWithoutMotion)
    // places it at the root it may have just set, moved or not.
    void BuiltinRootMotion(bool evenWithoutMotion = false);
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }
    float GetSpeed() const { return m_Speed; }
    // With the recorder off a negative speed becomes 0; NaN becomes 0 in every mode. The owned
    // controller playable runs at the speed, and while recording a negative speed plays the
    // recording back (the controller frozen).
    void SetSpeed(float speed);

    // ---- Recording and playback (AnimatorRecording.cpp). Main thread.
    // Bound only: packs the memories into blocks, then (unless playing back) starts the recorder
    // afresh with frameCount (0 or below: no limit) and records from the next update on.
    void StartRecording(int32_t frameCount);
    // The frames stay.
    void StopRecording();
    // Ignored while recording; freezes the controller on the frames scripts choose.
    void StartPlayback();
    // Also ends a recording; a negative speed becomes 0.
    void StopPlayback();
    // -1 unless playing back.
    float GetPlaybackTime() const;
    // Only while playing back: shows the last frame not later than time.
    void SetPlaybackTime(float time);
    int32_t GetRecorderMode() const { return m_RecorderMode; }
    // -1 while the recorder holds no frame.
    float GetRecorderStartTime() const { return m_Recorder.GetStartTime(); }
    float GetRecorderStopTime() const { return m_Recorder.GetStopTime(); }
    const AnimatorRecorder& GetRecorder() const { return m_Recorder; }
    // The avatar memory, then the controller's instance state, each into one block (once).
    void SnapshotMemory();
    // The frame for time into the memories; no frame leaves time and offset 0.
    void PlaybackSeek(float time);
    // Playing back a recording: by the scripts' choice, or by a negative speed while recording.
    bool IsInRecorderPlayback() const
    {
        return m_RecorderMode == kAnimatorRecorderPlayback || (m_RecorderMode == kAnimatorRecorderRecording && m_Speed < 0.0f);
    }

    // Culling.
    void SetCullingMode(int32_t mode);
    void RefreshCulling();
    bool IsVisible() const { return m_Visible; }
    const dynamic_array<int32_t>& GetTrackedRenderers() const { return m_TrackedRenderers; }
    const dynamic_array<int32_t>& GetAnimatedPropertyRenderers() const { return m_AnimatedPropertyRenderers; }
    // The renderer callback: 0 became visible, 1 became invisible, 2 destroyed.
    static void RendererEvent(void* userData, Object* renderer, int kind);
    // Leaving the managers, the animated property blocks, the bindings and the watched renderers.
    void Deactivate(int mode) override;

    // ---- Script queries: avatar flags, the controller forwarding, speed, clips and statistics
    // (AnimatorQueries.cpp). Main thread.
    // The avatar's answers; the neutral ones (false, 1.0, 0) without an avatar.
    bool IsOptimizable() const;
    bool IsHuman() const;
    bool HasRootMotion() const;
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    // The bindings have a root position or a root rotation curve.
    bool IsRootPositionOrRotationControlledByCurves() const;

    // The playable the handle names (the owned controller playable or an attached one), or null
    // when nothing drives the Animator or the playable is gone.
    Playable* GetDrivingPlayable() const;
    // The controller playables of the driving tree, depth first, each an AnimatorControllerPlayable;
    // collected on first use and kept until the bindings change; empty while nothing drives it.
    const dynamic_array<Playable*>& GetControllerPlayables() const;
    // Getters ask the first controller playable, setters every one; the neutral answers (0, "",
    // -1, -1.0, false) when none drives the Animator.
    int32_t GetLayerCount() const;
    std::string GetLayerName(int32_t layer) const;
    int32_t GetLayerIndex(const char* name) const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer) const;
    bool HasState(int32_t layer, uint32_t stateID) const;
    // One record per parameter of the first controller playable; empty without one.
    std::vector<AnimatorControllerParameter> GetParameters() const;
    // Parameter writes reach every controller playable and OR their results (0 when what drives the
    // Animator holds none); reads ask the first and clear the value first.
    // kParameterNoControllerPlayable (64) while nothing valid drives the Animator, and for reads
    // without a controller playable.
    int32_t SetFloat(uint32_t id, float value);
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetTrigger(uint32_t id);
    int32_t ResetTrigger(uint32_t id);
    int32_t GetFloat(uint32_t id, float& value) const;
    int32_t GetInteger(uint32_t id, int32_t& value) const;
    int32_t GetBool(uint32_t id, bool& value) const;
    int32_t IsParameterControlledByCurve(uint32_t id) const;
    // With a damping time above 0 the value set lies |deltaTime| / (|deltaTime| + dampTime) of the way
    // from the current one (the last controller playable's) to the target; otherwise the target is
    // set. Then as SetFloat.
    int32_t SetFloatDamp(uint32_t id, float value, float dampTime, float deltaTime);
    // The texts of a script's failed parameter call: a type mismatch, a missing parameter or a
    // curve-driven one, with the name (or "Hash %d" with the id); empty for any other result. They
    // are formed and dropped: a script sees no log entry for a failed parameter call.
    std::string ReportParameterError(int32_t result, const char* name) const;
    std::string ReportParameterHashError(int32_t result, uint32_t id) const;
    // False (the record untouched) without a controller playable.
    bool GetAnimatorStateInfo(int32_t layer, AnimatorStateSlot slot, AnimatorStateInfo& info) const;
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current) const;
    bool GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const;
    // State changes reach every controller playable.
    void Play(uint32_t stateID, int32_t layer, float normalizedTime);
    void CrossFade(uint32_t stateID, float transitionDuration, int32_t layer, float normalizedTime);
    void PlayInFixedTime(uint32_t stateID, int32_t layer, float fixedTime);
    void CrossFadeInFixedTime(uint32_t stateID, float transitionDuration, int32_t layer, float fixedTime);
    // The scripts' requests in the controller playable's own order: layer, state, time (normalized,
    // or seconds for the fixed form), the cross-fade's length and the time already spent in it.
    void CrossFade(int32_t layer, uint32_t stateID, float normalizedTime, float transitionDuration, float transitionTime);
    void CrossFadeInFixedTime(int32_t layer, uint32_t stateID, float fixedTime, float transitionDuration,
                              float transitionTime);
    // The first behaviour of the class, asking the playables in order; null for none.
    Object* GetBehaviour(ScriptingClassPtr klass) const;
    // Instance ids of every behaviour of the class, in playable order.
    dynamic_array<int32_t> GetBehaviours(ScriptingClassPtr klass) const;
    // The name the owned controller playable's controller gives an id; empty without a controller
    // or a valid playable handle.
    std::string ResolveHash(uint32_t id) const;

    // A changed mode is stored and, while the Animator is added and something drives it, played
    // again at once so that the playback moves to the new mode's stages.
    void SetUpdateMode(int32_t mode);
    // The same replay without a mode change.
    void RefreshUpdateStages();

    // ---- Pose queries (AnimatorPoseQueries.cpp). Main thread. Without the avatar data set the
    // getters give zero, identity or (1, 1, 1) and the setters do nothing; the body, goal and
    // look-at members further need a human avatar. Goals 0-3 are the left and right foot and hand;
    // other indexes (negative ones too) are ignored.
    Vector3f GetRootPosition() const;
    void SetRootPosition(const Vector3f& position);
    // Normalised; identity for a rotation too short to have a direction.
    Quaternionf GetRootRotation() const;
    void SetRootRotation(const Quaternionf& rotation);
    Vector3f GetRootScale() const;
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    Quaternionf GetBodyRotation() const;
    void SetBodyRotation(const Quaternionf& rotation);
    const Vector3f& GetPivotPosition() const { return m_PivotPosition; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    // With a goal as the match target (2-5), turned by that goal's rotation offset.
    Quaternionf GetTargetRotation() const;
    float GetGravityWeight() const;
    float GetPivotWeight() const;
    Vector3f GetGoalPosition(int32_t goal) const;
    void SetGoalPosition(int32_t goal, const Vector3f& position);
    // The goal's rotation as a script sees it: the stored one turned by the goal's offset.
    Quaternionf GetGoalRotation(int32_t goal) const;
    void SetGoalRotation(int32_t goal, const Quaternionf& rotation);
    float GetGoalWeightPosition(int32_t goal) const;
    void SetGoalWeightPosition(int32_t goal, float weight);
    float GetGoalWeightRotation(int32_t goal) const;
    void SetGoalWeightRotation(int32_t goal, float weight);
    Vector3f GetHintPosition(int32_t goal) const;
    void SetHintPosition(int32_t goal, const Vector3f& position);
    float GetHintWeightPosition(int32_t goal) const;
    void SetHintWeightPosition(int32_t goal, float weight);
    void SetLookAtPosition(const Vector3f& position);
    // One lane of the look-at weights each, stored as given (the IK step limits them to 0-1 at
    // use); the other lanes keep their values.
    void SetLookAtClampWeight(float weight);
    void SetLookAtBodyWeight(float weight);
    void SetLookAtHeadWeight(float weight);
    void SetLookAtEyesWeight(float weight);
    // Inside a layer's "OnAnimatorIK".
    bool IsInIKPass() const { return (m_StateFlags & kInIKCallback) != 0; }
    // Bound only; targets 0 root, 1 body, 2-5 the goals; others ignored.
    void SetTarget(int32_t target, float normalizedTime);
    bool GetStabilizeFeet() const;
    void SetStabilizeFeet(bool stabilize);
    float GetFeetPivotActive() const;
    void SetFeetPivotActive(float active);
    bool GetLayersAffectMassCenter() const;
    void SetLayersAffectMassCenter(bool affect);
    // ---- Target matching (AnimatorTargetMatching.cpp). Main thread; the update's step runs in the
    // evaluation job. Start and target are normalized times within the loop layer 0's current state
    // is in. Ignored for a target above 5 (negative ones too), while a match runs, before binding,
    // without the owned controller playable's controller, while layer 0 is in transition, and for a
    // state that does not loop when the target lies before the start.
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t target,
                     const MatchTargetWeightMask& mask, float startNormalizedTime, float targetNormalizedTime);
    // complete: the next evaluation takes the target the whole way and ends the match; else it ends now.
    void InterruptMatchTarget(bool complete);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }

    // Among the skeleton's bound transforms (or, stripped, the exposed ones that have a node).
    bool IsBoneTransform(const Transform* transform) const;
    // The transform of a human bone (0-54); null before binding, without a human avatar or for a
    // bone the avatar does not map.
    Transform* GetBoneTransform(int32_t humanBone) const;
    // Writes the rotation of the bone's entry in the human local pose, which the next evaluation
    // picks up. 0 without a bound human avatar; -1 for a bone the avatar or the pose lacks; else
    // the pose entry written.
    int32_t SetBoneLocalRotation(int32_t humanBone, const Quaternionf& rotation);

    // The clips in use, collected when the list is empty: the driving tree's, else the
    // controller's (null for ids that resolve to nothing).
    dynamic_array<AnimationClip*> GetAnimationClips();
    // Binds first when it can; "Not initialized" unless the Animator is then bound, else the clip
    // count and the curve counts of the clips in use.
    std::string GetStats();

    // The owned controller playable's records while m_Controller is set; null otherwise.
    const ControllerConstant* GetControllerConstant() const;
    const ControllerEvalMemory* GetControllerInstanceState() const;
    ControllerEvalWorkspace* GetControllerScratch() const;
    ControllerEvalInput* GetControllerRequests() const;

    // The bindings the binding step made (null when unbound); they stay the Animator's.
    const AnimatorBindingSet* GetBindingSet() const { return m_BindingSet; }

    // ---- Single-clip sampling (AnimatorClipSampling.cpp). Main thread, outside the update.
    // Poses the hierarchy with one clip at time (seconds) through a second data set of its own, so
    // that the controller, its playables and the Animator's own bindings stay as they were. False
    // (nothing written) for a legacy clip, without a controller, or when the Animator cannot bind;
    // false too for a clip without a valid runtime clip, after a human rig took its neutral pose.
    bool SampleClip(AnimationClip& clip, float time);
    // The avatar constant sampling binds to, building the Animator's avatar data set first when it
    // is not built; null without one.
    const AvatarConstant* GetAvatarConstantForSampling();
    // What the last sampling built (empty before the first): the data set and its bindings.
    const AnimatorAvatarDataSet& GetSamplingDataSet() const { return m_SamplingDataSet; }
    const AnimatorBindingSet* GetSamplingBindingSet() const { return m_SamplingBindingSet; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

public:

    int32_t m_CullingMode = 0;
    int32_t m_UpdateMode = 0;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_AllowConstantClipSamplingOptimization = true;
    // Instance id of the controller.
    int32_t m_Controller = 0;

    // Fires animation events and sends the animation messages.
    bool m_FireEvents = true;
    bool m_LogWarnings = true;

private:
    enum : uint32_t
    {
        kApplyingRootMotion = 2,
        kInIKCallback = 4,
        kFiringEvents = 8,
        kBeingWritten = 16,
    };

    friend struct AnimatorUpdatePass;
    void BuildAvatarData(bool forSampling);
    // The avatar data set and the bindings built into a set of the caller's (the Animator's own, or
    // the sampling one), through the allocators given.
    bool BuildAvatarDataSet(AnimatorAvatarDataSet& set, LabelRuntimeAllocator& allocator, bool forSampling);
    AnimatorBindingSet* BindDataSet(AnimatorAvatarDataSet& set, LabelRuntimeAllocator& setAllocator,
                                    const ClipSetBindings& animationSet, const ControllerConstant* controllerConstant,
                                    bool hierarchy, LabelRuntimeAllocator& bindingAllocator);
    static void TearDownDataSet(AnimatorAvatarDataSet& set, LabelRuntimeAllocator& allocator);
    void ReadRootInto(AnimatorAvatarDataSet& set) const;
    void FreeSamplingDataSet();
    void WriteSampledHumanPose();
    // The target the root-motion record follows (the root, the body or a goal), into the record.
    void ComputeRootMotionTarget();
    void Bind();
    void BindClipsAndBindings();
    void BindControllerPlayable();
    void FillEvaluationConstant();
    void FreeBindings();
    void TearDownAvatarDataSet();
    void DestroyOwnedControllerPlayable();
    void CollectClipsInUse();
    void LinkClipUsers();
    void ApplyCullingPlayState();
    void SetVisible(bool visible);
    bool AnyRendererVisible() const;
    void ScanRenderers(Transform& transform);
    void ForgetTrackedRenderers();
    void ClearAnimatedPropertyBlocks();
    Transform* GetOwnTransform() const;
    bool IsGameObjectActive() const;
    void ReadRootFromTransform();
    // Per-animator steps of an update.
    void PrepareDeltaTime(float delta);
    void EvaluateAnimator();
    void FireDeferredEvents();
    void ApplyRootMotion();
    void WritePose();
    void FinishWrite(float scaledDelta);
    // Between the evaluation of a scheduler's frame stage and its write stage this Animator runs
    // no script and sends no message (no animation event can come of its clips, no state machine
    // behaviour, no "OnAnimatorMove" handler), writes no transform (no root motion applied, no root
    // curve, no recording played back) and reads no pose another Animator writes (its transform is
    // its hierarchy's root). Main thread.
    bool LeavesPosesAloneUntilWritten() const;
    // The write pass would write its pose, and nothing but the pose, in one job: a generic rig with
    // its transform hierarchy, enabled and visible.
    bool WritesOnlyItsPose() const;
    // The job body of the main thread's steps after the evaluation, for an Animator of a batch in
    // which every Animator LeavesPosesAloneUntilWritten: they then touch its own records only.
    void FinishQuietEvaluation(float scaledDelta);
    // In the job that wrote the pose, while the rig's block is in its processor's cache: the
    // silent first step of the change messages (Transform::ConsumeUnheardPendingChanges); true
    // when it left nobody to tell. A binding set with floats or object references keeps the whole
    // walk in the write pass, whose writes of them come later.
    bool ConsumeUnheardChangesOfItsPose();
    // The memory's end-of-frame step; a frame that moved ends the restored-visibility frame.
    void EndFrame(float scaledDelta);
    // The state message pass over the controller playables; true when a behaviour received it.
    bool BehaviourDispatch(int32_t message);
    void LayerIKCallback(int32_t layer);
    // The owned controller playable while m_Controller is set, else null.
    AnimatorControllerPlayable* GetRecordedControllerPlayable() const;
    // One frame after the write while recording at a speed not below 0.
    void RecordFrame(float deltaTime);
    // The evaluation's step between the avatar step and the root motion: moves the matched target
    // toward the match by the share of the remaining time this frame covers, through the root.
    void TargetMatching();
    // Layer 0's current state of the owned controller playable while it has a controller and is
    // not in transition; false otherwise.
    bool GetMatchableState(AnimatorStateInfo& info) const;
    // The pose the IK pass reads (a human avatar's), and one of its goals; null without.
    HumanPose* GetGoalPose() const;
    HumanGoal* GetGoal(int32_t goal) const;
    static bool IsHumanConstant(const AvatarConstant& constant);
    void SetFlag(uint32_t flag, bool on) { m_StateFlags = on ? (m_StateFlags | flag) : (m_StateFlags & ~flag); }

    int32_t m_Avatar = 0;
    bool m_HasTransformHierarchy = true;
    uint32_t m_StateFlags = 0;
    const AvatarConstant* m_BoundAvatarConstant = nullptr;
    JobToken m_JobFence;
    TrackedComponentTarget m_UserEntry;
    dynamic_array<Matrix4x4f> m_EvaluatedMatrices;
    dynamic_array<Quaternionf> m_EvaluatedRotations;
    AnimatorSkinningPose m_EvaluatedPose = {0, nullptr, nullptr};

    // Visibility: some tracked renderer is visible (always in culling mode 0).
    bool m_Visible = true;
    // The avatar data set and the bindings built over it; both through the animation label.
    AnimatorAvatarDataSet m_AvatarDataSet;
    LabelRuntimeAllocator m_DataSetAllocator;
    AnimatorBindingSet* m_BindingSet = nullptr;
    ClipSetBindings* m_AnimationSet = nullptr;
    // The animation set was built here for an attached tree (a controller's belongs to it).
    bool m_OwnsAnimationSet = false;
    LabelRuntimeAllocator m_BindingAllocator;
    dynamic_array<ClipBindingEntry> m_ClipBindingEntries;
    EvaluationConstant m_EvaluationConstant;
    AnimatorFrameInput m_FrameInput;
    // The playables: their allocator, the owned controller playable, the driving one.
    LabelRuntimeAllocator m_PlayableAllocator;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    PlayableRef m_PlayableHandle;
    // Filled on first use by the queries as well, hence mutable.
    mutable dynamic_array<Playable*> m_ControllerPlayables;
    dynamic_array<Object*> m_ClipsInUse;
    bool m_HasStateMachineBehaviours = false;
    // Root motion of the last evaluation.
    Vector3f m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_DeltaRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_PivotPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    float m_Speed = 1.0f;
    // The recorder and what it is doing; while playing back, the time shown and how far past its
    // frame that is (taken by the next evaluation).
    AnimatorRecorder m_Recorder;
    int32_t m_RecorderMode = kAnimatorRecorderOff;
    float m_PlaybackTime = 0.0f;
    float m_PlaybackDeltaTime = 0.0f;
    // The running match: -1 start time when none; the state it started in; where the target goes;
    // and whether the next evaluation is to finish it at once.
    float m_MatchStartTime = -1.0f;
    uint32_t m_MatchStateID = 0xFFFFFFFFu;
    Vector3f m_MatchPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_MatchRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    MatchTargetWeightMask m_MatchWeightMask;
    bool m_MatchCompleteNext = false;
    // The frame's delta the evaluation and recording use.
    float m_DeltaTime = 0.0f;
    // Culling: the renderers watched, and those whose property blocks the bindings animate.
    dynamic_array<int32_t> m_TrackedRenderers;
    dynamic_array<int32_t> m_AnimatedPropertyRenderers;
    // Collected by the evaluation job, fired on the main thread.
    dynamic_array<AnimationEventRange> m_DeferredEvents;
    // Culling bytes of the avatar memory's frame: visibility came back; the pose is written.
    bool m_VisibilityRestored = false;
    bool m_PoseToWrite = false;
    // The evaluation's job wrote the pose (AnimatorUpdatePass::ChooseWritesWithEvaluation); the
    // write pass that follows leaves it and clears this.
    bool m_PoseWrittenWithEvaluation = false;
    // Beside it, set and cleared with it: the same job then also consumed the change kinds of the
    // rig's nodes nobody hears, and no node was left with kinds to tell, so the write pass only
    // queues the hierarchy for the change dispatch (ConsumeUnheardChangesOfItsPose).
    bool m_UnheardChangesConsumed = false;
    // Single-clip sampling's own records, kept from one sampling to the next: the data set and the
    // bindings over the sampled clip, the one-state constant playing it with its instance state,
    // and the animation set of that one clip.
    AnimatorAvatarDataSet m_SamplingDataSet;
    LabelRuntimeAllocator m_SamplingDataSetAllocator;
    AnimatorBindingSet* m_SamplingBindingSet = nullptr;
    LabelRuntimeAllocator m_SamplingBindingAllocator;
    ControllerConstant* m_SamplingConstant = nullptr;
    ControllerEvalMemory* m_SamplingInstanceState = nullptr;
    ClipSetBindings* m_SamplingAnimationSet = nullptr;
};

// The twelve curve counters of the clips summed, as the statistics text prints them.
std::string FormatAnimatorStats(size_t clipCount, const AnimationClipStats& sum);

// Registers Animator below DirectorPlayer; the module's class pass calls it after the controllers'.
void RegisterAnimatorClass(TypeRegistry& registry);

extern ClassRecord g_AnimatorClassRecord;
