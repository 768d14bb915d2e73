#pragma once
// RuntimeAnimatorController (class 93): the abstract asset behind every controller an Animator can
// play. Animators, controller playables and scripts reach a controller's compiled state machines,
// clips, name table and state machine behaviours only through this interface. The base owns two
// link lists: its users (each Animator, override controller or controller playable that plays or
// wraps it links a record of its own in) and its own links into the user lists of the clips it
// plays, through which a clip's change or deletion reaches the concrete controller, which then
// tells its users "OnDidModifyAnimatorController".
//
// Main thread only: the lists take no lock.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

class TypeRegistry;
struct ClipSetBindings;
struct ControllerConstant;
struct MessageDescriptor;
struct StateMachineBehaviourVectorDescription;

// A clip to replace and its replacement, as instance ids.
struct AnimationClipOverride
{
    int32_t m_OriginalClip = 0;
    // 0 for none.
    int32_t m_OverrideClip = 0;
};

class RuntimeAnimatorController : public NamedObject
{
public:
    // Both lists empty.
    RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode);
    // Frees both lists; users still linked are unlinked rather than left pointing at a freed list.
    ~RuntimeAnimatorController() override;
    // Tells the users "OnDidModifyAnimatorController" while they are still linked, then removes every
    // link to the clips and from the users. Concrete classes clear their own data first.
    void PrepareForDestruction() override;
    const ClassRecord* GetClassRecord() const override;
    // Only the named-object fields.
    DECLARE_OBJECT_SERIALIZE();

    // The compiled controller, or null when the controller has none.
    virtual const ControllerConstant* GetControllerConstant() const = 0;
    // The controller's clips bound to its constant's values, or null.
    virtual ClipSetBindings* GetAnimationSet() const = 0;
    // The instance ids (0 for none) the constant's clip indices address.
    virtual const dynamic_array<int32_t>& GetClipReferences() const = 0;
    // The name or path the controller's name table holds for the hash; empty when it has none.
    virtual std::string PathForHash(uint32_t hash) const = 0;
    virtual const dynamic_array<int32_t>& GetBehaviourReferences() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const = 0;
    virtual bool UsesMultiThreadedStateMachine() const = 0;
    // The override pairs; null for a controller that overrides nothing.
    virtual const dynamic_array<AnimationClipOverride>* GetClipOverrides() const { return nullptr; }
    // Links the controller into the user list of every clip it plays (after overrides), once per
    // reference: 0 and clips that resolve to nothing are left out; the links made before go first.
    virtual void RegisterClipDependencies();
    // The clips the controller plays, after overrides (a new list).
    virtual dynamic_array<int32_t> CollectEffectiveClips() const = 0;

    // Delivers the message (no parameter) to every user, last linked first; a user may unlink itself
    // while it handles the message.
    void NotifyUsers(const MessageDescriptor& message);
    // NotifyUsers with "OnDidModifyAnimatorController".
    void NotifyControllerModified();

    // How many controllers the process has destroyed: a holder of a controller's pointer that read
    // the same count before knows the controller is still there without looking its id up.
    static uint32_t GetDestroyedCount();

    // Links a user's tracking record with this controller's user list; UnlinkMotionUser on the
    // record removes the link from both sides.
    void LinkUserList(TrackedComponentTarget& user) { m_UserList.AddLink(user); }
    TrackedComponentList& GetUserList() { return m_UserList; }
    // Where the controller is linked into its clips' user lists.
    const TrackedComponentTarget& GetClipDependencies() const { return m_ClipDependencies; }

protected:
    // Removes every link to the clips.
    void ClearClipDependencies();

private:
    TrackedComponentList m_UserList;
    TrackedComponentTarget m_ClipDependencies;
};

// Registers the abstract class below NamedObject; the module's class pass calls it after the clip.
void RegisterRuntimeAnimatorControllerClass(TypeRegistry& registry);

extern ClassRecord g_RuntimeAnimatorControllerClassRecord;
