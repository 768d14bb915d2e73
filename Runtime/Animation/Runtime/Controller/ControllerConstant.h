#pragma once
// The controller constant in memory: layers, state machines with their states, transitions,
// selectors and conditions, the blend trees of the states, and the layout and defaults of the
// controller's values. One constant is shared read-only by every animator that plays the controller
// and read without locks from any number of evaluation threads.
//
// The records are blob records: a counted array is a count and an OffsetPtr to the elements, an
// array of records is an array of OffsetPtr entries (a null entry 0), so a constant may be one
// position-independent block or scattered over the allocations of a builder
// (ControllerConstantBuilders.h). Fields are in their stored order; the stored forms and their
// transfers belong to the controller asset, which also checks what it read with
// ValidateControllerConstant (ControllerValidation.h) before anything evaluates it.

#include "Runtime/Animation/Runtime/Human/HumanPose.h"
#include "Runtime/Serialize/OffsetPtr.h"

#include <cstdint>

struct ValueArrayConstant;
struct ValueArray;
// The skeleton mask a layer may carry; evaluation here never reads it.
struct SkeletonMask;

// Identifiers and indices stored as u32 where -1 means none.
constexpr uint32_t kNoBlendParameter = 0xFFFFFFFFu;
constexpr uint32_t kNoClip = 0xFFFFFFFFu;
constexpr uint32_t kNoDestination = 0xFFFFFFFFu;
// A transition destination from this value on names selector state (destination - base).
constexpr uint32_t kSelectorStateBase = 30000;

enum BlendTreeNodeType : uint32_t
{
    kBlend1d = 0,
    kBlendSimpleDirectional2d = 1,
    kBlendFreeformDirectional2d = 2,
    kBlendFreeformCartesian2d = 3,
    kBlendDirect = 4,
};

enum ConditionMode : uint32_t
{
    // Bool or trigger true.
    kConditionIf = 1,
    // Bool or trigger false.
    kConditionIfNot = 2,
    // Float or int above the threshold.
    kConditionGreater = 3,
    kConditionLess = 4,
    // Int equal to the threshold (compared as floats).
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

// Which transition lists may interrupt a running transition.
enum InterruptionSource : int32_t
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4,
};

// A pair of floats: child positions of 2D blend nodes and their pair data.
struct float2
{
    float x, y;

    // Stored as "Vector2f" ("x", "y"), flagged as a vector value in type trees.
    static const char* GetTypeName() { return "Vector2f"; }
    static constexpr uint32_t kMinimumStoredSize = 8;
    static constexpr bool kStoredAsWords = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = kConditionIf;
    // The parameter's identifier in the controller's value constant.
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    // Not read at run time.
    float m_ExitTime = 0.0f;
    static const char* GetTypeName() { return "ConditionConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    // A state index below kSelectorStateBase, a selector from it on, kNoDestination for none.
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = kInterruptionNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;
    static const char* GetTypeName() { return "TransitionConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 44;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    static const char* GetTypeName() { return "SelectorTransitionConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// An entry or exit point of a sub-state machine: its transitions pick the state to go on to.
struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
    static const char* GetTypeName() { return "SelectorStateConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MotionNeighborList
{
    uint32_t m_NeighborCount = 0;
    // Ascending child indices.
    OffsetPtr<uint32_t> m_NeighborArray;
    static const char* GetTypeName() { return "MotionNeighborList"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct Blend1dDataConstant
{
    uint32_t m_ChildThresholdCount = 0;
    // Ascending, one per child.
    OffsetPtr<float> m_ChildThresholdArray;
    static const char* GetTypeName() { return "Blend1dDataConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Child positions and, for the freeform kinds, the pair data and neighbour lists computed when the
// node is built (Blend2d.h). Pair (i, j) of n children lies at i + j × n.
struct Blend2dDataConstant
{
    uint32_t m_ChildPositionCount = 0;
    OffsetPtr<float2> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<float2> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;
    static const char* GetTypeName() { return "Blend2dDataConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 20;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BlendDirectDataConstant
{
    uint32_t m_ChildBlendEventIDCount = 0;
    // One parameter per child, kNoBlendParameter for none.
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
    static const char* GetTypeName() { return "BlendDirectDataConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A blend node or a leaf (m_ClipID not kNoClip).
struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlend1d;
    uint32_t m_BlendEventID = kNoBlendParameter;
    uint32_t m_BlendEventYID = kNoBlendParameter;
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    // Index in the controller's clip table.
    uint32_t m_ClipID = kNoClip;
    // The leaf's length as a multiple of its clip's; the clip plays at 1 / m_Duration.
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
    static const char* GetTypeName() { return "BlendTreeNodeConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 64;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Node 0 is the root; every node's children come after it.
struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
    static const char* GetTypeName() { return "BlendTreeConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // One per motion set: the index of its tree in m_BlendTreeConstantArray, -1 for none. Its count
    // is the state's motion-set count.
    uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeConstantCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    // Stored as "m_ID" by older data.
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    // Parameter identifiers, 0 for none.
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;
    static const char* GetTypeName() { return "StateConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 52;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StateMachineConstant
{
    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    // The state current when a memory is created.
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;
    static const char* GetTypeName() { return "StateMachineConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 20;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    // 0 for the layer that owns its state machine, else the motion set it contributes.
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask = {0, 0, 0};
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    // 1 additive, any other value override. Stored as "(int&)m_LayerBlendingMode" of type "int".
    uint32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;
    static const char* GetTypeName() { return "LayerConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 40;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ControllerConstant
{
    // Stored as "m_HumanLayerCount" and "m_HumanLayerArray" by older data.
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;
    static const char* GetTypeName() { return "ControllerConstant"; }
    // The fewest stored bytes: every array empty.
    static constexpr uint32_t kMinimumStoredSize = 36;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Entry index of an array of links: the record, or null for a null entry. The array must hold the
// entry.
template<class T>
inline T* GetLinkedRecord(const OffsetPtr<OffsetPtr<T>>& links, uint32_t index)
{
    return links.Get()[index].Get();
}

// The blend tree a state plays for a motion set: null past the state's motion sets, for index -1
// or for a null entry.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);

// Registers that a stored "StateConstant" field "m_ID" is read into m_PathID, and the two old
// names of the controller constant's layer fields. Once at module start-up, before any controller
// is read.
void RegisterStateConstantRenames();
void RegisterControllerConstantRenames();
