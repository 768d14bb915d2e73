#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"

#include "Runtime/Animation/Runtime/Controller/AnimationPlayableHooks.h"
#include "Runtime/Animation/Runtime/Controller/BlendTree.h"
#include "Runtime/Animation/Runtime/Controller/ControllerAllocation.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/StateMachine.h"

using ControllerAllocation::NewRecord;
using ControllerAllocation::NewZeroedArray;

StateMachineWorkspace* AllocStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity,
                                                  RuntimeAllocator& allocator)
{
    StateMachineWorkspace* workspace = NewRecord<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_LeafCapacity = leafCapacity;
    const uint32_t nodeCapacity = GetStateMachineLargestBlendTree(constant);
    workspace->m_MotionSets = AllocMotionSetWorkspaces(constant.m_MotionSetCount, nodeCapacity, leafCapacity, allocator);
    if (workspace->m_MotionSets == nullptr)
    {
        allocator.Deallocate(workspace);
        return nullptr;
    }
    return workspace;
}

void FreeStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    FreeMotionSetWorkspaces(workspace->m_MotionSets, allocator);
    allocator.Deallocate(workspace);
}

MotionSetWorkspaces* AllocMotionSetWorkspaces(uint32_t motionSetCount, uint32_t nodeCapacity, uint32_t leafCapacity,
                                              RuntimeAllocator& allocator)
{
    MotionSetWorkspaces* set = NewRecord<MotionSetWorkspaces>(allocator);
    if (set == nullptr || motionSetCount == 0)
        return set;
    set->m_ValueContexts = NewZeroedArray<BlendTreeValueContext*>(allocator, motionSetCount);
    set->m_Outputs = NewZeroedArray<BlendTreeOutput*>(allocator, motionSetCount);
    set->m_BlendTreeWorkspaces = NewZeroedArray<BlendTreeWorkspace*>(allocator, motionSetCount);
    bool complete = set->m_ValueContexts != nullptr && set->m_Outputs != nullptr && set->m_BlendTreeWorkspaces != nullptr;
    // The count covers only fully made arrays, so that a partial set frees what it holds.
    set->m_MotionSetCount = complete ? static_cast<int32_t>(motionSetCount) : 0;
    for (uint32_t i = 0; complete && i < motionSetCount; ++i)
    {
        set->m_ValueContexts[i] = AllocBlendTreeValueContext(allocator);
        set->m_Outputs[i] = AllocBlendTreeOutput(leafCapacity, allocator);
        set->m_BlendTreeWorkspaces[i] = AllocBlendTreeWorkspace(nodeCapacity, allocator);
        complete = set->m_ValueContexts[i] != nullptr && set->m_Outputs[i] != nullptr && set->m_BlendTreeWorkspaces[i] != nullptr;
    }
    if (!complete)
    {
        FreeMotionSetWorkspaces(set, allocator);
        return nullptr;
    }
    return set;
}

void FreeMotionSetWorkspaces(MotionSetWorkspaces* set, RuntimeAllocator& allocator)
{
    if (set == nullptr)
        return;
    for (int32_t i = 0; i < set->m_MotionSetCount; ++i)
    {
        FreeBlendTreeValueContext(set->m_ValueContexts[i], allocator);
        FreeBlendTreeOutput(set->m_Outputs[i], allocator);
        FreeBlendTreeWorkspace(set->m_BlendTreeWorkspaces[i], allocator);
    }
    allocator.Deallocate(set->m_ValueContexts);
    allocator.Deallocate(set->m_Outputs);
    allocator.Deallocate(set->m_BlendTreeWorkspaces);
    allocator.Deallocate(set);
}

BlendTreeValueContext* AllocBlendTreeValueContext(RuntimeAllocator& allocator)
{
    return NewRecord<BlendTreeValueContext>(allocator);
}

void FreeBlendTreeValueContext(BlendTreeValueContext* context, RuntimeAllocator& allocator)
{
    if (context != nullptr)
        allocator.Deallocate(context);
}

BlendTreeOutput* AllocBlendTreeOutput(uint32_t entryCount, RuntimeAllocator& allocator)
{
    BlendTreeOutput* output = NewRecord<BlendTreeOutput>(allocator);
    if (output == nullptr || entryCount == 0)
        return output;
    output->m_Entries = NewZeroedArray<BlendTreeOutputEntry>(allocator, entryCount);
    if (output->m_Entries == nullptr)
    {
        allocator.Deallocate(output);
        return nullptr;
    }
    for (uint32_t i = 0; i < entryCount; ++i)
        output->m_Entries[i].m_TimeScale = 1.0f;
    output->m_Capacity = entryCount;
    return output;
}

void FreeBlendTreeOutput(BlendTreeOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    allocator.Deallocate(output->m_Entries);
    allocator.Deallocate(output);
}

BlendTreeWorkspace* AllocBlendTreeWorkspace(uint32_t nodeCount, RuntimeAllocator& allocator)
{
    BlendTreeWorkspace* workspace = NewRecord<BlendTreeWorkspace>(allocator);
    if (workspace == nullptr || nodeCount == 0)
        return workspace;
    workspace->m_NodeWeights = NewZeroedArray<float>(allocator, nodeCount);
    workspace->m_ChildWeights = NewZeroedArray<float>(allocator, nodeCount);
    workspace->m_NeighborIndices = NewZeroedArray<int32_t>(allocator, nodeCount);
    workspace->m_Points = NewZeroedArray<float2>(allocator, nodeCount);
    if (workspace->m_NodeWeights == nullptr || workspace->m_ChildWeights == nullptr ||
        workspace->m_NeighborIndices == nullptr || workspace->m_Points == nullptr)
    {
        FreeBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void FreeBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    allocator.Deallocate(workspace->m_NodeWeights);
    allocator.Deallocate(workspace->m_ChildWeights);
    allocator.Deallocate(workspace->m_NeighborIndices);
    allocator.Deallocate(workspace->m_Points);
    allocator.Deallocate(workspace);
}

StateMachineOutput* AllocStateMachineOutput(RuntimeAllocator& allocator)
{
    StateMachineOutput* output = NewRecord<StateMachineOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->m_CurrentMessageCode = kNoStateMessage;
    output->m_NextMessageCode = kNoStateMessage;
    return output;
}

void FreeStateMachineOutput(StateMachineOutput* output, RuntimeAllocator& allocator)
{
    if (output != nullptr)
        allocator.Deallocate(output);
}
