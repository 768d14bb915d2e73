#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"

#include "Runtime/Animation/Runtime/Controller/ControllerAllocation.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/StateMachine.h"
#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"

using ControllerAllocation::NewRecord;
using ControllerAllocation::NewZeroedArray;

namespace
{
uint32_t CountBoolAndTriggerValues(const ValueArrayConstant* values)
{
    if (values == nullptr || values->m_ValueArray.IsNull())
        return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < values->m_Count; ++i)
    {
        const uint32_t type = values->m_ValueArray[i].m_Type;
        if (type == kBoolType || type == kTriggerType)
            ++count;
    }
    return count;
}

uint32_t LargestMotionSetCount(const ControllerConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
    {
        const StateMachineConstant* stateMachine = GetLinkedRecord(constant.m_StateMachineArray, i);
        if (stateMachine != nullptr && stateMachine->m_MotionSetCount > largest)
            largest = stateMachine->m_MotionSetCount;
    }
    return largest;
}
}

ControllerEvalMemory* CreateControllerEvalMemory(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    ControllerEvalMemory* memory = NewRecord<ControllerEvalMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_LayerCount = constant.m_LayerCount;
    memory->m_StateMachineCount = constant.m_StateMachineCount;

    // A failure part way leaves counts whose arrays are absent: the destroyer then frees what exists.
    bool complete = true;
    if (memory->m_StateMachineCount > 0)
    {
        memory->m_StateMachineMemory.Set(NewZeroedArray<OffsetPtr<StateMachineMemory>>(allocator, memory->m_StateMachineCount));
        complete = complete && !memory->m_StateMachineMemory.IsNull();
    }
    if (memory->m_LayerCount > 0)
    {
        memory->m_LayerWeights.Set(NewZeroedArray<float>(allocator, memory->m_LayerCount));
        complete = complete && !memory->m_LayerWeights.IsNull();
    }

    const ValueArrayConstant noValues;
    const ValueArrayConstant* values = constant.m_Values.Get();
    memory->m_Values.Set(AllocValueArray(values != nullptr ? *values : noValues, allocator));
    complete = complete && !memory->m_Values.IsNull();
    if (!complete)
    {
        memory->m_StateMachineCount = memory->m_StateMachineMemory.IsNull() ? 0 : memory->m_StateMachineCount;
        DestroyControllerEvalMemory(memory, allocator);
        return nullptr;
    }
    if (const ValueArray* defaults = constant.m_DefaultValues.Get())
        CopyValueArray(*defaults, *memory->m_Values);

    for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
    {
        const LayerConstant* layer = GetLinkedRecord(constant.m_LayerArray, i);
        memory->m_LayerWeights[i] = layer != nullptr ? layer->m_DefaultWeight : 0.0f;
    }
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
    {
        const StateMachineConstant* stateMachine = GetLinkedRecord(constant.m_StateMachineArray, i);
        if (stateMachine == nullptr)
            continue;
        StateMachineMemory* stateMachineMemory = CreateStateMachineMemory(*stateMachine, allocator);
        if (stateMachineMemory == nullptr)
        {
            DestroyControllerEvalMemory(memory, allocator);
            return nullptr;
        }
        memory->m_StateMachineMemory[i].Set(stateMachineMemory);
    }
    return memory;
}

void DestroyControllerEvalMemory(ControllerEvalMemory* memory, RuntimeAllocator& allocator)
{
    if (memory == nullptr)
        return;
    if (!memory->m_StateMachineMemory.IsNull())
    {
        for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
            DestroyStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
    }
    DeallocateIfNotNull(memory->m_Values.Get(), allocator);
    if (!memory->m_LayerWeights.IsNull())
        allocator.Deallocate(memory->m_LayerWeights.Get());
    if (!memory->m_StateMachineMemory.IsNull())
        allocator.Deallocate(memory->m_StateMachineMemory.Get());
    allocator.Deallocate(memory);
}

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeAllocator& allocator)
{
    StateMachineMemory* memory = NewRecord<StateMachineMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    if (constant.m_MotionSetCount > 0)
    {
        float* weights = NewZeroedArray<float>(allocator, constant.m_MotionSetCount);
        if (weights == nullptr)
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
        memory->m_MotionSetAutoWeightArray.Set(weights);
    }
    memory->m_MotionSetCount = constant.m_MotionSetCount;
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeAllocator& allocator)
{
    if (memory == nullptr)
        return;
    if (!memory->m_MotionSetAutoWeightArray.IsNull())
        allocator.Deallocate(memory->m_MotionSetAutoWeightArray.Get());
    allocator.Deallocate(memory);
}

ControllerEvalWorkspace* CreateControllerEvalWorkspace(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    ControllerEvalWorkspace* workspace = NewRecord<ControllerEvalWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t count = constant.m_StateMachineCount;
    bool complete = true;
    if (count > 0)
    {
        workspace->m_StateMachineOutputs = NewZeroedArray<StateMachineOutput*>(allocator, count);
        workspace->m_StateMachineWorkspaces = NewZeroedArray<StateMachineWorkspace*>(allocator, count);
        complete = workspace->m_StateMachineOutputs != nullptr && workspace->m_StateMachineWorkspaces != nullptr;
    }
    workspace->m_StateMachineCount = complete ? count : 0;

    const uint32_t motionSets = LargestMotionSetCount(constant);
    if (motionSets > 0)
    {
        workspace->m_MotionSetWeights = NewZeroedArray<float>(allocator, motionSets);
        complete = complete && workspace->m_MotionSetWeights != nullptr;
    }

    for (uint32_t i = 0; complete && i < count; ++i)
    {
        const StateMachineConstant* stateMachine = GetLinkedRecord(constant.m_StateMachineArray, i);
        if (stateMachine == nullptr)
            continue;
        const uint32_t largestTree = GetStateMachineLargestBlendTree(*stateMachine);
        workspace->m_StateMachineOutputs[i] = AllocStateMachineOutput(allocator);
        workspace->m_StateMachineWorkspaces[i] = AllocStateMachineWorkspace(*stateMachine, largestTree, allocator);
        complete = workspace->m_StateMachineOutputs[i] != nullptr && workspace->m_StateMachineWorkspaces[i] != nullptr;
    }

    const uint32_t flags = CountBoolAndTriggerValues(constant.m_Values.Get());
    if (complete && flags > 0)
    {
        workspace->m_ConsumedTriggerFlags = NewZeroedArray<uint8_t>(allocator, flags, 1);
        complete = workspace->m_ConsumedTriggerFlags != nullptr;
    }
    if (!complete)
    {
        DestroyControllerEvalWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyControllerEvalWorkspace(ControllerEvalWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        FreeStateMachineOutput(workspace->m_StateMachineOutputs[i], allocator);
        FreeStateMachineWorkspace(workspace->m_StateMachineWorkspaces[i], allocator);
    }
    allocator.Deallocate(workspace->m_MotionSetWeights);
    allocator.Deallocate(workspace->m_ConsumedTriggerFlags);
    allocator.Deallocate(workspace->m_StateMachineWorkspaces);
    allocator.Deallocate(workspace->m_StateMachineOutputs);
    allocator.Deallocate(workspace);
}

ControllerEvalInput* CreateControllerEvalInput(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    ControllerEvalInput* input = NewRecord<ControllerEvalInput>(allocator);
    if (input == nullptr)
        return nullptr;
    input->m_Speed = 1.0f;
    if (constant.m_LayerCount > 0)
    {
        input->m_GotoStateRequests = NewZeroedArray<GotoStateRequest>(allocator, constant.m_LayerCount);
        if (input->m_GotoStateRequests == nullptr)
        {
            allocator.Deallocate(input);
            return nullptr;
        }
    }
    return input;
}

void DestroyControllerEvalInput(ControllerEvalInput* input, RuntimeAllocator& allocator)
{
    if (input == nullptr)
        return;
    allocator.Deallocate(input->m_GotoStateRequests);
    allocator.Deallocate(input);
}

uint32_t GetStateMachineLargestBlendTree(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t j = 0; j < constant.m_StateConstantCount; ++j)
    {
        const StateConstant* state = GetLinkedRecord(constant.m_StateConstantArray, j);
        if (state == nullptr)
            continue;
        for (uint32_t k = 0; k < constant.m_MotionSetCount; ++k)
        {
            const BlendTreeConstant* tree = GetStateBlendTree(*state, k);
            if (tree != nullptr && tree->m_NodeCount > largest)
                largest = tree->m_NodeCount;
        }
    }
    return largest;
}

StateMachineMemory* GetStateMachineMemory(const ControllerEvalMemory& memory, uint32_t index)
{
    return GetLinkedRecord(memory.m_StateMachineMemory, index);
}
