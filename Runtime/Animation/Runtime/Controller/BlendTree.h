#pragma once
// Blend tree evaluation: one pass over a tree's nodes in array order pushes weights from the root to
// the leaves, from the controller's float parameters; the weighted leaves and the tree's duration go
// to a BlendTreeOutput, which the state evaluation maps onto the inputs of the state mixer (leaf k
// plays on input k). Two static queries serve the builders and the playables: the largest number of
// leaves weighted at once and the parameters a tree reads.
//
// Evaluation allocates nothing: its scratch is sized once per state machine for its largest tree
// (StateMachineWorkspace.h). A parameter that a node names but the values lack counts as 0, so a
// node never reads the weights another node left in the shared scratch. Any thread; one workspace
// and output per thread.

#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;

// Where a tree's parameters are read: float values by the identifiers of the value constant.
struct BlendTreeValueContext
{
    const ValueArrayConstant* m_Constant;
    const ValueArray* m_Values;
};

// Scratch of N nodes: node weights, child weights (one array serves every node in turn), and the 2D
// kinds' neighbour indices and points.
struct BlendTreeWorkspace
{
    float* m_NodeWeights;
    float* m_ChildWeights;
    int32_t* m_NeighborIndices;
    float2* m_Points;
};

struct BlendTreeOutputEntry
{
    float m_Weight;
    // In the clip table; -1 ends the list.
    int32_t m_ClipIndex;
    float m_TimeScale;
    uint8_t m_Mirror;
    float m_CycleOffset;
    // Leaves counted in node order, weighted or not: the state mixer input the leaf plays on.
    int32_t m_LeafIndex;
};

struct BlendTreeOutput
{
    BlendTreeOutputEntry* m_Entries;
    uint32_t m_Capacity;
    // Seconds at speed 1.
    float m_Duration;
};

// The controller's clips by clip index, null for a missing one; the state machine reaches their
// lengths and muscle clips through the playable hooks (AnimationPlayableHooks.h).
typedef Object* const* ControllerClipTable;

// Entries in node order of the weighted leaves (the rest -1), and the weighted mean of their
// lengths × durations, divided by the weight sum when that is below 1; 1 s for a tree without nodes
// or without weight. At most the output's capacity of entries is written.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeValueContext& values, BlendTreeOutput& output,
                       const BlendTreeWorkspace& workspace, ControllerClipTable clipTable);

// Type 0: Compute1dChildWeights with x; any other type: Compute2dChildWeights.
void ComputeNodeChildWeights(const BlendTreeNodeConstant& node, const BlendTreeWorkspace& workspace, float* childWeights,
                             float x, float y);
// The value clamped to the thresholds, then each child's weight between its neighbours; nothing
// for a node without thresholds.
void Compute1dChildWeights(const Blend1dDataConstant& data, float* childWeights, float value);
float Compute1dChildWeight(const float* thresholds, uint32_t count, uint32_t child, float value);
void ClearChildWeights(uint32_t count, float* childWeights);

// At most two neighbouring children of a 1D node are weighted at once, every child of the others.
uint32_t GetBlendTreeMaxActiveLeaves(const BlendTreeConstant& tree);
uint32_t CountNodeMaxActiveLeaves(const BlendTreeConstant& tree, uint32_t node);

// Appends every parameter the tree reads that the list lacks, depth first from the root.
void CollectBlendTreeParameters(const BlendTreeConstant& tree, dynamic_array<uint32_t>& parameters);
void CollectNodeBlendParameters(uint32_t node, const OffsetPtr<BlendTreeNodeConstant>* nodes,
                                dynamic_array<uint32_t>& parameters);

// The float parameter of the identifier: false (value untouched) when the constant has no such
// entry or the entry is not a float.
bool ReadFloatParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, float& value);
// The same for a bool or trigger.
bool ReadBoolParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, bool& value);
