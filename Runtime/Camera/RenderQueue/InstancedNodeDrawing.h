#pragma once
// Instanced drawing of a run of mesh render nodes that the render loop found compatible with the
// pass's instancing layout: per-instance values come from the nodes' matrices, LOD fades and
// property blocks, batches hold at most the layout's maximum instance count, and the draws go to
// the calling thread's device.

#include <cstdint>

class InstancingLayout;
class RenderNodeQueue;
class ShaderPropertySheet;
struct RenderNodeBatchEntry;

// Writes a group's values into every array of an instance sheet (made by the layout's
// CreateInstanceSheet) at elements offset, offset + 1, ..., one a node. The group's nodes share the
// block layout of its first node, so one value offset serves them all.
void FillInstanceValues(const InstancingLayout& layout, ShaderPropertySheet& sheet, uint32_t offset,
                        const RenderNodeBatchEntry* pairs, int count, const RenderNodeQueue& nodes);

// Draws the run: one instance sheet a batch, one draw for every stretch of one mesh and sub-mesh.
// A node whose mesh has no buffers draws nothing and the run goes on.
void RenderNodesInstanced(const InstancingLayout& layout, RenderNodeQueue& nodes, const RenderNodeBatchEntry* pairs,
                          int count, const uint32_t* channels);
