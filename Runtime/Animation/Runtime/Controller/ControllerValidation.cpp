#include "Runtime/Animation/Runtime/Controller/ControllerValidation.h"

#include "Runtime/Animation/Runtime/AnimationRuntimeMessages.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Values/ValueArrayKinds.h"

namespace
{
namespace Messages = AnimationRuntimeMessages;

template<class T>
bool HoldsControllerArray(uint32_t count, const OffsetPtr<T>& link)
{
    return count == 0 || !link.IsNull();
}

// An array of links whose every entry is present.
template<class T>
const char* CheckRecordArray(uint32_t count, const OffsetPtr<OffsetPtr<T>>& links)
{
    if (!HoldsControllerArray(count, links))
        return Messages::kControllerArrayMissing;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (links[i].IsNull())
            return Messages::kControllerRecordMissing;
    }
    return nullptr;
}

bool DestinationInRange(uint32_t destination, const StateMachineConstant& stateMachine)
{
    if (destination == kNoDestination)
        return true;
    if (destination < kSelectorStateBase)
        return destination < stateMachine.m_StateConstantCount;
    return destination - kSelectorStateBase < stateMachine.m_SelectorStateConstantCount;
}

const char* CheckConditions(uint32_t count, const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions)
{
    return CheckRecordArray(count, conditions);
}

const char* CheckTransitions(uint32_t count, const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions,
                             const StateMachineConstant& stateMachine)
{
    if (const char* fault = CheckRecordArray(count, transitions))
        return fault;
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant& transition = *GetLinkedRecord(transitions, i);
        if (const char* fault = CheckConditions(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray))
            return fault;
        if (!DestinationInRange(transition.m_DestinationState, stateMachine))
            return Messages::kDestinationOutOfRange;
    }
    return nullptr;
}

const char* CheckSelectors(const StateMachineConstant& stateMachine)
{
    if (const char* fault = CheckRecordArray(stateMachine.m_SelectorStateConstantCount, stateMachine.m_SelectorStateConstantArray))
        return fault;
    for (uint32_t i = 0; i < stateMachine.m_SelectorStateConstantCount; ++i)
    {
        const SelectorStateConstant& selector = *GetLinkedRecord(stateMachine.m_SelectorStateConstantArray, i);
        if (const char* fault = CheckRecordArray(selector.m_TransitionConstantCount, selector.m_TransitionConstantArray))
            return fault;
        for (uint32_t t = 0; t < selector.m_TransitionConstantCount; ++t)
        {
            const SelectorTransitionConstant& transition = *GetLinkedRecord(selector.m_TransitionConstantArray, t);
            if (const char* fault = CheckConditions(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray))
                return fault;
            if (!DestinationInRange(transition.m_Destination, stateMachine))
                return Messages::kDestinationOutOfRange;
        }
    }
    return nullptr;
}

const char* CheckBlend2dData(const BlendTreeNodeConstant& node)
{
    const Blend2dDataConstant* data = node.m_Blend2dData.Get();
    const uint32_t n = node.m_ChildCount;
    if (data == nullptr || data->m_ChildPositionCount != n || !HoldsControllerArray(n, data->m_ChildPositionArray))
        return Messages::kBlendDataMismatch;
    if (node.m_BlendType == kBlendSimpleDirectional2d)
        return nullptr;
    const uint64_t pairs = uint64_t(n) * n;
    if ((node.m_BlendType == kBlendFreeformDirectional2d &&
         (data->m_ChildMagnitudeCount != n || !HoldsControllerArray(n, data->m_ChildMagnitudeArray))) ||
        data->m_ChildPairVectorCount != pairs || !HoldsControllerArray(n, data->m_ChildPairVectorArray) ||
        data->m_ChildPairAvgMagInvCount != pairs || !HoldsControllerArray(n, data->m_ChildPairAvgMagInvArray) ||
        data->m_ChildNeighborListCount != n || !HoldsControllerArray(n, data->m_ChildNeighborListArray))
        return Messages::kBlendDataMismatch;
    for (uint32_t i = 0; i < n; ++i)
    {
        const MotionNeighborList& list = data->m_ChildNeighborListArray[i];
        if (!HoldsControllerArray(list.m_NeighborCount, list.m_NeighborArray))
            return Messages::kControllerArrayMissing;
        for (uint32_t k = 0; k < list.m_NeighborCount; ++k)
        {
            if (list.m_NeighborArray[k] >= n)
                return Messages::kBlendNeighborOutOfRange;
        }
    }
    return nullptr;
}

const char* CheckBlendNode(const BlendTreeNodeConstant& node, uint32_t index, uint32_t nodeCount, uint32_t clipCount)
{
    if (node.m_ClipID != kNoClip && node.m_ClipID >= clipCount)
        return Messages::kBlendTreeClipOutOfRange;
    const uint32_t n = node.m_ChildCount;
    if (!HoldsControllerArray(n, node.m_ChildIndices))
        return Messages::kControllerArrayMissing;
    // The children's weights share one array of the tree's node count.
    if (n > nodeCount - 1 - index)
        return Messages::kBlendTreeChildOutOfRange;
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint32_t child = node.m_ChildIndices[k];
        if (child <= index || child >= nodeCount)
            return Messages::kBlendTreeChildOutOfRange;
    }
    if (n == 0 || node.m_ClipID != kNoClip)
        return nullptr;
    switch (node.m_BlendType)
    {
        case kBlend1d:
        {
            const Blend1dDataConstant* data = node.m_Blend1dData.Get();
            if (data == nullptr || data->m_ChildThresholdCount != n || !HoldsControllerArray(n, data->m_ChildThresholdArray))
                return Messages::kBlendDataMismatch;
            return nullptr;
        }
        case kBlendSimpleDirectional2d:
        case kBlendFreeformDirectional2d:
        case kBlendFreeformCartesian2d: return CheckBlend2dData(node);
        case kBlendDirect:
        {
            const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
            if (data == nullptr || data->m_ChildBlendEventIDCount != n || !HoldsControllerArray(n, data->m_ChildBlendEventIDArray))
                return Messages::kBlendDataMismatch;
            return nullptr;
        }
        default: return nullptr;
    }
}

const char* CheckBlendTree(const BlendTreeConstant& tree, uint32_t clipCount)
{
    if (const char* fault = CheckRecordArray(tree.m_NodeCount, tree.m_NodeArray))
        return fault;
    for (uint32_t j = 0; j < tree.m_NodeCount; ++j)
    {
        if (const char* fault = CheckBlendNode(*GetLinkedRecord(tree.m_NodeArray, j), j, tree.m_NodeCount, clipCount))
            return fault;
    }
    return nullptr;
}

const char* CheckState(const StateConstant& state, const StateMachineConstant& stateMachine, uint32_t clipCount)
{
    // A state names at most one tree per motion set of its machine; evaluation finds none past its
    // entries.
    if (state.m_BlendTreeConstantIndexCount > stateMachine.m_MotionSetCount)
        return Messages::kMotionSetCountMismatch;
    if (const char* fault = CheckTransitions(state.m_TransitionConstantCount, state.m_TransitionConstantArray, stateMachine))
        return fault;
    if (!HoldsControllerArray(state.m_BlendTreeConstantIndexCount, state.m_BlendTreeConstantIndexArray) ||
        !HoldsControllerArray(state.m_BlendTreeConstantCount, state.m_BlendTreeConstantArray))
        return Messages::kControllerArrayMissing;
    for (uint32_t k = 0; k < state.m_BlendTreeConstantIndexCount; ++k)
    {
        const int32_t index = state.m_BlendTreeConstantIndexArray[k];
        if (index < -1 || (index >= 0 && static_cast<uint32_t>(index) >= state.m_BlendTreeConstantCount))
            return Messages::kBlendTreeIndexOutOfRange;
    }
    for (uint32_t t = 0; t < state.m_BlendTreeConstantCount; ++t)
    {
        const BlendTreeConstant* tree = GetLinkedRecord(state.m_BlendTreeConstantArray, t);
        if (tree == nullptr)
            continue;
        if (const char* fault = CheckBlendTree(*tree, clipCount))
            return fault;
    }
    return nullptr;
}

const char* CheckStateMachine(const StateMachineConstant& stateMachine, uint32_t layerCount, uint32_t clipCount)
{
    // Each motion set is played by a layer; the count sizes the machine's run-time weights.
    if (stateMachine.m_MotionSetCount > (layerCount > 1 ? layerCount : 1))
        return Messages::kMotionSetCountMismatch;
    if (const char* fault = CheckRecordArray(stateMachine.m_StateConstantCount, stateMachine.m_StateConstantArray))
        return fault;
    if (stateMachine.m_StateConstantCount > 0 && stateMachine.m_DefaultState >= stateMachine.m_StateConstantCount)
        return Messages::kDefaultStateOutOfRange;
    if (const char* fault = CheckSelectors(stateMachine))
        return fault;
    if (const char* fault = CheckTransitions(stateMachine.m_AnyStateTransitionConstantCount,
                                             stateMachine.m_AnyStateTransitionConstantArray, stateMachine))
        return fault;
    for (uint32_t s = 0; s < stateMachine.m_StateConstantCount; ++s)
    {
        if (const char* fault = CheckState(*GetLinkedRecord(stateMachine.m_StateConstantArray, s), stateMachine, clipCount))
            return fault;
    }
    return nullptr;
}

const char* CheckValues(const ControllerConstant& constant)
{
    const ValueArrayConstant* values = constant.m_Values.Get();
    if (values != nullptr)
    {
        if (!HoldsControllerArray(values->m_Count, values->m_ValueArray))
            return Messages::kControllerArrayMissing;
        const ValueKindCounts counts = CountValueKinds(*values);
        for (uint32_t i = 0; i < values->m_Count; ++i)
        {
            const ValueConstant& entry = values->m_ValueArray[i];
            const ValueKind kind = ValueKindOfType(entry.m_Type);
            if (kind != kNoValueKind && entry.m_Index >= counts.count[kind])
                return Messages::kValueIndexOutOfRange;
        }
    }
    if (const ValueArray* defaults = constant.m_DefaultValues.Get())
    {
        if (!HoldsControllerArray(defaults->m_PositionCount, defaults->m_PositionValues) ||
            !HoldsControllerArray(defaults->m_QuaternionCount, defaults->m_QuaternionValues) ||
            !HoldsControllerArray(defaults->m_ScaleCount, defaults->m_ScaleValues) ||
            !HoldsControllerArray(defaults->m_FloatCount, defaults->m_FloatValues) ||
            !HoldsControllerArray(defaults->m_IntCount, defaults->m_IntValues) ||
            !HoldsControllerArray(defaults->m_BoolCount, defaults->m_BoolValues))
            return Messages::kControllerArrayMissing;
    }
    return nullptr;
}
}

const char* ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount)
{
    if (const char* fault = CheckValues(constant))
        return fault;
    if (const char* fault = CheckRecordArray(constant.m_StateMachineCount, constant.m_StateMachineArray))
        return fault;
    if (const char* fault = CheckRecordArray(constant.m_LayerCount, constant.m_LayerArray))
        return fault;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = *GetLinkedRecord(constant.m_LayerArray, i);
        if (layer.m_StateMachineIndex >= constant.m_StateMachineCount)
            return Messages::kLayerStateMachineOutOfRange;
        const StateMachineConstant& stateMachine = *GetLinkedRecord(constant.m_StateMachineArray, layer.m_StateMachineIndex);
        // A synchronized layer weights one of its state machine's motion sets.
        if (layer.m_StateMachineMotionSetIndex > 0 && layer.m_StateMachineMotionSetIndex >= stateMachine.m_MotionSetCount)
            return Messages::kLayerStateMachineOutOfRange;
    }
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
    {
        if (const char* fault = CheckStateMachine(*GetLinkedRecord(constant.m_StateMachineArray, i), constant.m_LayerCount, clipCount))
            return fault;
    }
    return nullptr;
}
