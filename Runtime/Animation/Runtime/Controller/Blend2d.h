#pragma once
// Child weights of the 2D blend nodes for a blend position (x, y): simple directional (children on
// directions around a centre, at most three weighted), freeform directional (gradient bands in polar
// space) and freeform cartesian (gradient bands in the plane). The freeform kinds read pair data and
// a neighbour list per child, which PrecomputeBlend2dData derives once, when the node is built, by
// sampling the weight functions over a grid.
//
// The weight functions allocate nothing and cost one pass over each child's neighbour list; their
// scratch (a point and a neighbour index per child) is the caller's. Tests against (0, 0) are exact.
// Pure functions of their arguments; any thread.

#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"

#include <cstdint>

class RuntimeAllocator;
struct BlendTreeWorkspace;

enum Blend2dMode
{
    // Fill the child weights.
    kBlend2dWeights,
    // Fill, per child, the neighbour that limits it most (or -1); the weights are untouched.
    kBlend2dNeighbors,
};

// By the node's type: 1 simple directional, 2 freeform directional, 3 freeform cartesian (weights,
// with the workspace's points and neighbour indices as scratch), 4 the first child-count weights 0;
// other types write nothing.
void Compute2dChildWeights(const BlendTreeNodeConstant& node, const BlendTreeWorkspace& workspace, float* childWeights,
                           float x, float y);

// Nothing is written without positions, without weights or without children.
void ComputeSimpleDirectional2dWeights(const Blend2dDataConstant& data, float* childWeights, float x, float y);

// Weights that sum to 1; 1 / n each when every band weight is 0. points holds n pairs of scratch.
void ComputeFreeformDirectional2dWeights(const Blend2dDataConstant& data, float* childWeights, int32_t* neighbors,
                                         float2* points, float x, float y, Blend2dMode mode);
// As the directional kind; 1 / n each when every weight is 0 (two children at one position), where
// the plain normalisation would divide by 0.
void ComputeFreeformCartesian2dWeights(const Blend2dDataConstant& data, float* childWeights, int32_t* neighbors,
                                       float2* points, float x, float y, Blend2dMode mode);

// The polar gradient band of child i against child j at (x, y), given the points that
// ComputeFreeformDirectional2dWeights has filled for (x, y).
float ComputeDirectionalBandWeight(const Blend2dDataConstant& data, const float2* points, uint32_t i, uint32_t j, float x,
                                   float y);

// For type 2 or 3, with the pair arrays sized n × n (and type 2's magnitudes n) and n empty
// neighbour lists: fills the magnitudes and pair data, samples 101 × 101 blend positions over the
// positions' area widened by half on each side, and gives each child the ascending list of the
// neighbours that limited it somewhere (from the allocator; an empty list has none). False when the
// arrays are missing or the allocator has no block (the lists filled so far stay). Other types do
// nothing and answer true.
bool PrecomputeBlend2dData(uint32_t type, Blend2dDataConstant& data, RuntimeAllocator& allocator);
