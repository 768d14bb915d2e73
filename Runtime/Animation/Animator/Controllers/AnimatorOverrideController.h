#pragma once
// AnimatorOverrideController (class 221): an asset that plays another controller's state machines
// with some of its clips replaced. It keeps the controller it overrides and a list of (original,
// override) clip pairs; the controller's constant, name table and behaviours are asked of that
// controller, while its clip list is rewritten through the pairs on every call and bound to the
// constant in a clip set of its own, built on demand and dropped on every change. Changes of the
// controller or of the clips reach it through their user lists and travel on to its own users.
//
// Main thread only. Stored data can chain override controllers into a cycle: every walk along the
// chain stops at a controller it has already met, answering as if there were no controller.

#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cstdint>
#include <string>

class AnimatorOverrideController final : public RuntimeAnimatorController
{
public:
    // No controller, no pairs, no clip set; the set's blocks come from the heap under `label`.
    AnimatorOverrideController(MemoryLabel label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;
    // Leaves the controller's user list, then the base's notice and unlinking.
    void PrepareForDestruction() override;
    // Joins the controller's user list, tells the users and builds the clip set (which empties the
    // pairs when the controller has no constant). The nesting rule is not applied to loaded data.
    void AfterLoad(int32_t mode) override;
    void SerializeRemap(PPtrRemapper& transfer) override;
    const ClassRecord* GetClassRecord() const override;
    // Stored form: the named-object fields, "m_Controller" and "m_Clips".
    DECLARE_OBJECT_SERIALIZE();

    // Asked of the direct controller; null, empty or false without one.
    const ControllerConstant* GetControllerConstant() const override;
    std::string PathForHash(uint32_t hash) const override;
    const dynamic_array<int32_t>& GetBehaviourReferences() const override;
    const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const override;
    bool UsesMultiThreadedStateMachine() const override;
    // The clip set over the effective clips, built when there is none.
    ClipSetBindings* GetAnimationSet() const override;
    // The effective clip list: the controller's clips, each replaced by the override of its first
    // pair when that resolves. Recomputed on every call into the same list.
    const dynamic_array<int32_t>& GetClipReferences() const override;
    const dynamic_array<AnimationClipOverride>* GetClipOverrides() const override { return &m_Clips; }
    // The override clip list (GetOverrideClips): what the controller links itself to.
    dynamic_array<int32_t> CollectEffectiveClips() const override { return GetOverrideClips(); }

    int32_t GetController() const { return m_Controller; }
    // Refuses (with an error) an override controller; an unchanged id does nothing; otherwise moves
    // the link, drops the clip set and tells the users.
    void SetController(int32_t controllerID);
    // The controller's clip list, or an empty list when there is no controller to ask.
    const dynamic_array<int32_t>& GetOriginalClips() const;
    // The controller's clips with each paired clip replaced by its stored override, 0 included.
    dynamic_array<int32_t> GetOverrideClips() const;
    // 0 when the name is not in the controller's clip list. With a pair: the effective clip, or the
    // stored override when `effective` is false; without one: the controller's clip.
    int32_t GetClipByName(const char* name, bool effective) const;
    // As GetClipByName with the clip's name: a clip is matched by name, not by identity.
    int32_t GetClip(int32_t clipID, bool effective) const;
    // Sets or appends the pair of the first controller clip of that name; nothing happens (and
    // nothing is sent) when there is none.
    void SetClipByName(const char* name, int32_t overrideClipID, bool invalidate);
    void SetClip(int32_t clipID, int32_t overrideClipID, bool invalidate);
    int32_t FindOriginalClipByName(const char* name) const;
    // Removes every pair with a missing original or override or an original the controller does
    // not play.
    void PurgeStaleOverrides();
    void SetDirty();

    void RebuildClipSetBindings();
    void ClearClipSetBindings();
    ClipSetBindings* GetClipSetBindings();

    // The handler of the controller's and the clips' change messages: drop the set, tell the users.
    void HandleSourceChanged();

    dynamic_array<AnimationClipOverride>& GetClips() { return m_Clips; }

    static void InitializeClass();

private:
    // The resolved direct controller; null when there is none or this controller is already being
    // asked further up the chain.
    RuntimeAnimatorController* ForwardTarget() const;
    // The call's answer on the direct controller, or the fallback when there is none to ask.
    template<class Result, class Call>
    Result Forward(Result fallback, Call call) const;
    // NotifyControllerModified, unless this controller is already telling its users (a cycle).
    void TellUsers();

    int32_t m_Controller = 0;
    dynamic_array<AnimationClipOverride> m_Clips{kMemDynamicArray};
    ClipSetBindings* m_ClipSetBindings = nullptr;
    LabelRuntimeAllocator m_BlobAllocator;
    TrackedComponentTarget m_ControllerLink;
    mutable dynamic_array<int32_t> m_EffectiveClips{kMemDynamicArray};

    // Chain guards: set while a call is passed on to the controller and while the users are told.
    mutable bool m_Forwarding = false;
    bool m_TellingUsers = false;
};

// The plain controller behind a chain of override controllers: the controller itself when it
// overrides nothing, null for null, a broken chain or a cycle.
RuntimeAnimatorController* ResolveUnderlyingController(RuntimeAnimatorController* controller);

// An empty clip id list that never owns a buffer, for answers without a controller.
const dynamic_array<int32_t>& GetEmptyClipList();

// Registers the class below RuntimeAnimatorController, with its message handlers.
void RegisterAnimatorOverrideControllerClass(TypeRegistry& registry);

extern ClassRecord g_AnimatorOverrideControllerClassRecord;
