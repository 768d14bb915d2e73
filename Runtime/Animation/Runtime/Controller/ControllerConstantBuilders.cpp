#include "Runtime/Animation/Runtime/Controller/ControllerConstantBuilders.h"

#include "Runtime/Animation/Runtime/Controller/Blend2d.h"
#include "Runtime/Animation/Runtime/Controller/ControllerAllocation.h"

#include <cstring>

using ControllerAllocation::NewRecord;
using ControllerAllocation::NewZeroedArray;

namespace
{
// A list of plain pointers as OffsetPtr entries; false (nothing kept) when the allocator has no
// block. An empty list leaves the link null.
template<class T>
bool SetLinkList(OffsetPtr<OffsetPtr<T>>& links, uint32_t& countField, T* const* records, uint32_t count,
                 RuntimeAllocator& allocator)
{
    countField = count;
    if (count == 0)
        return true;
    OffsetPtr<T>* entries = NewZeroedArray<OffsetPtr<T>>(allocator, count);
    if (entries == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        entries[i].Set(records != nullptr ? records[i] : nullptr);
    links.Set(entries);
    return true;
}

// A copy of count values; an empty copy leaves the link null.
template<class T>
bool SetCopiedArray(OffsetPtr<T>& link, uint32_t& countField, const T* values, uint32_t count, RuntimeAllocator& allocator)
{
    countField = count;
    if (count == 0)
        return true;
    T* copy = NewZeroedArray<T>(allocator, count);
    if (copy == nullptr)
        return false;
    if (values != nullptr)
        memcpy(static_cast<void*>(copy), values, size_t(count) * sizeof(T));
    link.Set(copy);
    return true;
}

template<class T>
void DeallocateConstantLink(OffsetPtr<T>& link, RuntimeAllocator& allocator)
{
    if (!link.IsNull())
        allocator.Deallocate(link.Get());
}

bool ConditionUsesParameter(uint32_t mode)
{
    return (mode >= kConditionIf && mode <= kConditionLess) || mode == kConditionEquals || mode == kConditionNotEqual;
}

bool ConditionUsesThreshold(uint32_t mode)
{
    return mode == kConditionGreater || mode == kConditionLess || mode == kConditionEquals || mode == kConditionNotEqual;
}

BlendTreeNodeConstant* NewBlendNode(uint32_t childCount, const uint32_t* childIndices, RuntimeAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewRecord<BlendTreeNodeConstant>(allocator);
    if (node == nullptr)
        return nullptr;
    if (!SetCopiedArray(node->m_ChildIndices, node->m_ChildCount, childIndices, childCount, allocator))
    {
        allocator.Deallocate(node);
        return nullptr;
    }
    return node;
}

void DestroyBlend2dData(Blend2dDataConstant* data, RuntimeAllocator& allocator)
{
    if (data == nullptr)
        return;
    DeallocateConstantLink(data->m_ChildPositionArray, allocator);
    DeallocateConstantLink(data->m_ChildMagnitudeArray, allocator);
    DeallocateConstantLink(data->m_ChildPairVectorArray, allocator);
    DeallocateConstantLink(data->m_ChildPairAvgMagInvArray, allocator);
    if (MotionNeighborList* lists = data->m_ChildNeighborListArray.Get())
    {
        for (uint32_t i = 0; i < data->m_ChildNeighborListCount; ++i)
            DeallocateConstantLink(lists[i].m_NeighborArray, allocator);
        allocator.Deallocate(lists);
    }
    allocator.Deallocate(data);
}

Blend2dDataConstant* CreateBlend2dData(uint32_t blendType, uint32_t childCount, const float2* positions,
                                       RuntimeAllocator& allocator)
{
    Blend2dDataConstant* data = NewRecord<Blend2dDataConstant>(allocator);
    if (data == nullptr)
        return nullptr;
    bool complete = SetCopiedArray(data->m_ChildPositionArray, data->m_ChildPositionCount, positions, childCount, allocator);
    const bool freeform = blendType == kBlendFreeformDirectional2d || blendType == kBlendFreeformCartesian2d;
    if (complete && freeform)
    {
        const uint32_t pairs = childCount * childCount;
        if (blendType == kBlendFreeformDirectional2d)
            complete = SetCopiedArray<float>(data->m_ChildMagnitudeArray, data->m_ChildMagnitudeCount, nullptr, childCount,
                                             allocator);
        complete = complete &&
                   SetCopiedArray<float2>(data->m_ChildPairVectorArray, data->m_ChildPairVectorCount, nullptr, pairs, allocator) &&
                   SetCopiedArray<float>(data->m_ChildPairAvgMagInvArray, data->m_ChildPairAvgMagInvCount, nullptr, pairs,
                                         allocator) &&
                   SetCopiedArray<MotionNeighborList>(data->m_ChildNeighborListArray, data->m_ChildNeighborListCount,
                                                      nullptr, childCount, allocator);
        complete = complete && PrecomputeBlend2dData(blendType, *data, allocator);
    }
    if (!complete)
    {
        DestroyBlend2dData(data, allocator);
        return nullptr;
    }
    return data;
}
}

ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t parameterID, float threshold, RuntimeAllocator& allocator)
{
    ConditionConstant* condition = NewRecord<ConditionConstant>(allocator);
    if (condition == nullptr)
        return nullptr;
    condition->m_ConditionMode = mode;
    if (ConditionUsesParameter(mode))
        condition->m_EventID = parameterID;
    if (ConditionUsesThreshold(mode))
        condition->m_EventThreshold = threshold;
    return condition;
}

void DestroyConditionConstant(ConditionConstant* condition, RuntimeAllocator& allocator)
{
    if (condition != nullptr)
        allocator.Deallocate(condition);
}

SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount,
                                                             uint32_t destination, RuntimeAllocator& allocator)
{
    SelectorTransitionConstant* transition = NewRecord<SelectorTransitionConstant>(allocator);
    if (transition == nullptr)
        return nullptr;
    transition->m_Destination = destination;
    if (!SetLinkList(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, conditions, conditionCount,
                     allocator))
    {
        allocator.Deallocate(transition);
        return nullptr;
    }
    return transition;
}

void DestroySelectorTransitionConstant(SelectorTransitionConstant* transition, RuntimeAllocator& allocator)
{
    if (transition == nullptr)
        return;
    DeallocateConstantLink(transition->m_ConditionConstantArray, allocator);
    allocator.Deallocate(transition);
}

SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t transitionCount,
                                                   uint32_t fullPathID, bool isEntry, RuntimeAllocator& allocator)
{
    SelectorStateConstant* selector = NewRecord<SelectorStateConstant>(allocator);
    if (selector == nullptr)
        return nullptr;
    if (!SetLinkList(selector->m_TransitionConstantArray, selector->m_TransitionConstantCount, transitions, transitionCount,
                     allocator))
    {
        allocator.Deallocate(selector);
        return nullptr;
    }
    selector->m_FullPathID = fullPathID;
    selector->m_IsEntry = isEntry;
    return selector;
}

void DestroySelectorStateConstant(SelectorStateConstant* selector, RuntimeAllocator& allocator)
{
    if (selector == nullptr)
        return;
    DeallocateConstantLink(selector->m_TransitionConstantArray, allocator);
    allocator.Deallocate(selector);
}

TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount,
                                             const TransitionConstantDescription& description, RuntimeAllocator& allocator)
{
    TransitionConstant* transition = NewRecord<TransitionConstant>(allocator);
    if (transition == nullptr)
        return nullptr;
    if (!SetLinkList(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount, conditions, conditionCount,
                     allocator))
    {
        allocator.Deallocate(transition);
        return nullptr;
    }
    transition->m_DestinationState = description.destination;
    transition->m_FullPathID = description.fullPathID;
    transition->m_ID = description.id;
    transition->m_UserID = description.userID;
    transition->m_TransitionDuration = description.transitionDuration;
    transition->m_TransitionOffset = description.transitionOffset;
    transition->m_ExitTime = description.exitTime;
    transition->m_HasExitTime = description.hasExitTime;
    transition->m_HasFixedDuration = description.hasFixedDuration;
    transition->m_InterruptionSource = description.interruptionSource;
    transition->m_OrderedInterruption = description.orderedInterruption;
    transition->m_CanTransitionToSelf = description.canTransitionToSelf;
    return transition;
}

void DestroyTransitionConstant(TransitionConstant* transition, RuntimeAllocator& allocator)
{
    if (transition == nullptr)
        return;
    DeallocateConstantLink(transition->m_ConditionConstantArray, allocator);
    allocator.Deallocate(transition);
}

StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount,
                                   BlendTreeConstant* const* blendTrees, uint32_t motionSetCount,
                                   const StateConstantDescription& description, RuntimeAllocator& allocator)
{
    StateConstant* state = NewRecord<StateConstant>(allocator);
    if (state == nullptr)
        return nullptr;
    uint32_t treeCount = 0;
    for (uint32_t i = 0; i < motionSetCount; ++i)
        treeCount += blendTrees != nullptr && blendTrees[i] != nullptr ? 1 : 0;

    bool complete = SetLinkList(state->m_TransitionConstantArray, state->m_TransitionConstantCount, transitions,
                                transitionCount, allocator);
    complete = complete && SetCopiedArray<int32_t>(state->m_BlendTreeConstantIndexArray,
                                                   state->m_BlendTreeConstantIndexCount, nullptr, motionSetCount, allocator);
    complete = complete && SetLinkList<BlendTreeConstant>(state->m_BlendTreeConstantArray, state->m_BlendTreeConstantCount,
                                                          nullptr, treeCount, allocator);
    if (!complete)
    {
        DestroyStateConstant(state, allocator);
        return nullptr;
    }
    int32_t next = 0;
    for (uint32_t i = 0; i < motionSetCount; ++i)
    {
        BlendTreeConstant* tree = blendTrees != nullptr ? blendTrees[i] : nullptr;
        if (tree == nullptr)
        {
            state->m_BlendTreeConstantIndexArray[i] = -1;
            continue;
        }
        state->m_BlendTreeConstantArray[static_cast<uint32_t>(next)].Set(tree);
        state->m_BlendTreeConstantIndexArray[i] = next++;
    }
    state->m_NameID = description.nameID;
    state->m_PathID = description.pathID;
    state->m_FullPathID = description.fullPathID;
    state->m_TagID = description.tagID;
    state->m_SpeedParamID = description.speedParamID;
    state->m_MirrorParamID = description.mirrorParamID;
    state->m_CycleOffsetParamID = description.cycleOffsetParamID;
    state->m_Speed = description.speed;
    state->m_CycleOffset = description.cycleOffset;
    state->m_IKOnFeet = description.ikOnFeet;
    state->m_WriteDefaultValues = description.writeDefaultValues;
    state->m_Loop = description.loop;
    state->m_Mirror = description.mirror;
    return state;
}

void DestroyStateConstant(StateConstant* state, RuntimeAllocator& allocator)
{
    if (state == nullptr)
        return;
    DeallocateConstantLink(state->m_BlendTreeConstantArray, allocator);
    DeallocateConstantLink(state->m_BlendTreeConstantIndexArray, allocator);
    DeallocateConstantLink(state->m_TransitionConstantArray, allocator);
    allocator.Deallocate(state);
}

StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
                                                 TransitionConstant* const* anyStateTransitions, uint32_t anyStateCount,
                                                 SelectorStateConstant* const* selectors, uint32_t selectorCount,
                                                 uint32_t motionSetCount, RuntimeAllocator& allocator)
{
    StateMachineConstant* stateMachine = NewRecord<StateMachineConstant>(allocator);
    if (stateMachine == nullptr)
        return nullptr;
    const bool complete =
        SetLinkList(stateMachine->m_StateConstantArray, stateMachine->m_StateConstantCount, states, stateCount, allocator) &&
        SetLinkList(stateMachine->m_AnyStateTransitionConstantArray, stateMachine->m_AnyStateTransitionConstantCount,
                    anyStateTransitions, anyStateCount, allocator) &&
        SetLinkList(stateMachine->m_SelectorStateConstantArray, stateMachine->m_SelectorStateConstantCount, selectors,
                    selectorCount, allocator);
    if (!complete)
    {
        DestroyStateMachineConstant(stateMachine, allocator);
        return nullptr;
    }
    stateMachine->m_DefaultState = defaultState;
    stateMachine->m_MotionSetCount = motionSetCount;
    return stateMachine;
}

void DestroyStateMachineConstant(StateMachineConstant* stateMachine, RuntimeAllocator& allocator)
{
    if (stateMachine == nullptr)
        return;
    DeallocateConstantLink(stateMachine->m_SelectorStateConstantArray, allocator);
    DeallocateConstantLink(stateMachine->m_AnyStateTransitionConstantArray, allocator);
    DeallocateConstantLink(stateMachine->m_StateConstantArray, allocator);
    allocator.Deallocate(stateMachine);
}

BlendTreeNodeConstant* CreateBlendTreeNode1d(uint32_t parameterID, uint32_t childCount, const uint32_t* childIndices,
                                             const float* thresholds, RuntimeAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewBlendNode(childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = kBlend1d;
    node->m_BlendEventID = parameterID;
    Blend1dDataConstant* data = NewRecord<Blend1dDataConstant>(allocator);
    node->m_Blend1dData.Set(data);
    if (data == nullptr ||
        !SetCopiedArray(data->m_ChildThresholdArray, data->m_ChildThresholdCount, thresholds, childCount, allocator))
    {
        DestroyBlendTreeNode(node, allocator);
        return nullptr;
    }
    return node;
}

BlendTreeNodeConstant* CreateBlendTreeNode2d(uint32_t parameterID, uint32_t parameterYID, uint32_t blendType,
                                             uint32_t childCount, const uint32_t* childIndices, const float2* positions,
                                             RuntimeAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewBlendNode(childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = blendType;
    node->m_BlendEventID = parameterID;
    node->m_BlendEventYID = parameterYID;
    Blend2dDataConstant* data = CreateBlend2dData(blendType, childCount, positions, allocator);
    if (data == nullptr)
    {
        DestroyBlendTreeNode(node, allocator);
        return nullptr;
    }
    node->m_Blend2dData.Set(data);
    return node;
}

BlendTreeNodeConstant* CreateBlendTreeNodeDirect(uint32_t childCount, const uint32_t* childIndices,
                                                 const uint32_t* childParameterIDs, bool normalized,
                                                 RuntimeAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewBlendNode(childCount, childIndices, allocator);
    if (node == nullptr)
        return nullptr;
    node->m_BlendType = kBlendDirect;
    BlendDirectDataConstant* data = NewRecord<BlendDirectDataConstant>(allocator);
    node->m_BlendDirectData.Set(data);
    if (data == nullptr ||
        !SetCopiedArray(data->m_ChildBlendEventIDArray, data->m_ChildBlendEventIDCount, childParameterIDs, childCount,
                        allocator))
    {
        DestroyBlendTreeNode(node, allocator);
        return nullptr;
    }
    data->m_NormalizedBlendValues = normalized;
    return node;
}

BlendTreeNodeConstant* CreateBlendTreeLeafNode(uint32_t clipID, float duration, bool mirror, float cycleOffset,
                                               RuntimeAllocator& allocator)
{
    BlendTreeNodeConstant* node = NewRecord<BlendTreeNodeConstant>(allocator);
    if (node == nullptr)
        return nullptr;
    node->m_ClipID = clipID;
    node->m_Duration = duration;
    node->m_Mirror = mirror;
    node->m_CycleOffset = cycleOffset;
    return node;
}

void DestroyBlendTreeNode(BlendTreeNodeConstant* node, RuntimeAllocator& allocator)
{
    if (node == nullptr)
        return;
    DeallocateConstantLink(node->m_ChildIndices, allocator);
    if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
    {
        DeallocateConstantLink(data->m_ChildThresholdArray, allocator);
        allocator.Deallocate(data);
    }
    if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
    {
        DeallocateConstantLink(data->m_ChildBlendEventIDArray, allocator);
        allocator.Deallocate(data);
    }
    DestroyBlend2dData(node->m_Blend2dData.Get(), allocator);
    allocator.Deallocate(node);
}

BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t nodeCount, RuntimeAllocator& allocator)
{
    BlendTreeConstant* tree = NewRecord<BlendTreeConstant>(allocator);
    if (tree == nullptr)
        return nullptr;
    if (!SetLinkList(tree->m_NodeArray, tree->m_NodeCount, nodes, nodeCount, allocator))
    {
        allocator.Deallocate(tree);
        return nullptr;
    }
    return tree;
}

BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, RuntimeAllocator& allocator)
{
    BlendTreeNodeConstant* leaf = CreateBlendTreeLeafNode(clipID, 1.0f, false, 0.0f, allocator);
    if (leaf == nullptr)
        return nullptr;
    BlendTreeConstant* tree = CreateBlendTreeConstant(&leaf, 1, allocator);
    if (tree == nullptr)
        DestroyBlendTreeNode(leaf, allocator);
    return tree;
}

void DestroyBlendTreeConstant(BlendTreeConstant* tree, RuntimeAllocator& allocator)
{
    if (tree == nullptr)
        return;
    if (!tree->m_NodeArray.IsNull())
    {
        for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
            DestroyBlendTreeNode(GetLinkedRecord(tree->m_NodeArray, i), allocator);
        allocator.Deallocate(tree->m_NodeArray.Get());
    }
    allocator.Deallocate(tree);
}

ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
                                             StateMachineConstant* const* stateMachines, ValueArrayConstant* values,
                                             ValueArray* defaultValues, RuntimeAllocator& allocator)
{
    ControllerConstant* constant = NewRecord<ControllerConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    if (!SetLinkList(constant->m_LayerArray, constant->m_LayerCount, layers, layerCount, allocator) ||
        !SetLinkList(constant->m_StateMachineArray, constant->m_StateMachineCount, stateMachines, stateMachineCount,
                     allocator))
    {
        DestroyControllerConstant(constant, allocator);
        return nullptr;
    }
    constant->m_Values.Set(values);
    constant->m_DefaultValues.Set(defaultValues);
    return constant;
}

void DestroyControllerConstant(ControllerConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    DeallocateConstantLink(constant->m_LayerArray, allocator);
    DeallocateConstantLink(constant->m_StateMachineArray, allocator);
    allocator.Deallocate(constant);
}

LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, RuntimeAllocator& allocator)
{
    LayerConstant* layer = NewRecord<LayerConstant>(allocator);
    if (layer == nullptr)
        return nullptr;
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    layer->m_LayerBlendingMode = 0;
    layer->m_IKPass = true;
    layer->m_SyncedLayerAffectsTiming = false;
    return layer;
}

void DestroyLayerConstant(LayerConstant* layer, RuntimeAllocator& allocator)
{
    if (layer != nullptr)
        allocator.Deallocate(layer);
}
