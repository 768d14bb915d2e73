#pragma once
// AnimatorController (class 91): the compiled form of an authored state machine controller as the
// player loads it. It keeps the controller constant (layers, state machines, parameters and their
// defaults) in a block allocator of its own, the clips the constant's clip indices address, the
// table that turns name hashes back into names, and the state machine behaviours with the table
// that says which of them belong to which state of which layer. Animators and controller playables
// reach it through RuntimeAnimatorController.
//
// Main thread only (loading, after-load, clearing, messages); evaluation jobs read the constant and
// the animation set without locks, and clearing tells the users first.

#include "Runtime/Animation/Animator/Avatar/Avatar.h"
#include "Runtime/Animation/Animator/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Animation/ClipBlockAllocator.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <map>

// A state of a layer: the key of its run of behaviours. Keys order by state id (unsigned), then
// layer index (signed).
struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;

    bool operator<(const StateKey& other) const
    {
        return m_StateID != other.m_StateID ? m_StateID < other.m_StateID : m_LayerIndex < other.m_LayerIndex;
    }
    static const char* GetTypeName() { return "StateKey"; }
    static constexpr uint32_t kMinimumStoredSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A run of m_StateMachineBehaviourIndices.
struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    static const char* GetTypeName() { return "StateRange"; }
    static constexpr uint32_t kMinimumStoredSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Which behaviours belong to which state: a state's are
// behaviours[m_StateMachineBehaviourIndices[start + k]] for k below its range's count. A loaded
// controller holds only ranges inside the index list and indices inside the behaviour list.
struct StateMachineBehaviourVectorDescription
{
    std::map<StateKey, StateRange> m_StateMachineBehaviourRanges;
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};

    // The state's range; {0, 0} for a state without behaviours.
    StateRange FindRange(uint32_t stateID, int32_t layerIndex) const;

    static const char* GetTypeName() { return "StateMachineBehaviourVectorDescription"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class AnimatorController final : public RuntimeAnimatorController
{
public:
    // Empty lists, no constant, no animation set, multi-threaded state machines.
    AnimatorController(MemoryLabel label, ObjectCreationMode mode);
    // Frees everything the controller holds, the allocator's blocks with the constant.
    ~AnimatorController() override;
    // Clear, then the base's notice and unlinking.
    void PrepareForDestruction() override;
    // BuildRuntimeData, whatever the mode.
    void AfterLoad(int32_t mode) override;
    // Visits the clip and behaviour references; the constant and the name table hold none.
    void SerializeRemap(PPtrRemapper& transfer) override;
    const ClassRecord* GetClassRecord() const override;

    // Stored form: the named-object fields, "m_ControllerSize", "m_Controller" (read into this
    // controller's allocator behind a reserve the stream bounds), "m_TOS", "m_AnimationClips",
    // "m_StateMachineBehaviourVectorDescription", "m_StateMachineBehaviours" and
    // "m_MultiThreadedStateMachine". A constant read that fails validation, or whose behaviour table
    // reaches past its lists, is logged with the controller's name and not used: the controller then
    // has no constant.
    DECLARE_OBJECT_SERIALIZE();

    const ControllerConstant* GetControllerConstant() const override { return m_Controller; }
    ClipSetBindings* GetAnimationSet() const override { return m_AnimationSet; }
    const dynamic_array<int32_t>& GetClipReferences() const override { return m_AnimationClips; }
    std::string PathForHash(uint32_t hash) const override { return FindNameByHash(m_TOS, hash); }
    const dynamic_array<int32_t>& GetBehaviourReferences() const override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    bool UsesMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }
    dynamic_array<int32_t> CollectEffectiveClips() const override;
    // The ids of this controller's behaviours, in list order, whose script class is `klass` or
    // derives from it; references that resolve to nothing are passed over. A class outside the
    // StateMachineBehaviour hierarchy is logged as an error and finds none.
    dynamic_array<int32_t> FindBehavioursOfClass(ScriptingClassPtr klass) const;

    // After load: the clip links and the animation set, once, when there is a constant. No user is
    // told.
    void BuildRuntimeData();
    // Called as a clip goes away: every entry of the animation set whose clip its id no longer finds
    // becomes a null entry, so nothing reads the clip through the set afterwards.
    void DropDestroyedClips();
    // Drops the runtime and stored data (m_ControllerSize stays): no constant or animation set, an
    // empty name table, the allocator's blocks freed, empty lists, multi-threaded state machines.
    void Clear();

    // The constant a builder made in GetAllocator() (its clips, names and behaviours set apart).
    void SetControllerConstant(ControllerConstant* constant, uint32_t size)
    {
        m_Controller = constant;
        m_ControllerSize = size;
    }
    uint32_t GetControllerSize() const { return m_ControllerSize; }
    ClipBlockAllocator& GetAllocator() { return m_Allocator; }
    dynamic_array<int32_t>& GetAnimationClips() { return m_AnimationClips; }
    AvatarTableOfStrings& GetTableOfStrings() { return m_TOS; }
    dynamic_array<int32_t>& GetStateMachineBehaviours() { return m_StateMachineBehaviours; }
    StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription()
    {
        return m_StateMachineBehaviourVectorDescription;
    }

    static void InitializeClass();

private:
    dynamic_array<int32_t> m_AnimationClips{kMemDynamicArray};
    ClipBlockAllocator m_Allocator;
    ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    ClipSetBindings* m_AnimationSet = nullptr;
    AvatarTableOfStrings m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    dynamic_array<int32_t> m_StateMachineBehaviours{kMemDynamicArray};
};

// Registers the class below RuntimeAnimatorController, with its message handlers.
void RegisterAnimatorControllerClass(TypeRegistry& registry);

extern ClassRecord g_AnimatorControllerClassRecord;
