#pragma once
// The per-state-machine scratch that lets a state machine evaluate without allocating: per motion
// set a blend-tree value context, output and workspace, all sized for the state machine's largest
// blend tree (a tree never has more leaves, or more children under one node, than nodes). The
// controller workspace (ControllerMemory.h) makes one per state machine when the controller is bound
// and frees it when it is unbound. Every record and array comes from the RuntimeAllocator given last,
// at alignment 4 or the record's own, and goes back to it; the free operations take what the
// allocations made, empty arrays included, and null.

#include <cstdint>

class RuntimeAllocator;
struct BlendTreeOutput;
struct BlendTreeValueContext;
struct BlendTreeWorkspace;
struct StateMachineConstant;
struct StateMachineOutput;
struct ValueArrayConstant;

struct MotionSetWorkspaces
{
    BlendTreeValueContext** m_ValueContexts;
    BlendTreeOutput** m_Outputs;
    BlendTreeWorkspace** m_BlendTreeWorkspaces;
    int32_t m_MotionSetCount;
};

struct StateMachineWorkspace
{
    MotionSetWorkspaces* m_MotionSets;
    // Set by the owner before each evaluation: the controller's value constant and its workspace's
    // consumed-trigger flag array.
    const ValueArrayConstant* m_ValueConstant;
    uint8_t* const* m_ConsumedTriggerFlags;
    uint32_t m_LeafCapacity;
};

// Null when the allocator has no block (nothing is kept then).
StateMachineWorkspace* AllocStateMachineWorkspace(const StateMachineConstant& constant, uint32_t leafCapacity,
                                                  RuntimeAllocator& allocator);
void FreeStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeAllocator& allocator);

// n = 0 gives null arrays.
MotionSetWorkspaces* AllocMotionSetWorkspaces(uint32_t motionSetCount, uint32_t nodeCapacity, uint32_t leafCapacity,
                                              RuntimeAllocator& allocator);
void FreeMotionSetWorkspaces(MotionSetWorkspaces* set, RuntimeAllocator& allocator);

BlendTreeValueContext* AllocBlendTreeValueContext(RuntimeAllocator& allocator);
void FreeBlendTreeValueContext(BlendTreeValueContext* context, RuntimeAllocator& allocator);

// n entries of weight 0, clip index 0, time scale 1; a null entry array for 0.
BlendTreeOutput* AllocBlendTreeOutput(uint32_t entryCount, RuntimeAllocator& allocator);
void FreeBlendTreeOutput(BlendTreeOutput* output, RuntimeAllocator& allocator);

// Four zeroed arrays of n, all null for 0.
BlendTreeWorkspace* AllocBlendTreeWorkspace(uint32_t nodeCount, RuntimeAllocator& allocator);
void FreeBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeAllocator& allocator);

// IK flag 0, both message codes 128 (none), the flags 0, no playable set; null when the allocator has
// no block.
StateMachineOutput* AllocStateMachineOutput(RuntimeAllocator& allocator);
void FreeStateMachineOutput(StateMachineOutput* output, RuntimeAllocator& allocator);
