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
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimationClip;
class AnimatorControllerPlayable;
class AnimatorControllerParameter;
class Avatar;
class Playable;
class RuntimeAnimatorController;
class Transform;
struct AnimationClipStats;
struct AnimatorClipInfo;
struct AnimatorStateInfo;
struct AnimatorTransitionInfo;
enum AnimatorStateSlot : int32_t;
struct AnimatorBindingSet;
class TypeRegistry;
struct AvatarConstant;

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

// The director stages the Animator's playback runs at: the fixed step's, or the frame's.
enum : int32_t
{
    kAnimatorFixedUpdateStage = 0,
    kAnimatorFrameUpdateStage = 3,
};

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

    int32_t m_CullingMode = 0;
    int32_t m_UpdateMode = 0;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_AllowConstantClipSamplingOptimization = true;
    // Instance id of the controller.
    int32_t m_Controller = 0;

private:
    enum : uint32_t
    {
        kBeingWritten = 16,
    };

    int32_t m_Avatar = 0;
    bool m_HasTransformHierarchy = true;
    uint32_t m_StateFlags = 0;
    const AvatarConstant* m_BoundAvatarConstant = nullptr;
    JobToken m_JobFence;
    TrackedComponentTarget m_UserEntry;
    dynamic_array<Matrix4x4f> m_EvaluatedMatrices;
    dynamic_array<Quaternionf> m_EvaluatedRotations;
    AnimatorSkinningPose m_EvaluatedPose = {0, nullptr, nullptr};

    // ---- Script queries: avatar flags, the controller forwarding, speed, clips and statistics
    // (AnimatorQueries.cpp). Main thread.
public:
    // The avatar's answers; the neutral ones (false, 1.0, 0) without an avatar.
    bool IsOptimizable() const;
    bool IsHuman() const;
    bool HasRootMotion() const;
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    // The controller m_Controller names, loading it when it is not in memory; null when unset.
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    // The bindings have a root position or a root rotation curve.
    bool IsRootPositionOrRotationControlledByCurves() const;

    // The root playable the playback binds for this Animator, or null when nothing plays it.
    Playable* GetDrivingPlayable() const;
    // The controller playables of the driving tree, depth first; empty when nothing drives it.
    dynamic_array<AnimatorControllerPlayable*> GetControllerPlayables() const;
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
    // Parameter writes reach every controller playable and OR their results; reads ask the first
    // and clear the value first. kParameterNoControllerPlayable (64) when none drives the Animator.
    int32_t SetFloat(uint32_t id, float value);
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetTrigger(uint32_t id);
    int32_t ResetTrigger(uint32_t id);
    int32_t GetFloat(uint32_t id, float& value) const;
    int32_t GetInteger(uint32_t id, int32_t& value) const;
    int32_t GetBool(uint32_t id, bool& value) const;
    int32_t IsParameterControlledByCurve(uint32_t id) const;
    // With a delta time above 0 each playable's value moves toward the target by the damping
    // filter first; then the value is set as SetFloat sets it.
    int32_t SetFloatDamp(uint32_t id, float value, float dampTime, float deltaTime);
    // False (the record untouched) without a controller playable.
    bool GetAnimatorStateInfo(int32_t layer, AnimatorStateSlot slot, AnimatorStateInfo& info) const;
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current) const;
    bool GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips) const;
    // State changes reach every controller playable.
    using DirectorPlayer::Play;
    void Play(uint32_t stateID, int32_t layer, float normalizedTime);
    void CrossFade(uint32_t stateID, float transitionDuration, int32_t layer, float normalizedTime);
    void PlayInFixedTime(uint32_t stateID, int32_t layer, float fixedTime);
    void CrossFadeInFixedTime(uint32_t stateID, float transitionDuration, int32_t layer, float fixedTime);
    // The first behaviour of the class, asking the playables in order; null for none.
    Object* GetBehaviour(ScriptingClassPtr klass) const;
    // Instance ids of every behaviour of the class, in playable order.
    dynamic_array<int32_t> GetBehaviours(ScriptingClassPtr klass) const;
    // The controller playable of the tree that plays the controller, or null.
    AnimatorControllerPlayable* GetControllerPlayable(const RuntimeAnimatorController* controller) const;

    // A changed mode is stored and, while the Animator is added and something drives it, played
    // again at once so that the playback moves to the new mode's stages.
    void SetUpdateMode(int32_t mode);
    // The same replay without a mode change.
    void RefreshUpdateStages();

    float GetSpeed() const { return m_Speed; }
    // Negative and NaN speeds become 0: nothing records or plays back yet.
    void SetSpeed(float speed);

    // The clips in use: the driving tree's, else the controller's (null for ids that resolve to
    // nothing).
    dynamic_array<AnimationClip*> GetAnimationClips() const;
    // "Not initialized" unless the Animator is bound; else the clip count and the curve counts of
    // the clips in use.
    std::string GetStats() const;

    // The bindings the binding step made (null when unbound); they stay the binding step's.
    void SetBindingSet(const AnimatorBindingSet* bindings) { m_BindingSet = bindings; }
    const AnimatorBindingSet* GetBindingSet() const { return m_BindingSet; }

private:
    float m_Speed = 1.0f;
    const AnimatorBindingSet* m_BindingSet = nullptr;
};

// The twelve curve counters of the clips summed, as the statistics text prints them.
std::string FormatAnimatorStats(size_t clipCount, const AnimationClipStats& sum);

// Registers Animator below DirectorPlayer; the module's class pass calls it after the controllers'.
void RegisterAnimatorClass(TypeRegistry& registry);

extern ClassRecord g_AnimatorClassRecord;
