#include "Runtime/Animation/Runtime/Controller/BlendTree.h"

#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/Blend2d.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"

#include <cmath>

namespace
{
// The first entry of the identifier, as FindValueConstantIndex finds it, here where every node of
// every tree looks its parameters up.
inline const ValueConstant* FindParameterEntry(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return nullptr;
    const ValueConstant* entries = constant->m_ValueArray.Get();
    for (uint32_t i = 0, count = constant->m_Count; i < count; ++i)
    {
        if (entries[i].m_ID == id)
            return entries + i;
    }
    return nullptr;
}

// A parameter the values lack counts as 0 rather than leaving the previous node's child weights.
inline float BlendParameterOrZero(const BlendTreeValueContext& values, uint32_t id)
{
    if (id == kNoBlendParameter || values.m_Values == nullptr)
        return 0.0f;
    const ValueConstant* entry = FindParameterEntry(values.m_Constant, id);
    if (entry == nullptr || entry->m_Type != kFloatType)
        return 0.0f;
    return values.m_Values->m_FloatValues.Get()[entry->m_Index];
}

inline float OneDimensionalWeight(const float* thresholds, uint32_t count, uint32_t child, float value)
{
    const float threshold = thresholds[child];
    float neighbor;
    if (value >= threshold)
    {
        if (child + 1 == count)
            return 1.0f;
        neighbor = thresholds[child + 1];
        if (value > neighbor)
            return 0.0f;
    }
    else
    {
        if (child == 0)
            return 1.0f;
        neighbor = thresholds[child - 1];
        if (value < neighbor)
            return 0.0f;
    }
    const float span = threshold - neighbor;
    return span != 0.0f ? (value - neighbor) / span : 1.0f;
}

inline void OneDimensionalWeights(const Blend1dDataConstant& data, float* childWeights, float value)
{
    const uint32_t count = data.m_ChildThresholdCount;
    const float* thresholds = data.m_ChildThresholdArray.Get();
    if (count == 0 || thresholds == nullptr)
        return;
    float clamped = value > thresholds[0] ? value : thresholds[0];
    clamped = thresholds[count - 1] < clamped ? thresholds[count - 1] : clamped;
    for (uint32_t i = 0; i < count; ++i)
        childWeights[i] = OneDimensionalWeight(thresholds, count, i, clamped);
}

void ComputeDirectChildWeights(const BlendTreeNodeConstant& node, const BlendTreeValueContext& values, float* childWeights)
{
    const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
    if (data == nullptr)
    {
        ClearChildWeights(node.m_ChildCount, childWeights);
        return;
    }
    const uint32_t* ids = data->m_ChildBlendEventIDArray.Get();
    float total = 0.0f;
    for (uint32_t k = 0; k < node.m_ChildCount; ++k)
    {
        const float value = BlendParameterOrZero(values, ids[k]);
        childWeights[k] = value >= 0.0f ? value : 0.0f;
        // Negative values count in the total although their children get nothing.
        total += value;
    }
    if (data->m_NormalizedBlendValues && total > 1.0f)
    {
        for (uint32_t k = 0; k < node.m_ChildCount; ++k)
            childWeights[k] /= total;
    }
}

float LeafClipLength(const AnimationPlayableHooks& hooks, ControllerClipTable clipTable, uint32_t clipID)
{
    Object* clip = clipTable != nullptr ? clipTable[clipID] : nullptr;
    if (clip == nullptr || hooks.GetMuscleClipIfValid(clip) == nullptr)
        return 0.0f;
    return hooks.GetMotionLength(clip);
}
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeValueContext& values, BlendTreeOutput& output,
                       const BlendTreeWorkspace& workspace, ControllerClipTable clipTable)
{
    BlendTreeOutputEntry* entries = output.m_Entries;
    const uint32_t capacity = output.m_Capacity;
    const uint32_t nodeCount = tree.m_NodeCount;
    uint32_t entryCount = 0;
    float duration = 1.0f;
    if (nodeCount != 0)
    {
        const AnimationPlayableHooks& hooks = GetAnimationPlayableHooks();
        const OffsetPtr<BlendTreeNodeConstant>* nodes = tree.m_NodeArray.Get();
        float* nodeWeights = workspace.m_NodeWeights;
        float* childWeights = workspace.m_ChildWeights;
        nodeWeights[0] = 1.0f;
        int32_t leafCount = 0;
        float weightSum = 0.0f;
        float weightedLength = 0.0f;
        for (uint32_t j = 0; j < nodeCount; ++j)
        {
            const BlendTreeNodeConstant& node = *nodes[j].Get();
            const float weight = nodeWeights[j];
            if (node.m_ClipID != kNoClip)
            {
                if (weight > 0.0f && entryCount < capacity)
                {
                    BlendTreeOutputEntry& entry = entries[entryCount++];
                    entry.m_ClipIndex = static_cast<int32_t>(node.m_ClipID);
                    entry.m_Weight = weight;
                    entry.m_TimeScale = node.m_Duration != 0.0f ? 1.0f / node.m_Duration : 1.0f;
                    entry.m_CycleOffset = node.m_CycleOffset;
                    entry.m_Mirror = node.m_Mirror ? 1 : 0;
                    entry.m_LeafIndex = leafCount;
                    weightedLength += fabsf(LeafClipLength(hooks, clipTable, node.m_ClipID) * node.m_Duration) * weight;
                    weightSum += weight;
                }
                ++leafCount;
                continue;
            }
            const uint32_t childCount = node.m_ChildCount;
            if (childCount == 0)
                continue;
            const uint32_t* children = node.m_ChildIndices.Get();
            const Blend1dDataConstant* line = node.m_Blend1dData.Get();
            if (node.m_BlendType == kBlend1d && line != nullptr && line->m_ChildThresholdCount == childCount)
            {
                // The common node: its weights go straight to its children.
                const float* thresholds = line->m_ChildThresholdArray.Get();
                float value = BlendParameterOrZero(values, node.m_BlendEventID);
                value = value > thresholds[0] ? value : thresholds[0];
                value = thresholds[childCount - 1] < value ? thresholds[childCount - 1] : value;
                for (uint32_t k = 0; k < childCount; ++k)
                    nodeWeights[children[k]] = weight * OneDimensionalWeight(thresholds, childCount, k, value);
                continue;
            }
            switch (node.m_BlendType)
            {
                case kBlend1d:
                    if (line != nullptr)
                        OneDimensionalWeights(*line, childWeights, BlendParameterOrZero(values, node.m_BlendEventID));
                    else
                        ClearChildWeights(childCount, childWeights);
                    break;
                case kBlendSimpleDirectional2d:
                case kBlendFreeformDirectional2d:
                case kBlendFreeformCartesian2d:
                    Compute2dChildWeights(node, workspace, childWeights, BlendParameterOrZero(values, node.m_BlendEventID),
                                          BlendParameterOrZero(values, node.m_BlendEventYID));
                    break;
                case kBlendDirect: ComputeDirectChildWeights(node, values, childWeights); break;
                // A kind this runtime does not know weighs its children 0 rather than with what the
                // previous node left.
                default: ClearChildWeights(childCount, childWeights); break;
            }
            for (uint32_t k = 0; k < childCount; ++k)
                nodeWeights[children[k]] = weight * childWeights[k];
        }
        if (weightSum != 0.0f)
            duration = weightSum < 1.0f ? weightedLength / weightSum : weightedLength;
    }
    // The entries past the weighted leaves end the list.
    for (uint32_t i = entryCount; i < capacity; ++i)
        entries[i].m_ClipIndex = -1;
    output.m_Duration = duration;
}

void ComputeNodeChildWeights(const BlendTreeNodeConstant& node, const BlendTreeWorkspace& workspace, float* childWeights,
                             float x, float y)
{
    if (node.m_BlendType == kBlend1d)
    {
        if (const Blend1dDataConstant* data = node.m_Blend1dData.Get())
            Compute1dChildWeights(*data, childWeights, x);
    }
    else
        Compute2dChildWeights(node, workspace, childWeights, x, y);
}

void Compute1dChildWeights(const Blend1dDataConstant& data, float* childWeights, float value)
{
    OneDimensionalWeights(data, childWeights, value);
}

float Compute1dChildWeight(const float* thresholds, uint32_t count, uint32_t child, float value)
{
    return OneDimensionalWeight(thresholds, count, child, value);
}

void ClearChildWeights(uint32_t count, float* childWeights)
{
    for (uint32_t i = 0; i < count; ++i)
        childWeights[i] = 0.0f;
}

uint32_t GetBlendTreeMaxActiveLeaves(const BlendTreeConstant& tree)
{
    return tree.m_NodeCount == 0 ? 0 : CountNodeMaxActiveLeaves(tree, 0);
}

uint32_t CountNodeMaxActiveLeaves(const BlendTreeConstant& tree, uint32_t nodeIndex)
{
    const BlendTreeNodeConstant& node = *GetLinkedRecord(tree.m_NodeArray, nodeIndex);
    uint32_t count = node.m_ClipID != kNoClip ? 1 : 0;
    const uint32_t* children = node.m_ChildIndices.Get();
    if (node.m_BlendType == kBlend1d)
    {
        uint32_t previous = 0;
        for (uint32_t k = 0; k < node.m_ChildCount; ++k)
        {
            const uint32_t childCount = CountNodeMaxActiveLeaves(tree, children[k]);
            if (childCount + previous > count)
                count = childCount + previous;
            previous = childCount;
        }
    }
    else
    {
        for (uint32_t k = 0; k < node.m_ChildCount; ++k)
            count += CountNodeMaxActiveLeaves(tree, children[k]);
    }
    return count;
}

void CollectBlendTreeParameters(const BlendTreeConstant& tree, dynamic_array<uint32_t>& parameters)
{
    if (tree.m_NodeCount == 0)
        return;
    CollectNodeBlendParameters(0, tree.m_NodeArray.Get(), parameters);
}

namespace
{
void AppendBlendParameter(dynamic_array<uint32_t>& parameters, uint32_t id)
{
    if (id == kNoBlendParameter)
        return;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        if (parameters[i] == id)
            return;
    }
    parameters.push_back(id);
}
}

void CollectNodeBlendParameters(uint32_t nodeIndex, const OffsetPtr<BlendTreeNodeConstant>* nodes,
                                dynamic_array<uint32_t>& parameters)
{
    const BlendTreeNodeConstant& node = *nodes[nodeIndex].Get();
    if (node.m_BlendType == kBlendDirect)
    {
        if (const BlendDirectDataConstant* data = node.m_BlendDirectData.Get())
        {
            for (uint32_t k = 0; k < data->m_ChildBlendEventIDCount; ++k)
                AppendBlendParameter(parameters, data->m_ChildBlendEventIDArray[k]);
        }
        return;
    }
    AppendBlendParameter(parameters, node.m_BlendEventID);
    if (node.m_BlendType != kBlend1d)
        AppendBlendParameter(parameters, node.m_BlendEventYID);
    const uint32_t* children = node.m_ChildIndices.Get();
    for (uint32_t k = 0; k < node.m_ChildCount; ++k)
        CollectNodeBlendParameters(children[k], nodes, parameters);
}

bool ReadFloatParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, float& value)
{
    const ValueConstant* entry = FindParameterEntry(constant, id);
    if (entry == nullptr || values == nullptr || entry->m_Type != kFloatType)
        return false;
    value = values->m_FloatValues[entry->m_Index];
    return true;
}

bool ReadBoolParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, bool& value)
{
    const ValueConstant* entry = FindParameterEntry(constant, id);
    if (entry == nullptr || values == nullptr || (entry->m_Type != kBoolType && entry->m_Type != kTriggerType))
        return false;
    value = values->m_BoolValues[entry->m_Index] != 0;
    return true;
}
