#pragma once
// Building controller constants at run time, piece by piece, in the same memory form as a loaded
// one: the Animator builds the controller it makes around a single clip (one layer, state machine,
// state and single-clip tree) with these. A list argument is an array of plain pointers and a count,
// stored as OffsetPtr entries (a null pointer as 0); an empty list gives a null array. Every record
// and array comes from the RuntimeAllocator given last (alignment 4, or the record's own).
//
// A destroy operation frees only what its record owns: the constants a list points to are destroyed
// by their creator, except that DestroyBlendTreeConstant destroys its nodes. Null does nothing. The
// creators answer null when the allocator has no block, and keep nothing then.

#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"

#include <cstdint>

class RuntimeAllocator;

// m_EventID for modes 1-4, 6 and 7; m_EventThreshold for modes 3, 4, 6 and 7.
ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t parameterID, float threshold, RuntimeAllocator& allocator);
void DestroyConditionConstant(ConditionConstant* condition, RuntimeAllocator& allocator);

SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount,
                                                             uint32_t destination, RuntimeAllocator& allocator);
void DestroySelectorTransitionConstant(SelectorTransitionConstant* transition, RuntimeAllocator& allocator);

SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t transitionCount,
                                                   uint32_t fullPathID, bool isEntry, RuntimeAllocator& allocator);
void DestroySelectorStateConstant(SelectorStateConstant* selector, RuntimeAllocator& allocator);

struct TransitionConstantDescription
{
    uint32_t destination = 0;
    float transitionDuration = 0.0f;
    float transitionOffset = 0.0f;
    float exitTime = 0.9f;
    bool hasExitTime = false;
    bool hasFixedDuration = false;
    int32_t interruptionSource = kInterruptionNone;
    bool orderedInterruption = true;
    bool canTransitionToSelf = false;
    uint32_t fullPathID = 0;
    uint32_t id = 0;
    uint32_t userID = 0;
};
TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount,
                                             const TransitionConstantDescription& description, RuntimeAllocator& allocator);
void DestroyTransitionConstant(TransitionConstant* transition, RuntimeAllocator& allocator);

struct StateConstantDescription
{
    float speed = 1.0f;
    uint32_t speedParamID = 0;
    bool ikOnFeet = true;
    bool writeDefaultValues = true;
    bool mirror = false;
    uint32_t mirrorParamID = 0;
    float cycleOffset = 0.0f;
    uint32_t cycleOffsetParamID = 0;
    uint32_t nameID = 0;
    uint32_t pathID = 0;
    uint32_t fullPathID = 0;
    uint32_t tagID = 0;
    bool loop = false;
};
// One blend tree per motion set (null allowed): the index array numbers the non-null trees in
// motion-set order (-1 for a null one) and the tree array holds them.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount,
                                   BlendTreeConstant* const* blendTrees, uint32_t motionSetCount,
                                   const StateConstantDescription& description, RuntimeAllocator& allocator);
void DestroyStateConstant(StateConstant* state, RuntimeAllocator& allocator);

StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
                                                 TransitionConstant* const* anyStateTransitions, uint32_t anyStateCount,
                                                 SelectorStateConstant* const* selectors, uint32_t selectorCount,
                                                 uint32_t motionSetCount, RuntimeAllocator& allocator);
void DestroyStateMachineConstant(StateMachineConstant* stateMachine, RuntimeAllocator& allocator);

BlendTreeNodeConstant* CreateBlendTreeNode1d(uint32_t parameterID, uint32_t childCount, const uint32_t* childIndices,
                                             const float* thresholds, RuntimeAllocator& allocator);
// Types 2 and 3 get their pair data and neighbour lists (PrecomputeBlend2dData); other types only
// the positions.
BlendTreeNodeConstant* CreateBlendTreeNode2d(uint32_t parameterID, uint32_t parameterYID, uint32_t blendType,
                                             uint32_t childCount, const uint32_t* childIndices, const float2* positions,
                                             RuntimeAllocator& allocator);
BlendTreeNodeConstant* CreateBlendTreeNodeDirect(uint32_t childCount, const uint32_t* childIndices,
                                                 const uint32_t* childParameterIDs, bool normalized,
                                                 RuntimeAllocator& allocator);
BlendTreeNodeConstant* CreateBlendTreeLeafNode(uint32_t clipID, float duration, bool mirror, float cycleOffset,
                                               RuntimeAllocator& allocator);
// The node and everything it owns: child indices, 1D, direct and 2D data with the neighbour lists.
void DestroyBlendTreeNode(BlendTreeNodeConstant* node, RuntimeAllocator& allocator);

BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t nodeCount, RuntimeAllocator& allocator);
// A tree of one leaf: the clip at duration 1, no cycle offset, not mirrored.
BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, RuntimeAllocator& allocator);
void DestroyBlendTreeConstant(BlendTreeConstant* tree, RuntimeAllocator& allocator);

// The layers and state machines may contain null entries; the value constant and defaults may be
// null.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
                                             StateMachineConstant* const* stateMachines, ValueArrayConstant* values,
                                             ValueArray* defaultValues, RuntimeAllocator& allocator);
// The two offset arrays and the record; what they point to is the caller's.
void DestroyControllerConstant(ControllerConstant* constant, RuntimeAllocator& allocator);

// The state machine and motion set, no masks, override blending, m_IKPass set; m_Binding and
// m_DefaultWeight 0 until the caller sets them.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, RuntimeAllocator& allocator);
void DestroyLayerConstant(LayerConstant* layer, RuntimeAllocator& allocator);
